// The stepping of a settings transfer: timing of the sends, replies joined to
// their heads, retries, refusals, giving up, cancelling, late replies and the
// progress figures.
#include "session/SettingsTransfer.h"
#include "common/CaseName.h"

#include <gtest/gtest.h>

namespace {

class TransferTest : public ::testing::Test
{
protected:
    TransferTest()
        : T([this](const QByteArray &c) { Sent.append({Step, c}); }, [this] { ++NotResponding; })
    {
    }

    // Runs steps until the transfer ends or Limit steps have passed.
    void Run(int Limit = 100000)
    {
        for (int i = 0; i < Limit && !T.Finished(); ++i)
            StepOnce();
    }
    void StepOnce()
    {
        ++Step;
        T.Step();
    }
    // Steps until something is sent; returns the command.
    QByteArray NextSend()
    {
        const qsizetype before = Sent.size();
        for (int i = 0; i < 1000 && Sent.size() == before && !T.Finished(); ++i)
            StepOnce();
        return Sent.size() > before ? Sent.last().second : QByteArray();
    }
    QByteArrayList SentCommands() const
    {
        QByteArrayList out;
        for (const auto &s : Sent)
            out << s.second;
        return out;
    }

    int Step = 0;
    QList<QPair<int, QByteArray>> Sent; // step number, command
    int NotResponding = 0;
    SettingsTransfer T;
};

TEST_F(TransferTest, FirstCommandGoesOutOnTheThirdStep)
{
    T.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    T.Start();
    StepOnce();
    StepOnce();
    EXPECT_TRUE(Sent.isEmpty());
    StepOnce();
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_EQ(Sent[0].second, QByteArray("ADR?"));
    EXPECT_TRUE(T.Awaiting());
    EXPECT_EQ(T.Attempts(), 1);
    EXPECT_EQ(T.PendingTicks(), SettingsTransfer::AnswerTicks);
}

TEST_F(TransferTest, AnswersAreJoinedToTheirHeadsAndTheNextGoesOutOnTheNextStep)
{
    T.LoadCommands({"LBT?2", "ENU?", "ICR?"}, {"LBT2,", "ENU", "ICR"});
    T.Start();
    for (const QByteArray a : {"1", "2", "50"}) {
        NextSend();
        T.TrafficReply(a);
        EXPECT_EQ(T.PendingTicks(), 0);
        EXPECT_FALSE(T.Awaiting());
    }
    EXPECT_EQ(Sent[1].first, Sent[0].first + 1);
    EXPECT_EQ(Sent[2].first, Sent[1].first + 1);
    EXPECT_FALSE(T.Finished());
    StepOnce();
    EXPECT_TRUE(T.Finished());
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Ok);
    EXPECT_EQ(SentCommands(), (QByteArrayList{"LBT?2", "ENU?", "ICR?"}));
    EXPECT_EQ(T.Replies(), (QByteArrayList{"LBT2,1", "ENU2", "ICR50"}));
    EXPECT_EQ(T.Position(), 3);
    EXPECT_EQ(T.Maximum(), 3);
    EXPECT_EQ(NotResponding, 0);
}

TEST_F(TransferTest, UnansweredCommandIsResentEvery200StepsAndTheFourthSendingGivesUp)
{
    T.LoadCommands({"IDN?", "ADR?"}, {"IDN", "ADR"});
    T.Start();
    T.SetAnimating(true);
    Run();
    ASSERT_EQ(Sent.size(), 4) << "no fifth sending, and the second command never goes out";
    for (const auto &s : Sent)
        EXPECT_EQ(s.second, QByteArray("IDN?"));
    EXPECT_EQ(Sent[0].first, 3);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Sent[i].first - Sent[i - 1].first, SettingsTransfer::AnswerTicks + 1);
    EXPECT_EQ(Step, Sent[3].first) << "given up at the fourth sending, without waiting";
    EXPECT_EQ(NotResponding, 1);
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
    EXPECT_TRUE(T.Commands().isEmpty());
    EXPECT_TRUE(T.Replies().isEmpty());
    EXPECT_FALSE(T.Animating());
}

// How each way of answering the first command ends the transfer.
struct EndCase
{
    const char *name;
    QByteArrayList answers; // given in turn, one per sending of the first command
    SettingsTransfer::Result result;
    int sendings;           // of the first command
    int notResponding;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const EndCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class TransferEnds : public TransferTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(TransferEnds, ByTheirAnswers)
{
    const EndCase &c = GetParam();
    T.LoadCommands({"LIC?4"}, {"LIC4,"});
    T.Start();
    for (const QByteArray &a : c.answers) {
        if (NextSend().isEmpty() || T.Finished())
            break;
        T.TrafficReply(a);
    }
    Run();
    EXPECT_EQ(int(Sent.size()), c.sendings);
    EXPECT_EQ(T.GetResult(), c.result);
    EXPECT_EQ(NotResponding, c.notResponding);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferEnds,
    ::testing::Values(
        EndCase{"AnsweredAtOnce", {"1,2"}, SettingsTransfer::Ok, 1, 0},
        EndCase{"RefusedOnceThenAnswered", {"?", "1,2"}, SettingsTransfer::Ok, 2, 0},
        EndCase{"RefusedThreeTimesThenAnswered", {"?", "?", "?", "1,2"}, SettingsTransfer::Cancelled, 4, 1},
        EndCase{"RefusedFourTimes", {"?", "?", "?", "?"}, SettingsTransfer::Cancelled, 4, 1},
        EndCase{"NeverAnswered", {}, SettingsTransfer::Cancelled, 4, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransferTest, RefusalSendsAgainOnTheNextStepAndCountsAsAnAttempt)
{
    T.LoadCommands({"ENU?"}, {"ENU"});
    T.Start();
    NextSend();
    const int first = Step;
    T.TrafficReply("?");
    EXPECT_EQ(T.PendingTicks(), 0);
    EXPECT_TRUE(T.Awaiting()) << "a refusal is not an answer";
    EXPECT_EQ(T.Position(), 0) << "a refusal does not raise the progress";
    NextSend();
    EXPECT_EQ(Step, first + 1);
    EXPECT_EQ(T.Attempts(), 2);
    T.TrafficReply("2");
    Run();
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Ok);
    EXPECT_EQ(T.Replies(), QByteArrayList{"ENU2"});
}

TEST_F(TransferTest, AnswerOnTheThirdSendingResetsTheAttempts)
{
    T.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    T.Start();
    NextSend();
    NextSend();
    NextSend();
    EXPECT_EQ(T.Attempts(), 3);
    T.TrafficReply("4");
    EXPECT_EQ(T.Attempts(), 0);
    // The second command gets its own four sendings.
    Run();
    EXPECT_EQ(SentCommands(), (QByteArrayList{"ADR?", "ADR?", "ADR?", "ENU?", "ENU?", "ENU?", "ENU?"}));
    EXPECT_EQ(NotResponding, 1);
}

TEST_F(TransferTest, CommandWithoutHeadIsSentOnceAndFollowedAfterFiveSteps)
{
    T.LoadCommands({"CLK1,2", "ADR?"}, {"", "ADR"});
    T.Start();
    NextSend();
    const int first = Step;
    EXPECT_FALSE(T.Awaiting());
    EXPECT_EQ(T.NextIndex(), 1);
    EXPECT_EQ(T.Attempts(), 0);
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
    EXPECT_EQ(Step, first + SettingsTransfer::NoAnswerTicks + 1);
}

TEST_F(TransferTest, LateReplyRaisesProgressOnlyAndHurriesTheNextStep)
{
    T.LoadCommands({"CLK1,2", "ADR?"}, {"", "ADR"});
    T.Start();
    NextSend();
    ASSERT_EQ(T.PendingTicks(), SettingsTransfer::NoAnswerTicks);
    T.TrafficReply("0"); // nothing awaited
    EXPECT_EQ(T.Position(), 1);
    EXPECT_EQ(T.PendingTicks(), 0);
    EXPECT_EQ(T.Replies(), (QByteArrayList{"", "ADR"})) << "not stored";
    EXPECT_EQ(T.NextIndex(), 1);
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
}

TEST_F(TransferTest, ReplyAfterGivingUpIsHarmless)
{
    // After a give-up the lists are empty but an answer is still awaited; the
    // save command that follows a failed write gets its "0" here.
    T.LoadCommands({"ZST1"}, {"ZST1"});
    T.Start();
    Run();
    ASSERT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
    ASSERT_TRUE(T.Awaiting());
    T.TrafficReply("0");
    EXPECT_TRUE(T.Replies().isEmpty());
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
}

// A command refused four times is told as a refusal, when the caller asks to
// know (a write); silence and a read's refusals stay "not responding".
TEST_F(TransferTest, ACommandRefusedFourTimesIsToldAsARefusal)
{
    for (const bool askRefusals : {true, false}) {
        SCOPED_TRACE(askRefusals ? "refusals told" : "refusals not asked for");
        QByteArrayList refused;
        T.SetRefusalHandler(askRefusals ? std::function<void(const QByteArray &)>(
                                      [&](const QByteArray &c) { refused << c; })
                                : nullptr);
        NotResponding = 0;
        T.LoadCommands({"ADR5", "BDX11,1,6,0,8,1,0,0,1,70000,0,\"1.2.3.4\""},
                       {"ADR5", "BDX11,1,6,0,8,1,0,0,1,70000,0,\"1.2.3.4\""});
        T.Start();
        NextSend();
        T.TrafficReply("0");
        for (int i = 0; i < 3; ++i) {
            NextSend();
            T.TrafficReply("?");
        }
        NextSend(); // the fourth sending gives up at once
        ASSERT_TRUE(T.Finished());
        EXPECT_EQ(T.Answered(), QByteArrayList{"ADR5"});
        if (askRefusals) {
            EXPECT_EQ(refused, QByteArrayList{"BDX11,1,6,0,8,1,0,0,1,70000,0,\"1.2.3.4\""});
            EXPECT_EQ(T.RefusedCommand(), refused.value(0));
            EXPECT_EQ(NotResponding, 0);
        } else {
            EXPECT_EQ(NotResponding, 1);
            EXPECT_TRUE(T.RefusedCommand().isEmpty());
        }
        // The last sending's answer is awaited; a fourth "?" is no acknowledgement.
        EXPECT_EQ(T.StoppingCommand(), QByteArray("BDX11,1,6,0,8,1,0,0,1,70000,0,\"1.2.3.4\""));
        T.TrafficReply("?");
        EXPECT_TRUE(T.StoppingCommand().isEmpty());
        EXPECT_EQ(T.Answered(), QByteArrayList{"ADR5"});
    }
    // Silence after a refusal is silence.
    QByteArrayList refused;
    T.SetRefusalHandler([&](const QByteArray &c) { refused << c; });
    NotResponding = 0;
    T.LoadCommands({"ADR5"}, {"ADR5"});
    T.Start();
    NextSend();
    T.TrafficReply("?");
    Run();
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(NotResponding, 1);
}

// The acknowledgement of the line awaited when the transfer stops (Cancel,
// an interrupt, a give-up after silence) still counts it as taken; a refusal
// or a second reply does not.
TEST_F(TransferTest, AnAcknowledgementAfterTheStopCountsTheLine)
{
    const struct
    {
        const char *Name;
        bool GiveUp;
        QByteArrayList After;
        QByteArrayList Answered;
    } cases[] = {
        {"cancel, then acknowledged", false, {"0"}, {"ADR5", "ENU3"}},
        {"cancel, then refused", false, {"?", "0"}, {"ADR5"}},
        {"cancel, acknowledged, then a stray reply", false, {"0", "0"}, {"ADR5", "ENU3"}},
        {"given up after silence, then acknowledged", true, {"0"}, {"ADR5", "ENU3"}},
        {"cancel, nothing comes", false, {}, {"ADR5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        T.LoadCommands({"ADR5", "ENU3", "ICR60"}, {"ADR5", "ENU3", "ICR60"});
        T.Start();
        NextSend();
        T.TrafficReply("0");
        NextSend();
        if (c.GiveUp)
            Run();
        else
            T.Cancel();
        ASSERT_TRUE(T.Finished());
        EXPECT_EQ(T.StoppingCommand(), QByteArray("ENU3"));
        for (const QByteArray &r : c.After)
            T.TrafficReply(r);
        EXPECT_EQ(T.Answered(), c.Answered);
        EXPECT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
    }
    // Cancelled between commands: nothing is awaited.
    T.LoadCommands({"ADR5", "ENU3"}, {"ADR5", "ENU3"});
    T.Start();
    NextSend();
    T.TrafficReply("0");
    T.Cancel();
    EXPECT_TRUE(T.StoppingCommand().isEmpty());
    T.TrafficReply("0");
    EXPECT_EQ(T.Answered(), QByteArrayList{"ADR5"});
}

TEST_F(TransferTest, CancelClearsAndStopsSending)
{
    T.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    T.Start();
    NextSend();
    T.Cancel();
    EXPECT_TRUE(T.Finished());
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
    EXPECT_TRUE(T.Commands().isEmpty());
    EXPECT_TRUE(T.Replies().isEmpty());
    EXPECT_FALSE(T.Awaiting());
    EXPECT_EQ(T.PendingTicks(), 0);
    for (int i = 0; i < 500; ++i)
        StepOnce();
    EXPECT_EQ(Sent.size(), 1);
    EXPECT_EQ(NotResponding, 0);
}

TEST_F(TransferTest, ProgressFiguresAndSignals)
{
    QList<QPair<int, int>> seen;
    QObject::connect(&T, &SettingsTransfer::progressChanged,
                     [&](int p, int m) { seen.append({p, m}); });
    T.LoadCommands({"A?", "B?", "C?"}, {"A", "B", "C"});
    EXPECT_EQ(T.Maximum(), 3);
    EXPECT_EQ(T.Position(), 0);
    T.Start();
    for (int i = 0; i < 3; ++i) {
        NextSend();
        T.TrafficReply("1");
    }
    T.TrafficReply("1"); // one more than the maximum
    EXPECT_EQ(T.Position(), 3);
    EXPECT_EQ(seen.last(), qMakePair(3, 3));
    // A new list starts from 0 again.
    T.LoadCommands({"A?"}, {"A"});
    EXPECT_EQ(T.Position(), 0);
    EXPECT_EQ(T.Maximum(), 1);
    EXPECT_EQ(seen.last(), qMakePair(0, 1));
    T.SetPosition(-4);
    EXPECT_EQ(T.Position(), 0);
}

TEST_F(TransferTest, DoneIsSignalledOnce)
{
    QList<SettingsTransfer::Result> done;
    QObject::connect(&T, &SettingsTransfer::finished, [&](SettingsTransfer::Result r) { done << r; });
    T.LoadCommands({}, {});
    T.Start();
    Run();
    T.Cancel();
    EXPECT_EQ(done, QList<SettingsTransfer::Result>{SettingsTransfer::Ok});
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Ok);
    EXPECT_EQ(Step, 3) << "an empty list ends after the start pause";
}

} // namespace

namespace {

// A line the reader does not take (a garbled one) answers nothing: the
// command is asked again, as after "?", and when both sendings are then
// answered, the second answer is never credited to the next command.
TEST_F(TransferTest, AGarbledLineIsAskedAgainAndItsSecondAnswerCountedOff)
{
    T.SetAcceptance([](const QByteArray &Line) { return !Line.contains('#'); });
    T.LoadCommands({"ADR?", "ENU?", "ICR?"}, {"ADR", "ENU", "ICR"});
    T.Start();
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
    T.TrafficReply("#garbled");
    EXPECT_EQ(NextSend(), QByteArray("ADR?")) << "asked again at once";
    T.TrafficReply("5"); // the first sending's answer
    EXPECT_EQ(NextSend(), QByteArray("ENU?"));
    T.TrafficReply("5"); // the second sending's answer
    T.TrafficReply("2");
    EXPECT_EQ(NextSend(), QByteArray("ICR?"));
    T.TrafficReply("50");
    Run();
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Ok);
    EXPECT_EQ(T.Replies(), (QByteArrayList{"ADR5", "ENU2", "ICR50"}));
    EXPECT_EQ(T.Unanswered(), 0);
}

// An indicator that gives the same odd answer again means it: the line is
// taken (the decoder keeps what it does not take) and nothing is owed.
TEST_F(TransferTest, TheSameAnswerTwiceIsTaken)
{
    T.SetAcceptance([](const QByteArray &Line) { return !Line.contains('#'); });
    T.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    T.Start();
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
    T.TrafficReply("#odd");
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
    T.TrafficReply("#odd");
    EXPECT_EQ(NextSend(), QByteArray("ENU?"));
    T.TrafficReply("2");
    Run();
    EXPECT_EQ(T.Replies(), (QByteArrayList{"ADR#odd", "ENU2"}));
    EXPECT_EQ(T.Unanswered(), 0);
}

// A command asked again after the whole wait takes the next answer as its
// own: a dropped reply costs one wait, and what follows is not held back.
TEST_F(TransferTest, ADroppedReplyCostsOneWait)
{
    T.LoadCommands({"ADR?", "ENU?", "ICR?"}, {"ADR", "ENU", "ICR"});
    T.Start();
    EXPECT_EQ(NextSend(), QByteArray("ADR?"));
    EXPECT_EQ(NextSend(), QByteArray("ADR?")); // the first answer never comes
    for (const QByteArray a : {"5", "2", "50"}) {
        if (a != "5")
            NextSend();
        T.TrafficReply(a);
    }
    Run();
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Ok);
    EXPECT_EQ(T.Replies(), (QByteArrayList{"ADR5", "ENU2", "ICR50"}));
    EXPECT_EQ(SentCommands(), (QByteArrayList{"ADR?", "ADR?", "ENU?", "ICR?"}));
}

TEST_F(TransferTest, LinkClosedEndsAtOnceWithItsOwnMessage)
{
    int lost = 0;
    QObject::connect(&T, &SettingsTransfer::linkLost, [&lost] { ++lost; });
    T.LinkClosed(); // no transfer running: nothing
    EXPECT_EQ(lost, 0);
    T.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    T.Start();
    NextSend();
    T.LinkClosed();
    EXPECT_TRUE(T.Finished());
    EXPECT_EQ(T.GetResult(), SettingsTransfer::Cancelled);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(NotResponding, 0);
    EXPECT_FALSE(T.Animating());
}

} // namespace
