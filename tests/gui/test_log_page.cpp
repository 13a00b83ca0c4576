// The Log page in the main window: the chart set up from the settings and the
// log dialog, the time axis following the log, log files, CSV export, Clear
// Chart and the chart set-up dialog; streaming and timed logs against the
// simulated indicator.
#include "MainWindowRig.h"

#include "common/Screenshot.h"
#include "logging/ui/ChartSetupDialog.h"
#include "logging/ui/LogStartDialog.h"
#include "logging/ui/WeightChart.h"
#include "printing/ReportPages.h"
#include "WindowPart.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace {

void ExpectRange(const QCPRange &Actual, double Lower, double Upper)
{
    EXPECT_NEAR(Actual.lower, Lower, 1e-9);
    EXPECT_NEAR(Actual.upper, Upper, 1e-9);
}

void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A log file: a fill and discharge cycle every 20 s with motion while the
// weight changes and an output on while filling.
QByteArray CycleLog(int Samples, double Step)
{
    QByteArray out = "Filler 3, batch 17\r\n1,0,0,3,7,0,0,0,\r\n";
    for (int i = 0; i < Samples; ++i) {
        const double t = i * Step;
        const double phase = std::fmod(t, 20.0);
        const double w = phase < 8 ? phase * 3 : phase < 14 ? 24 : std::max(0.0, 24 - (phase - 14) * 8);
        const bool moving = phase < 8 || (phase > 14 && phase < 17);
        const bool filling = phase < 8;
        out += QByteArray::number(t, 'f', 2) + ',' + QByteArray::number(w + 0.1 * std::sin(t * 7), 'f', 2) + ','
               + (moving ? "1" : "0") + ",,," + (filling ? "1" : "0") + ',' + (phase > 15 ? "1" : "0") + ",,,\r\n";
    }
    return out;
}

TEST(LogPage, ChartIsSetUpFromTheSettingsAndTheRate)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    const struct
    {
        int DecimalPoint;
        bool HighResolution;
        int WeighMode;
        int Rate; // log dialog index
        double WeightMax;
        int Divisor;
        double TimeMax, Increment, ScrollStep;
    } rows[] = {
        {2, false, 0, 0, 40, 100, 10, 1, 5},     // "Auto" at 50 Hz: 0.02 s, below 0.1
        {2, true, 0, 2, 40, 1000, 100, 10, 50},  // "1 Hz"
        {1, false, 1, 3, 600, 10, 1000, 100, 500}, // dual range: FullScale2; "10 Seconds"
        {0, false, 0, 1, 4000, 1, 10, 1, 5},     // "10 Hz": 0.1 s, d x 100
    };
    IndicatorSettings &s = w.Session().Settings();
    s.FullScale1 = 4000;
    s.FullScale2 = 6000;
    s.Units = 3;
    s.SyncFrequency = 50;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Rate);
        s.DecimalPoint = r.DecimalPoint;
        s.HighResolution = r.HighResolution;
        s.WeighMode = r.WeighMode;
        // Leaving a page copies the editor's controls back into the settings.
        w.SettingsToControls(false);
        WindowPart<QComboBox>(*WindowPart<LogPage>(w, "logPage")->FrmLogDialog(), "rateCombo")
                ->setCurrentIndex(r.Rate);
        w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
        w.ClickPage(WindowPart<LogPage>(w, "logPage"));
        WeightChart *c = WindowPart<LogPage>(w, "logPage")->Chart();
        ExpectRange(c->WeightRange(), -r.WeightMax, r.WeightMax);
        EXPECT_EQ(c->WeightTitle(), QStringLiteral("Weight (lb)"));
        ExpectRange(c->TimeRange(), 0, r.TimeMax);
        EXPECT_DOUBLE_EQ(c->TimeIncrement(), r.Increment);
        EXPECT_DOUBLE_EQ(c->DigitalMultiplier(), 2 * r.WeightMax / 30);
        EXPECT_EQ(w.Session().Log().WeightDivisor(), r.Divisor);
        EXPECT_DOUBLE_EQ(w.Session().Log().ScrollStep(), r.ScrollStep);
    }
}

TEST(LogPage, TimeAxisFollowsTheLogUnlessZoomedOrMovedByHand)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage")); // "Auto": 0 to 10 s, moving on by 5 s
    WeightChart *c = WindowPart<LogPage>(w, "logPage")->Chart();
    WeightLog &log = w.Session().Log();
    emit log.sampleComing(10);
    ExpectRange(c->TimeRange(), 0, 10);
    emit log.sampleComing(10.5);
    ExpectRange(c->TimeRange(), 5, 15);

    QTest::keyClick(c, Qt::Key_PageUp);
    ASSERT_TRUE(c->IsZoomed());
    const QCPRange zoomed = c->TimeRange();
    emit log.sampleComing(100);
    EXPECT_EQ(c->TimeRange(), zoomed);
    c->UndoZoom();
    ExpectRange(c->TimeRange(), 5, 15);

    c->SetChartPanned(true);
    emit log.sampleComing(100);
    ExpectRange(c->TimeRange(), 5, 15);
    // Undoing the zoom lets the axis follow again; left behind, it moves on
    // by as many steps as bring the sample into view.
    c->UndoZoom();
    emit log.sampleComing(100);
    ExpectRange(c->TimeRange(), 90, 100);
}

TEST(LogPage, LogFilesOpenSaveExportAndClear)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    const QString in = h.Dir.filePath(QStringLiteral("in.log"));
    const QByteArray bytes = CycleLog(2000, 0.05);
    WriteFile(in, bytes);
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(WindowPart<QAction>(w, "exportCsvAction")->isEnabled());

    h.Ui.Files.enqueue(in);
    WindowPart<QAction>(w, "openAction")->trigger();
    ASSERT_FALSE(h.Ui.Events.isEmpty());
    EXPECT_EQ(h.Ui.Events.last(), qMakePair(ScriptedInteraction::File, QStringLiteral("Open Indicator Log File")));
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join('|').toStdString();
    WeightChart *c = WindowPart<LogPage>(w, "logPage")->Chart();
    EXPECT_EQ(w.Session().Log().Store().RowCount(), 2000);
    EXPECT_EQ(c->Comment(), QStringLiteral("Filler 3, batch 17"));
    EXPECT_EQ(c->LegendTitles(), (QStringList{"Weight", "Motion", "I/O 1", "I/O 5"}));
    // The whole log from time 0, the weights with a tenth to spare.
    EXPECT_NEAR(c->TimeRange().lower, 0, 1e-9);
    EXPECT_NEAR(c->TimeRange().upper, 1999 * 0.05, 1e-6);
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->ValueSpan(lo, hi));
    ExpectRange(c->WeightRange(), lo - (hi - lo) / 10, hi + (hi - lo) / 10);
    QApplication::processEvents();
    SaveScreenshot(&w, QStringLiteral("log_page_loaded"));

    // Saved again, the file is the same, byte for byte.
    const QString out = h.Dir.filePath(QStringLiteral("out.log"));
    h.Ui.Files.enqueue(out);
    WindowPart<QAction>(w, "saveAction")->trigger();
    EXPECT_EQ(h.Ui.Events.last(), qMakePair(ScriptedInteraction::File, QStringLiteral("Save Indicator Log File")));
    EXPECT_EQ(ReadFile(out), bytes);

    const QString csv = h.Dir.filePath(QStringLiteral("out.csv"));
    h.Ui.Files.enqueue(csv);
    WindowPart<QAction>(w, "exportCsvAction")->trigger();
    const QList<QByteArray> rows = ReadFile(csv).split('\n');
    ASSERT_GT(rows.size(), 2000);
    // A loaded log knows its units (those in use when it was opened), not
    // its indicator or start.
    EXPECT_TRUE(rows[0].startsWith("# Z810 weight log; serial unknown; version unknown; id unknown; units kg; "
                                   "start unknown\r"))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("time_s,local_time,weight,")) << rows[1].toStdString();

    // Clear Chart: no points, the axes stay.
    const QCPRange time = c->TimeRange();
    WindowPart<QAction>(w, "clearChartAction")->trigger();
    EXPECT_EQ(w.Session().Log().Store().RowCount(), 0);
    EXPECT_EQ(c->TimeRange(), time);

    // A file of one line: the chart is cleared and the error shown.
    WriteFile(in, "just a comment\r\n");
    h.Ui.Files.enqueue(in);
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(h.Ui.Texts().size(), 1);
    EXPECT_EQ(w.Session().Log().Store().RowCount(), 0);

    // Off the Log page, Open and Save are the settings files' again.
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_FALSE(WindowPart<QAction>(w, "exportCsvAction")->isEnabled());
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(h.Ui.Events.last(), qMakePair(ScriptedInteraction::File, QStringLiteral("Open Indicator Setting File")));
}

TEST(LogPage, ChartSetupSetsTheAxesAndTheComment)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage")); // weight -4000 to 4000 kg, time 0 to 10 s
    WeightChart *c = WindowPart<LogPage>(w, "logPage")->Chart();
    QStringList shown;
    OnModal<ChartSetupDialog> fill([&](ChartSetupDialog *d) {
        for (const char *name : {"timeStartEdit", "timeEndEdit", "minWeightEdit", "maxWeightEdit"})
            shown << WindowPart<QLineEdit>(*d, name)->text();
        shown << WindowPart<QLabel>(*d, "minUnitsLabel")->text();
        SaveScreenshot(d, QStringLiteral("chart_setup"));
        // Both ends beyond the present maximum: the order keeps the range
        // valid at every step.
        WindowPart<QLineEdit>(*d, "timeStartEdit")->setText(QStringLiteral("200"));
        WindowPart<QLineEdit>(*d, "timeEndEdit")->setText(QStringLiteral("300"));
        WindowPart<QLineEdit>(*d, "minWeightEdit")->setText(QStringLiteral("-5"));
        WindowPart<QLineEdit>(*d, "maxWeightEdit")->setText(QStringLiteral("5"));
        WindowPart<QLineEdit>(*d, "commentEdit")->setText(QStringLiteral("Second shift"));
        WindowPart<QPushButton>(*d, "okButton")->click();
    });
    WindowPart<QAction>(w, "chartSetupAction")->trigger();
    ASSERT_TRUE(fill.Seen());
    EXPECT_EQ(shown, (QStringList{"0.00", "10.00", "-4000.00", "4000.00", "kg"}));
    ExpectRange(c->TimeRange(), 200, 300);
    ExpectRange(c->WeightRange(), -5, 5);
    EXPECT_EQ(c->Comment(), QStringLiteral("Second shift"));
    EXPECT_EQ(w.Session().Log().Comment(), QByteArray("Second shift"));

    // Cancel changes nothing.
    OnModal<ChartSetupDialog> cancel([](ChartSetupDialog *d) {
        WindowPart<QLineEdit>(*d, "timeStartEdit")->setText(QStringLiteral("0"));
        WindowPart<QPushButton>(*d, "cancelButton")->click();
    });
    WindowPart<QAction>(w, "chartSetupAction")->trigger();
    ExpectRange(c->TimeRange(), 200, 300);
}

TEST(LogPage, StartWithoutALinkSaysSo)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    WindowPart<LogPage>(w, "logPage")->BtnStartClick();
    EXPECT_EQ(h.Ui.Texts(), QStringList{QStringLiteral("Instrument Not Connected")});
    EXPECT_EQ(w.Session().Log().LogMode(), 0);
}

// The window connected to the simulator, on the Log page.
class LogPageSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    }
    // Starts a log through the dialog with the rate of index Rate and
    // channel 1 recording "Motion", channel 2 "I/O 5".
    void Start(int Rate)
    {
        OnModal<LogStartDialog> choose([Rate](LogStartDialog *d) {
            WindowPart<QComboBox>(*d, "rateCombo")->setCurrentIndex(Rate);
            WindowPart<QComboBox>(*d, "channelCombo1")->setCurrentIndex(1);
            WindowPart<QComboBox>(*d, "channelCombo2")->setCurrentIndex(7);
            SaveScreenshot(d, QStringLiteral("log_dialog"));
            WindowPart<QPushButton>(*d, "okButton")->click();
        });
        WindowPart<QPushButton>(H.W(), "BtnStart")->click();
        ASSERT_TRUE(choose.Seen());
    }
    qsizetype Rows() { return H.W().Session().Log().Store().RowCount(); }

    SimProcess Sim{{QStringLiteral("--stream-hz"), QStringLiteral("50")}};
    ViewerHarness H;
};

TEST_F(LogPageSim, StreamingLogGrowsOnTheChartAndStopSendsStp)
{
    MainWindow &w = H.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    const int replotsBefore = WindowPart<LogPage>(w, "logPage")->Chart()->ReplotCount();
    Start(0);
    EXPECT_TRUE(SimGot(Sim, "COF12"));
    EXPECT_TRUE(SimGot(Sim, "MSV?,0"));
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    EXPECT_TRUE(WindowPart<QPushButton>(w, "BtnStop")->isEnabled());
    // The window's focus (it is active again once the dialog has gone).
    EXPECT_EQ(w.focusWidget(), WindowPart<LogPage>(w, "logPage")->Chart());

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ViewerHarness::WaitFor([this] { return Rows() >= 1; }));
    const qsizetype first = Rows();
    ASSERT_TRUE(ViewerHarness::WaitFor([this] { return Rows() >= 100; }, 10000));
    const double seconds = clock.elapsed() / 1000.0;
    // 50 a second, within a generous band.
    EXPECT_GE(Rows() - first, qsizetype(seconds * 50 * 0.5));
    EXPECT_LE(Rows() - first, qsizetype(seconds * 50 * 1.5) + 10);
    // Replots are coalesced, not one per sample.
    const int replots = WindowPart<LogPage>(w, "logPage")->Chart()->ReplotCount() - replotsBefore;
    EXPECT_LT(replots, Rows() / 2);
    EXPECT_EQ(WindowPart<LogPage>(w, "logPage")->Chart()->LegendTitles(),
              (QStringList {"Weight", "Motion", "I/O 5"}));
    const WeightLog &log = w.Session().Log();
    EXPECT_NEAR(log.Store().Time(log.Store().RowCount() - 1), log.Store().LastTime(), 1e-9);
    SaveScreenshot(&w, QStringLiteral("log_page_streaming"));

    const int stpBefore = SimCount(Sim, "STP");
    WindowPart<QPushButton>(w, "BtnStop")->click();
    EXPECT_TRUE(ViewerHarness::WaitFor([&] { return SimCount(Sim, "STP") > stpBefore; }));
    EXPECT_TRUE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStop")->isEnabled());
    ASSERT_TRUE(H.WaitQuiet());
    const qsizetype stopped = Rows();
    QTest::qWait(200);
    EXPECT_EQ(Rows(), stopped) << "the points stay and no more come";
    EXPECT_GT(stopped, 0);
}

TEST_F(LogPageSim, TimedLogPollsAfterTheTestPageAndStopSendsNothing)
{
    MainWindow &w = H.W();
    // The Test page ends the poll thread; the timed log must poll anyway.
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    ASSERT_TRUE(ViewerHarness::WaitFor([this] { return !H.Ch().PollRunning(); }));
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    Start(1); // "10 Hz"
    EXPECT_EQ(w.Session().Log().LogMode(), 2);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ViewerHarness::WaitFor([this] { return Rows() >= 15; }, 10000));
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_LE(Rows(), qsizetype(seconds * 10 * 1.5) + 3) << "samples at least 100 ms apart";
    EXPECT_EQ(SimCount(Sim, "MSV?,0"), 0);

    const int stpBefore = SimCount(Sim, "STP");
    WindowPart<QPushButton>(w, "BtnStop")->click();
    EXPECT_EQ(w.Session().Log().LogMode(), 0);
    ASSERT_TRUE(H.WaitQuiet());
    EXPECT_EQ(SimCount(Sim, "STP"), stpBefore);
    const qsizetype stopped = Rows();
    QTest::qWait(300);
    EXPECT_EQ(Rows(), stopped);
}

// Two indicators one after the other: an lb indicator's log keeps its units,
// its cursors and its indicator when a kg indicator is connected and read;
// the kg indicator's log then starts with its own units and a time axis that
// shows its samples, whatever the last log's view was.
TEST(LogPageTwoIndicators, ALogKeepsItsOwnUnitsAndTheNextFollowsItsSamples)
{
    QTemporaryDir dir;
    const QString lbFile = dir.filePath(QStringLiteral("lb.ris"));
    WriteFile(lbFile, "ENU3\r\n");
    SimProcess lb{{QStringLiteral("--settings"), lbFile, QStringLiteral("--serial"), QStringLiteral("81000001"),
                   QStringLiteral("--stream-hz"), QStringLiteral("50")}};
    SimProcess kg{{QStringLiteral("--serial"), QStringLiteral("81000002"), QStringLiteral("--stream-hz"),
                   QStringLiteral("50")}};
    ASSERT_TRUE(lb.ok() && kg.ok()) << lb.error().toStdString() << kg.error().toStdString();
    ViewerHarness h;
    MainWindow &w = h.W();
    WeightChart *c = WindowPart<LogPage>(w, "logPage")->Chart();
    const WeightLog &log = w.Session().Log();
    const auto rows = [&log] { return log.Store().RowCount(); };
    const auto startLog = [&w] {
        OnModal<LogStartDialog> auto_([](LogStartDialog *d) {
            WindowPart<QComboBox>(*d, "rateCombo")->setCurrentIndex(0);
            WindowPart<QPushButton>(*d, "okButton")->click();
        });
        WindowPart<QPushButton>(w, "BtnStart")->click();
        return auto_.Seen();
    };
    const auto shiftClick = [c](double T) {
        const QRect plot = c->PlotRect();
        QTest::mouseClick(c, Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(int(c->xAxis->coordToPixel(T)), plot.center().y()));
    };

    ASSERT_TRUE(h.ConnectTcp(lb.port()));
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(startLog());
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return rows() >= 50; }));
    EXPECT_EQ(c->WeightTitle(), QStringLiteral("Weight (lb)"));
    // Two cursors while it logs; the samples that come on replot the chart
    // and leave them (and the read-out) as they were.
    shiftClick(log.Store().Time(10));
    shiftClick(log.Store().Time(40));
    ASSERT_TRUE(c->Cursor1().Shown && c->Cursor2().Shown);
    const QString readOut = WindowPart<QLabel>(w, "lblCsrPos")->text();
    EXPECT_TRUE(readOut.contains(QStringLiteral(" lb at "))) << readOut.toStdString();
    const int replots = c->ReplotCount();
    const qsizetype before = rows();
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return rows() >= before + 30 && c->ReplotCount() > replots + 2; }));
    EXPECT_TRUE(c->Cursor1().Shown && c->Cursor2().Shown);
    EXPECT_EQ(WindowPart<QLabel>(w, "lblCsrPos")->text(), readOut);
    SaveScreenshot(&w, QStringLiteral("log_page_two_cursors"));
    // The view moved on by hand (a whole span to the right), then zoomed.
    QTest::keyClick(c, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(c, Qt::Key_PageUp);
    WindowPart<QPushButton>(w, "BtnStop")->click();
    ASSERT_TRUE(h.WaitQuiet());
    const qsizetype lbRows = rows();

    // Another indicator, in kg: connecting and reading it relabels nothing.
    WindowPart<QAction>(w, "connectAction")->trigger(); // disconnects
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return !w.Session().Connected(); }));
    ASSERT_TRUE(h.ConnectTcp(kg.port()));
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_EQ(rows(), lbRows);
    EXPECT_EQ(c->WeightTitle(), QStringLiteral("Weight (lb)"));
    EXPECT_EQ(WindowPart<QLabel>(w, "lblCsrPos")->text(), readOut);
    EXPECT_EQ(log.Origin().SerialNumber, QByteArray("81000001"));
    EXPECT_EQ(w.PrintTitle(true).SerialNumber, QByteArray("81000001"));
    EXPECT_TRUE(log.ExportCsv().startsWith("# Z810 weight log; serial 81000001; ")) << log.ExportCsv().left(80).constData();
    EXPECT_TRUE(log.ExportCsv().contains("; units lb; "));

    // The kg log: its units, no cursors of the last log, and its samples in view.
    ASSERT_TRUE(startLog());
    EXPECT_EQ(c->WeightTitle(), QStringLiteral("Weight (kg)"));
    EXPECT_EQ(WindowPart<QLabel>(w, "lblCsrPos")->text(), QString());
    EXPECT_FALSE(c->Cursor1().Shown || c->Cursor2().Shown);
    EXPECT_EQ(c->TimeRange().lower, 0);
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return rows() >= 50; }));
    QApplication::processEvents();
    const double last = log.Store().LastTime();
    EXPECT_GE(last, c->TimeRange().lower);
    EXPECT_LE(last, c->TimeRange().upper);
    EXPECT_EQ(log.Origin().SerialNumber, QByteArray("81000002"));
    EXPECT_EQ(log.Origin().UnitsName, QStringLiteral("kg"));
    shiftClick(log.Store().Time(5));
    EXPECT_TRUE(WindowPart<QLabel>(w, "lblCsrPos")->text().contains(QStringLiteral(" kg   at   ")))
            << WindowPart<QLabel>(w, "lblCsrPos")->text().toStdString();
    SaveScreenshot(&w, QStringLiteral("log_page_second_indicator"));
    WindowPart<QPushButton>(w, "BtnStop")->click();
    ASSERT_TRUE(h.WaitQuiet());
}

} // namespace
