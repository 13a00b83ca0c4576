// The main window against the simulated indicator: connecting through the
// dialog, identification, reading and writing settings, settings files, an
// indicator that stops answering, and connections that end.
#include "MainWindowRig.h"

#include "mainwindow/RecentFiles.h"
#include "session/TerminationSignals.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>

namespace {

QString UnitLine(const QByteArray &Address, const QByteArray &Id, quint16 Port)
{
    return QStringLiteral("Unit %1, SN: 81000417, Version 1.5.3, ID: %2, Port: 127.0.0.1:%3")
        .arg(QString::fromLatin1(Address), QString::fromLatin1(Id))
        .arg(Port);
}

class MainWindowSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    }
    SimProcess Sim{{QStringLiteral("--steady")}};
    ViewerHarness H;
};

} // namespace

TEST_F(MainWindowSim, ConnectingIdentifiesTheIndicatorAndShowsTheTestTab)
{
    MainWindow &w = H.W();
    EXPECT_TRUE(w.Session().Connected());
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("0", "", Sim.port()));
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_TRUE(w.IsTabShown(WindowPart<TerminalPage>(w, "testPage")));
    EXPECT_FALSE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_FALSE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));
    EXPECT_TRUE(WindowPart<QAction>(w, "readSettingsAction")->isEnabled() && WindowPart<QToolButton>(w, "readButton")->isEnabled());
    EXPECT_TRUE(WindowPart<QAction>(w, "writeSettingsAction")->isEnabled() && WindowPart<QToolButton>(w, "writeButton")->isEnabled());
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->text(), QStringLiteral("&Disconnect"));
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->toolTip(), QStringLiteral("Disconnect from instrument"));
    EXPECT_EQ(WindowPart<QAction>(w, "connectAction")->text(), QStringLiteral("&Disconnect"));
    EXPECT_TRUE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStop")->isEnabled());
    // Shown on the Display page, the link polls the front panel.
    EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
    EXPECT_TRUE(Sim.waitForLog("< FPL?"));
    // The dialog's choice is in the configuration.
    EXPECT_EQ(H.Store->GetConnectionType(), 1);
    EXPECT_EQ(H.Store->GetTcpHostname(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(H.Store->GetTcpPort(), Sim.port());
    EXPECT_EQ(H.Store->GetSerialAddress(), 99);
    EXPECT_EQ(H.Ch().UnitAddress(), 99);
    EXPECT_EQ(H.Ch().TimeoutTicks(), 70);
    // Identification went to any unit; a matching version gives no advice.
    EXPECT_TRUE(SimGot(Sim, "S99"));
    EXPECT_TRUE(SimGot(Sim, "IDN?"));
    EXPECT_TRUE(SimGot(Sim, "ENU?"));
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
    // The status bar's first panels show the last command and reply.
    EXPECT_FALSE(w.StatusPanelText(0).isEmpty());
}

TEST_F(MainWindowSim, ReadSettingsShowsThePagesAndTheUnit)
{
    MainWindow &w = H.W();
    // A settings file loaded first: the panel is red, the unit line gone.
    const QString file = H.Dir.filePath(QStringLiteral("adr.ris"));
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR9"}));
    H.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "openAction")->trigger();
    ASSERT_TRUE(w.StatusPanelRed());
    ASSERT_EQ(w.Session().Settings().Address, 9);
    H.Ui.Clear();
    ASSERT_TRUE(H.ReadSettings());
    EXPECT_EQ(w.Session().Settings().Address, 1);
    EXPECT_TRUE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_TRUE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("1", "SCALE1", Sim.port()));
    EXPECT_FALSE(w.StatusPanelRed());
    // The mode of the page returns and polling goes on.
    EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
    EXPECT_FALSE(H.Ch().TransferBusy());
    EXPECT_EQ(w.FrmTraffic()->windowTitle(), QStringLiteral("Read Settings from Instrument"));
    EXPECT_FALSE(w.FrmTraffic()->isVisible());
    EXPECT_FALSE(w.FrmTraffic()->Animating());
    const auto *progress = WindowPart<QProgressBar>(*w.FrmTraffic(), "progressBar");
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

// Editing a setting and leaving the page turns the panel red; only a write
// (or read) makes it normal again. Entering Calibration then asks once.
TEST_F(MainWindowSim, EditedSettingsTurnThePanelRedUntilWritten)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const int dp = w.Session().Settings().DecimalPoint;
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 3 ? 2 : 3);
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_FALSE(w.Session().SettingsSent());
    EXPECT_TRUE(w.StatusPanelRed());
    // Changing it back does not make it normal.
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp);
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_TRUE(w.StatusPanelRed());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 3 ? 2 : 3);

    // Calibration asks once per entry; No leaves the indicator unchanged.
    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    ASSERT_EQ(H.Ui.Events.size(), 1);
    EXPECT_EQ(H.Ui.Events[0].first, ScriptedInteraction::Question);
    EXPECT_EQ(H.Ui.Events[0].second,
              QStringLiteral("Current Settings not sent to instrument.  Send now?"));
    EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
    EXPECT_TRUE(w.StatusPanelRed());
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));

    // Yes writes the settings.
    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    w.FrmTraffic()->SetTimerInterval(2);
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    EXPECT_EQ(H.Ui.Events.size(), 1);
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
    // Entering again does not ask.
    H.Ui.Clear();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    EXPECT_TRUE(H.Ui.Events.isEmpty());
}

TEST_F(MainWindowSim, WriteSettingsFromTheToolBarSendsTheChangedLinesAndSaves)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int dp = w.Session().Settings().DecimalPoint;
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QToolButton>(w, "writeButton")->click();
    EXPECT_TRUE(Sim.waitForLog("< IAD1,"));
    EXPECT_TRUE(SimGot(Sim, "PCD"));
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(w.FrmTraffic()->windowTitle(), QStringLiteral("Write Settings to Instrument"));
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_EQ(w.statusBar()->currentMessage(), MainWindow::SettingsWrittenNote);
    // Read back, the indicator holds the new decimal places.
    ASSERT_TRUE(H.ReadSettings());
    EXPECT_EQ(w.Session().InstrumentSettings().DecimalPoint, dp == 1 ? 2 : 1);
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

// A protected indicator: the passcode is asked for and sent before the write.
TEST(MainWindowSimPasscode, WriteAsksForThePasscode)
{
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--passcode"), QStringLiteral("4711")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int dp = w.Session().Settings().DecimalPoint;
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    h.Ui.Clear();
    h.Ui.Passcodes.enqueue(QByteArray("4711"));
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    ASSERT_EQ(h.Ui.Events.size(), 1) << h.Ui.Texts().join(" | ").toStdString();
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Passcode);
    EXPECT_TRUE(SimGot(sim, "PCD?"));
    EXPECT_TRUE(SimGot(sim, "TDD1"));
    EXPECT_TRUE(w.Session().SettingsSent());
    ASSERT_TRUE(h.ReadSettings());
    EXPECT_EQ(w.Session().InstrumentSettings().DecimalPoint, dp == 1 ? 2 : 1);

    // Cancelled: nothing written, no save.
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp);
    const int saves = SimCount(sim, "TDD1");
    h.Ui.Clear();
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    ASSERT_EQ(h.Ui.Events.size(), 1);
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Passcode);
    EXPECT_EQ(SimCount(sim, "TDD1"), saves);
    ASSERT_TRUE(h.ReadSettings());
    EXPECT_EQ(w.Session().InstrumentSettings().DecimalPoint, dp == 1 ? 2 : 1);
}

// A closed session or a kill in the middle of a write (the signal comes with
// the first reply after the passcode went out): the indicator the passcode
// unlocked is locked again after the answer still owed, nothing more is
// written or saved, the link closes and the window closes without asking
// about the settings not sent.
TEST(MainWindowSimPasscode, ASignalDuringAWriteRelocksAndClosesTheWindow)
{
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--passcode"), QStringLiteral("4711"),
                    QStringLiteral("--latency-ms"), QStringLiteral("20")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int dp = w.Session().Settings().DecimalPoint;
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);

    TerminationSignals terminations;
    terminations.SetHandler([&w](int Signal) { w.Terminate(Signal); });
    bool raised = false;
    QObject::connect(&w.Channel(), &CommandChannel::replyDispatched, &w, [&] {
        if (!raised && w.Channel().Unlocked()) {
            raised = true;
            ::raise(SIGTERM);
        }
    });
    h.Ui.Clear();
    h.Ui.Passcodes.enqueue(QByteArray("4711"));
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();

    EXPECT_TRUE(raised);
    EXPECT_EQ(w.TerminatedBy(), SIGTERM);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Session().Connected());
    QByteArrayList got;
    for (const QByteArray &line : sim.logLines())
        if (const qsizetype at = line.indexOf(" < "); at >= 0)
            got << line.mid(at + 3);
    const qsizetype passcode = got.indexOf("PCD4711");
    ASSERT_GE(passcode, 0);
    const QByteArrayList after = got.mid(passcode + 1);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), QByteArray("PCD")) << after.join(' ').constData();
    EXPECT_LE(after.size(), 2) << "at most the set line in flight, then the relock";
    EXPECT_FALSE(got.contains("TDD1"));
    // The passcode was asked for, and no question about the unsent settings
    // (the window's own boxes are silent from the signal on).
    ASSERT_FALSE(h.Ui.Events.isEmpty());
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Passcode);
    for (const auto &e : h.Ui.Events)
        EXPECT_NE(e.first, ScriptedInteraction::Question) << e.second.toStdString();
    QByteArray lock;
    for (const QByteArray &line : sim.logLines())
        if (line.endsWith(" ! locked") || line.endsWith(" ! unlocked"))
            lock = line;
    EXPECT_TRUE(lock.endsWith(" ! locked")) << lock.constData();
}

TEST_F(MainWindowSim, SettingsFileRoundTripThroughTheIndicator)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const QString file = H.Dir.filePath(QStringLiteral("unit.ris"));
    H.Ui.Files.enqueue(file);
    WindowPart<QToolButton>(w, "saveButton")->click();
    QByteArrayList saved;
    ASSERT_TRUE(ReadSettingsFile(file, saved));
    QByteArrayList expected;
    w.Session().Settings().BuildSetCommands(expected);
    EXPECT_EQ(saved, expected);
    // Saving changes nothing else.
    EXPECT_TRUE(w.Session().SettingsSent());

    // A hand-edited file: opened while connected, after the port check.
    const QString edited = H.Dir.filePath(QStringLiteral("edited.ris"));
    ASSERT_TRUE(WriteSettingsFile(edited, {"ADR7"}));
    H.Ui.Files.enqueue(edited);
    WindowPart<QToolButton>(w, "openButton")->click();
    EXPECT_TRUE(SimGot(Sim, "WFP?"));
    EXPECT_EQ(w.Session().Settings().Address, 7);
    EXPECT_FALSE(w.Session().SettingsSent());
    // The unit line is gone until the next identification; the port shows, red.
    EXPECT_EQ(w.StatusPanelText(2), QStringLiteral("Port: 127.0.0.1:%1").arg(Sim.port()));
    EXPECT_TRUE(w.StatusPanelRed());
    // Writing sends the file's change.
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    EXPECT_TRUE(SimGot(Sim, "ADR7"));
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_FALSE(w.StatusPanelRed());
}

TEST_F(MainWindowSim, AnIndicatorThatStopsAnsweringLeavesTheWindowUsable)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    H.Ui.Clear();
    {
        SimPause pause(Sim);
        H.HurryTimeouts = true;
        EXPECT_FALSE(H.ReadSettings(0));
        EXPECT_EQ(H.Ui.Count(QStringLiteral("Instrument Not Responding")), 1);
        EXPECT_FALSE(w.FrmTraffic()->isVisible());
        EXPECT_FALSE(H.Ch().TransferBusy());
        EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
        // Nothing read: the pages stay as they were.
        EXPECT_TRUE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
        EXPECT_TRUE(WindowPart<QTabWidget>(w, "pages")->isEnabled());
        H.HurryTimeouts = false;
    }
    // The queries sent meanwhile are answered late; on the Log page nothing
    // else is asked while they arrive.
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(H.WaitQuiet());
    // The indicator answers again: the same window reads it.
    H.Ui.Clear();
    ASSERT_TRUE(H.ReadSettings());
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("1", "SCALE1", Sim.port()));
    EXPECT_EQ(H.Ch().CommsMode(), cmLog);
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MainWindowSim, IdentificationWithoutAnswerShowsThePortOnly)
{
    MainWindow &w = H.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    H.Ui.Clear();
    {
        SimPause pause(Sim);
        H.HurryTimeouts = true;
        w.Session().Settings().SerialNumber.clear();
        w.Session().Settings().FirmwareVersion.clear();
        w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
        H.HurryTimeouts = false;
    }
    // Both queries time out; no version advice.
    EXPECT_EQ(H.Ui.Texts(),
              (QStringList{"Instrument Not Responding", "Instrument Not Responding"}));
    EXPECT_EQ(w.StatusPanelText(2), QStringLiteral("Port: 127.0.0.1:%1").arg(Sim.port()));
    EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
}

TEST_F(MainWindowSim, DisconnectingHidesThePagesAndClearsTheUnit)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    WindowPart<QToolButton>(w, "connectButton")->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    EXPECT_FALSE(w.IsTabShown(WindowPart<TerminalPage>(w, "testPage")));
    EXPECT_FALSE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_FALSE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));
    EXPECT_TRUE(w.IsTabShown(WindowPart<LogPage>(w, "logPage")));
    EXPECT_NE(w.PageShown(), WindowPart<TerminalPage>(w, "testPage"));
    EXPECT_EQ(H.Ch().CommsMode(), cmIdle);
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
    EXPECT_FALSE(WindowPart<QAction>(w, "readSettingsAction")->isEnabled());
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->text(), QStringLiteral("&Connect"));
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->toolTip(), QStringLiteral("Connect to instrument"));
    EXPECT_EQ(WindowPart<QAction>(w, "connectAction")->text(), QStringLiteral("&Connect"));
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    // Connecting again goes through the dialog once more.
    ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    EXPECT_FALSE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
}

// The session knows the page shown, also one shown because the tab shown
// went with the link: a link that opens then takes the Display page's mode
// exactly when that page is shown.
TEST_F(MainWindowSim, TheSessionKnowsThePageShownWhenItsTabGoes)
{
    MainWindow &w = H.W();
    const auto kind = [](const QWidget *Page) {
        const QString name = Page->objectName();
        return name == QLatin1String("displayPage")        ? ViewerPage::Display
                : name == QLatin1String("settingsPage")    ? ViewerPage::Settings
                : name == QLatin1String("calibrationPage") ? ViewerPage::Calibration
                : name == QLatin1String("logPage")         ? ViewerPage::Log
                : name == QLatin1String("testPage")        ? ViewerPage::Terminal
                                                           : ViewerPage::None;
    };
    EXPECT_EQ(w.Session().PageShown(), ViewerPage::Display) << "the page shown at the start";
    for (const char *left : {"testPage", "settingsPage", "calibrationPage"}) {
        SCOPED_TRACE(left);
        if (!w.Session().Connected())
            ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        ASSERT_TRUE(H.ReadSettings());
        H.Ui.Answers.enqueue(false);
        w.ClickPage(WindowPart<QWidget>(w, left));
        ASSERT_EQ(w.PageShown()->objectName(), QString::fromLatin1(left));
        EXPECT_EQ(w.Session().PageShown(), kind(w.PageShown()));
        WindowPart<QToolButton>(w, "connectButton")->click();
        ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
        ASSERT_NE(w.PageShown()->objectName(), QString::fromLatin1(left));
        EXPECT_EQ(w.Session().PageShown(), kind(w.PageShown()));
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        EXPECT_EQ(H.Ch().CommsMode() == cmDisplay,
                  w.PageShown()->objectName() == QLatin1String("displayPage"));
        H.Ui.Clear();
    }
}

TEST_F(MainWindowSim, AConnectionDroppedByThePeerDisconnectsTheWindow)
{
    MainWindow &w = H.W();
    H.Store->SetReconnectAutomatically(false);
    ASSERT_TRUE(H.ReadSettings());
    Sim.stop();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.IsTabShown(WindowPart<TerminalPage>(w, "testPage")); }));
    EXPECT_FALSE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_EQ(H.Ch().CommsMode(), cmIdle);
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->text(), QStringLiteral("&Connect"));
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
}

TEST_F(MainWindowSim, ConnectingOnTheLogPageKeepsItsModeAndStillIdentifies)
{
    MainWindow &w = H.W();
    WindowPart<QToolButton>(w, "connectButton")->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_EQ(H.Ch().CommsMode(), cmLog);
    const int before = SimCount(Sim, "IDN?");
    ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    EXPECT_EQ(H.Ch().CommsMode(), cmLog);
    EXPECT_EQ(SimCount(Sim, "IDN?"), before + 1);
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("0", "", Sim.port()));
}

TEST_F(MainWindowSim, TheSettingsPageKeepsTheFrontPanelPolled)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
    // Polls go on while the settings are edited.
    const int before = int(Sim.logLines().size());
    ASSERT_TRUE(ViewerHarness::WaitFor([&] {
        const QList<QByteArray> lines = Sim.logLines();
        for (int i = before; i < lines.size(); ++i)
            if (lines[i].contains("< FPL?"))
                return true;
        return false;
    }));
}

namespace {

// Everything the person was shown or asked, in order.
QStringList Asked(const ScriptedInteraction &Ui)
{
    QStringList out;
    for (const auto &e : Ui.Events)
        out << e.second;
    return out;
}

} // namespace

// Alt+X with changes neither written nor saved asks first, and only then.
TEST_F(MainWindowSim, ClosingWithUnsentChangesAsksFirst)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int dp = w.Session().Settings().DecimalPoint;
    // Changed in the editor, still on the Settings page.
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    WindowPart<QAction>(w, "exitAction")->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Closing());
    EXPECT_TRUE(w.StatusPanelRed());
    EXPECT_EQ(Asked(H.Ui), QStringList{MainWindow::UnsentChangesQuestion});
    EXPECT_EQ(H.Ui.Events[0].first, ScriptedInteraction::Question);
    EXPECT_EQ(MainWindow::UnsentChangesQuestion,
              QStringLiteral("The settings were changed and not written to the indicator or "
                             "saved. Exit anyway?"));

    // Saved to a file: nothing is lost, nothing is asked.
    H.Ui.Clear();
    H.Ui.Files.enqueue(H.Dir.filePath(QStringLiteral("kept.ris")));
    WindowPart<QAction>(w, "saveAction")->trigger();
    WindowPart<QAction>(w, "exitAction")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Asked(H.Ui), QStringList{"Save Indicator Setting File"});
}

TEST_F(MainWindowSim, ClosingWithUnsentChangesClosesOnYes)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(w.Session().Settings().DecimalPoint == 1 ? 2 : 1);
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(w.StatusPanelRed());
    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    WindowPart<QAction>(w, "exitAction")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Asked(H.Ui), QStringList{MainWindow::UnsentChangesQuestion});
}

// The status panel turns red as soon as a value in the editor differs from
// the indicator's, before the Settings page is left; one case per kind of
// control.
TEST_F(MainWindowSim, AnEditTurnsTheStatusPanelRedAtOnce)
{
    MainWindow &w = H.W();
    const struct
    {
        const char *Control;
        std::function<void(QWidget *)> Edit;
    } cases[] = {
        {"edtUdpDest1", [](QWidget *c) { static_cast<QLineEdit *>(c)->setText(QStringLiteral("4242")); }},
        {"CBxUnits",
         [](QWidget *c) {
             auto *b = static_cast<QComboBox *>(c);
             b->setCurrentIndex(b->currentIndex() == 3 ? 2 : 3);
         }},
        {"CkBHiRes", [](QWidget *c) { static_cast<QCheckBox *>(c)->toggle(); }},
        {"MemoHeader", [](QWidget *c) { static_cast<QPlainTextEdit *>(c)->setPlainText(QStringLiteral("NEW")); }},
        {"EdtTarget", [](QWidget *c) { static_cast<QLineEdit *>(c)->setText(QStringLiteral("77")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Control);
        ASSERT_TRUE(H.ReadSettings());
        w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
        ASSERT_FALSE(w.StatusPanelRed());
        QWidget *control = WindowPart<SettingsPage>(w, "settingsPage")->Control(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        c.Edit(control);
        EXPECT_TRUE(RunUntil([&] { return w.StatusPanelRed(); }));
        EXPECT_EQ(w.PageShown(), WindowPart<SettingsPage>(w, "settingsPage")) << "still on the page";
    }
    // Showing values (a read) does not count as an edit.
    ASSERT_TRUE(H.ReadSettings());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.StatusPanelRed());
}

// An edit is in the working settings as soon as it is made: Save, the
// printed report, Compare with File and Write Settings take it while the
// Settings page, and the setpoint it was made on, are still shown.
TEST_F(MainWindowSim, AnEditCountsWithoutLeavingTheSettingsPage)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    auto *page = WindowPart<SettingsPage>(w, "settingsPage");
    w.ClickPage(page);
    page->PgCSettings->setCurrentWidget(page->TSSetpoint);
    page->CtrlSetpoint->setCurrentIndex(2);
    // An "over" setpoint, whose target the report prints.
    static_cast<QComboBox *>(page->Control(QStringLiteral("CBxSetpType")))->setCurrentIndex(2);
    const int target = w.Session().Settings().Setpoints[3].Target == 77 ? 78 : 77;
    static_cast<QLineEdit *>(page->Control(QStringLiteral("EdtTarget")))->setText(QString::number(target));
    EXPECT_EQ(w.Session().Settings().Setpoints[3].Target, target);
    QByteArrayList lines;
    w.Session().Settings().BuildSetCommands(lines);
    const auto edited = std::find_if(lines.begin(), lines.end(),
                                     [](const QByteArray &l) { return l.startsWith("LIV3,"); });
    ASSERT_NE(edited, lines.end());
    const QByteArray line = *edited;

    const QString file = H.Dir.filePath(QStringLiteral("edited.ris"));
    H.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "saveAction")->trigger();
    QByteArrayList saved;
    ASSERT_TRUE(ReadSettingsFile(file, saved));
    EXPECT_TRUE(saved.contains(line)) << line.constData();
    const QByteArray printed = "Target: " +
            FormatScaled(target, w.Session().Settings().DecimalPoint, H.Store->GetDecimalPointChar()) + ",";
    const QByteArrayList report = w.SettingsReportLines();
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const QByteArray &l) {
        return l.contains(printed);
    })) << printed.constData();

    // The comparison reads the indicator over the working settings; the edit
    // stays, in the model and on the page.
    H.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "compareWithFileAction")->trigger();
    EXPECT_EQ(w.Session().Settings().Setpoints[3].Target, target);
    EXPECT_EQ(page->SetpointTab(), 2);
    EXPECT_EQ(
            DigitsToInt(
                    static_cast<QLineEdit *>(page->Control(QStringLiteral("EdtTarget")))->text().toLatin1()),
            target);
    EXPECT_EQ(w.PageShown(), page);

    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    EXPECT_TRUE(SimGot(Sim, line)) << line.constData();
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_EQ(w.PageShown(), page);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("SettingsChangesDialog"))
            top->close();
}

// File > Open and a recent file ask before replacing edits neither written
// nor saved, as Exit does; a file just opened counts as saved.
TEST_F(MainWindowSim, OpeningASettingsFileOverUnsentChangesAsksFirst)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const QString file = H.Dir.filePath(QStringLiteral("other.ris"));
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR9"}));
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int edited = w.Session().Settings().DecimalPoint == 1 ? 2 : 1;
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(edited);

    H.Ui.Clear();
    H.Ui.Files.enqueue(file);
    H.Ui.Answers.enqueue(false);
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(Asked(H.Ui), (QStringList{"Open Indicator Setting File", MainWindow::ReplaceChangesQuestion}));
    EXPECT_NE(w.Session().Settings().Address, 9);
    EXPECT_EQ(w.Session().Settings().DecimalPoint, edited) << "the edits stay";

    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    EXPECT_FALSE(w.RecentFiles().OpenFile(file));
    EXPECT_EQ(Asked(H.Ui), QStringList{MainWindow::ReplaceChangesQuestion});
    EXPECT_NE(w.Session().Settings().Address, 9);

    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    EXPECT_TRUE(w.RecentFiles().OpenFile(file));
    EXPECT_EQ(w.Session().Settings().Address, 9);

    // What was opened is on disk: opening again loses nothing, so no question.
    H.Ui.Clear();
    H.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(Asked(H.Ui), QStringList{"Open Indicator Setting File"});
    EXPECT_EQ(MainWindow::ReplaceChangesQuestion,
              QStringLiteral("The settings were changed and not written to the indicator or saved. "
                             "Open the file and lose the changes?"));
}

// A write the indicator refuses part way: the refused setting is named, the
// settings written are read back, and the review list's "In the indicator"
// column and the red panel show what the indicator now holds.
TEST(MainWindowSimRefusing, PartialWriteIsReadBackAndNamed)
{
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--refuse"), QStringLiteral("BRT60")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.FrmTraffic()->SetTimerInterval(2);
    IndicatorSettings &s = w.Session().Settings();
    const int brightness = s.Brightness;
    s.Address = 7;
    s.Brightness = 60;
    w.SettingsToControls();
    h.Ui.Clear();
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();

    EXPECT_EQ(h.Ui.Texts(),
              (QStringList{"The indicator refused BRIGHT = 60",
                           ViewerSession::WriteStoppedText({"ADDRESS = 7"}, {"BRIGHT = 60"}, true)}));
    EXPECT_FALSE(h.Ui.Texts().contains(QStringLiteral("Instrument Not Responding")));
    const IndicatorSettings &held = w.Session().InstrumentSettings();
    EXPECT_EQ(held.Address, 7) << "read back: taken";
    EXPECT_EQ(held.Brightness, brightness) << "read back: not taken";
    EXPECT_TRUE(w.StatusPanelRed());

    // The review of the next write shows the indicator's value.
    const std::vector<SettingDifference> left =
        CompareSettings(held, w.Session().Settings(), h.Store->GetDecimalPointChar());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Label, QStringLiteral("BRIGHT"));
    EXPECT_EQ(left[0].First, QString::number(brightness).rightJustified(2, QLatin1Char('0')));
}
