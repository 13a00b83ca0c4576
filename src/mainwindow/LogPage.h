// The Log page (TSLog): the place of the weight chart (pnlChartHost) with the
// Start and Stop buttons and the cursor position below it. The chart's keys
// (Page Up, Page Down, Home and the arrows) pressed in the page go to
// ChartKeyHandler before the controls see them.
#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

class TLogPage : public QWidget
{
    Q_OBJECT
public:
    explicit TLogPage(QWidget *Parent = nullptr);

    // Start is enabled while not logging on an open link, Stop while logging
    // on an open link.
    void UpdateButtons(bool LinkOpen, bool Logging);

    // The chart's keys; set by the weight chart. True when the key was used.
    std::function<bool(int Key, Qt::KeyboardModifiers Modifiers)> ChartKeyHandler;
    // True for the keys that belong to the chart.
    static bool IsChartKey(int Key);

    QFrame *pnlChartHost;
    QPushButton *BtnStart;
    QPushButton *BtnStop;
    QLabel *lblCsrPos;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
