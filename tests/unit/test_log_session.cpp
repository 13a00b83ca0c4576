// The weight log through the session: what Start and Stop send in each mode,
// the reply format choice and its warning, replies reaching the log, the
// timed log's polling whatever page ran before, and the log ending with the
// link.
#include "LogColumns.h"
#include "SessionRig.h"

#include "common/Wait.h"

#include <gtest/gtest.h>

namespace {

class LogSession : public ::testing::Test, public SessionFixture
{
protected:
    void SetUp() override
    {
        Indicator.Silent << "MSV?,0";
        Connect();
        IndicatorSettings model;
        model.DecimalPoint = 2;
        AsIfRead(model);
        Session.EnterPage(ViewerPage::Log);
        Mark();
        Ui.Clear();
    }
    static LogSettings Setup(int Interval, std::array<int, 8> Kinds = {})
    {
        LogSettings s;
        s.SampleInterval = Interval;
        s.Kinds = Kinds;
        return s;
    }
    int Count(const QByteArray &Command) const { return int(SinceMark().count(Command)); }
    WeightLog &Log() { return Session.Log(); }
};

TEST_F(LogSession, StreamingStartFeedsTheLogAndStopSendsStp)
{
    ASSERT_TRUE(Session.StartLog(Setup(0, {1})));
    EXPECT_EQ(SinceMark(), QByteArrayList({"COF12", "MSV?,0"}));
    EXPECT_TRUE(Log().Cof12());
    EXPECT_EQ(Log().LogMode(), 1);
    EXPECT_EQ(Session.Channel().LogMode(), 1);
    EXPECT_EQ(Log().WeightDivisor(), 100);

    Link->Feed("1234,0,2,0\r\n5,0,0,0\r\n");
    ASSERT_EQ(Log().Store().RowCount(), 2);
    EXPECT_DOUBLE_EQ(Log().Store().Weight(0), 12.34);
    EXPECT_EQ(Log().Channel(1).StateAt(0), 0);
    EXPECT_EQ(Log().Channel(1).StateAt(1), 1);

    Session.StopLog();
    EXPECT_EQ(SinceMark().last(), "STP");
    EXPECT_EQ(Log().LogMode(), 0);
    EXPECT_EQ(Session.Channel().LogMode(), 0);
    Link->Feed("1,0,0,0\r\n");
    EXPECT_EQ(Log().Store().RowCount(), 2); // points stay, no more are added
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(LogSession, RefusedLongFormatFallsBackAndWarns)
{
    Indicator.Script["COF12"].enqueue("?");
    ASSERT_TRUE(Session.StartLog(Setup(0, {8, 1})));
    EXPECT_EQ(SinceMark(), QByteArrayList({"COF12", "COF11", "MSV?,0"}));
    EXPECT_FALSE(Log().Cof12());
    EXPECT_EQ(Ui.Texts(), QStringList(Log().UnloggableIOsWarning()));
    EXPECT_TRUE(Ui.Texts().value(0).contains("Digital 1: I/O 6, ."));
    // The short format is now a sample; I/O 6 reads off.
    Link->Feed("1,0,255\r\n");
    ASSERT_EQ(Log().Store().RowCount(), 1);
    EXPECT_EQ(Log().Channel(1).StateAt(0), 0);
}

TEST_F(LogSession, TimedLogPollsAfterThePollThreadEnded)
{
    // The Test page ends the poll thread; the timed log must still ask.
    Session.EnterPage(ViewerPage::Terminal);
    ASSERT_TRUE(RunUntil([&] { return !Session.Channel().PollRunning(); }));
    Session.EnterPage(ViewerPage::Log);
    Indicator.Answers["MSV?"] = "1234,0,16,1";
    ASSERT_TRUE(Session.StartLog(Setup(100, {3})));
    ASSERT_TRUE(RunUntil([&] { return Log().Store().RowCount() >= 3; }));
    EXPECT_EQ(Log().LogMode(), 2);
    // Samples are at least the interval apart.
    const std::vector<double> t = TimesOf(Log().Store());
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_GE(t[i] - t[i - 1], 0.0999);

    Session.StopLog();
    // Stopping a timed log sends nothing; the thread stops asking.
    ASSERT_TRUE(RunUntil([&] { return !Session.Channel().PollWaiting(); }));
    const QByteArrayList after = SinceMark();
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(SinceMark(), after);
    for (const QByteArray &c : after)
        EXPECT_TRUE(c == "COF12" || c == "MSV?") << c.constData();
}

TEST_F(LogSession, ReenteringTheLogPageResumesATimedLog)
{
    Indicator.Answers["MSV?"] = "1,0,0,0";
    ASSERT_TRUE(Session.StartLog(Setup(100)));
    Session.EnterPage(ViewerPage::Terminal);
    ASSERT_TRUE(RunUntil([&] { return !Session.Channel().PollRunning(); }));
    const qsizetype rows = Log().Store().RowCount();
    Session.EnterPage(ViewerPage::Log);
    ASSERT_TRUE(RunUntil([&] { return Log().Store().RowCount() >= rows + 2; }));
    Session.StopLog();
}

TEST_F(LogSession, LinkLossEndsTheLog)
{
    ASSERT_TRUE(Session.StartLog(Setup(0)));
    Link->Drop();
    EXPECT_EQ(Log().LogMode(), 0);
    EXPECT_EQ(Hooks.LoggingStopped, 1);
    Ui.Clear();
    EXPECT_FALSE(Session.StartLog(Setup(0)));
    EXPECT_EQ(Ui.Texts(), QStringList("Instrument Not Connected"));
}

} // namespace
