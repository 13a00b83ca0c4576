/*
 * Builds the Log page and links it to a session's weight log. The chart pulls its points through
 * ChartData, the log's signals make it redraw, and each new sample can scroll the time axis
 * forward. Attach supplies the session and the Ui; until then the buttons, the chart set-up and
 * the file functions do nothing or return false. Key presses on the chart host, the chart and the
 * two buttons are offered to the chart first. The log dialog and the chart set-up dialog are
 * created on first use, and settings reach the chart only while the log holds nothing.
 */
#include "mainwindow/LogPage.h"

#include "link/UserInteraction.h"
#include "logging/WeightLog.h"
#include "logging/ui/ChartSetup.h"
#include "logging/ui/logdialog.h"
#include "mainwindow/WeightChart.h"
#include "session/ViewerSession.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

TLogPage::TLogPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSLog"));
    pnlChartHost = new QFrame(this);
    pnlChartHost->setObjectName(QStringLiteral("pnlChartHost"));
    pnlChartHost->setFrameShape(QFrame::NoFrame);
    pnlChartHost->setFocusPolicy(Qt::StrongFocus);
    pnlChartHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Chart = new TWeightChart(pnlChartHost);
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
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(BtnStart);
    h->addWidget(BtnStop);
    h->addSpacing(20);
    h->addWidget(lblCsrPos, 1);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(pnlChartHost, 1);
    v->addWidget(bottom);

    // The page's controls hand the chart's keys over before using them.
    for (QWidget *w : {static_cast<QWidget *>(pnlChartHost), static_cast<QWidget *>(Chart),
                       static_cast<QWidget *>(BtnStart), static_cast<QWidget *>(BtnStop)})
        w->installEventFilter(this);
    // The handler passes the key to the chart, and eventFilter consumes the key only when the
    // chart reports using it, so a key the chart ignores still reaches the focused control.
    ChartKeyHandler = [this](int Key, Qt::KeyboardModifiers Modifiers) {
        return Chart->ChartKey(Key, Modifiers);
    };
    connect(Chart, &TWeightChart::CursorTextChanged, lblCsrPos, &QLabel::setText);
    connect(Chart, &TWeightChart::ActionFailed, this, [this](const QString &Message) {
        if (FUi)
            FUi->ShowError(Message);
    });
    connect(BtnStart, &QPushButton::clicked, this, &TLogPage::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &TLogPage::BtnStopClick);
}

void TLogPage::UpdateButtons(bool LinkOpen, bool Logging)
{
    // With LinkOpen false both buttons are disabled, whether or not a log is running.
    BtnStart->setEnabled(!Logging && LinkOpen);
    BtnStop->setEnabled(Logging && LinkOpen);
}

bool TLogPage::IsChartKey(int Key)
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

bool TLogPage::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only presses of the seven chart keys, and only while a handler is set, are offered to the
    // chart; all other events go to the base filter.
    if (Event->type() == QEvent::KeyPress && ChartKeyHandler) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (IsChartKey(k->key()) && ChartKeyHandler(k->key(), k->modifiers()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- the log

void TLogPage::Attach(ViewerSession &Session, UserInteraction &Ui)
{
    // The page keeps pointers, not copies, so Session and Ui must outlive the page.
    FSession = &Session;
    FUi = &Ui;
    TWeightLog &log = Session.Log();
    // The chart asks for its data through Source on each redraw, so it always reads the log's
    // current rows.
    Chart->Source = [this] { return ChartData(); };
    // A sample beyond the time axis moves it on, unless the person has
    // zoomed or moved the chart.
    log.BeforeSample = [this](double T) {
        const double end = Chart->TimeRange().upper;
        if (!TimeAxisFollows(T, end, Chart->IsZoomed(), Chart->ChartPanned()))
            return;
        // As many steps as bring the sample into view: an axis left behind
        // (a zoom undone long after) catches up at once.
        const double step = FSession->Log().ScrollStep();
        // With the axis ending at 60, a sample at 75 and a step of 10, ceil(15 / 10) = 2, so the
        // axis moves by 20 and now ends at 80. A step that is not positive gives a single step.
        const double steps = step > 0 ? std::max(1.0, std::ceil((T - end) / step)) : 1.0;
        Chart->MoveTimeAxis(steps * step);
    };
    connect(&log, &TWeightLog::SamplesChanged, Chart, [this] { Chart->DataAppended(); });
    connect(&log, &TWeightLog::Cleared, Chart, [this] {
        // The cursors marked points of the rows that went.
        Chart->ClearCursors();
        // Redrawn at once.
        Chart->ReplotNow();
    });
    connect(&log, &TWeightLog::KindsChanged, Chart, [this] {
        Chart->UpdateChannels();
        Chart->ReplotNow();
    });
    connect(&log, &TWeightLog::CommentChanged, Chart, [this] {
        Chart->SetComment(QString::fromLatin1(FSession->Log().Comment()));
        Chart->ReplotNow();
    });
    connect(&log, &TWeightLog::LogModeChanged, this, [this] {
        if (OnLogButtons)
            OnLogButtons();
    });
    Chart->UpdateChannels();
}

TChartView TLogPage::ChartData() const
{
    // With no session, the view is empty.
    TChartView v;
    if (!FSession)
        return v;
    const TWeightLog &log = FSession->Log();
    v.Times = log.Store().Times();
    v.Weights = log.Store().Weights();
    // The log numbers its channels from 1 and the view from 0, so view slot i shows log channel i
    // + 1.
    for (int i = 0; i < ChartChannelCount; ++i) {
        const TLoggingInfo &c = log.Channel(i + 1);
        TChartChannelView &ch = v.Channels[size_t(i)];
        ch.Kind = c.Kind();
        ch.Title = ChannelKindName(c.Kind());
        ch.Base = c.Base();
        ch.Rows = c.Trace().ChangeRows();
        ch.States = c.Trace().ChangeStates();
    }
    return v;
}

TFrmLogDialog *TLogPage::FrmLogDialog()
{
    // Created once, with the top window as parent; later calls return the same dialog, so its last
    // set-up is kept.
    if (!FLogDialog)
        FLogDialog = new TFrmLogDialog(window());
    return FLogDialog;
}

TFrmChartSetup *TLogPage::FrmChartSetup()
{
    // Without a Ui there is no dialog and the result is null; ChartSetupClick checks for this.
    if (!FChartSetup && FUi) {
        FChartSetup = new TFrmChartSetup(*FUi, window());
        FChartSetup->DataRange = [this] {
            TFrmChartSetup::TDataRange r;
            double first = 0;
            // The chart set-up receives only the last time of the weight span; the first time is
            // discarded.
            Chart->WeightTimeSpan(first, r.LastTime);
            Chart->ValueSpan(r.Lowest, r.Highest);
            return r;
        };
    }
    return FChartSetup;
}

namespace {

// The chart's axes and titles from a set-up.
void ApplyChartConfig(TWeightChart &Chart, const TChartConfig &Config)
{
    // The weight axis is symmetric about zero: a WeightMax of 50 gives -50 to 50. The time axis
    // starts at 0.
    Chart.SetWeightRange(-Config.WeightMax, Config.WeightMax);
    Chart.SetWeightTitle(Config.WeightTitle);
    Chart.SetUnitsName(Config.UnitsName);
    Chart.SetWeightDecimals(Config.WeightDecimals);
    Chart.SetTimeRange(0, Config.TimeMax);
}

// The chart's labels from the log's own origin.
void ApplyLogLabels(TWeightChart &Chart, const TLogOrigin &Origin)
{
    Chart.SetWeightTitle(Origin.WeightTitle());
    Chart.SetUnitsName(Origin.UnitsName);
    Chart.SetWeightDecimals(Origin.WeightDecimals);
}

} // namespace

void TLogPage::ConfigureChart(bool FromSettings)
{
    // A log on the chart (running, or with points) keeps its own units,
    // divisor and axes: the settings set up the next log, not this one.
    if (FromSettings && FSession && !FSession->Log().Holds()) {
        const TLogSetup setup = FrmLogDialog()->Setup();
        const TChartConfig config = FSession->LogChartConfig(setup);
        FSession->Log().ApplyConfig(config, setup);
        ApplyChartConfig(*Chart, config);
    }
    // Steps and the redraw happen even when the settings were skipped, so the chart still
    // refreshes.
    Chart->UpdateSteps();
    Chart->ReplotNow();
}

void TLogPage::ResetChartAxes() { Chart->ResetChartAxes(); }

void TLogPage::BtnStartClick()
{
    if (!FSession)
        return;
    if (!FSession->Connected()) {
        FUi->ShowMessage(QStringLiteral("Instrument Not Connected"));
        return;
    }
    TFrmLogDialog *dialog = FrmLogDialog();
    // The log begins only when the dialog is accepted; the buttons and the focus are updated
    // either way.
    if (dialog->exec() == QDialog::Accepted) {
        // Every point goes, the set-up comes from the settings and the
        // dialog; a new log follows its samples whatever was zoomed before.
        // A zoom or move of the last log is forgotten, not undone: its
        // ranges belong to that log.
        const TChartConfig config = FSession->PrepareLog(dialog->Setup());
        Chart->ForgetZoom();
        ApplyChartConfig(*Chart, config);
        Chart->UpdateSteps();
        Chart->ShowWeightInLegend();
        Chart->ReplotNow();
        // The log starts only after the chart holds its new ranges and legend.
        FSession->BeginLog(dialog->LogMode());
    }
    if (OnLogButtons)
        OnLogButtons();
    Chart->setFocus();
}

void TLogPage::BtnStopClick()
{
    if (FSession)
        FSession->StopLog();
    if (OnLogButtons)
        OnLogButtons();
    Chart->setFocus();
}

void TLogPage::ChartSetupClick()
{
    TFrmChartSetup *d = FrmChartSetup();
    if (!d || !FSession)
        return;
    // When no provider is set, the dialog uses 0 decimals and '.' as the separator.
    d->WeightDecimals = EditorDecimals ? EditorDecimals() : 0;
    d->DecimalSeparator = DecimalSeparator ? DecimalSeparator() : '.';
    const QCPRange t = Chart->TimeRange(), w = Chart->WeightRange();
    d->EdtTstart->setText(d->FieldText(t.lower));
    d->EdtTend->setText(d->FieldText(t.upper));
    d->EdtMaxWgt->setText(d->FieldText(w.upper));
    d->Edtminwgt->setText(d->FieldText(w.lower));
    d->LblMinUnits->setText(Chart->UnitsName());
    d->LblMaxUnits->setText(Chart->UnitsName());
    d->EdtComment->setText(QString::fromLatin1(FSession->Log().Comment()));
    if (d->exec() != QDialog::Accepted)
        return;
    FSession->Log().SetComment(d->EdtComment->text().toLatin1());
    // Each axis is set in the order that keeps its minimum below its
    // maximum at every step.
    const double start = d->FieldValue(d->EdtTstart), end = d->FieldValue(d->EdtTend);
    // For a time range of 0 to 60 and new values of 100 to 200, setting the minimum to 100 first
    // would put it above the maximum of 60, so the maximum is set first.
    if (start >= Chart->TimeRange().upper) {
        Chart->SetTimeMax(end);
        Chart->SetTimeMin(start);
    } else {
        Chart->SetTimeMin(start);
        Chart->SetTimeMax(end);
    }
    const double min = d->FieldValue(d->Edtminwgt), max = d->FieldValue(d->EdtMaxWgt);
    // The same rule for weight: for a range of -50 to 50 and new values of 80 to 120, the maximum
    // of 120 is set before the minimum of 80.
    if (min >= Chart->WeightRange().upper) {
        Chart->SetWeightMax(max);
        Chart->SetWeightMin(min);
    } else {
        Chart->SetWeightMin(min);
        Chart->SetWeightMax(max);
    }
    Chart->ReplotNow();
}

void TLogPage::ClearChart1Click()
{
    if (FSession)
        FSession->Log().Clear();
}

bool TLogPage::OpenLogFile(const QString &Path)
{
    if (!FSession)
        return false;
    TWeightLog &log = FSession->Log();
    QString error;
    // Labels, comment and channels are refreshed even when loading fails; the chart is then
    // redrawn, the error shown, and false returned.
    const bool loaded = log.LoadLogFile(Path, &error);
    // The file holds no units: the log takes those of the settings in use
    // now, and keeps them.
    TLogOrigin origin = log.Origin();
    // Reading the set-up creates the log dialog if it does not exist yet.
    origin.UnitsName = FSession->LogChartConfig(FrmLogDialog()->Setup()).UnitsName;
    log.SetOrigin(origin);
    ApplyLogLabels(*Chart, origin);
    Chart->SetComment(QString::fromLatin1(log.Comment()));
    Chart->UpdateChannels();
    if (!loaded) {
        Chart->ReplotNow();
        FUi->ShowError(error);
        return false;
    }
    Chart->ShowWeightInLegend();
    // ConfigureChart(false) only updates the steps and redraws, leaving the settings out; the axes
    // are then reset for the loaded data.
    ConfigureChart(false);
    ResetChartAxes();
    return true;
}

bool TLogPage::SaveLogFile(const QString &Path)
{
    QString error;
    // True only with a session and a successful save; without a session the result is false and no
    // message is shown.
    if (!FSession || FSession->Log().SaveLogFile(Path, &error))
        return FSession != nullptr;
    FUi->ShowError(error);
    return false;
}

bool TLogPage::ExportCsvFile(const QString &Path)
{
    QString error;
    // The same rule as for saving: false without a session, and an error shown only when the
    // export itself fails.
    if (!FSession || FSession->Log().ExportCsvFile(Path, &error))
        return FSession != nullptr;
    FUi->ShowError(error);
    return false;
}

void TLogPage::DecimalSeparatorChanged()
{
    // The chart's separator follows the provider, or '.' when none is set, and the chart is
    // redrawn so every label uses it.
    Chart->SetDecimalSeparator(DecimalSeparator ? DecimalSeparator() : '.');
    Chart->ReplotNow();
}
