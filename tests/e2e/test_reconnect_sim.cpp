// Reconnecting to the simulator: stopped and started again on the same TCP
// port, or on the same pty link, the session opens the link again by itself
// and identifies the indicator.
#include "ScriptedInteraction.h"
#include "SimProcess.h"
#include "Wait.h"
#include "config/ConfigStore.h"
#include "session/ViewerSession.h"
#include "common/CaseName.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Every settings transfer is declined by returning false, so no dialog can open and block the
// test.
class NoDialogHooks : public ViewerHooks
{
public:
    bool RunTransfer(SettingsTransfer &) override { return false; }
};

// One parameter: the name used for the test and for failure output, and a SimProcess transport
// value.
struct Case
{
    const char *Name;
    int Transport;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const Case &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

// Store is built with an empty path. Start only EXPECTs success because it must return the
// process; each test ASSERTs ok() itself before going on.
class ReconnectSim : public ::testing::TestWithParam<Case>
{
protected:
    std::unique_ptr<SimProcess> Start(const QStringList &Where)
    {
        auto sim = std::make_unique<SimProcess>(Where, GetParam().Transport);
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        return sim;
    }

    ConfigStore Store{QString()};
    ScriptedInteraction Ui;
    NoDialogHooks Hooks;
};

TEST_P(ReconnectSim, SimulatorBackOnTheSameAddressIsReconnected)
{
    const bool tcp = GetParam().Transport == SimProcess::Tcp;
    std::unique_ptr<SimProcess> sim = Start({});
    ASSERT_TRUE(sim->ok());
    QStringList again;
    LinkSettings where;
    // Over TCP the session targets loopback at the first simulator's port, and `again` makes the
    // second simulator listen on that same address. Over a pty both use the same pty path.
    if (tcp) {
        where.ConnectionType = 1;
        where.TcpHostname = QStringLiteral("127.0.0.1");
        where.TcpPort = sim->port();
        again << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(sim->port());
    } else {
        where.SerialPort = sim->ptyPath();
        again << QStringLiteral("--pty") << sim->ptyPath();
    }

    ViewerSession session(Store, Ui, Hooks);
    int reconnects = 0;
    QStringList notices;
    QObject::connect(&session, &ViewerSession::reconnected, [&] { ++reconnects; });
    QObject::connect(&session, &ViewerSession::reconnectingChanged,
                     [&](bool, const QString &Text) { notices << Text; });
    session.ConnectWith(where);
    // Identification must complete within 10 s before the link is broken.
    ASSERT_TRUE(RunUntil([&] { return session.IdentifyAnswered(); }, 10000));

    sim->stop();
    ASSERT_TRUE(RunUntil([&] { return session.Reconnecting(); }, 10000));
    EXPECT_FALSE(session.Connected());
    // At least one attempt fails while nothing is there.
    RunUntil([] { return false; }, 2500);
    EXPECT_TRUE(session.Reconnecting());

    std::unique_ptr<SimProcess> back = Start(again);
    ASSERT_TRUE(back->ok());
    // Exactly one reconnected signal is expected once the new simulator is up.
    ASSERT_TRUE(RunUntil([&] { return reconnects == 1; }, 10000));
    EXPECT_TRUE(session.Connected());
    EXPECT_TRUE(session.IdentifyAnswered());
    EXPECT_TRUE(back->waitForLog("< IDN?"));
    EXPECT_EQ(session.Settings().SerialNumber, QByteArray("81000417"));
    ASSERT_FALSE(notices.isEmpty());
    // The first notice announces the reconnect attempt. The last one, an empty text, marks the end
    // of reconnecting.
    EXPECT_TRUE(notices.first().startsWith(
        QStringLiteral("Connection to the indicator lost \u2014 reconnecting to ")));
    EXPECT_EQ(notices.last(), QString());
    // Reconnecting must happen silently, with no text shown through the interaction.
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
    session.Channel().StopPolling();
}

// The test name comes from Case.Name, so the instances end in /Tcp and /Pty.
INSTANTIATE_TEST_SUITE_P(Links, ReconnectSim,
                         ::testing::Values(Case{"Tcp", SimProcess::Tcp}, Case{"Pty", SimProcess::Pty}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
