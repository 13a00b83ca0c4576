// The poll thread: what it sends in each mode, how it stands back for
// transactions and suspension flags, and how it starts and ends.
#include "ChannelTestAccess.h"
#include "common/Wait.h"
#include "ChannelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

class PollThreadTest : public ::testing::Test, public ChannelFixture
{
protected:
    void TearDown() override
    {
        Channel.SetMode(cmIdle);
        Channel.StopPolling();
    }
    int Count(const QByteArray &Cmd) const { return int(Link->Sent.count(Cmd)); }
};

TEST_F(PollThreadTest, FrontPanelPollInDisplayMode)
{
    Link->OnSend = [this](const QByteArray &c) {
        if (c == "FPL?;")
            FeedLater("0123456789AB,0\r");
    };
    Channel.SetMode(cmDisplay);
    Channel.StartPolling();
    ASSERT_TRUE(RunUntil([&] { return Count("FPL?;") >= 3; }));
    // Switching to calibration keeps the same thread polling.
    Channel.SetMode(cmCalibration);
    const int before = Count("FPL?;");
    ASSERT_TRUE(RunUntil([&] { return Count("FPL?;") >= before + 2; }));
    EXPECT_EQ(Channel.PollThreadsStarted(), 1);

    Channel.SetMode(cmIdle);
    ASSERT_TRUE(RunUntil([&] { return !Channel.PollRunning(); }));
    for (const QByteArray &s : Link->Sent)
        EXPECT_EQ(s, QByteArray("FPL?;"));
}

TEST_F(PollThreadTest, WeightPollOnlyInTimedLogMode)
{
    Channel.SetUnitAddress(7);
    Link->OnSend = [this](const QByteArray &) { FeedLater("  12.5,1,0000\r"); };
    Channel.SetMode(cmLog);
    Channel.StartPolling();
    // Not timed: nothing is sent.
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(Link->Sent.isEmpty());
    Channel.SetLogMode(2);
    ASSERT_TRUE(RunUntil([&] { return Count("S07;MSV?;") >= 5; }));
    Channel.SetLogMode(0);
}

TEST_F(PollThreadTest, NothingWhileSuspended)
{
    Link->OnSend = [this](const QByteArray &) { FeedLater("0\r"); };
    ChannelTestAccess::SetTransferBusy(Channel, true);
    Channel.SetMode(cmDisplay);
    Channel.StartPolling();
    RunUntil([] { return false; }, 20);
    // Held back, the thread sleeps until something it waits on changes; it
    // does not wake to look again and again.
    const qint64 wakeups = Channel.PollWakeups();
    RunUntil([] { return false; }, 130);
    EXPECT_LE(Channel.PollWakeups() - wakeups, 2);
    EXPECT_TRUE(Link->Sent.isEmpty());
    ChannelTestAccess::SetCalBusy(Channel, true);
    ChannelTestAccess::SetTransferBusy(Channel, false);
    RunUntil([] { return false; }, 150);
    EXPECT_TRUE(Link->Sent.isEmpty());
    ChannelTestAccess::SetCalBusy(Channel, false);
    ASSERT_TRUE(RunUntil([&] { return !Link->Sent.isEmpty(); }));
}

TEST_F(PollThreadTest, EndsAtOnceWhenLinkClosed)
{
    Link->Close();
    Channel.SetMode(cmDisplay);
    Channel.StartPolling();
    ASSERT_TRUE(RunUntil([&] { return !Channel.PollRunning(); }));
    EXPECT_TRUE(Link->Sent.isEmpty());
}

TEST_F(PollThreadTest, RestartsWhenAskedAgainWhileEnding)
{
    // Leave the polled mode and ask for polling again at once, many times:
    // whatever the timing, a thread must be polling afterwards.
    Link->OnSend = [this](const QByteArray &) { FeedLater("0\r"); };
    for (int i = 0; i < 20; ++i) {
        Channel.SetMode(cmDisplay);
        Channel.StartPolling();
        Channel.SetMode(cmIdle);
        RunUntil([] { return false; }, i % 3);
    }
    Channel.SetMode(cmDisplay);
    Channel.StartPolling();
    Link->Sent.clear();
    ASSERT_TRUE(RunUntil([&] { return Count("FPL?;") >= 2; }));
    EXPECT_TRUE(Channel.PollRunning());
}

TEST_F(PollThreadTest, PollReplyIsNeverTakenForATransactionAnswer)
{
    // The indicator answers polls slowly with segment text; a transaction
    // accepting any text must still get its own reply.
    Link->OnSend = [this](const QByteArray &c) {
        if (c == "FPL?;")
            QTimer::singleShot(20, Link, [this] { Link->Feed("SEGMENTS0000,0\r"); });
        else if (c == "S99;IDN?;")
            FeedLater("UNIT,SN123,1.5.3,X,0\r");
    };
    Channel.SetMode(cmDisplay);
    Channel.StartPolling();
    // No ticks: the transaction waits for the poll's reply, however slow.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(RunUntil([&] { return Channel.PollWaiting(); }));
        ChannelTestAccess::SetReplyTag(Channel, {});
        ASSERT_TRUE(Channel.SendAndWait("S99;IDN?;", false, Channel.Handler(&CommandChannel::ReplyText), "IDN"));
        EXPECT_EQ(Channel.ReplyTag(), QByteArray("UNIT,SN123,1.5.3,X,0"));
    }
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

} // namespace
