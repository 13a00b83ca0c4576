// The main window against the simulated indicator: connecting through the
// dialog, identification, reading and writing settings, settings files, an
// indicator that stops answering, and connections that end.
#include "test_mainwindow_support.h"

#include "mainwindow/RecentFiles.h"
#include "session/TerminationSignals.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    TFrmMain &w = H.W();
    EXPECT_TRUE(w.Session().Connected());
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("0", "", Sim.port()));
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_TRUE(w.IsTabShown(w.TSTest));
    EXPECT_FALSE(w.IsTabShown(w.TSSettings));
    EXPECT_FALSE(w.IsTabShown(w.TSCal));
    EXPECT_TRUE(w.ReadSettings1->isEnabled() && w.ToolButton6->isEnabled());
    EXPECT_TRUE(w.WriteSettings1->isEnabled() && w.ToolButton7->isEnabled());
    EXPECT_EQ(w.ToolButton4->text(), QStringLiteral("&Disconnect"));
    EXPECT_EQ(w.ToolButton4->toolTip(), QStringLiteral("Disconnect from instrument"));
    EXPECT_EQ(w.Connect2->text(), QStringLiteral("&Disconnect"));
    EXPECT_TRUE(w.TSLog->BtnStart->isEnabled());
    EXPECT_FALSE(w.TSLog->BtnStop->isEnabled());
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
    TFrmMain &w = H.W();
    // A settings file loaded first: the panel is red, the unit line gone.
    const QString file = H.Dir.filePath(QStringLiteral("adr.ris"));
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR9"}));
    H.Ui.Files.enqueue(file);
    w.Open1->trigger();
    ASSERT_TRUE(w.StatusPanelRed());
    ASSERT_EQ(w.Session().FSettings.Address, 9);
    H.Ui.Clear();
    ASSERT_TRUE(H.ReadSettings());
    EXPECT_EQ(w.Session().FSettings.Address, 1);
    EXPECT_TRUE(w.IsTabShown(w.TSSettings));
    EXPECT_TRUE(w.IsTabShown(w.TSCal));
    EXPECT_TRUE(w.Session().FSettingsSent);
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("1", "SCALE1", Sim.port()));
    EXPECT_FALSE(w.StatusPanelRed());
    // The mode of the page returns and polling goes on.
    EXPECT_EQ(H.Ch().CommsMode(), cmDisplay);
    EXPECT_FALSE(H.Ch().TransferBusy());
    EXPECT_EQ(w.FrmTraffic()->windowTitle(), QStringLiteral("Read Settings from Instrument"));
    EXPECT_FALSE(w.FrmTraffic()->isVisible());
    EXPECT_FALSE(w.FrmTraffic()->Animate->Active());
    EXPECT_EQ(w.FrmTraffic()->PBprogress->value(), w.FrmTraffic()->PBprogress->maximum());
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

// Editing a setting and leaving the page turns the panel red; only a write
// (or read) makes it normal again. Entering Calibration then asks once.
TEST_F(MainWindowSim, EditedSettingsTurnThePanelRedUntilWritten)
{
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const int dp = w.Session().FSettings.DecimalPoint;
    w.ClickPage(w.TSSettings);
    w.TSSettings->CBxDP->setCurrentIndex(dp == 3 ? 2 : 3);
    w.ClickPage(w.TSLog);
    EXPECT_FALSE(w.Session().FSettingsSent);
    EXPECT_TRUE(w.StatusPanelRed());
    // Changing it back does not make it normal.
    w.ClickPage(w.TSSettings);
    w.TSSettings->CBxDP->setCurrentIndex(dp);
    w.ClickPage(w.TSDisplay);
    EXPECT_TRUE(w.StatusPanelRed());
    w.ClickPage(w.TSSettings);
    w.TSSettings->CBxDP->setCurrentIndex(dp == 3 ? 2 : 3);

    // Calibration asks once per entry; No leaves the indicator unchanged.
    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    w.ClickPage(w.TSCal);
    ASSERT_EQ(H.Ui.Events.size(), 1);
    EXPECT_EQ(H.Ui.Events[0].first, ScriptedInteraction::Question);
    EXPECT_EQ(H.Ui.Events[0].second,
              QStringLiteral("Current Settings not sent to instrument.  Send now?"));
    EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
    EXPECT_TRUE(w.StatusPanelRed());
    w.ClickPage(w.TSLog);

    // Yes writes the settings.
    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    w.FrmTraffic()->SetTimerInterval(2);
    w.ClickPage(w.TSCal);
    EXPECT_EQ(H.Ui.Events.size(), 1);
    EXPECT_TRUE(w.Session().FSettingsSent);
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
    // Entering again does not ask.
    H.Ui.Clear();
    w.ClickPage(w.TSLog);
    w.ClickPage(w.TSCal);
    EXPECT_TRUE(H.Ui.Events.isEmpty());
}

TEST_F(MainWindowSim, WriteSettingsFromTheToolBarSendsTheChangedLinesAndSaves)
{
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(w.TSSettings);
    const int dp = w.Session().FSettings.DecimalPoint;
    w.TSSettings->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    w.FrmTraffic()->SetTimerInterval(2);
    w.ToolButton7->click();
    EXPECT_TRUE(Sim.waitForLog("< IAD1,"));
    EXPECT_TRUE(SimGot(Sim, "PCD"));
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(w.FrmTraffic()->windowTitle(), QStringLiteral("Write Settings to Instrument"));
    EXPECT_TRUE(w.Session().FSettingsSent);
    EXPECT_EQ(w.statusBar()->currentMessage(), TFrmMain::SettingsWrittenNote);
    // Read back, the indicator holds the new decimal places.
    ASSERT_TRUE(H.ReadSettings());
    EXPECT_EQ(w.Session().FInstrumentSettings.DecimalPoint, dp == 1 ? 2 : 1);
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

// A protected indicator: the passcode is asked for and sent before the write.
TEST(MainWindowSimPasscode, WriteAsksForThePasscode)
{
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--passcode"), QStringLiteral("4711")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    TFrmMain &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(w.TSSettings);
    const int dp = w.Session().FSettings.DecimalPoint;
    w.TSSettings->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    h.Ui.Clear();
    h.Ui.Passcodes.enqueue(QByteArray("4711"));
    w.FrmTraffic()->SetTimerInterval(2);
    w.WriteSettings1->trigger();
    ASSERT_EQ(h.Ui.Events.size(), 1) << h.Ui.Texts().join(" | ").toStdString();
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Passcode);
    EXPECT_TRUE(SimGot(sim, "PCD?"));
    EXPECT_TRUE(SimGot(sim, "TDD1"));
    EXPECT_TRUE(w.Session().FSettingsSent);
    ASSERT_TRUE(h.ReadSettings());
    EXPECT_EQ(w.Session().FInstrumentSettings.DecimalPoint, dp == 1 ? 2 : 1);

    // Cancelled: nothing written, no save.
    w.ClickPage(w.TSSettings);
    w.TSSettings->CBxDP->setCurrentIndex(dp);
    const int saves = SimCount(sim, "TDD1");
    h.Ui.Clear();
    w.WriteSettings1->trigger();
    ASSERT_EQ(h.Ui.Events.size(), 1);
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Passcode);
    EXPECT_EQ(SimCount(sim, "TDD1"), saves);
    ASSERT_TRUE(h.ReadSettings());
    EXPECT_EQ(w.Session().FInstrumentSettings.DecimalPoint, dp == 1 ? 2 : 1);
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
    TFrmMain &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(w.TSSettings);
    const int dp = w.Session().FSettings.DecimalPoint;
    w.TSSettings->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);

    TerminationSignals terminations;
    terminations.OnSignal = [&w](int Signal) { w.Terminate(Signal); };
    bool raised = false;
    QObject::connect(&w.Channel(), &CommandChannel::ReplyDispatched, &w, [&] {
        if (!raised && w.Channel().Unlocked()) {
            raised = true;
            ::raise(SIGTERM);
        }
    });
    h.Ui.Clear();
    h.Ui.Passcodes.enqueue(QByteArray("4711"));
    w.FrmTraffic()->SetTimerInterval(2);
    w.WriteSettings1->trigger();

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
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const QString file = H.Dir.filePath(QStringLiteral("unit.ris"));
    H.Ui.Files.enqueue(file);
    w.ToolButton2->click();
    QByteArrayList saved;
    ASSERT_TRUE(ReadSettingsFile(file, saved));
    QByteArrayList expected;
    w.Session().FSettings.BuildSetCommands(expected);
    EXPECT_EQ(saved, expected);
    // Saving changes nothing else.
    EXPECT_TRUE(w.Session().FSettingsSent);

    // A hand-edited file: opened while connected, after the port check.
    const QString edited = H.Dir.filePath(QStringLiteral("edited.ris"));
    ASSERT_TRUE(WriteSettingsFile(edited, {"ADR7"}));
    H.Ui.Files.enqueue(edited);
    w.ToolButton1->click();
    EXPECT_TRUE(SimGot(Sim, "WFP?"));
    EXPECT_EQ(w.Session().FSettings.Address, 7);
    EXPECT_FALSE(w.Session().FSettingsSent);
    // The unit line is gone until the next identification; the port shows, red.
    EXPECT_EQ(w.StatusPanelText(2), QStringLiteral("Port: 127.0.0.1:%1").arg(Sim.port()));
    EXPECT_TRUE(w.StatusPanelRed());
    // Writing sends the file's change.
    w.FrmTraffic()->SetTimerInterval(2);
    w.WriteSettings1->trigger();
    EXPECT_TRUE(SimGot(Sim, "ADR7"));
    EXPECT_TRUE(w.Session().FSettingsSent);
    EXPECT_FALSE(w.StatusPanelRed());
}

TEST_F(MainWindowSim, AnIndicatorThatStopsAnsweringLeavesTheWindowUsable)
{
    TFrmMain &w = H.W();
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
        EXPECT_TRUE(w.IsTabShown(w.TSSettings));
        EXPECT_TRUE(w.PgCMain->isEnabled());
        H.HurryTimeouts = false;
    }
    // The queries sent meanwhile are answered late; on the Log page nothing
    // else is asked while they arrive.
    w.ClickPage(w.TSLog);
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
    TFrmMain &w = H.W();
    w.ClickPage(w.TSLog);
    H.Ui.Clear();
    {
        SimPause pause(Sim);
        H.HurryTimeouts = true;
        w.Session().FSettings.SerialNumber.clear();
        w.Session().FSettings.FirmwareVersion.clear();
        w.ClickPage(w.TSDisplay);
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
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(w.TSTest);
    w.ToolButton4->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    EXPECT_FALSE(w.IsTabShown(w.TSTest));
    EXPECT_FALSE(w.IsTabShown(w.TSSettings));
    EXPECT_FALSE(w.IsTabShown(w.TSCal));
    EXPECT_TRUE(w.IsTabShown(w.TSLog));
    EXPECT_NE(w.PageShown(), w.TSTest);
    EXPECT_EQ(H.Ch().CommsMode(), cmIdle);
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
    EXPECT_FALSE(w.ReadSettings1->isEnabled());
    EXPECT_EQ(w.ToolButton4->text(), QStringLiteral("&Connect"));
    EXPECT_EQ(w.ToolButton4->toolTip(), QStringLiteral("Connect to instrument"));
    EXPECT_EQ(w.Connect2->text(), QStringLiteral("&Connect"));
    EXPECT_FALSE(w.TSLog->BtnStart->isEnabled());
    // Connecting again goes through the dialog once more.
    ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    EXPECT_FALSE(w.IsTabShown(w.TSSettings));
}

TEST_F(MainWindowSim, AConnectionDroppedByThePeerDisconnectsTheWindow)
{
    TFrmMain &w = H.W();
    H.Store->SetReconnectAutomatically(false);
    ASSERT_TRUE(H.ReadSettings());
    Sim.stop();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.IsTabShown(w.TSTest); }));
    EXPECT_FALSE(w.IsTabShown(w.TSSettings));
    EXPECT_EQ(H.Ch().CommsMode(), cmIdle);
    EXPECT_EQ(w.ToolButton4->text(), QStringLiteral("&Connect"));
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
}

TEST_F(MainWindowSim, ConnectingOnTheLogPageKeepsItsModeAndStillIdentifies)
{
    TFrmMain &w = H.W();
    w.ToolButton4->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    w.ClickPage(w.TSLog);
    ASSERT_EQ(H.Ch().CommsMode(), cmLog);
    const int before = SimCount(Sim, "IDN?");
    ASSERT_TRUE(H.ConnectTcp(Sim.port()));
    EXPECT_EQ(H.Ch().CommsMode(), cmLog);
    EXPECT_EQ(SimCount(Sim, "IDN?"), before + 1);
    EXPECT_EQ(w.StatusPanelText(2), UnitLine("0", "", Sim.port()));
}

TEST_F(MainWindowSim, TheSettingsPageKeepsTheFrontPanelPolled)
{
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(w.TSSettings);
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
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(w.TSSettings);
    const int dp = w.Session().FSettings.DecimalPoint;
    // Changed in the editor, still on the Settings page.
    w.TSSettings->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    w.Exit1->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.FClosing);
    EXPECT_TRUE(w.StatusPanelRed());
    EXPECT_EQ(Asked(H.Ui), QStringList{TFrmMain::UnsentChangesQuestion});
    EXPECT_EQ(H.Ui.Events[0].first, ScriptedInteraction::Question);
    EXPECT_EQ(TFrmMain::UnsentChangesQuestion,
              QStringLiteral("The settings were changed and not written to the indicator or "
                             "saved. Exit anyway?"));

    // Saved to a file: nothing is lost, nothing is asked.
    H.Ui.Clear();
    H.Ui.Files.enqueue(H.Dir.filePath(QStringLiteral("kept.ris")));
    w.Save1->trigger();
    w.Exit1->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Asked(H.Ui), QStringList{"Save Indicator Setting File"});
}

TEST_F(MainWindowSim, ClosingWithUnsentChangesClosesOnYes)
{
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(w.TSSettings);
    w.TSSettings->CBxDP->setCurrentIndex(w.Session().FSettings.DecimalPoint == 1 ? 2 : 1);
    w.ClickPage(w.TSLog);
    ASSERT_TRUE(w.StatusPanelRed());
    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    w.Exit1->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Asked(H.Ui), QStringList{TFrmMain::UnsentChangesQuestion});
}

// The status panel turns red as soon as a value in the editor differs from
// the indicator's, before the Settings page is left; one case per kind of
// control.
TEST_F(MainWindowSim, AnEditTurnsTheStatusPanelRedAtOnce)
{
    TFrmMain &w = H.W();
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
        w.ClickPage(w.TSSettings);
        ASSERT_FALSE(w.StatusPanelRed());
        QWidget *control = w.TSSettings->Control(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        c.Edit(control);
        EXPECT_TRUE(RunUntil([&] { return w.StatusPanelRed(); }));
        EXPECT_EQ(w.PageShown(), w.TSSettings) << "still on the page";
    }
    // Showing values (a read) does not count as an edit.
    ASSERT_TRUE(H.ReadSettings());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.StatusPanelRed());
}

// File > Open and a recent file ask before replacing edits neither written
// nor saved, as Exit does; a file just opened counts as saved.
TEST_F(MainWindowSim, OpeningASettingsFileOverUnsentChangesAsksFirst)
{
    TFrmMain &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    const QString file = H.Dir.filePath(QStringLiteral("other.ris"));
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR9"}));
    w.ClickPage(w.TSSettings);
    const int edited = w.Session().FSettings.DecimalPoint == 1 ? 2 : 1;
    w.TSSettings->CBxDP->setCurrentIndex(edited);

    H.Ui.Clear();
    H.Ui.Files.enqueue(file);
    H.Ui.Answers.enqueue(false);
    w.Open1->trigger();
    EXPECT_EQ(Asked(H.Ui), (QStringList{"Open Indicator Setting File", TFrmMain::ReplaceChangesQuestion}));
    EXPECT_NE(w.Session().FSettings.Address, 9);
    EXPECT_EQ(w.Session().FSettings.DecimalPoint, edited) << "the edits stay";

    H.Ui.Clear();
    H.Ui.Answers.enqueue(false);
    EXPECT_FALSE(w.RecentFiles().Open(file));
    EXPECT_EQ(Asked(H.Ui), QStringList{TFrmMain::ReplaceChangesQuestion});
    EXPECT_NE(w.Session().FSettings.Address, 9);

    H.Ui.Clear();
    H.Ui.Answers.enqueue(true);
    EXPECT_TRUE(w.RecentFiles().Open(file));
    EXPECT_EQ(w.Session().FSettings.Address, 9);

    // What was opened is on disk: opening again loses nothing, so no question.
    H.Ui.Clear();
    H.Ui.Files.enqueue(file);
    w.Open1->trigger();
    EXPECT_EQ(Asked(H.Ui), QStringList{"Open Indicator Setting File"});
    EXPECT_EQ(TFrmMain::ReplaceChangesQuestion,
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
    TFrmMain &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.FrmTraffic()->SetTimerInterval(2);
    Tdata7300 &s = w.Session().FSettings;
    const int brightness = s.Brightness;
    s.Address = 7;
    s.Brightness = 60;
    w.SettingsToControls();
    h.Ui.Clear();
    w.WriteSettings1->trigger();

    EXPECT_EQ(h.Ui.Texts(),
              (QStringList{"The indicator refused BRIGHT = 60",
                           ViewerSession::WriteStoppedText({"ADDRESS = 7"}, {"BRIGHT = 60"}, true)}));
    EXPECT_FALSE(h.Ui.Texts().contains(QStringLiteral("Instrument Not Responding")));
    const Tdata7300 &held = w.Session().FInstrumentSettings;
    EXPECT_EQ(held.Address, 7) << "read back: taken";
    EXPECT_EQ(held.Brightness, brightness) << "read back: not taken";
    EXPECT_TRUE(w.StatusPanelRed());

    // The review of the next write shows the indicator's value.
    const std::vector<SettingDifference> left =
        CompareSettings(held, w.Session().FSettings, h.Store->GetDecimalPointChar());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Label, QStringLiteral("BRIGHT"));
    EXPECT_EQ(left[0].First, QString::number(brightness).rightJustified(2, QLatin1Char('0')));
}
