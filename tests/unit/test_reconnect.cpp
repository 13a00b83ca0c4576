// Reconnecting by itself: a link lost without being asked is opened again
// every two seconds until it opens, Disconnect or another connection ends the
// retries, and work that was running when the link went is not resumed.
#include "StoreFile.h"
#include "Wait.h"
#include "SessionRig.h"

#include <gtest/gtest.h>

namespace {

// Fixture that drives a whole viewer session against a fake indicator and records, as each test
// runs, the reconnecting notices and how many times the session reports a reconnection.
class ReconnectTest : public ::testing::Test, public SessionFixture
{
protected:
    // The handlers are connected in the constructor, before any test body runs, so every notice
    // from the first drop onward is caught.
    ReconnectTest()
    {
        // A notice that starts is kept as its text and one that ends as an empty string, so an
        // empty last entry means the notice is gone.
        QObject::connect(&Session, &ViewerSession::reconnectingChanged,
                         [this](bool On, const QString &Text) { Notices << (On ? Text : QString()); });
        QObject::connect(&Session, &ViewerSession::reconnected, [this] { ++Reconnects; });
    }

    // Runs the event loop (and with it the ticks) for at least Ticks ticks.
    void RunTicks(int Ticks)
    {
        // Ticks only advance while events are processed, so the loop keeps the event loop turning
        // until the channel's counter has moved on by Ticks from where it stood.
        const qint64 end = Session.Channel().TickCount() + Ticks;
        while (Session.Channel().TickCount() < end)
            QCoreApplication::processEvents();
    }

    // One entry per reconnectingChanged signal, in order.
    QStringList Notices;
    int Reconnects = 0;
};

TEST_F(ReconnectTest, LostLinkIsOpenedAgainEveryTwoSecondsAndIdentified)
{
    Indicator.Answers["IDN?"] = "A,SN1,1.5.0,X,0";
    Connect();
    ASSERT_TRUE(Session.Connected());
    // Attempts are counted from this tick, the moment the link goes.
    const qint64 lostAt = Session.Channel().TickCount();
    // Refusing every open keeps the retries going for as long as the test wants.
    Link->Refuse = true;
    Link->Drop();

    ASSERT_TRUE(Session.Reconnecting());
    EXPECT_FALSE(Session.Connected());
    EXPECT_EQ(Notices, QStringList{QStringLiteral("Connection to the indicator lost \u2014 "
                                                  "reconnecting to fake\u2026")});
    EXPECT_EQ(Hooks.ConnectedLook, (QList<bool>{true, false})) << "the window shows it at once";

    // Three retry periods and a margin of ten ticks, enough for at least three attempts after the
    // drop.
    RunTicks(3 * ViewerSession::ReconnectTicks + 10);
    const qint64 ticks = Session.Channel().TickCount() - lostAt;
    // The first open plus one per period: if ReconnectTicks is 200 and 610 ticks have passed, 1 +
    // 610 / 200 = 4 opens are expected, give or take one for where the ticks fall.
    EXPECT_NEAR(Link->Opens, 1 + ticks / ViewerSession::ReconnectTicks, 1)
        << "one attempt every 200 ticks (" << ticks << " ticks)";
    EXPECT_GE(Link->Opens, 1 + 2);
    EXPECT_TRUE(Ui.Texts().isEmpty()) << "failed attempts raise no box: "
                                      << Ui.Texts().join('|').toStdString();

    // Cleared so the IDN? check below sees only what the new connection sends.
    Indicator.Received.clear();
    // With the Display page shown, the restored connection is expected to come back in the Display
    // mode.
    Session.SetPageShown(ViewerPage::Display);
    Link->Refuse = false;
    ASSERT_TRUE(RunUntil([&] { return Reconnects == 1; }));
    EXPECT_TRUE(Session.Connected());
    EXPECT_FALSE(Session.Reconnecting());
    EXPECT_EQ(Notices.last(), QString()) << "the notice ends";
    EXPECT_TRUE(Indicator.Received.contains("IDN?")) << "identified as a new connection is";
    EXPECT_EQ(Session.Settings().SerialNumber, QByteArray("SN1"));
    EXPECT_EQ(Session.Channel().CommsMode(), cmDisplay) << "back in the Display page's mode";
    const int opens = Link->Opens;
    // One more period and a margin: an unchanged open count proves no retry runs after success.
    RunTicks(ViewerSession::ReconnectTicks + 10);
    EXPECT_EQ(Link->Opens, opens) << "no retries once open";
}

// Every way the person or the program ends a connection ends the retries.
TEST_F(ReconnectTest, DisconnectOrAnotherConnectionEndsTheRetries)
{
    // Each case names a way of ending the retries and holds the action that does it.
    struct Case
    {
        const char *Name;
        std::function<void(ReconnectTest &)> End;
    };
    const QList<Case> cases{
        {"Disconnect or closing", [](ReconnectTest &t) { t.Session.StopReconnecting(); }},
        {"another connection", [](ReconnectTest &t) { t.Connect(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Connect();
        // The lost link is kept by pointer because the "another connection" case replaces Link
        // with a new fake.
        FakeLink *lost = Link;
        lost->Refuse = true;
        lost->Drop();
        ASSERT_TRUE(Session.Reconnecting());
        // After one period at least one retry has been made, so the retries are known to be
        // running before they are ended.
        RunTicks(ViewerSession::ReconnectTicks + 10);
        ASSERT_GE(lost->Opens, 2);

        c.End(*this);

        EXPECT_FALSE(Session.Reconnecting());
        EXPECT_EQ(Notices.last(), QString());
        // From here a retry would succeed, so an unchanged open count below shows none was made.
        lost->Refuse = false;
        const int opens = Link->Opens;
        RunTicks(2 * ViewerSession::ReconnectTicks + 10);
        EXPECT_EQ(Link->Opens, opens) << "no attempt after the end";
        // A connection opened by the second case is closed as asked, which also checks that a
        // requested close starts no retries and leaves the next round disconnected.
        if (Session.Connected())
            Session.ToggleConnection(nullptr);
        EXPECT_FALSE(Session.Reconnecting()) << "a requested close starts none";
    }
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
}

TEST_F(ReconnectTest, ReadRunningWhenTheLinkDropsFailsAndIsNotResumed)
{
    Connect();
    AsIfRead();
    Session.Settings().UnitId = "KEEP";
    const IndicatorSettings before = Session.Settings();
    // The hook drops the link at step 5 of the transfer, mid-read, with opens allowed so the
    // automatic reconnection can succeed.
    Hooks.OnStep = [this](SettingsTransfer &, int Step) {
        if (Step == 5) {
            Link->Refuse = false;
            Link->Drop();
        }
    };

    EXPECT_FALSE(Session.ReadSettings());

    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Connected"});
    EXPECT_EQ(Session.Settings().UnitId, before.UnitId) << "the model is unchanged";
    EXPECT_TRUE(Session.Reconnecting());
    // Cleared so no later transfer step drops the new link.
    Hooks.OnStep = nullptr;
    ASSERT_TRUE(RunUntil([&] { return Reconnects == 1; }));
    EXPECT_EQ(Hooks.Runs.size(), 1) << "the read is not run again";
    EXPECT_FALSE(Session.SettingsPagesVisible()) << "the new connection asks for a new read";
}

// Builds its own store, session and hooks instead of the fixture, because the option must be saved
// before the session is made.
TEST(ReconnectOption, OffLeavesALostLinkClosed)
{
    StoreFile file;
    file.Store->SetReconnectAutomatically(false);
    ASSERT_TRUE(file.Store->Save());
    ScriptedInteraction ui;
    RecordingHooks hooks;
    ViewerSession session(*file.Store, ui, hooks);
    hooks.Channel = &session.Channel();
    FakeLink *link = nullptr;
    // The factory hands the session a fake link it owns, keeping a raw pointer so the test can
    // drop it.
    session.ToggleConnection([&](int &) {
        auto l = std::make_unique<FakeLink>();
        link = l.get();
        return std::unique_ptr<IndicatorLink>(std::move(l));
    });
    ASSERT_TRUE(RunUntil([&] { return session.Connected() && !session.Channel().Busy(); }));
    link->Drop();
    EXPECT_FALSE(session.Reconnecting());
    // Only the open made by ToggleConnection: nothing tried again.
    EXPECT_EQ(link->Opens, 1);
    session.Channel().StopPolling();

    // A new store read from the same file shows the option was saved, not just held in memory.
    ConfigStore fresh{file.Path};
    EXPECT_FALSE(fresh.GetReconnectAutomatically()) << "kept in the store";
    // A store with no file falls back to the default.
    EXPECT_TRUE(ConfigStore(QString()).GetReconnectAutomatically()) << "on by default";
}

} // namespace
