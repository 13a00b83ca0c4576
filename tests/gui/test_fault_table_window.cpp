// Faults of the link against the window's operations: the real main window
// reads and writes settings, zeroes with a save and logs the weight while
// z810sim drops, garbles or splits its replies, hangs up in the middle, or is
// stopped (SIGSTOP) for longer than a time-out. Whatever the fault, the
// operation ends within a bound, the person is told once (a failed write also
// says which lines the indicator took and that nothing was saved), nothing
// read or logged so far is lost or half-applied, and the window is usable
// afterwards.
#include "MainWindowRig.h"

#include "calibration/Calibration.h"
#include "logging/ui/LogStartDialog.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QMessageBox>
#include <QToolBar>
#include <QTest>

namespace {

enum class Op { Read, Write, Zero, StreamLog, TimedLog };

struct WindowFault
{
    const char *Name;
    Op What;
    QStringList SimArgs;
    // SIGSTOP the simulator once its log shows this text, received after the
    // operation started (empty: never).
    const char *StopAfter;
    // Zero only: show the Calibration page after opening a settings file in
    // place of a read (the read would meet the fault first).
    bool FromFile;
    // Everything shown to the person, in order (empty: the operation went
    // through). A write's report follows the message that stopped it.
    QStringList Messages;
};

void PrintTo(const WindowFault &Case, std::ostream *Out) { *Out << Case.Name; }

std::string Joined(const QStringList &Texts) { return Texts.join(QStringLiteral(" | ")).toStdString(); }
std::string Joined(const QByteArrayList &Lines) { return Lines.join(' ').toStdString(); }

constexpr const char *Passcode = "1234";
// Upper bound of one operation on a loaded machine; hurried time-outs keep
// the stopped rows well below it.
constexpr qint64 BoundMs = 90000;
// A streamed log's hang-up comes after this many weight replies; a timed
// log's after this many commands.
constexpr int StreamReplies = 120;
constexpr int TimedCommands = 200;

const QString NotResponding = QStringLiteral("Instrument Not Responding");
const QString NotConnected = QStringLiteral("Instrument Not Connected");

// Stops the simulator (SIGSTOP) from within the nested event loops of an
// operation, once its log shows Text from line From on; resumes it when
// destroyed.
class StopWhenLogged
{
public:
    StopWhenLogged(SimProcess &Sim, const QByteArray &Text, qsizetype From) : m_sim(Sim)
    {
        if (Text.isEmpty())
            return;
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this, Text, From] {
            const QList<QByteArray> lines = m_sim.logLines();
            for (qsizetype i = From; i < lines.size(); ++i)
                if (lines[i].endsWith(" < " + Text)) {
                    m_timer.stop();
                    m_pause.emplace(m_sim);
                    return;
                }
        });
        m_timer.start();
    }
    bool Stopped() const { return m_pause.has_value(); }
    void Resume() { m_pause.reset(); }

private:
    SimProcess &m_sim;
    QTimer m_timer;
    std::optional<SimPause> m_pause;
};

class WindowFaultTable : public ::testing::TestWithParam<WindowFault>
{
protected:
    QStringList SimArgs(const WindowFault &c)
    {
        QStringList args = c.SimArgs;
        args << "--steady";
        if (c.What == Op::Write)
            args << "--passcode" << Passcode;
        return args;
    }

    // Starts a log on the Log page through its dialog: streamed (rate index
    // 0) or timed at 10 Hz (index 1).
    void StartLog(int Rate)
    {
        OnModal<LogStartDialog> choose([Rate](LogStartDialog *d) {
            WindowPart<QComboBox>(*d, "rateCombo")->setCurrentIndex(Rate);
            WindowPart<QPushButton>(*d, "okButton")->click();
        });
        WindowPart<QPushButton>(H.W(), "BtnStart")->click();
        ASSERT_TRUE(choose.Seen());
    }
    QComboBox *Address()
    {
        return WindowPart<SettingsPage>(H.W(), "settingsPage")->findChild<QComboBox *>(QStringLiteral("cbAddress"));
    }
    qsizetype Rows() { return H.W().Session().Log().Store().RowCount(); }

    QByteArrayList SetLines(const IndicatorSettings &Model)
    {
        QByteArrayList lines;
        Model.BuildSetCommands(lines);
        return lines;
    }

    // The window is free for the next operation: no dialog or lock left over,
    // the link not held, the actions of the connection state enabled.
    void ExpectUsable()
    {
        MainWindow &w = H.W();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(w.FrmTraffic()->isVisible());
        EXPECT_FALSE(H.Ch().TransferBusy());
        EXPECT_FALSE(H.Ch().CalBusy());
        EXPECT_FALSE(H.Ch().Waiting());
        EXPECT_TRUE(WindowPart<QTabWidget>(w, "pages")->isEnabled() && WindowPart<QToolBar>(w, "toolBar")->isEnabled());
        EXPECT_TRUE(WindowPart<QAction>(w, "readSettingsAction")->isEnabled() && WindowPart<QToolButton>(w, "readButton")->isEnabled());
        EXPECT_TRUE(WindowPart<QAction>(w, "writeSettingsAction")->isEnabled() && WindowPart<QToolButton>(w, "writeButton")->isEnabled());
        EXPECT_TRUE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
        EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStop")->isEnabled());
        EXPECT_EQ(H.Ch().LogMode(), 0);
    }

    ViewerHarness H;
};

TEST_P(WindowFaultTable, EndsInTimeWithOneClearMessage)
{
    const WindowFault &c = GetParam();
    SimProcess sim(SimArgs(c));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    MainWindow &w = H.W();
    const bool logging = c.What == Op::StreamLog || c.What == Op::TimedLog;
    // A log starts on the Log page, whose mode asks nothing of the indicator
    // before the log does.
    if (logging)
        w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(H.ConnectTcp(sim.port()));
    const bool failing = !c.Messages.isEmpty();
    w.FrmTraffic()->SetTimerInterval(2);

    // What the operation starts from.
    const QString adrFile = H.Dir.filePath(QStringLiteral("adr.ris"));
    ASSERT_TRUE(WriteSettingsFile(adrFile, {"ADR9"}));
    switch (c.What) {
    case Op::Read:
        // A file loaded first, so that a failed read has something to keep.
        H.Ui.Files.enqueue(adrFile);
        WindowPart<QAction>(w, "openAction")->trigger();
        ASSERT_EQ(w.Session().Settings().Address, 9);
        break;
    case Op::Write:
        ASSERT_TRUE(H.ReadSettings());
        w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
        // One line the passcode does not guard, one it does.
        Address()->setCurrentIndex(7);
        WindowPart<SettingsPage>(w, "settingsPage")->CBxUnits->setCurrentIndex(3);
        w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
        ASSERT_TRUE(w.StatusPanelRed());
        H.Ui.Passcodes.enqueue(QByteArray(Passcode));
        break;
    case Op::Zero:
        if (c.FromFile) {
            H.Ui.Files.enqueue(adrFile);
            WindowPart<QAction>(w, "openAction")->trigger();
            H.Ui.Answers.enqueue(false); // "Current Settings not sent ... Send now?"
        } else {
            ASSERT_TRUE(H.ReadSettings());
        }
        w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
        ASSERT_EQ(H.Ch().CommsMode(), cmCalibration);
        H.Ui.Answers.enqueue(true); // "Remove all load from the scale, then press OK."
        H.Ui.Answers.enqueue(true); // the save question
        break;
    case Op::StreamLog:
    case Op::TimedLog:
        break;
    }
    ASSERT_TRUE(H.Ui.Texts().isEmpty()) << Joined(H.Ui.Texts());
    H.Ui.Clear();

    const QByteArrayList settingsBefore = SetLines(w.Session().Settings());
    const QByteArrayList baselineBefore = SetLines(w.Session().InstrumentSettings());
    const qsizetype logFrom = sim.logLines().size();
    StopWhenLogged stop(sim, c.StopAfter, logFrom);
    H.HurryTimeouts = *c.StopAfter != 0;
    QElapsedTimer clock;
    clock.start();
    bool readOk = false;
    const auto done = QObject::connect(&w.Session().Transfer(), &SettingsTransfer::finished,
                                       [&readOk](SettingsTransfer::Result r) { readOk = r == SettingsTransfer::Ok; });
    switch (c.What) {
    case Op::Read:
        WindowPart<QAction>(w, "readSettingsAction")->trigger();
        break;
    case Op::Write:
        WindowPart<QAction>(w, "writeSettingsAction")->trigger();
        break;
    case Op::Zero:
        QTest::mouseClick(WindowPart<CalibrationPage>(w, "calibrationPage")->BtnZero, Qt::LeftButton);
        break;
    case Op::StreamLog:
    case Op::TimedLog:
        StartLog(c.What == Op::StreamLog ? 0 : 1);
        ASSERT_EQ(H.Ch().LogMode(), c.What == Op::StreamLog ? 1 : 2);
        EXPECT_TRUE(ViewerHarness::WaitFor([this] { return H.Ch().LogMode() == 0; }, int(BoundMs)));
        break;
    }
    QObject::disconnect(done);
    const qint64 elapsed = clock.elapsed();
    H.HurryTimeouts = false;
    EXPECT_LT(elapsed, BoundMs);
    if (*c.StopAfter) {
        EXPECT_TRUE(stop.Stopped()) << "the operation reached " << c.StopAfter;
    }
    stop.Resume();

    // The person is told once, plainly; a write also says how far it got.
    EXPECT_EQ(Joined(H.Ui.Texts()), Joined(c.Messages));
    if (c.What == Op::Read) {
        EXPECT_EQ(readOk, !failing);
    }
    if (c.What == Op::Read && failing) {
        // Nothing read: neither model changed, the editor shows the same.
        EXPECT_EQ(Joined(SetLines(w.Session().Settings())), Joined(settingsBefore));
        EXPECT_EQ(Joined(SetLines(w.Session().InstrumentSettings())), Joined(baselineBefore));
        EXPECT_EQ(Address()->currentIndex(), 9);
    }

    // A stopped simulator's late replies arrive (on the Log page nothing
    // else is asked meanwhile); a lost link comes back by itself.
    if (*c.StopAfter) {
        QWidget *page = w.PageShown();
        w.ClickPage(WindowPart<LogPage>(w, "logPage"));
        ASSERT_TRUE(H.WaitQuiet());
        w.ClickPage(page);
    }
    ASSERT_TRUE(ViewerHarness::WaitFor(
        [&w] {
            return w.Session().Connected() && !w.Session().Reconnecting() && !w.Channel().Busy() &&
                   !WindowPart<CalibrationPage>(w, "calibrationPage")->Calibration()->ReadBackPending();
        },
        20000));
    const int pageTexts = int(H.Ui.Texts().size());

    switch (c.What) {
    case Op::Read:
        if (!failing) {
            EXPECT_EQ(w.Session().Settings().Address, 1);
            EXPECT_EQ(Address()->currentIndex(), 1);
            EXPECT_FALSE(w.StatusPanelRed());
        }
        break;
    case Op::Write: {
        // The report names the lines the indicator took, and no line more.
        QByteArrayList taken;
        for (const QByteArray &line : {QByteArray("ADR7"), QByteArray("ENU3")})
            if (SimCount(sim, line) > 0 && !sim.waitForLog("hanging up on " + line, 0))
                taken << line;
        if (failing) {
            const QString report = c.Messages.last();
            EXPECT_TRUE(report.contains(QStringLiteral("Nothing was saved"))) << report.toStdString();
            // Stopped, the indicator carries out what waits in its input once
            // it runs again; only a hang-up is final.
            if (!*c.StopAfter) {
                // The settings taken are named before those not taken.
                const QString took = report.section(QStringLiteral(" Not taken: "), 0, 0);
                const QPair<QByteArray, QString> named[] = {{"ADR7", QStringLiteral("ADDRESS = 7")},
                                                           {"ENU3", QStringLiteral("UNITS = lb")}};
                for (const auto &[line, label] : named)
                    EXPECT_EQ(took.contains(label), taken.contains(line)) << line.constData();
                EXPECT_FALSE(sim.waitForLog("save 1", 0)) << "a failed write is not saved";
            }
            EXPECT_TRUE(w.StatusPanelRed()) << "the settings are not written";
            EXPECT_FALSE(w.Session().SettingsSent());
        } else {
            EXPECT_EQ(taken, (QByteArrayList{"ADR7", "ENU3"}));
            EXPECT_TRUE(sim.waitForLog("save 1", 0));
            EXPECT_FALSE(w.StatusPanelRed());
        }
        break;
    }
    case Op::Zero:
        // (A file's settings are not brought back with the link.)
        if (w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage"))) {
            EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
        }
        EXPECT_TRUE(WindowPart<CalibrationPage>(w, "calibrationPage")->lblCalProgress->text().isEmpty());
        // A lost zero's outcome: read back from the indicator reconnected,
        // once (the indicator that hangs up on "LDN?" does so again).
        if (c.Messages.contains(Calibrator::LinkLostText(QStringLiteral("zero calibration"), true))) {
            const bool again = c.SimArgs.contains(QStringLiteral("LDN?"));
            EXPECT_TRUE(H.Ui.Texts().last().startsWith(again ? QStringLiteral("The calibration could not be read back")
                                                             : QStringLiteral("The indicator answers again")))
                << Joined(H.Ui.Texts());
            EXPECT_GE(SimCount(sim, "LWN?"), again ? 0 : 2); // (after the read of the page)
        }
        if (!failing) {
            EXPECT_TRUE(sim.waitForLog("save 1", 0));
        } else if (!*c.StopAfter) {
            EXPECT_FALSE(sim.waitForLog("save 1", 0)) << "no save on a closed link";
        }
        break;
    case Op::StreamLog:
    case Op::TimedLog: {
        // The log ended with the link; what it took so far stays, and the
        // window reconnected does not start it again.
        const qsizetype rows = Rows();
        if (c.What == Op::StreamLog)
            EXPECT_EQ(rows, StreamReplies) << "every weight the indicator sent";
        else
            EXPECT_GT(rows, 0);
        EXPECT_EQ(w.Session().Log().LogMode(), 0);
        QTest::qWait(300);
        EXPECT_EQ(Rows(), rows);
        break;
    }
    }
    EXPECT_EQ(int(H.Ui.Texts().size()), pageTexts) << Joined(H.Ui.Texts());
    ExpectUsable();
}

QString Stopped(int Taken, int Total, const char *Lines, bool Saved)
{
    QByteArrayList taken;
    if (Taken > 0)
        taken = QByteArray(Lines).split(',');
    return ViewerSession::WriteStoppedText(taken, Total, Saved);
}

// clang-format off
const WindowFault Faults[] = {
    // Absorbed by the framing and the transfer's retries.
    {"ReadOneByteChunks", Op::Read, {"--chunk-bytes", "1"}, "", false, {}},
    {"ReadDroppedReplies", Op::Read, {"--drop-every", "7"}, "", false, {}},
    {"ReadGarbage", Op::Read, {"--garbage-every", "3"}, "", false, {}},
    {"WriteOneByteChunks", Op::Write, {"--chunk-bytes", "1"}, "", false, {}},
    {"ZeroGarbage", Op::Zero, {"--garbage-every", "2"}, "", false, {}},
    // A hang-up in the middle of each operation.
    {"ReadHangUp", Op::Read, {"--hang-up-on", "LBT?3"}, "", false, {NotConnected}},
    {"WriteHangUpBeforeThePasscode", Op::Write, {"--hang-up-on", "PCD?"}, "", false,
     {NotConnected, Stopped(0, 2, "", false)}},
    {"WriteHangUpAfterThePasscode", Op::Write, {"--hang-up-on", "ENU3"}, "", false,
     {NotConnected, ViewerSession::WriteStoppedText({"ADDRESS = 7"}, {"UNITS = lb"}, false)}},
    // (A zero cut short by the hang-up has an unknown outcome, and the
    // calibration is read back once the indicator answers again.)
    {"ZeroHangUpInItsProgress", Op::Zero, {"--hang-up-on", "LDN?"}, "", true,
     {NotConnected, Calibrator::LinkLostText(QStringLiteral("zero calibration"), true)}},
    {"ZeroHangUpAtTheSave", Op::Zero, {"--hang-up-on", "TDD1"}, "", false,
     {NotConnected, Calibrator::LinkLostText(QStringLiteral("zero calibration"), true)}},
    {"StreamLogHangUp", Op::StreamLog, {"--stream-hang-up-after", QString::number(StreamReplies)}, "",
     false, {NotConnected}},
    {"TimedLogHangUp", Op::TimedLog, {"--disconnect-after", QString::number(TimedCommands)}, "", false,
     {NotConnected}},
    // Stopped for longer than a time-out.
    {"ReadStopped", Op::Read, {}, "LBT?3", false, {NotResponding}},
    {"WriteStoppedAfterThePasscode", Op::Write, {}, "PCD1234", false,
     {NotResponding, ViewerSession::WriteStoppedText(QStringList(), {"UNITS = lb", "ADDRESS = 7"}, false)}},
    // (The poll's silence is reported; the save asked for afterwards fails.)
    {"ZeroStopped", Op::Zero, {}, "LDN?", false,
     {NotResponding, QStringLiteral("Save settings to indicator failed")}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, WindowFaultTable, ::testing::ValuesIn(Faults),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
