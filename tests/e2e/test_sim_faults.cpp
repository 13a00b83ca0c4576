// The simulator's fault options, each checked on the bytes a raw client sees,
// and its log.
#include "common/SimProcess.h"
#include "SimClient.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Reads raw bytes until the buffer holds want bytes or nothing more comes.
QByteArray rawBytes(RawClient &c, int want)
{
    // Each read waits up to 3000 ms, and an empty read ends the loop, so a silent simulator gives
    // a short buffer rather than a hang. The last read can overshoot want, and the extra bytes
    // then show up in the comparison.
    QByteArray all;
    while (all.size() < want) {
        const QByteArray more = c.receive(3000);
        if (more.isEmpty())
            break;
        all += more;
    }
    return all;
}

// option is passed to --eol, and bytes is the single reply to "ADR?" framed with that line end.
struct EolCase
{
    const char *option;
    QByteArray bytes;  // what "ADR?;" brings back
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const EolCase &Case, std::ostream *Out) { *Out << Case.option; }

// Empty fixture, needed only so the four cases can run as one parameterized test.
class SimLineEnds : public ::testing::TestWithParam<EolCase>
{
};

TEST_P(SimLineEnds, RepliesEndAsAsked)
{
    SimProcess sim({"--eol", GetParam().option});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    c.send("ADR?;ENU?;");
    // The ENU? reply is the ADR? reply with '1' turned into '2'; the copy is needed because
    // replace works in place and GetParam() is const. For example, "cr" gives "1\r" + "2\r".
    const QByteArray expected = GetParam().bytes + QByteArray(GetParam().bytes).replace('1', '2');
    EXPECT_EQ(rawBytes(c, int(expected.size())), expected);
}

// The name generator uses the option text, so a case shows up as
// Options/SimLineEnds.RepliesEndAsAsked/crlf.
INSTANTIATE_TEST_SUITE_P(Options, SimLineEnds,
                         ::testing::Values(EolCase{"crlf", "1\r\n"}, EolCase{"cr", "1\r"}, EolCase{"lf", "1\n"},
                                           EolCase{"etx", QByteArray("\x02" "1\x03", 3)}),
                         [](const auto &info) { return std::string(info.param.option); });

TEST(SimFaults, LatencyDelaysEveryReply)
{
    SimProcess sim({"--latency-ms", "300"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(c.ask("ADR?"), "1");
    // Accepts 20 ms less than the configured 300, to allow for timer granularity.
    EXPECT_GE(t.elapsed(), 280);
    // Replies keep their order.
    c.send("ADR?;ENU?;ICR?;");
    QByteArray a, b, d;
    ASSERT_TRUE(c.line(a) && c.line(b) && c.line(d));
    // The three replies 1, 2 and 50 must come back in the order they were sent, joined as "1250".
    EXPECT_EQ(a + b + d, "1250");
}

TEST(SimFaults, ChunkedRepliesArriveInPiecesAndWhole)
{
    SimProcess sim({"--chunk-bytes", "3"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    // ask strips the line end, so CR LF is added back to match the raw bytes; this expects CR LF
    // as the default ending.
    const QByteArray expected = c.ask("ETH?").append("\r\n");  // over a hundred bytes
    c.send("ETH?;");
    QByteArray all;
    int reads = 0;
    while (all.size() < expected.size()) {
        const QByteArray piece = c.receive(3000);
        // On a stall, the message shows what did arrive.
        ASSERT_FALSE(piece.isEmpty()) << all.constData();
        all += piece;
        ++reads;
    }
    EXPECT_EQ(all, expected);
    EXPECT_GT(expected.size(), 100);
    // More than one read shows the 3-byte chunking reached the wire.
    EXPECT_GT(reads, 1) << "some forty pieces, 2 ms apart, do not all arrive in one read";
}

TEST(SimFaults, RefusedMnemonicsAnswerQuestionMark)
{
    // The refusal list accepts commas and repeats and ignores case ("adr" refuses ADR?), and it
    // covers the set form ENU2 as well as queries.
    SimProcess sim({"--refuse", "ENU,adr", "--refuse", "MSV"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    EXPECT_EQ(c.ask("ENU?"), "?");
    EXPECT_EQ(c.ask("ENU2"), "?");
    EXPECT_EQ(c.ask("ADR?"), "?");
    EXPECT_EQ(c.ask("MSV?"), "?");
    // A mnemonic that is not listed still answers normally.
    EXPECT_EQ(c.ask("ICR?"), "50");
}

TEST(SimFaults, EveryNthReplyIsDropped)
{
    SimProcess sim({"--drop-every", "3"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    // With --drop-every 3, the 3rd reply (ICR's 50) and the 6th (TDD9's) are lost, leaving four
    // lines.
    c.send("ADR?;ENU?;ICR?;BRT?;MTD?;TDD9;");
    QList<QByteArray> lines;
    QByteArray line;
    // Stops at four lines, or when a line fails to arrive, so an extra or missing reply shows up
    // in the comparison.
    while (lines.size() < 4 && c.line(line))
        lines << line;
    EXPECT_EQ(lines, (QList<QByteArray>{"1", "2", "80", "2"}));  // ICR's and TDD9's replies dropped
    EXPECT_TRUE(sim.waitForLog("dropped reply 50"));
}

TEST(SimFaults, GarbageLineBeforeEveryNthReply)
{
    // The fixed seed makes the garbage repeatable. With every 2nd reply prefixed, the order is 1,
    // garbage, 2, 50, garbage, 80.
    SimProcess sim({"--garbage-every", "2", "--seed", "7"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    c.send("ADR?;ENU?;ICR?;BRT?;");
    QList<QByteArray> lines;
    QByteArray line;
    while (lines.size() < 6 && c.line(line))
        lines << line;
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "1");
    EXPECT_GE(lines[1].size(), 8);
    EXPECT_EQ(lines[2], "2");
    EXPECT_EQ(lines[3], "50");
    EXPECT_GE(lines[4].size(), 8);
    EXPECT_EQ(lines[5], "80");
}

TEST(SimFaults, HangsUpOnTcpAfterNCommandsAndTakesANewClient)
{
    SimProcess sim({"--disconnect-after", "2"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // The second round gets two answers again, so after hanging up the simulator takes a new
    // client with its command count restarted.
    for (int round = 0; round < 2; ++round) {
        TcpClient c(sim.port());
        ASSERT_TRUE(c.isOpen());
        c.send("ADR?;ENU?;ICR?;");
        QByteArray a, b, extra;
        ASSERT_TRUE(c.line(a));
        ASSERT_TRUE(c.line(b));
        EXPECT_EQ(a + b, "12");
        EXPECT_FALSE(c.line(extra)) << "the third command is never answered";
        EXPECT_TRUE(c.peerGone());
    }
}

TEST(SimFaults, HangsUpOnThePtyAndOffersAFreshDevice)
{
    SimProcess sim({"--disconnect-after", "1"}, SimProcess::Pty);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    PtyClient first(sim.ptyPath());
    EXPECT_EQ(first.ask("ADR?"), "1");
    QByteArray line;
    EXPECT_FALSE(first.line(line));
    EXPECT_TRUE(first.peerGone());
    // The device is only opened again once the log reports the reopen; ptyPath is then read
    // afresh.
    ASSERT_TRUE(sim.waitForLog("pty ! reopened"));
    PtyClient second(sim.ptyPath());
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(second.ask("ENU?"), "2");
}

TEST(SimLog, RecordsCommandsRepliesAndEventsWithTimeStamps)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    {
        TcpClient c(sim.port());
        EXPECT_EQ(c.ask("ADR?"), "1");
        EXPECT_EQ(c.ask("ENU9"), "?");
    }
    ASSERT_TRUE(sim.waitForLog("tcp1 ! disconnected"));
    const QList<QByteArray> lines = sim.logLines();
    const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} tcp1 [<>!] .*$)"));
    QList<QByteArray> records;
    for (const QByteArray &l : lines) {
        EXPECT_TRUE(form.match(QString::fromLatin1(l)).hasMatch()) << l.constData();
        // The prefix YYYY-MM-DD hh:mm:ss.mmm is 23 characters plus a space, so mid(24) starts at
        // "tcp1".
        records << l.mid(24);
    }
    EXPECT_TRUE(records.contains("tcp1 < ADR?"));
    EXPECT_TRUE(records.contains("tcp1 > 1"));
    EXPECT_TRUE(records.contains("tcp1 < ENU9"));
    EXPECT_TRUE(records.contains("tcp1 > ?"));
    // A command is logged before its reply.
    EXPECT_LT(records.indexOf("tcp1 < ADR?"), records.indexOf("tcp1 > 1"));
}

}  // namespace
