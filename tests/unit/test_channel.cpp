// Command channel: framing, sending, transactions and their time-out, reply
// handlers, dispatch by mode, display blanking.
#include "ChannelTestAccess.h"
#include "ChannelFixture.h"
#include "link/CommsLog.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class RecordingLcd : public LcdSink
{
public:
    int SegmentCount() const override { return Segments; }
    void SetSegmentsFromHex(const QByteArray &Hex) override { Texts.append(Hex); }
    void Redraw() override { ++Redraws; }
    // 400 segments unless a test sets its own count, as the blanking tests do.
    int Segments = 400;
    QList<QByteArray> Texts;
    int Redraws = 0;
};

// Each test gets a fresh channel and fake link from the fixture. The connections made here collect
// what the channel reports, so tests can assert on it.
class ChannelTest : public ::testing::Test, public ChannelFixture
{
protected:
    void SetUp() override
    {
        // Terminal receives every traffic line: echoed commands as well as received data shown in
        // pieces.
        QObject::connect(&Channel, &CommandChannel::trafficLine, [this](const QByteArray &l) { Terminal.append(l); });
        // Status[0] holds the last command text the status bar would show and Status[1] the last
        // reply. Each signal overwrites its own slot.
        QObject::connect(&Channel, &CommandChannel::commandSent, [this](const QString &t) { Status[0] = t; });
        QObject::connect(&Channel, &CommandChannel::replyReceived, [this](const QString &t) { Status[1] = t; });
        Subscribe();
    }
    void Subscribe()
    {
        // Replies lists every line the framer completed, whatever the mode, so it is the record of
        // framing.
        QObject::connect(&Channel, &CommandChannel::replyDispatched,
                         [this](const QByteArray &r) { Replies.append(r); });
    }
    QList<QByteArray> Replies;
    QList<QByteArray> Terminal;
    QString Status[2];
};

// ------------------------------------------------------------ framing

struct FramingCase
{
    // name also becomes the generated test name, so it must be a valid identifier and unique
    // within the table.
    const char *name;
    // chunks are fed in order to model how the link splits the bytes. replies is the complete list
    // expected after the last chunk.
    QList<QByteArray> chunks;
    QList<QByteArray> replies;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const FramingCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

// Parameterised over the framing table, keeping the collectors of ChannelTest.
class Framing : public ChannelTest, public ::testing::WithParamInterface<FramingCase>
{
};

// Replies are checked right after feeding, without running the event loop, so chunks this small
// must be framed within Feed itself.
TEST_P(Framing, CutsLines)
{
    for (const QByteArray &c : GetParam().chunks)
        Link->Feed(c);
    EXPECT_EQ(Replies, GetParam().replies);
}

// CR, LF or CR LF each end a line. STX throws away what was gathered so far. ETX also ends a line.
// Empty lines produce nothing, a semicolon is ordinary data, and bytes with no line end stay
// pending.
INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    ::testing::Values(
        FramingCase{"SplitAcrossChunks", {"12", "34\r\n"}, {"1234"}},
        FramingCase{"StxDiscardsPartialLine", {"12\x02", "56\r"}, {"56"}},
        FramingCase{"EtxEndsLine", {QByteArray("\x02" "AB\x03")}, {"AB"}},
        FramingCase{"SeveralInOneChunk", {"1\r2\n3\r\n"}, {"1", "2", "3"}},
        FramingCase{"EmptyLinesGiveNothing", {"\r\n\r\n\n"}, {}},
        FramingCase{"SemicolonIsData", {"A;B\r"}, {"A;B"}},
        FramingCase{"NoEndNoReply", {"123"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChannelTest, LongLineIsShownInPiecesOf101)
{
    // 250 bytes without an end: the terminal already shows two pieces of 101, while the remaining
    // 48 bytes are not shown yet.
    Link->Feed(QByteArray(250, 'x'));
    ASSERT_EQ(Terminal.size(), 2);
    EXPECT_EQ(Terminal[0].size(), 101);
    EXPECT_EQ(Terminal[1].size(), 101);
    // The line end completes one reply of all 250 bytes, so the split into pieces concerns only
    // the terminal view.
    Link->Feed("\r");
    ASSERT_EQ(Replies.size(), 1);
    EXPECT_EQ(Replies[0].size(), 250);
}

TEST_F(ChannelTest, UnboundedLineIsDiscardedPastLimit)
{
    // 40 blocks of 4096 make 163840 bytes with no line end, far past the limit. RxLine reads the
    // private buffer to check it never grows beyond MaxLineLength.
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 40; ++i)
        Link->Feed(block);
    EXPECT_LE(ChannelTestAccess::RxLine(Channel).size(), CommandChannel::MaxLineLength);
    // After the overflow the framer keeps collecting, so the line that finally ends holds the
    // newest bytes: it ends with "tail" and stays under the limit.
    Link->Feed("tail\r");
    ASSERT_EQ(Replies.size(), 1);
    EXPECT_LT(Replies[0].size(), CommandChannel::MaxLineLength);
    EXPECT_TRUE(Replies[0].endsWith("tail"));
}

TEST_F(ChannelTest, ReceiveWorkIsBoundedPerTurn)
{
    // A peer streaming lines without pause: a chunk of many turns' work is
    // framed a piece per event-loop turn, in order, and the loop gets its turn
    // in between (where timers and time-outs run); what exceeds the pending
    // limit is dropped rather than held.
    const QByteArray line = "12345678\r";
    // Nine-byte lines until there are at least three turns' worth of bytes, so the work cannot
    // finish within one turn.
    QByteArray flood;
    while (flood.size() < 3 * CommandChannel::MaxBytesPerTurn)
        flood += line;
    const int lines = int(flood.size() / line.size());
    Link->Feed(flood);
    EXPECT_GT(Replies.size(), 0);
    // The first turn, done inside Feed, may complete at most MaxBytesPerTurn / 9 lines, plus one
    // line straddling the budget edge.
    EXPECT_LE(Replies.size(), CommandChannel::MaxBytesPerTurn / line.size() + 1);
    qsizetype seenByTheLoop = -1;
    // A zero-delay timer posted now runs at the loop's next turn. If it sees some lines but not
    // all, the loop ran between pieces.
    QTimer::singleShot(0, [&] { seenByTheLoop = Replies.size(); });
    // Capped at 100 turns, so a framer that stops making progress fails the test instead of
    // hanging it.
    for (int i = 0; i < 100 && Replies.size() < lines; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(Replies.size(), lines);
    EXPECT_GT(seenByTheLoop, 0);
    EXPECT_LT(seenByTheLoop, lines) << "the event loop ran before the flood was through";
    // Order and content survive the split: every reply is the whole line without its CR.
    for (const QByteArray &r : Replies)
        ASSERT_EQ(r, QByteArray("12345678"));

    Replies.clear();
    // 64 KiB / 9 gives 7281 lines, or 65529 bytes per chunk. All 40 chunks are fed before the loop
    // runs again.
    const QByteArray chunk = line.repeated(64 * 1024 / line.size());
    for (int i = 0; i < 40; ++i) // 2.5 MiB before the loop runs again
        Link->Feed(chunk);
    // PendingBytes is the received data not yet framed. The loop runs until it drains, for at most
    // 1000 turns.
    for (int i = 0; i < 1000 && ChannelTestAccess::PendingBytes(Channel) > 0; ++i)
        QCoreApplication::processEvents();
    // What was kept may exceed MaxPendingBytes by at most one chunk. More than half the limit's
    // worth of lines must still get through, so the drop trims the excess rather than clearing
    // everything.
    EXPECT_LE(Replies.size(), (CommandChannel::MaxPendingBytes + chunk.size()) / line.size());
    EXPECT_GT(Replies.size(), CommandChannel::MaxPendingBytes / line.size() / 2);
    Link->Feed("tail\r");
    EXPECT_EQ(Replies.last(), QByteArray("tail")) << "framing goes on after a drop";
}

TEST_F(ChannelTest, ClosingDropsReceivedData)
{
    // While closing, received bytes are neither framed nor dispatched.
    Channel.SetClosing(true);
    Link->Feed("123\r");
    EXPECT_TRUE(Replies.isEmpty());
}

// ------------------------------------------------------------ sending

TEST_F(ChannelTest, SendFraming)
{
    // A command without a trailing semicolon gets one. One that already ends with it is sent
    // unchanged.
    Channel.SendCommand("IDN?");
    Channel.SendCommand("TDD1;");
    // A true second argument wraps the text in STX and ETX instead of appending a semicolon.
    Channel.SendCommand("ABC", true);
    ASSERT_EQ(Link->Sent.size(), 3);
    EXPECT_EQ(Link->Sent[0], QByteArray("IDN?;"));
    EXPECT_EQ(Link->Sent[1], QByteArray("TDD1;"));
    EXPECT_EQ(Link->Sent[2], QByteArray("\x02" "ABC\x03"));
    // The terminal echo is the sent text after ">>>", without STX and ETX. The status bar shows
    // the bare command.
    EXPECT_EQ(Terminal[0], QByteArray(">>>IDN?;"));
    EXPECT_EQ(Terminal[2], QByteArray(">>>ABC"));
    EXPECT_EQ(Status[0], QStringLiteral("ABC"));
}

TEST_F(ChannelTest, NothingSentOnClosedLinkOrEmptyText)
{
    // Empty text sends nothing. A closed link refuses both a plain send and a transaction, which
    // returns false without sending.
    Channel.SendCommand("");
    Link->Close();
    Channel.SendCommand("IDN?");
    EXPECT_TRUE(Link->Sent.isEmpty());
    EXPECT_FALSE(Channel.SendAndWait("IDN?", false, Channel.Handler(&CommandChannel::ReplyAny), "IDN"));
    EXPECT_TRUE(Link->Sent.isEmpty());
}

TEST_F(ChannelTest, PasscodeIsMaskedEverywhereButOnTheLink)
{
    // Each row gives what is typed, the terminal echo, the escaped traffic-log entry and the
    // status-bar text; only the link receives the digits.
    const struct
    {
        QByteArray Typed, Terminal, Logged;
        QString Status;
    } cases[] = {
        {"PCD1234", ">>>PCD****;", " out: PCD****;", "PCD****"},
        // The indicator takes these too.
        {"PCD\r1234", ">>>PCD\r****;", " out: PCD\\x0D****;", "PCD ****"},
        {"PCD 1234", ">>>PCD ****;", " out: PCD ****;", "PCD ****"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        // A new log file per row, so the check that the digits never reach the log covers only
        // that row's traffic.
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.log");
        CommsLoggingInit(path, &Ui);
        Link->Sent.clear();
        Terminal.clear();
        // Each row starts locked. Sending the passcode command with digits unlocks, and the bare
        // command afterwards locks again.
        EXPECT_FALSE(Channel.Unlocked());
        Channel.SendCommand(c.Typed);
        CommsLoggingDestroy();
        ASSERT_EQ(Link->Sent.size(), 1);
        EXPECT_EQ(Link->Sent[0], c.Typed + ';');
        EXPECT_EQ(Terminal.value(0), c.Terminal);
        EXPECT_EQ(Status[0], c.Status);
        EXPECT_TRUE(Channel.Unlocked());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray log = f.readAll();
        EXPECT_TRUE(log.contains(c.Logged)) << log.constData();
        // The digits must appear nowhere in the log, not merely be masked in the entry checked
        // above.
        EXPECT_FALSE(log.contains("1234"));
        Channel.SendCommand("PCD");
        EXPECT_FALSE(Channel.Unlocked()) << "locked again";
    }
    // Nothing this program sent has unlocked the indicator of a new link.
    Channel.SendCommand("PCD1234");
    auto fresh = std::make_unique<FakeLink>();
    // Link is pointed at the new fake before ownership moves into the channel, so the fixture's
    // raw pointer stays valid.
    Link = fresh.get();
    Channel.SetLink(std::move(fresh));
    EXPECT_FALSE(Channel.Unlocked());
}

TEST_F(ChannelTest, TheStatusBarShowsNoControlCharacters)
{
    // The reply carries ESC, BEL, a C1 byte and DEL. All are stripped from the status text, while
    // the printable characters stay.
    Link->Feed("\x1b]0;owned\x07OK\x9b\x7f\r");
    QCoreApplication::processEvents();
    EXPECT_EQ(Status[1], QStringLiteral("]0;ownedOK"));
    // Commands are cleaned the same way before the status bar shows them.
    Channel.SendCommand("\x1b[2JIDN?");
    EXPECT_EQ(Status[0], QStringLiteral("[2JIDN?"));
}

TEST_F(ChannelTest, AddressPrefix)
{
    // The address is written as two decimal digits after S and closed by a semicolon, so 5 becomes
    // S05;.
    EXPECT_EQ(CommandChannel::AddressPrefix(5), QByteArray("S05;"));
    EXPECT_EQ(CommandChannel::AddressPrefix(7), QByteArray("S07;"));
    EXPECT_EQ(CommandChannel::AddressPrefix(99), QByteArray("S99;"));
    EXPECT_EQ(CommandChannel::AddressPrefix(31), QByteArray("S31;"));
}

// ------------------------------------------------------------ transactions

TEST_F(ChannelTest, TimeOutAfterConfiguredTicks)
{
    // Ticks elapsed when the user was told; -1 means no message came.
    int ticksAtMessage = -1;
    // The tick count is read before the wait, so only ticks spent waiting are counted.
    const qint64 start = Channel.TickCount();
    Ui.OnEvent = [&](ScriptedInteraction::Kind, const QString &) {
        ticksAtMessage = int(Channel.TickCount() - start);
    };
    // With AutoTick on, the fixture's ticks run so the wait can expire. The default wait must end
    // after exactly 60 ticks, showing one message and clearing both the wait and the reply
    // handler.
    AutoTick(true);
    const bool ok = Channel.SendAndWait("IDN?", false, Channel.Handler(&CommandChannel::ReplyAck), "IDN");
    AutoTick(false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ui.Texts(), QStringList{QStringLiteral("Instrument Not Responding")});
    EXPECT_EQ(ticksAtMessage, 60);
    EXPECT_FALSE(Channel.Waiting());
    EXPECT_FALSE(ChannelTestAccess::HasReplyHandler(Channel));
}

TEST_F(ChannelTest, TimeOutIsLogged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.log");
    CommsLoggingInit(path, &Ui);
    AutoTick(true);
    // A three-tick wait keeps the test short. The time-out entry ends with CR LF like every log
    // line.
    Channel.SendAndWaitTicks("X", false, 3, Channel.Handler(&CommandChannel::ReplyAck), "X");
    AutoTick(false);
    CommsLoggingDestroy();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(": TFrmMain.Timer1Timer: Instrument Not Responding\r\n"));
}

// An indicator silent through one operation is reported once; a reply in
// between, a new operation, or no operation at all reports it again.
TEST_F(ChannelTest, SilenceIsReportedOncePerOperation)
{
    const QString notResponding = QStringLiteral("Instrument Not Responding");
    // Each call is a three-tick request nobody answers, so it always times out.
    const auto silent = [this] {
        Channel.SendAndWaitTicks("X", false, 3, Channel.Handler(&CommandChannel::ReplyAck), "X");
    };
    AutoTick(true);
    silent();
    silent();
    EXPECT_EQ(Ui.Count(notResponding), 2) << "outside an operation, every time-out";
    Ui.Clear();
    {
        // Inside a busy scope only the first time-out is reported. Later ones are not, including
        // an explicit report from the transfer, until a reply arrives.
        CommandChannel::BusyScope busy(Channel, CommandChannel::BusyScope::Transfer);
        silent();
        silent();
        Channel.ReportNotResponding(); // a transfer giving up
        EXPECT_EQ(Ui.Count(notResponding), 1);
        // Any received line counts as an answer and re-arms the report.
        Link->Feed("0\r\n");
        silent();
        EXPECT_EQ(Ui.Count(notResponding), 2) << "silent again after an answer";
    }
    {
        // A scope of another kind is a new operation, so its first silence is reported.
        CommandChannel::BusyScope busy(Channel, CommandChannel::BusyScope::Calibration);
        silent();
        EXPECT_EQ(Ui.Count(notResponding), 3) << "a new operation";
    }
    AutoTick(false);
}

TEST_F(ChannelTest, AckKeepsWaitingUntilZero)
{
    // The fake answers "1" at once and "0" a turn later. ReplyAck keeps waiting through the "1",
    // succeeds on the "0" and shows no message.
    Link->OnSend = [this](const QByteArray &) {
        FeedLater("1\r\n");
        QTimer::singleShot(0, Link, [this] { FeedLater("0\r\n"); });
    };
    EXPECT_TRUE(Channel.SendAndWait("ZST1", false, Channel.Handler(&CommandChannel::ReplyAck), "ZST"));
    EXPECT_EQ(Replies, (QList<QByteArray>{"1", "0"}));
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

struct HandlerCase
{
    const char *name;
    // A reply-handler member that Handler() binds to the channel.
    void (CommandChannel::*handler)(const QByteArray &);
    const char *reply;
    bool success;
    const char *message; // "" for none
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const HandlerCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class Handlers : public ChannelTest, public ::testing::WithParamInterface<HandlerCase>
{
};

TEST_P(Handlers, EndTheWait)
{
    const HandlerCase &c = GetParam();
    // The reply is fed after the send, so it reaches the handler the wait installed.
    Link->OnSend = [this, c](const QByteArray &) { FeedLater(QByteArray(c.reply) + "\r"); };
    const bool ok = Channel.SendAndWaitTicks("CMD", false, 5, Channel.Handler(c.handler), "ENU");
    EXPECT_EQ(ok, c.success);
    EXPECT_EQ(Ui.Texts(), QString(c.message).isEmpty() ? QStringList() : QStringList{c.message});
}

// A "?" reply refuses: ReplyAck and ReplyText fail with "Invalid Setting", while ReplyAckQuiet
// fails silently. Field handlers succeed on numeric fields, and ReplyText and ReplyAny accept any
// other text.
INSTANTIATE_TEST_SUITE_P(
    Table, Handlers,
    ::testing::Values(
        HandlerCase{"AckZero", &CommandChannel::ReplyAck, "0", true, ""},
        HandlerCase{"AckRefused", &CommandChannel::ReplyAck, "?", false, "Invalid Setting"},
        HandlerCase{"AckQuietRefused", &CommandChannel::ReplyAckQuiet, "?", false, ""},
        HandlerCase{"TextRefused", &CommandChannel::ReplyText, "?", false, "Invalid Setting"},
        HandlerCase{"TextAny", &CommandChannel::ReplyText, "hello,1", true, ""},
        HandlerCase{"Field1", &CommandChannel::ReplyField1, "42", true, ""},
        HandlerCase{"Field2", &CommandChannel::ReplyField2, "1,-99999", true, ""},
        HandlerCase{"Any", &CommandChannel::ReplyAny, "whatever", true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChannelTest, FieldHandlersStoreValuesAndIgnoreOutOfRange)
{
    Link->OnSend = [this](const QByteArray &) {
        FeedLater("1000000\r");                           // out of range: keeps waiting
        QTimer::singleShot(0, Link, [this] { FeedLater("17,-5\r"); });
    };
    // The first reply is out of range and ignored, so the wait continues until the second, whose
    // first field 17 is stored.
    ASSERT_TRUE(Channel.SendAndWaitTicks("X", false, 5, Channel.Handler(&CommandChannel::ReplyField1), "ABC"));
    EXPECT_EQ(Channel.LastValue1(), 17);
    Link->OnSend = [this](const QByteArray &) { FeedLater("17,-5\r"); };
    // ReplyField2 stores the second field, here -5.
    ASSERT_TRUE(Channel.SendAndWaitTicks("X", false, 5, Channel.Handler(&CommandChannel::ReplyField2), "ABC"));
    EXPECT_EQ(Channel.LastValue2(), -5);
}

TEST_F(ChannelTest, ReplyTextLeavesReplyInTag)
{
    Link->OnSend = [this](const QByteArray &) { FeedLater("BLOCK,1,2\r"); };
    // ReplyText keeps the whole reply line in ReplyTag for the caller.
    ASSERT_TRUE(Channel.SendAndWait("BCA?1", false, Channel.Handler(&CommandChannel::ReplyText), "BCA"));
    EXPECT_EQ(Channel.ReplyTag(), QByteArray("BLOCK,1,2"));
}

TEST_F(ChannelTest, BusyWhileARequestOrARunOfExchangesHoldsTheLink)
{
    // The window enables Read and Write on this signal: busy through the
    // whole wait, through a transfer's scope, and free again on every path.
    QList<bool> changes;
    // Records every busy transition in order.
    QObject::connect(&Channel, &CommandChannel::busyChanged, [&](bool b) { changes << b; });
    // Queued before the send, this reply arrives during the wait.
    FeedLater("0\r");
    bool busyInside = false;
    ASSERT_TRUE(Channel.SendAndWait("TDD1", false,
                                    [&](const QByteArray &r) {
                                        busyInside = Channel.Busy();
                                        Channel.ReplyAck(r);
                                    },
                                    "TDD"));
    EXPECT_TRUE(busyInside);
    // One wait gives exactly one true followed by one false.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    AutoTick(true); // the scope pauses one time-out first
    {
        // The scope holds busy across its own requests. Its failing request neither ends busy nor
        // adds transitions, and leaving the scope gives the final false.
        CommandChannel::BusyScope scope(Channel, CommandChannel::BusyScope::Transfer);
        EXPECT_TRUE(Channel.Busy());
        EXPECT_FALSE(Channel.SendAndWait("PCD?", false, Channel.Handler(&CommandChannel::ReplyField1),
                                         "PCD"));
        EXPECT_TRUE(Channel.Busy()) << "the transfer still holds the link after its request";
    }
    AutoTick(false);
    EXPECT_FALSE(Channel.Busy());
    EXPECT_EQ(changes, (QList<bool>{true, false, true, false}));
}

TEST_F(ChannelTest, LinkClosingEndsWaitAsFailure)
{
    // Closing the link one turn after the send ends the wait as a failure, without the
    // not-responding message.
    Link->OnSend = [this](const QByteArray &) { QTimer::singleShot(0, Link, [this] { Link->Close(); }); };
    EXPECT_FALSE(Channel.SendAndWait("IDN?", false, Channel.Handler(&CommandChannel::ReplyAck), "IDN"));
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(ChannelTest, NestedTransactionReplacesTheFirst)
{
    // A transaction started from an event handler while another waits takes
    // over the one set of transaction state: both waits end with its result.
    bool inner = false;
    int sends = 0;
    // The first send starts a second transaction from a timer while the first still waits. The
    // second send is answered "0", which both ReplyAckQuiet and ReplyField1 accept.
    Link->OnSend = [&](const QByteArray &) {
        if (++sends == 1)
            QTimer::singleShot(0, Link, [&] {
                inner = Channel.SendAndWaitTicks("B", false, 5, Channel.Handler(&CommandChannel::ReplyAckQuiet), "B");
            });
        else
            FeedLater("0\r");
    };
    const bool outer = Channel.SendAndWaitTicks("A", false, 5, Channel.Handler(&CommandChannel::ReplyField1), "A");
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
    // Both commands went out once each, in order.
    EXPECT_EQ(Link->Sent, (QList<QByteArray>{"A;", "B;"}));
}

TEST_F(ChannelTest, LateReplyReachesNoHandler)
{
    AutoTick(true);
    // A two-tick wait times out and its handler is removed.
    EXPECT_FALSE(Channel.SendAndWaitTicks("X", false, 2, Channel.Handler(&CommandChannel::ReplyField1), "X"));
    AutoTick(false);
    // A marker value, so any store by a late handler would show.
    ChannelTestAccess::SetLastValue1(Channel, -1);
    Link->Feed("55\r");
    EXPECT_EQ(Channel.LastValue1(), -1);
    // The late line is still framed and reaches the status bar.
    EXPECT_EQ(Status[1], QStringLiteral("55"));
}

TEST_F(ChannelTest, ResetInstallsReplyAny)
{
    // Waiting is set directly, with no request made, so the reply meets the handler left by reset,
    // and that handler ends the wait.
    ChannelTestAccess::SetWaiting(Channel, true);
    Link->Feed("x\r");
    EXPECT_FALSE(Channel.Waiting()) << "ReplyAny ends the wait";
}

TEST_F(ChannelTest, WaitTicksKeepsLoopAlive)
{
    AutoTick(true);
    const qint64 start = Channel.TickCount();
    bool ran = false;
    // This timer fires only if WaitTicks runs the event loop while it waits.
    QTimer::singleShot(0, [&] { ran = true; });
    Channel.WaitTicks(10);
    AutoTick(false);
    EXPECT_TRUE(ran);
    EXPECT_GE(Channel.TickCount() - start, 10);
}

// ------------------------------------------------------------ dispatch and display

TEST_F(ChannelTest, DisplayGetsFieldOneOfTwelveOrMore)
{
    // Two sinks; the mode decides which one receives each reply.
    RecordingLcd display, cal;
    Channel.SetDisplayLcd(&display);
    Channel.SetCalibrationLcd(&cal);
    Channel.SetMode(cmDisplay);
    // Display mode shows the reply's first field only when it has at least 12 characters; a
    // shorter field gives an empty text. Each reply still redraws once.
    Link->Feed("0123456789A,0\r");   // 11 characters: empty segment text
    Link->Feed("0123456789AB,0\r");  // 12: shown
    Channel.SetMode(cmCalibration);
    // Calibration mode passes the whole reply to the calibration display.
    Link->Feed("FFFFFFFFFFFF\r");
    EXPECT_EQ(display.Texts, (QList<QByteArray>{"", "0123456789AB"}));
    EXPECT_EQ(display.Redraws, 2);
    EXPECT_EQ(cal.Texts, (QList<QByteArray>{"FFFFFFFFFFFF"}));
}

TEST_F(ChannelTest, ReplyDuringTransactionDoesNotUpdateDisplay)
{
    RecordingLcd display;
    Channel.SetDisplayLcd(&display);
    Channel.SetMode(cmDisplay);
    // Although this reply is a valid display field, the transaction's handler consumes it and the
    // display gets nothing.
    Link->OnSend = [this](const QByteArray &) { FeedLater("0123456789AB\r"); };
    EXPECT_TRUE(Channel.SendAndWait("IDN?", false, Channel.Handler(&CommandChannel::ReplyAny), "IDN"));
    EXPECT_TRUE(display.Texts.isEmpty());
}

TEST_F(ChannelTest, RepliesGoToTheModesConsumer)
{
    QList<QByteArray> logged, traffic;
    QObject::connect(&Channel, &CommandChannel::logReplyReceived, [&](const QByteArray &r) { logged << r; });
    QObject::connect(&Channel, &CommandChannel::transferReplyReceived, [&](const QByteArray &r) { traffic << r; });
    // Log mode feeds logReplyReceived, reading and writing feed transferReplyReceived, and idle
    // and terminal feed neither.
    const QList<QPair<ChannelMode, QByteArray>> table = {
        {cmLog, "L"}, {cmReading, "R"}, {cmWriting, "W"}, {cmIdle, "I"}, {cmTerminal, "T"}};
    for (const auto &[mode, reply] : table) {
        Channel.SetMode(mode);
        Link->Feed(reply + "\r");
    }
    EXPECT_EQ(logged, QList<QByteArray>{"L"});
    EXPECT_EQ(traffic, (QList<QByteArray>{"R", "W"}));
    EXPECT_EQ(Replies.size(), 5) << "every reply reaches the status bar and terminal";
}

TEST_F(ChannelTest, DisplayBlanksWhenRepliesStop)
{
    RecordingLcd display;
    // Ten segments blank to 10 / 4 = 2 hex digits.
    display.Segments = 10;
    Channel.SetDisplayLcd(&display);
    // A reply restarts DisplayTicks at the time-out. Each Tick counts it down, and reaching zero
    // blanks the display to zeros.
    Channel.SetTimeoutTicks(5);
    Link->Feed("1\r");
    EXPECT_EQ(Channel.DisplayTicks(), 5);
    for (int i = 0; i < 4; ++i)
        Channel.Tick();
    EXPECT_TRUE(display.Texts.isEmpty());
    Channel.Tick();
    EXPECT_EQ(display.Texts, QList<QByteArray>{"00"});
    EXPECT_GE(display.Redraws, 1);
}

TEST_F(ChannelTest, BlankDisplayTextLength)
{
    RecordingLcd display;
    Channel.SetDisplayLcd(&display);
    // Each hex digit covers four segments and a partial group is dropped: 0 and 3 segments give no
    // digit, 4 and 7 give one, and 400 give 100. Blanking with true fills with F.
    for (int n : {0, 3, 4, 7, 400}) {
        display.Segments = n;
        Channel.BlankDisplay(true);
        EXPECT_EQ(display.Texts.last(), QByteArray(n / 4, 'F')) << n;
    }
}

TEST_F(ChannelTest, RedrawOnceASecond)
{
    RecordingLcd display;
    Channel.SetDisplayLcd(&display);
    // Starting with the blanking countdown at zero, 250 ticks must give exactly two redraws.
    ChannelTestAccess::SetDisplayTicks(Channel, 0);
    for (int i = 0; i < 250; ++i)
        Channel.Tick();
    EXPECT_EQ(display.Redraws, 2);
}

} // namespace
