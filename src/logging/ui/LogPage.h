// The Log page: the weight chart (in its host frame) with the Start and
// Stop buttons and the cursor read-out below it. The chart's keys (Page Up,
// Page Down, Home and the arrows) pressed in the page go to the chart key handler
// before the controls see them.
//
// Once attached to the session the page runs the log: Start asks the log
// dialog for the rate and the channels, sets up the chart and starts the
// session's log; the chart draws the log's rows as they arrive and follows
// them along the time axis; log files, CSV export, the chart set-up dialog
// and Clear Chart work on the session's log. The line below the chart names
// the log's journal.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class ChartSetupDialog;
class LogStartDialog;
class WeightChart;
class UserInteraction;
class ViewerSession;
struct ChartView;

class LogPage : public QWidget
{
    Q_OBJECT
public:
    explicit LogPage(QWidget *Parent = nullptr);

    // Start is enabled while not logging on an open link, Stop while logging
    // on an open link.
    void UpdateButtons(bool LinkOpen, bool Logging);

    // Who takes the chart's keys (by default the weight chart); the handler
    // says whether it used the key.
    void SetChartKeyHandler(std::function<bool(int Key, Qt::KeyboardModifiers Modifiers)> Handler)
    {
        m_chartKeyHandler = std::move(Handler);
    }
    // True for the keys that belong to the chart.
    static bool IsChartKey(int Key);

    // Runs the session's log on this page; Ui shows the page's messages.
    void Attach(ViewerSession &Session, UserInteraction &Ui);
    // Where the page asks for the decimal separator of the read-out and the
    // chart set-up, and for the weight's decimals of the settings editor (its
    // decimal-point list).
    void SetDecimalSeparator(std::function<char()> Separator) { m_decimalSeparator = std::move(Separator); }
    void SetEditorDecimals(std::function<int()> Decimals) { m_editorDecimals = std::move(Decimals); }

    // --- the log (handlers named after their controls)
    void BtnStartClick();
    void BtnStopClick();
    // The axes (from the settings and the log dialog when FromSettings,
    // else only the steps that follow a zoom).
    void ConfigureChart(bool FromSettings);
    void ResetChartAxes();
    void ChartSetupClick();
    void ClearChart1Click();
    // Log files and CSV; false (the error shown) when the file cannot be
    // read or written, or is not a log.
    bool OpenLogFile(const QString &Path);
    // A journal left by a log that was not saved, shown as a loaded log; its
    // journal goes when the log is saved or discarded.
    bool OpenJournalFile(const QString &Path);
    bool SaveLogFile(const QString &Path);
    bool ExportCsvFile(const QString &Path);
    // The separator changed: the chart's labels and read-out follow.
    void DecimalSeparatorChanged();

    // The dialogs, made when first needed and kept.
    LogStartDialog *FrmLogDialog();
    ChartSetupDialog *FrmChartSetup();

    // The weight chart: the window prints it.
    WeightChart *Chart() const { return m_chart; }
    // Gives the focus to the chart.
    void FocusChart();

signals:
    // Start or Stop was pressed, or the log's mode changed: the window
    // updates its buttons.
    void logStateChanged();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    ChartView ChartData() const;
    void ShowJournalPath();
    // The labels, channels and axes after a load.
    void ShowLoadedLog();

    ViewerSession *m_session = nullptr;
    UserInteraction *m_ui = nullptr;
    QPointer<LogStartDialog> m_logDialog;
    QPointer<ChartSetupDialog> m_chartSetup;
    std::function<bool(int Key, Qt::KeyboardModifiers Modifiers)> m_chartKeyHandler;
    std::function<char()> m_decimalSeparator;
    std::function<int()> m_editorDecimals;

    // The chart's host takes the page's focus and hands it to the chart.
    QFrame *m_chartHost;
    WeightChart *m_chart;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    QLabel *m_cursorLabel;
    // "Journal: <path>" while the log has a journal.
    QLabel *m_journalLabel;
};
