// The instrument status panel of the main window's status bar: red with
// yellow text while it shows something and the settings are not sent,
// otherwise the button-face colour with black text; the text starts 30 pixels
// right of the left edge and 2 pixels below the top.
#pragma once

#include <QWidget>

class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *Parent = nullptr);

    void SetText(const QString &Text);
    QString Text() const { return m_text; }
    void SetSettingsSent(bool Sent);
    bool SettingsSent() const { return m_settingsSent; }
    // True while the panel is drawn red.
    bool Red() const { return !m_text.isEmpty() && !m_settingsSent; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QString m_text;
    bool m_settingsSent = true;
};
