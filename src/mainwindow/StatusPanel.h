// The instrument status panel of the main window's status bar: red with
// yellow text while it shows something and the settings are not sent,
// otherwise the button-face colour with black text; the text starts 30 pixels
// right of the left edge and 2 pixels below the top.
#pragma once

#include <QWidget>

class TStatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget *Parent = nullptr);

    void SetText(const QString &Text);
    QString Text() const { return FText; }
    void SetSettingsSent(bool Sent);
    bool SettingsSent() const { return FSettingsSent; }
    // True while the panel is drawn red.
    bool Red() const { return !FText.isEmpty() && !FSettingsSent; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QString FText;
    bool FSettingsSent = true;
};
