// The main window when the simulator goes away and comes back: the notice and
// the status bar say so without blocking, the window connects again by itself
// and returns to the page's mode; Disconnect ends the retries.
#include "Screenshot.h"
#include "MainWindowRig.h"
#include "WindowPart.h"

#include <QMessageBox>
#include <QStatusBar>

namespace {

class MainWindowReconnect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim->ok()) << Sim->error().toStdString();
        // The port is kept because each later simulator listens on this same address, which is
        // where the window's retries go.
        Port = Sim->port();
        ASSERT_TRUE(H.ConnectTcp(Port));
    }

    // The simulator goes away; returns once the window retries.
    bool Lose()
    {
        // The result is that of WaitFor, so it is false when the window never starts retrying
        // within the wait.
        Sim->stop();
        return ViewerHarness::WaitFor([this] { return H.W().Session().Reconnecting(); });
    }

    // The notice is looked up by object name each time, so a null result means the window has
    // removed it; tests wait on that.
    QMessageBox *Notice() { return H.W().findChild<QMessageBox *>(QStringLiteral("reconnectNotice")); }

    // Built with the fixture, before SetUp, which is why SetUp checks ok() before taking the port.
    std::unique_ptr<SimProcess> Sim = std::make_unique<SimProcess>(QStringList{"--steady"});
    std::unique_ptr<SimProcess> Back;
    quint16 Port = 0;
    // Declared last, so by C++ member order the harness and its window are destroyed before either
    // simulator.
    ViewerHarness H;
};

} // namespace

TEST_F(MainWindowReconnect, TheWindowConnectsAgainByItselfOnThePageShown)
{
    MainWindow &w = H.W();
    // Opening the Log page sets the comms mode to cmLog; asserting it before the loss lets the
    // later check show that mode was restored.
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_EQ(H.Ch().CommsMode(), cmLog);
    ASSERT_TRUE(Lose());

    // The status bar and the notice must carry this same text, with the port from SetUp.
    const QString text =
        QStringLiteral("Connection to the indicator lost \u2014 reconnecting to 127.0.0.1:%1\u2026").arg(Port);
    EXPECT_EQ(w.statusBar()->currentMessage(), text);
    QMessageBox *notice = Notice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // A non-modal notice leaves the window usable while the retries run.
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->text(), text);
    // During the retries the button still offers Disconnect, which is what the second test clicks.
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->text(), QStringLiteral("&Disconnect"));
    SaveScreenshot(&w, QStringLiteral("reconnect_window"));
    SaveScreenshot(notice, QStringLiteral("reconnect_notice"));

    // The replacement takes the old address with --listen so the running retries can reach it.
    Back = std::make_unique<SimProcess>(
        QStringList{"--steady", "--listen", QStringLiteral("127.0.0.1:%1").arg(Port)});
    ASSERT_TRUE(Back->ok()) << Back->error().toStdString();
    // A longer wait than the default, since reconnection waits for the next retry.
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return w.Session().Connected() && !w.Session().Reconnecting(); },
                                       10000));
    // The identity query in the new simulator's log shows the window talked to it after
    // reconnecting.
    EXPECT_TRUE(Back->waitForLog("< IDN?"));
    EXPECT_TRUE(ViewerHarness::WaitFor([this] { return !Notice(); }));
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->toolTip(), QStringLiteral("Disconnect from instrument"));
    EXPECT_EQ(H.Ch().CommsMode(), cmLog) << "the Log page's mode, the log stopped";
    // The mode returns to cmLog while LogMode is 0, so logging itself is not restarted.
    EXPECT_EQ(H.Ch().LogMode(), 0);
    // The harness collects texts raised through Ui; an empty list means reconnecting raised none.
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MainWindowReconnect, DisconnectDuringTheRetriesEndsThem)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(Lose());
    // While retrying, this button acts as Disconnect.
    WindowPart<QToolButton>(w, "connectButton")->click();

    // Checked straight after the click with no wait, so ending the retries must happen during the
    // click.
    EXPECT_FALSE(w.Session().Reconnecting());
    EXPECT_EQ(WindowPart<QToolButton>(w, "connectButton")->text(), QStringLiteral("&Connect"));
    EXPECT_TRUE(ViewerHarness::WaitFor([this] { return !Notice(); }));
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    Back = std::make_unique<SimProcess>(
        QStringList{"--steady", "--listen", QStringLiteral("127.0.0.1:%1").arg(Port)});
    ASSERT_TRUE(Back->ok());
    // Longer than a retry period: nothing connects.
    ViewerHarness::WaitFor([] { return false; }, 2500);
    // After waiting longer than a retry period, the window must still be unconnected.
    EXPECT_FALSE(w.Session().Connected());
    EXPECT_TRUE(Back->logLines().isEmpty() || !Back->waitForLog("< IDN?", 1));
}

TEST_F(MainWindowReconnect, TheOptionOffLeavesTheWindowDisconnected)
{
    // The option is switched off before the loss so the window has no retries to start.
    H.Store->SetReconnectAutomatically(false);
    Sim->stop();
    // With no retries there is no Reconnecting state to wait on, so the test waits for the
    // disconnection instead.
    ASSERT_TRUE(ViewerHarness::WaitFor([this] { return !H.W().Session().Connected(); }));
    EXPECT_FALSE(H.W().Session().Reconnecting());
    EXPECT_FALSE(Notice());
    EXPECT_EQ(WindowPart<QToolButton>(H.W(), "connectButton")->text(), QStringLiteral("&Connect"));
}

// The settings read from an indicator stay valid when the same indicator
// comes back: the Calibration page shown at the loss is shown again; another
// indicator on the same address leaves the pages hidden until a read.
TEST_F(MainWindowReconnect, TheSameIndicatorReturnsToTheCalibrationPage)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    // The identity read now is compared after reconnecting to the same simulator.
    const QByteArray unitId = w.Session().Settings().UnitId;
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    ASSERT_EQ(w.PageShown(), WindowPart<CalibrationPage>(w, "calibrationPage"));
    ASSERT_TRUE(Lose());
    // While retrying, the Calibration tab is hidden.
    EXPECT_FALSE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));

    Back = std::make_unique<SimProcess>(
        QStringList{"--steady", "--listen", QStringLiteral("127.0.0.1:%1").arg(Port)});
    ASSERT_TRUE(Back->ok()) << Back->error().toStdString();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return w.Session().Connected() && !w.Session().Reconnecting(); },
                                       10000));
    EXPECT_TRUE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));
    EXPECT_TRUE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_EQ(w.PageShown(), WindowPart<CalibrationPage>(w, "calibrationPage"));
    EXPECT_EQ(H.Ch().CommsMode(), cmCalibration);
    EXPECT_EQ(w.Session().Settings().UnitId, unitId) << "the identity read before the loss";

    // Another indicator answers on the same address after the next loss.
    Back->stop();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return w.Session().Reconnecting(); }));
    // Back has been stopped, so the port is free; this simulator answers on it with another serial
    // number.
    SimProcess other({"--steady", "--serial", "99999999", "--listen", QStringLiteral("127.0.0.1:%1").arg(Port)});
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return w.Session().Connected() && !w.Session().Reconnecting(); },
                                       10000));
    EXPECT_FALSE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage"))) << "its settings are read before they are shown";
    EXPECT_FALSE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_NE(w.PageShown(), WindowPart<CalibrationPage>(w, "calibrationPage"));
    EXPECT_NE(H.Ch().CommsMode(), cmCalibration);
}
