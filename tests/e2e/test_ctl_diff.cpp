// z810ctl diff (indicator against a file, file against file) and
// write --dry-run against z810sim: what they print, their exit statuses, and
// that nothing beyond the reads reaches the indicator.
#include "CtlRig.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Alias for the shared set of five edits; the two tests below expect one printed change per edit,
// five lines in all.
const auto &Edits = FiveEdits;


using CtlDiffTest = CtlSimTest;

// Splits on '\n' and keeps only as many pieces as there are newlines, which drops the piece after
// the last one. For example, "a\nb\n" has two newlines and gives {"a","b"}, and output with no
// newline gives an empty list.
QByteArrayList Printed(const CtlResult &r)
{
    return r.Out.split('\n').mid(0, r.Out.count('\n'));
}

TEST_F(CtlDiffTest, IndicatorAgainstFileListsTheChangesAndSendsNoSetLine)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("b.ris"), EditLines(Default, Edits)));
    ASSERT_TRUE(WriteFile(Path("same.ris"), Default));

    // diff exits 1 when something differs. With --quiet only the changes reach standard output,
    // each as "section / setting: old -> new" followed by the line a write would send in brackets.
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "diff", Path("b.ris")});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    EXPECT_EQ(Printed(r).join('\n').toStdString(), QByteArrayList({
                              "BUILD / UNITS: kg -> lb   [ENU3]",
                              "SERIAL (Settings) / ADDRESS: 1 -> 7   [ADR7]",
                              "SERIAL (Settings) / HEADER 2: \"LINE 1\" -> \"LINE 2\"   [PST2,\"LINE 2\"]",
                              "SPEC / BRIGHT: 80 -> 60   [BRT60]",
                              "Calibration / Calibration weight: 200.00 -> 150.00   [CWT15000]",
                          }).join('\n').toStdString());
    // The first TCP session got no line that sets a value, so diff only read the indicator.
    EXPECT_TRUE(SetLines(Received(sim, "tcp1")).isEmpty());

    // A file equal to the indicator gives exit 0 and prints nothing.
    const CtlResult same = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "diff", Path("same.ris")});
    EXPECT_EQ(same.Code, 0) << same.Err.constData();
    EXPECT_TRUE(same.Out.isEmpty()) << same.Out.constData();
}

TEST_F(CtlDiffTest, DryRunPrintsWhatAWriteWouldSendAndSendsNothing)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("b.ris"), EditLines(Default, Edits)));

    // The dry run exits 0, not 1, yet must print exactly the lines diff prints for the same file.
    const CtlResult dry = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "write", Path("b.ris"), "--dry-run"});
    EXPECT_EQ(dry.Code, 0) << dry.Err.constData();
    const CtlResult diff = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "diff", Path("b.ris")});
    EXPECT_EQ(dry.Out, diff.Out);
    EXPECT_EQ(Printed(dry).size(), 5);
    // tcp1 is the dry run's session and tcp2 the diff's; neither may carry a set line or TDD1, and
    // the simulator logs no save.
    for (const QByteArray &session : {QByteArray("tcp1"), QByteArray("tcp2")}) {
        const QByteArrayList got = Received(sim, session);
        EXPECT_TRUE(SetLines(got).isEmpty()) << got.join(' ').constData();
        EXPECT_FALSE(got.contains("TDD1"));
    }
    EXPECT_FALSE(Events(sim).contains("save 1"));
}

// No --tcp link: both sides are files, so no simulator is started.
TEST_F(CtlDiffTest, TwoFilesOffline)
{
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    ASSERT_TRUE(WriteFile(Path("b.ris"), EditLines(Default, {{"ENU2", "ENU3"}})));
    const CtlResult differ = RunCtl({"diff", Path("a.ris"), Path("b.ris")});
    EXPECT_EQ(differ.Code, 1) << differ.Err.constData();
    EXPECT_EQ(differ.Out, QByteArray("BUILD / UNITS: kg -> lb   [ENU3]\n"));
    // Swapping the files swaps old and new, and the bracketed line becomes the one that restores
    // the first file's value.
    const CtlResult reverse = RunCtl({"diff", Path("b.ris"), Path("a.ris")});
    EXPECT_EQ(reverse.Out, QByteArray("BUILD / UNITS: lb -> kg   [ENU2]\n"));
    const CtlResult same = RunCtl({"diff", Path("a.ris"), Path("a.ris")});
    EXPECT_EQ(same.Code, 0);
    EXPECT_TRUE(same.Out.isEmpty());
    // An unreadable file exits 3 and is named; a single file is a usage error with exit 2.
    const CtlResult missing = RunCtl({"diff", Path("a.ris"), Path("missing.ris")});
    EXPECT_EQ(missing.Code, 3);
    EXPECT_TRUE(missing.Err.contains("missing.ris")) << missing.Err.constData();
    const CtlResult usage = RunCtl({"diff", Path("a.ris")});
    EXPECT_EQ(usage.Code, 2);
    EXPECT_TRUE(usage.Err.contains("diff needs two settings files")) << usage.Err.constData();
}

// Two files saved at different times differ in the clock: left out, and out
// of "differ", unless --clock asks for it.
TEST_F(CtlDiffTest, TheClockIsComparedOnlyWhenAskedFor)
{
    // Finds the start of the CLK line. If it is absent, indexOf gives -1, so at is 0 and the
    // assertion fails.
    const qsizetype at = Default.indexOf("\nCLK") + 1;
    ASSERT_GT(at, 0);
    // Takes the line up to its '\r', so the replacement below swaps the whole clock line and
    // leaves the line end as it was.
    const QByteArray clock = Default.mid(at, Default.indexOf('\r', at) - at);
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    ASSERT_TRUE(WriteFile(Path("later.ris"), EditLines(Default, {{clock, "CLK23,59,58,31,12,29"}})));
    ASSERT_TRUE(WriteFile(Path("both.ris"), EditLines(Default, {{clock, "CLK23,59,58,31,12,29"},
                                                               {"ENU2", "ENU3"}})));

    // later.ris differs from a.ris only in its clock, so without --clock it counts as the same.
    const CtlResult same = RunCtl({"diff", Path("a.ris"), Path("later.ris")});
    EXPECT_EQ(same.Code, 0) << same.Out.constData();
    EXPECT_TRUE(same.Out.isEmpty()) << same.Out.constData();
    const CtlResult differ = RunCtl({"diff", Path("a.ris"), Path("both.ris")});
    EXPECT_EQ(differ.Code, 1);
    EXPECT_EQ(differ.Out, QByteArray("BUILD / UNITS: kg -> lb   [ENU3]\n"));

    // With --clock the same pair differs, and every printed change belongs to the CLOCK section.
    const CtlResult asked = RunCtl({"diff", Path("a.ris"), Path("later.ris"), "--clock"});
    EXPECT_EQ(asked.Code, 1) << asked.Err.constData();
    ASSERT_FALSE(Printed(asked).isEmpty());
    for (const QByteArray &line : Printed(asked))
        EXPECT_TRUE(line.startsWith("CLOCK / ")) << line.constData();
}

TEST_F(CtlDiffTest, IndicatorNotReadExitsFour)
{
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    // Binds an ephemeral loopback port and closes it at once, leaving a port that almost surely
    // refuses the connection.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const CtlResult r =
        RunCtl({"--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "diff", Path("a.ris")});
    // An indicator that cannot be read exits 4 and prints nothing on standard output.
    EXPECT_EQ(r.Code, 4) << r.Err.constData();
    EXPECT_TRUE(r.Out.isEmpty());
    // The file is read before the indicator is touched.
    const CtlResult missing =
        RunCtl({"--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "diff", Path("missing.ris")});
    // Exit 3 rather than 4 shows the missing file was reported before any connection was tried.
    EXPECT_EQ(missing.Code, 3);
}

} // namespace
