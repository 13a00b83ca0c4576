/*
 * Builds the Log page and ties it to the session's weight log. The constructor lays out the chart
 * host, the Start and Stop buttons and two labels, and it routes chart keys through eventFilter.
 * Attach then connects the log's signals to the chart, so that new samples, clears, channel kinds
 * and comments redraw it. Start, Chart Setup and the file methods act on the session's log first
 * and then fit the chart's axes and labels to the result. Most methods return early until Attach
 * has set m_session, and m_ui is also set only by Attach.
 */
#include "logging/ui/LogPage.h"

#include "config/UserInteraction.h"
#include "logging/WeightLog.h"
#include "logging/ui/ChartSetupDialog.h"
#include "logging/ui/LogStartDialog.h"
#include "logging/ui/WeightChart.h"
#include "session/ViewerSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

LogPage::LogPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("logPage"));
    m_chartHost = new QFrame(this);
    m_chartHost->setObjectName(QStringLiteral("pnlChartHost"));
    m_chartHost->setFrameShape(QFrame::NoFrame);
    m_chartHost->setFocusPolicy(Qt::StrongFocus);
    m_chartHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_chart = new WeightChart(m_chartHost);
    m_chart->SetTickStep(NiceStep);
    auto *host = new QVBoxLayout(m_chartHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(m_chart);
    // Focus given to the host goes to the chart.
    m_chartHost->setFocusProxy(m_chart);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlLogButtons"));
    m_startButton = new QPushButton(QStringLiteral("Start"), bottom);
    m_startButton->setObjectName(QStringLiteral("BtnStart"));
    m_stopButton = new QPushButton(QStringLiteral("Stop"), bottom);
    m_stopButton->setObjectName(QStringLiteral("BtnStop"));
    m_cursorLabel = new QLabel(bottom);
    m_cursorLabel->setObjectName(QStringLiteral("lblCsrPos"));
    m_journalLabel = new QLabel(bottom);
    m_journalLabel->setObjectName(QStringLiteral("lblJournal"));
    // A long path is cut rather than widening the window; the tip holds it whole.
    m_journalLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_journalLabel->setTextFormat(Qt::PlainText);
    m_journalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(m_startButton);
    h->addWidget(m_stopButton);
    h->addSpacing(20);
    h->addWidget(m_cursorLabel, 1);
    h->addWidget(m_journalLabel, 1);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_chartHost, 1);
    v->addWidget(bottom);

    // The page's controls hand the chart's keys over before using them.
    for (QWidget *w : {static_cast<QWidget *>(m_chartHost), static_cast<QWidget *>(m_chart),
                       static_cast<QWidget *>(m_startButton), static_cast<QWidget *>(m_stopButton)})
        w->installEventFilter(this);
    // The default handler passes the key to the chart's own ChartKey. SetChartKeyHandler can
    // replace it, and eventFilter calls whichever handler is set.
    m_chartKeyHandler = [this](int Key, Qt::KeyboardModifiers Modifiers) {
        return m_chart->ChartKey(Key, Modifiers);
    };
    connect(m_chart, &WeightChart::cursorTextChanged, m_cursorLabel, &QLabel::setText);
    // Until Attach has set m_ui, an error from a chart action is dropped without being shown.
    connect(m_chart, &WeightChart::actionFailed, this, [this](const QString &Message) {
        if (m_ui)
            m_ui->ShowError(Message);
    });
    connect(m_startButton, &QPushButton::clicked, this, &LogPage::BtnStartClick);
    connect(m_stopButton, &QPushButton::clicked, this, &LogPage::BtnStopClick);
}

// The host is the chart's focus proxy, so the focus set here lands on the chart.
void LogPage::FocusChart() { m_chartHost->setFocus(); }

void LogPage::UpdateButtons(bool LinkOpen, bool Logging)
{
    // Both buttons stay disabled while the link is closed. For example, LinkOpen true and Logging
    // false enables Start and disables Stop.
    m_startButton->setEnabled(!Logging && LinkOpen);
    m_stopButton->setEnabled(Logging && LinkOpen);
}

bool LogPage::IsChartKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool LogPage::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only key presses of the chart's keys are offered to the handler, and only when a handler is
    // set. If the handler uses the key, it is consumed and the host, chart or button never gets
    // it. Refused keys and all other events go on as usual.
    if (Event->type() == QEvent::KeyPress && m_chartKeyHandler) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (IsChartKey(k->key()) && m_chartKeyHandler(k->key(), k->modifiers()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- the log

void LogPage::Attach(ViewerSession &Session, UserInteraction &Ui)
{
    m_session = &Session;
    m_ui = &Ui;
    WeightLog &log = Session.Log();
    // The chart pulls its data through ChartData each time it asks, so it always reads the log's
    // current rows.
    m_chart->SetSource([this] { return ChartData(); });
    // A sample beyond the time axis moves it on, unless the person has
    // zoomed or moved the chart.
    connect(&log, &WeightLog::sampleComing, this, [this](double T) {
        const double end = m_chart->TimeRange().upper;
        if (!TimeAxisFollows(T, end, m_chart->IsZoomed(), m_chart->ChartPanned()))
            return;
        // As many steps as bring the sample into view: an axis left behind
        // (a zoom undone long after) catches up at once.
        const double step = m_session->Log().ScrollStep();
        // Worked example: the axis ends at 60, a sample comes at T = 75 and the step is 10. Then
        // ceil(15 / 10) = 2, so the axis moves 20 and now ends at 80. The max with 1 keeps at
        // least one step when T sits at the end.
        const double steps = step > 0 ? std::max(1.0, std::ceil((T - end) / step)) : 1.0;
        m_chart->MoveTimeAxis(steps * step);
    });
    // The chart is only told that rows were appended; it fetches them itself through its source.
    connect(&log, &WeightLog::samplesChanged, m_chart, [this] { m_chart->DataAppended(); });
    connect(&log, &WeightLog::cleared, m_chart, [this] {
        // The cursors marked points of the rows that went.
        m_chart->ClearCursors();
        m_chart->ReplotNow();
    });
    connect(&log, &WeightLog::kindsChanged, m_chart, [this] {
        m_chart->UpdateChannels();
        m_chart->ReplotNow();
    });
    connect(&log, &WeightLog::commentChanged, m_chart, [this] {
        m_chart->SetComment(QString::fromLatin1(m_session->Log().Comment()));
        m_chart->ReplotNow();
    });
    // A change of log mode reaches the window as logStateChanged, the same signal Start and Stop
    // emit.
    connect(&log, &WeightLog::logModeChanged, this, &LogPage::logStateChanged);
    connect(&log, &WeightLog::journalChanged, this, &LogPage::ShowJournalPath);
    // Reported after whatever made the journal fail (a Start) has ended.
    connect(&log, &WeightLog::journalFailed, this, [this](const QString &Message) {
        if (m_ui)
            m_ui->ShowError(Message);
    }, Qt::QueuedConnection);
    // The channels and the journal line are refreshed here so the page matches a log that already
    // existed before Attach.
    m_chart->UpdateChannels();
    ShowJournalPath();
}

void LogPage::ShowJournalPath()
{
    // With no session, or a log without a journal, both the label and its tooltip are empty.
    const QString path = m_session ? m_session->Log().JournalPath() : QString();
    m_journalLabel->setText(path.isEmpty() ? QString() : QStringLiteral("Journal: ") + path);
    m_journalLabel->setToolTip(path);
}

ChartView LogPage::ChartData() const
{
    // Without a session the chart gets an empty view. Envelope points into the log's store, so the
    // view depends on the session's log staying alive.
    ChartView v;
    if (!m_session)
        return v;
    const WeightLog &log = m_session->Log();
    v.Rows = log.Store().Rows();
    v.Envelope = &log.Store().Envelope();
    // Chart channel i shows log channel i + 1, because the log numbers its channels from 1.
    for (int i = 0; i < ChartChannelCount; ++i) {
        const LogChannel &c = log.Channel(i + 1);
        ChartChannelView &ch = v.Channels[size_t(i)];
        ch.Kind = c.Kind();
        ch.Title = ChannelKindName(c.Kind());
        ch.Base = c.Base();
        ch.Rows = c.Trace().ChangeRows();
        ch.States = c.Trace().ChangeStates();
    }
    return v;
}

LogStartDialog *LogPage::FrmLogDialog()
{
    // The dialog is made once, with the top-level window as parent. The QPointer goes null if the
    // dialog is deleted, and the next call then makes a new one.
    if (!m_logDialog)
        m_logDialog = new LogStartDialog(window());
    return m_logDialog;
}

ChartSetupDialog *LogPage::FrmChartSetup()
{
    // Without m_ui (before Attach) no dialog is made and null is returned, which ChartSetupClick
    // treats as nothing to do.
    if (!m_chartSetup && m_ui) {
        m_chartSetup = new ChartSetupDialog(*m_ui, window());
        // The extent is read from the chart at the moment "Auto" asks for it. The first time of
        // the weight span is not needed and is discarded.
        m_chartSetup->SetDataRange([this] {
            ChartSetupDialog::DataExtent r;
            double first = 0;
            m_chart->WeightTimeSpan(first, r.LastTime);
            m_chart->ValueSpan(r.Lowest, r.Highest);
            return r;
        });
    }
    return m_chartSetup;
}

namespace {

// A progress bar with Cancel over a long file operation (a week's log is a
// gigabyte), shown once it has run half a second. The window stays drawn
// while it runs; Cancel stops the operation at its next piece.
class FileProgressDialog
{
public:
    // Window modal with a minimum duration of 500 ms, so short operations never show the dialog.
    // Auto reset is off so that reaching the last step does not reset the dialog before Cancelled
    // is read.
    FileProgressDialog(QWidget *Parent, const QString &Label)
        : m_dialog(Label, QStringLiteral("Cancel"), 0, Steps, Parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("Z810 Viewer"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }
    FileProgress Progress()
    {
        // Maps progress onto 0..1000: Done 250 of Total 1000 sets 250, and Done past Total is
        // clamped to 1000. A Total of 0 leaves the bar as it is. processEvents keeps the window
        // drawn and lets a Cancel click register, and returning false asks the operation to stop.
        return [this](qint64 Done, qint64 Total) {
            if (Total > 0)
                m_dialog.setValue(int(std::min<qint64>(Steps, Done * Steps / Total)));
            QCoreApplication::processEvents();
            return !m_dialog.wasCanceled();
        };
    }
    bool Cancelled() const { return m_dialog.wasCanceled(); }

private:
    static constexpr int Steps = 1000;
    QProgressDialog m_dialog;
};

// The chart's axes and titles from a set-up.
void ApplyChartConfig(WeightChart &m_chart, const ChartConfig &Config)
{
    // The weight axis is symmetric about zero: a WeightMax of 50 gives −50..50. The time axis runs
    // from 0 to TimeMax.
    m_chart.SetWeightRange(-Config.WeightMax, Config.WeightMax);
    m_chart.SetWeightTitle(Config.WeightTitle);
    m_chart.SetUnitsName(Config.UnitsName);
    m_chart.SetWeightDecimals(Config.WeightDecimals);
    m_chart.SetTimeRange(0, Config.TimeMax);
}

// The chart's labels from the log's own origin.
void ApplyLogLabels(WeightChart &m_chart, const LogOrigin &Origin)
{
    // Only titles, units and decimals change; the axes' ranges are left to the caller.
    m_chart.SetWeightTitle(Origin.WeightTitle());
    m_chart.SetUnitsName(Origin.UnitsName);
    m_chart.SetWeightDecimals(Origin.WeightDecimals);
}

} // namespace

void LogPage::ConfigureChart(bool FromSettings)
{
    // A log on the chart (running, or with points) keeps its own units,
    // divisor and axes: the settings set up the next log, not this one.
    if (FromSettings && m_session && !m_session->Log().Holds()) {
        // The dialog's current choices are used even if it has never been shown; a new dialog
        // starts at index 0 in every combo.
        const LogSettings setup = FrmLogDialog()->Setup();
        const ChartConfig config = m_session->LogChartConfig(setup);
        m_session->Log().ApplyConfig(config, setup);
        ApplyChartConfig(*m_chart, config);
    }
    // The steps are updated and the chart replotted whether or not the settings were applied.
    m_chart->UpdateSteps();
    m_chart->ReplotNow();
}

void LogPage::ResetChartAxes() { m_chart->ResetChartAxes(); }

void LogPage::BtnStartClick()
{
    if (!m_session)
        return;
    // The connection is checked before the dialog is shown, so the dialog never opens while the
    // instrument is not connected.
    if (!m_session->Connected()) {
        m_ui->ShowMessage(QStringLiteral("Instrument Not Connected"));
        return;
    }
    LogStartDialog *dialog = FrmLogDialog();
    // Cancel leaves the log untouched, but the state signal and the chart focus below still
    // happen.
    if (dialog->exec() == QDialog::Accepted) {
        // Every point goes, the set-up comes from the settings and the
        // dialog; a new log follows its samples whatever was zoomed before.
        // A zoom or move of the last log is forgotten, not undone: its
        // ranges belong to that log.
        const ChartConfig config = m_session->PrepareLog(dialog->Setup());
        m_chart->ForgetZoom();
        ApplyChartConfig(*m_chart, config);
        m_chart->UpdateSteps();
        m_chart->ShowWeightInLegend();
        m_chart->ReplotNow();
        // The log starts only after the chart has been fully set up for it.
        m_session->BeginLog(dialog->LogMode());
    }
    emit logStateChanged();
    m_chart->setFocus();
}

void LogPage::BtnStopClick()
{
    if (m_session)
        m_session->StopLog();
    emit logStateChanged();
    m_chart->setFocus();
}

void LogPage::ChartSetupClick()
{
    ChartSetupDialog *d = FrmChartSetup();
    if (!d || !m_session)
        return;
    // Without the callbacks the fields show 0 weight decimals and '.' as the separator.
    d->SetNumberFormat(m_editorDecimals ? m_editorDecimals() : 0,
                       m_decimalSeparator ? m_decimalSeparator() : '.');
    const QCPRange t = m_chart->TimeRange(), w = m_chart->WeightRange();
    d->SetFields(t.lower, t.upper, w.lower, w.upper);
    d->SetUnitsName(m_chart->UnitsName());
    d->SetComment(QString::fromLatin1(m_session->Log().Comment()));
    if (d->exec() != QDialog::Accepted)
        return;
    // The comment is stored as Latin-1, so characters outside Latin-1 do not survive.
    m_session->Log().SetComment(d->Comment().toLatin1());
    // Each axis is set in the order that keeps its minimum below its
    // maximum at every step.
    const double start = d->TimeStart(), end = d->TimeEnd();
    // Worked example: the axis is 0..60 and the new range is 100..200. Since 100 ≥ 60, the maximum
    // goes to 200 first and then the minimum to 100, which never passes through 100..60. For
    // 10..30 the minimum is set first, then the maximum.
    if (start >= m_chart->TimeRange().upper) {
        m_chart->SetTimeMax(end);
        m_chart->SetTimeMin(start);
    } else {
        m_chart->SetTimeMin(start);
        m_chart->SetTimeMax(end);
    }
    const double min = d->MinWeight(), max = d->MaxWeight();
    if (min >= m_chart->WeightRange().upper) {
        m_chart->SetWeightMax(max);
        m_chart->SetWeightMin(min);
    } else {
        m_chart->SetWeightMin(min);
        m_chart->SetWeightMax(max);
    }
    m_chart->ReplotNow();
}

void LogPage::ClearChart1Click()
{
    // Clearing fires the log's cleared signal, which drops the cursors and replots through
    // Attach's connection.
    if (m_session)
        m_session->Log().Clear();
}

bool LogPage::OpenLogFile(const QString &Path)
{
    if (!m_session)
        return false;
    WeightLog &log = m_session->Log();
    QString error;
    FileProgressDialog progress(this, QStringLiteral("Opening \"%1\"...").arg(QFileInfo(Path).fileName()));
    // A cancelled load also returns false; the error is shown only when the load was not
    // cancelled. The labels below are set even after a failed load, so the chart matches whatever
    // the log holds.
    const bool loaded = log.LoadLogFile(Path, &error, progress.Progress());
    // The file holds no units: the log takes those of the settings in use
    // now, and keeps them.
    LogOrigin origin = log.Origin();
    // The units come from the log dialog's current set-up, run through the session's chart config.
    origin.UnitsName = m_session->LogChartConfig(FrmLogDialog()->Setup()).UnitsName;
    log.SetOrigin(origin);
    ApplyLogLabels(*m_chart, origin);
    m_chart->SetComment(QString::fromLatin1(log.Comment()));
    m_chart->UpdateChannels();
    if (!loaded) {
        m_chart->ReplotNow();
        if (!progress.Cancelled())
            m_ui->ShowError(error);
        return false;
    }
    ShowLoadedLog();
    return true;
}

bool LogPage::OpenJournalFile(const QString &Path)
{
    if (!m_session)
        return false;
    WeightLog &log = m_session->Log();
    QString error;
    // Journals load without a progress dialog, and every failure is shown.
    const bool loaded = log.LoadJournalFile(Path, &error);
    // The journal names its units and decimals.
    ApplyLogLabels(*m_chart, log.Origin());
    m_chart->SetComment(QString::fromLatin1(log.Comment()));
    m_chart->UpdateChannels();
    if (!loaded) {
        m_chart->ReplotNow();
        m_ui->ShowError(error);
        return false;
    }
    ShowLoadedLog();
    return true;
}

void LogPage::ShowLoadedLog()
{
    m_chart->ShowWeightInLegend();
    // With false, ConfigureChart only updates the steps and replots; the axes are then reset to
    // the loaded data.
    ConfigureChart(false);
    ResetChartAxes();
}

bool LogPage::SaveLogFile(const QString &Path)
{
    QString error;
    if (!m_session)
        return false;
    FileProgressDialog progress(this, QStringLiteral("Saving \"%1\"...").arg(QFileInfo(Path).fileName()));
    if (m_session->Log().SaveLogFile(Path, &error, progress.Progress())) {
        // The log is marked saved only after the file was written.
        m_session->Log().LogSaved();
        return true;
    }
    if (!progress.Cancelled())
        m_ui->ShowError(error);
    return false;
}

bool LogPage::ExportCsvFile(const QString &Path)
{
    if (!m_session)
        return false;
    QString error;
    FileProgressDialog progress(this, QStringLiteral("Exporting \"%1\"...").arg(QFileInfo(Path).fileName()));
    if (m_session->Log().ExportCsvFile(Path, &error, progress.Progress()))
        return true;
    if (!progress.Cancelled())
        m_ui->ShowError(error);
    return false;
}

void LogPage::DecimalSeparatorChanged()
{
    // Falls back to '.' when no separator callback has been set.
    m_chart->SetDecimalSeparator(m_decimalSeparator ? m_decimalSeparator() : '.');
    m_chart->ReplotNow();
}
