// z810ctl against a misbehaving z810sim: refusals until the transfer gives up,
// replies in pieces and with every line end, a dropped reply, and a setting
// that the indicator takes on from elsewhere during a write.
#include "CtlRig.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using CtlFaults = CtlSimTest;

TEST_F(CtlFaults, RefusedFourTimesGivesUpWithNoSettingChanged)
{
    SimProcess sim(Defaults({"--refuse", "LIC"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("w.ris"), EditLines(Default, {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}})));

    const CtlResult write = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "write", Path("w.ris")});
    EXPECT_EQ(write.Code, 1);
    EXPECT_EQ(write.Err, QByteArray("Instrument Not Responding\n"));
    const QByteArrayList got = Received(sim, "tcp1");
    // The fourth sending gives up at once; z810ctl then ends and hangs up,
    // which can overtake that last query on its way.
    EXPECT_GE(got.count("LIC?1"), 3) << got.join(' ').constData();
    EXPECT_LE(got.count("LIC?1"), 4) << got.join(' ').constData();
    EXPECT_EQ(got.indexOf("LIC?1") + got.count("LIC?1"), got.size()) << "nothing after it";
    EXPECT_TRUE(SetLines(got).isEmpty());
    EXPECT_FALSE(got.contains("TDD1"));

    const CtlResult read = RunCtl(TcpArgs(sim) + QStringList{"read", "-o", Path("r.ris")});
    EXPECT_EQ(read.Code, 1);
    EXPECT_TRUE(read.Err.contains("Instrument Not Responding\n")) << read.Err.constData();
    EXPECT_TRUE(read.Err.contains("Read Settings from Instrument: ")) << "the progress where it stopped";
    EXPECT_FALSE(QFile::exists(Path("r.ris")));

    TcpClient client(sim.port());
    EXPECT_EQ(client.ask("ADR?"), QByteArray("1"));
    EXPECT_EQ(client.ask("ENU?"), QByteArray("2"));
}

struct EndCase
{
    const char *name;
    const char *eol;
    const char *chunk;
    int transport;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const EndCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlLineEnds : public CtlFaults, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(CtlLineEnds, ReadTheSameSettings)
{
    const EndCase &c = GetParam();
    SimProcess sim(Defaults({"--eol", c.eol, "--chunk-bytes", c.chunk}), c.transport);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QStringList link = c.transport == SimProcess::Tcp ? TcpArgs(sim) : PtyArgs(sim);
    const CtlResult r = RunCtl(link + QStringList{"--quiet", "read", "-o", Path("e.ris")});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.constData();
    EXPECT_EQ(ReadFile(Path("e.ris")), Default);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtlLineEnds,
    ::testing::Values(EndCase{"CrLfInThrees", "crlf", "3", SimProcess::Tcp},
                      EndCase{"CrByteByByte", "cr", "1", SimProcess::Tcp},
                      EndCase{"LfInTwos", "lf", "2", SimProcess::Tcp},
                      EndCase{"StxEtxInFives", "etx", "5", SimProcess::Tcp},
                      EndCase{"StxEtxOnThePty", "etx", "4", SimProcess::Pty}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CtlFaults, DroppedReplyIsAskedAgain)
{
    // The connection's two identification replies count too: the 45th reply
    // is that of the 43rd query of the read.
    SimProcess sim(Defaults({"--drop-every", "45"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"read", "-o", Path("d.ris")});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(r.Err, QByteArray("Read Settings from Instrument: 80/80\n"));
    EXPECT_EQ(ReadFile(Path("d.ris")), Default);

    QByteArrayList queries, heads;
    IndicatorSettings().BuildQueryList(true, queries, heads);
    const QByteArrayList got = Received(sim, "tcp1");
    ASSERT_EQ(got.size(), 3 + queries.size() + 1) << "identification, the read, and one query again";
    const QByteArray again = queries[42];
    EXPECT_EQ(got.count(again), 2) << again.constData();
    EXPECT_EQ(got.indexOf(again) + 1, got.lastIndexOf(again)) << "sent again before the next query";
    bool dropped = false;
    for (const QByteArray &e : Events(sim))
        dropped = dropped || e.startsWith("dropped reply");
    EXPECT_TRUE(dropped);
}

TEST_F(CtlFaults, PreReadDropsALineTheIndicatorAlreadyHolds)
{
    // The indicator takes ENU3 from another client after z810ctl has read its
    // baseline: the write's pre-read finds ENU3 held and drops it, so no
    // protected line is left and no passcode is needed.
    SimProcess sim(Defaults({"--passcode", "1234"}), SimProcess::Tcp | SimProcess::Pty);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("m.ris"), EditLines(Default, {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}})));

    CtlProcess ctl;
    ctl.Start(PtyArgs(sim) + QStringList{"--quiet", "write", Path("m.ris")});
    ASSERT_TRUE(sim.waitForLog("pty < ICR?", 20000)) << "the baseline read got past ENU?";
    {
        TcpClient other(sim.port());
        ASSERT_EQ(other.ask("PCD1234"), QByteArray("0"));
        ASSERT_EQ(other.ask("ENU3"), QByteArray("0"));
        ASSERT_EQ(other.ask("PCD"), QByteArray("0"));
    }
    const CtlResult r = ctl.Finish();

    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.constData();
    const QByteArrayList got = Received(sim, "pty");
    EXPECT_EQ(got.count("ENU?"), 3) << "identification, baseline and pre-read";
    EXPECT_EQ(SetLines(got), QByteArrayList{"ADR7"});
    EXPECT_FALSE(got.contains("PCD?"));
    EXPECT_EQ(got.mid(got.size() - 2), (QByteArrayList{"PCD", "TDD1"}));
}

TEST_F(CtlFaults, LinkDroppedDuringAReadEndsIt)
{
    SimProcess sim({"--disconnect-after", "20"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", Path("x.ris")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, QByteArray("Instrument Not Connected\n"));
    EXPECT_FALSE(QFile::exists(Path("x.ris")));
}

} // namespace
