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
    pnlChartHost = new QFrame(this);
    pnlChartHost->setObjectName(QStringLiteral("pnlChartHost"));
    pnlChartHost->setFrameShape(QFrame::NoFrame);
    pnlChartHost->setFocusPolicy(Qt::StrongFocus);
    pnlChartHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Chart = new WeightChart(pnlChartHost);
    Chart->TickStep = NiceStep;
    auto *host = new QVBoxLayout(pnlChartHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(Chart);
    // Focus given to the host goes to the chart.
    pnlChartHost->setFocusProxy(Chart);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlLogButtons"));
    BtnStart = new QPushButton(QStringLiteral("Start"), bottom);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStop = new QPushButton(QStringLiteral("Stop"), bottom);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    lblCsrPos = new QLabel(bottom);
    lblCsrPos->setObjectName(QStringLiteral("lblCsrPos"));
    lblJournal = new QLabel(bottom);
    lblJournal->setObjectName(QStringLiteral("lblJournal"));
    // A long path is cut rather than widening the window; the tip holds it whole.
    lblJournal->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblJournal->setTextFormat(Qt::PlainText);
    lblJournal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(BtnStart);
    h->addWidget(BtnStop);
    h->addSpacing(20);
    h->addWidget(lblCsrPos, 1);
    h->addWidget(lblJournal, 1);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(pnlChartHost, 1);
    v->addWidget(bottom);

    // The page's controls hand the chart's keys over before using them.
    for (QWidget *w : {static_cast<QWidget *>(pnlChartHost), static_cast<QWidget *>(Chart),
                       static_cast<QWidget *>(BtnStart), static_cast<QWidget *>(BtnStop)})
        w->installEventFilter(this);
    ChartKeyHandler = [this](int Key, Qt::KeyboardModifiers Modifiers) {
        return Chart->ChartKey(Key, Modifiers);
    };
    connect(Chart, &WeightChart::cursorTextChanged, lblCsrPos, &QLabel::setText);
    connect(Chart, &WeightChart::actionFailed, this, [this](const QString &Message) {
        if (m_ui)
            m_ui->ShowError(Message);
    });
    connect(BtnStart, &QPushButton::clicked, this, &LogPage::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &LogPage::BtnStopClick);
}

void LogPage::UpdateButtons(bool LinkOpen, bool Logging)
{
    BtnStart->setEnabled(!Logging && LinkOpen);
    BtnStop->setEnabled(Logging && LinkOpen);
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
    if (Event->type() == QEvent::KeyPress && ChartKeyHandler) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (IsChartKey(k->key()) && ChartKeyHandler(k->key(), k->modifiers()))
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
    Chart->Source = [this] { return ChartData(); };
    // A sample beyond the time axis moves it on, unless the person has
    // zoomed or moved the chart.
    log.BeforeSample = [this](double T) {
        const double end = Chart->TimeRange().upper;
        if (!TimeAxisFollows(T, end, Chart->IsZoomed(), Chart->ChartPanned()))
            return;
        // As many steps as bring the sample into view: an axis left behind
        // (a zoom undone long after) catches up at once.
        const double step = m_session->Log().ScrollStep();
        const double steps = step > 0 ? std::max(1.0, std::ceil((T - end) / step)) : 1.0;
        Chart->MoveTimeAxis(steps * step);
    };
    connect(&log, &WeightLog::samplesChanged, Chart, [this] { Chart->DataAppended(); });
    connect(&log, &WeightLog::cleared, Chart, [this] {
        // The cursors marked points of the rows that went.
        Chart->ClearCursors();
        Chart->ReplotNow();
    });
    connect(&log, &WeightLog::kindsChanged, Chart, [this] {
        Chart->UpdateChannels();
        Chart->ReplotNow();
    });
    connect(&log, &WeightLog::commentChanged, Chart, [this] {
        Chart->SetComment(QString::fromLatin1(m_session->Log().Comment()));
        Chart->ReplotNow();
    });
    connect(&log, &WeightLog::logModeChanged, this, [this] {
        if (OnLogButtons)
            OnLogButtons();
    });
    connect(&log, &WeightLog::journalChanged, this, &LogPage::ShowJournalPath);
    // Reported after whatever made the journal fail (a Start) has ended.
    connect(&log, &WeightLog::journalFailed, this, [this](const QString &Message) {
        if (m_ui)
            m_ui->ShowError(Message);
    }, Qt::QueuedConnection);
    Chart->UpdateChannels();
    ShowJournalPath();
}

void LogPage::ShowJournalPath()
{
    const QString path = m_session ? m_session->Log().JournalPath() : QString();
    lblJournal->setText(path.isEmpty() ? QString() : QStringLiteral("Journal: ") + path);
    lblJournal->setToolTip(path);
}

ChartView LogPage::ChartData() const
{
    ChartView v;
    if (!m_session)
        return v;
    const WeightLog &log = m_session->Log();
    v.Rows = log.Store().Rows();
    v.Envelope = &log.Store().Envelope();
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
    if (!m_logDialog)
        m_logDialog = new LogStartDialog(window());
    return m_logDialog;
}

ChartSetupDialog *LogPage::FrmChartSetup()
{
    if (!m_chartSetup && m_ui) {
        m_chartSetup = new ChartSetupDialog(*m_ui, window());
        m_chartSetup->DataRange = [this] {
            ChartSetupDialog::DataExtent r;
            double first = 0;
            Chart->WeightTimeSpan(first, r.LastTime);
            Chart->ValueSpan(r.Lowest, r.Highest);
            return r;
        };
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
void ApplyChartConfig(WeightChart &Chart, const ChartConfig &Config)
{
    Chart.SetWeightRange(-Config.WeightMax, Config.WeightMax);
    Chart.SetWeightTitle(Config.WeightTitle);
    Chart.SetUnitsName(Config.UnitsName);
    Chart.SetWeightDecimals(Config.WeightDecimals);
    Chart.SetTimeRange(0, Config.TimeMax);
}

// The chart's labels from the log's own origin.
void ApplyLogLabels(WeightChart &Chart, const LogOrigin &Origin)
{
    Chart.SetWeightTitle(Origin.WeightTitle());
    Chart.SetUnitsName(Origin.UnitsName);
    Chart.SetWeightDecimals(Origin.WeightDecimals);
}

} // namespace

void LogPage::ConfigureChart(bool FromSettings)
{
    // A log on the chart (running, or with points) keeps its own units,
    // divisor and axes: the settings set up the next log, not this one.
    if (FromSettings && m_session && !m_session->Log().Holds()) {
        const LogSettings setup = FrmLogDialog()->Setup();
        const ChartConfig config = m_session->LogChartConfig(setup);
        m_session->Log().ApplyConfig(config, setup);
        ApplyChartConfig(*Chart, config);
    }
    Chart->UpdateSteps();
    Chart->ReplotNow();
}

void LogPage::ResetChartAxes() { Chart->ResetChartAxes(); }

void LogPage::BtnStartClick()
{
    if (!m_session)
        return;
    if (!m_session->Connected()) {
        m_ui->ShowMessage(QStringLiteral("Instrument Not Connected"));
        return;
    }
    LogStartDialog *dialog = FrmLogDialog();
    if (dialog->exec() == QDialog::Accepted) {
        // Every point goes, the set-up comes from the settings and the
        // dialog; a new log follows its samples whatever was zoomed before.
        // A zoom or move of the last log is forgotten, not undone: its
        // ranges belong to that log.
        const ChartConfig config = m_session->PrepareLog(dialog->Setup());
        Chart->ForgetZoom();
        ApplyChartConfig(*Chart, config);
        Chart->UpdateSteps();
        Chart->ShowWeightInLegend();
        Chart->ReplotNow();
        m_session->BeginLog(dialog->LogMode());
    }
    if (OnLogButtons)
        OnLogButtons();
    Chart->setFocus();
}

void LogPage::BtnStopClick()
{
    if (m_session)
        m_session->StopLog();
    if (OnLogButtons)
        OnLogButtons();
    Chart->setFocus();
}

void LogPage::ChartSetupClick()
{
    ChartSetupDialog *d = FrmChartSetup();
    if (!d || !m_session)
        return;
    d->WeightDecimals = EditorDecimals ? EditorDecimals() : 0;
    d->DecimalSeparator = DecimalSeparator ? DecimalSeparator() : '.';
    const QCPRange t = Chart->TimeRange(), w = Chart->WeightRange();
    d->EdtTstart->setText(d->FieldText(t.lower));
    d->EdtTend->setText(d->FieldText(t.upper));
    d->EdtMaxWgt->setText(d->FieldText(w.upper));
    d->Edtminwgt->setText(d->FieldText(w.lower));
    d->LblMinUnits->setText(Chart->UnitsName());
    d->LblMaxUnits->setText(Chart->UnitsName());
    d->EdtComment->setText(QString::fromLatin1(m_session->Log().Comment()));
    if (d->exec() != QDialog::Accepted)
        return;
    m_session->Log().SetComment(d->EdtComment->text().toLatin1());
    // Each axis is set in the order that keeps its minimum below its
    // maximum at every step.
    const double start = d->FieldValue(d->EdtTstart), end = d->FieldValue(d->EdtTend);
    if (start >= Chart->TimeRange().upper) {
        Chart->SetTimeMax(end);
        Chart->SetTimeMin(start);
    } else {
        Chart->SetTimeMin(start);
        Chart->SetTimeMax(end);
    }
    const double min = d->FieldValue(d->Edtminwgt), max = d->FieldValue(d->EdtMaxWgt);
    if (min >= Chart->WeightRange().upper) {
        Chart->SetWeightMax(max);
        Chart->SetWeightMin(min);
    } else {
        Chart->SetWeightMin(min);
        Chart->SetWeightMax(max);
    }
    Chart->ReplotNow();
}

void LogPage::ClearChart1Click()
{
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
    const bool loaded = log.LoadLogFile(Path, &error, progress.Progress());
    // The file holds no units: the log takes those of the settings in use
    // now, and keeps them.
    LogOrigin origin = log.Origin();
    origin.UnitsName = m_session->LogChartConfig(FrmLogDialog()->Setup()).UnitsName;
    log.SetOrigin(origin);
    ApplyLogLabels(*Chart, origin);
    Chart->SetComment(QString::fromLatin1(log.Comment()));
    Chart->UpdateChannels();
    if (!loaded) {
        Chart->ReplotNow();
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
    const bool loaded = log.LoadJournalFile(Path, &error);
    // The journal names its units and decimals.
    ApplyLogLabels(*Chart, log.Origin());
    Chart->SetComment(QString::fromLatin1(log.Comment()));
    Chart->UpdateChannels();
    if (!loaded) {
        Chart->ReplotNow();
        m_ui->ShowError(error);
        return false;
    }
    ShowLoadedLog();
    return true;
}

void LogPage::ShowLoadedLog()
{
    Chart->ShowWeightInLegend();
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
    Chart->SetDecimalSeparator(DecimalSeparator ? DecimalSeparator() : '.');
    Chart->ReplotNow();
}
