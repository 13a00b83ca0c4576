// z810ctl's calibration commands against the simulator: backup and restore,
// zero, span, direct and linearisation, with their questions and exit codes.
#include "test_ctl_support.h"

namespace {

QStringList Args(const SimProcess &Sim, const QStringList &Command)
{
    return TcpArgs(Sim) + Command;
}

QByteArrayList StartingWith(const QByteArrayList &Commands, const QByteArray &Prefix)
{
    QByteArrayList out;
    for (const QByteArray &c : Commands)
        if (c.startsWith(Prefix))
            out << c;
    return out;
}

TEST(CtlCalibration, BackupRestoreSendsTheFiveBlocksAndRoundTrips)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal"), b = dir.filePath("b.cal");
    CtlResult r = RunCtl(Args(sim, {"cal-backup", "-o", a}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArray file = ReadFile(a);
    EXPECT_TRUE(file.startsWith("[Header]\r\nViewerProduct="));
    EXPECT_TRUE(file.contains("\r\nIndicatorModel=SCALE1\r\n")) << file.constData();

    r = RunCtl(Args(sim, {"cal-restore", a, "--save"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArrayList restore = Received(sim, "tcp2");
    QByteArrayList blocks;
    for (int n = 0; n < 5; ++n) {
        const QByteArray key = "BCA" + QByteArray::number(n) + "=";
        const qsizetype at = file.indexOf(key) + key.size();
        blocks << "BCA" + file.mid(at, file.indexOf('\r', at) - at);
    }
    // Nothing but the five blocks in order, the save, and the settings read.
    EXPECT_EQ(SetLines(restore), blocks);
    EXPECT_EQ(restore.count("TDD1"), 1);
    EXPECT_FALSE(r.Err.contains("Continue?"));

    r = RunCtl(Args(sim, {"cal-backup", "-o", b}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(ReadFile(b), file);
}

TEST(CtlCalibration, RestoreQuestionsEndItWithoutYes)
{
    SimProcess sim({"--serial", "12345"});
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal");
    ASSERT_EQ(RunCtl(Args(sim, {"cal-backup", "-o", a})).Code, 0);
    QByteArray text = ReadFile(a);
    text.replace("IndicatorSerialNo=12345", "IndicatorSerialNo=777");
    const qsizetype at = text.indexOf("BCA2=") + 7;
    text[at] = text[at] == 'F' ? 'E' : 'F';
    ASSERT_TRUE(WriteFile(a, text));

    CtlResult r = RunCtl(Args(sim, {"cal-restore", a}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Stored checksum is incorrect. Continue?")) << r.Err.constData();
    EXPECT_FALSE(r.Err.contains("serial number"));
    EXPECT_TRUE(StartingWith(Received(sim, "tcp2"), "BCA").isEmpty());

    // With --yes both questions are asked, the serial number last; the
    // edited block is refused by the indicator and the others go on.
    r = RunCtl(Args(sim, {"cal-restore", a, "--yes"}));
    const qsizetype checksum = r.Err.indexOf("Stored checksum is incorrect");
    const qsizetype serial = r.Err.indexOf("Z810 serial number is different. Continue?");
    EXPECT_TRUE(checksum >= 0 && serial > checksum) << r.Err.constData();
    EXPECT_EQ(StartingWith(SetLines(Received(sim, "tcp3")), "BCA").size(), 5);
    EXPECT_TRUE(r.Err.contains("Invalid Setting"));
    EXPECT_TRUE(r.Err.contains("only in the indicator's working memory"));
}

TEST(CtlCalibration, RefusedBlocksWarnAndStillWriteTheFile)
{
    SimProcess sim({"--refuse", "BCA"});
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal");
    const CtlResult r = RunCtl(Args(sim, {"cal-backup", "-o", a}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err.count("Reading calibration information from indicator failed"), 5);
    EXPECT_TRUE(ReadFile(a).contains("Checksum=165"));

    // Restoring a file without blocks sends none of them, empty or not.
    const CtlResult restore = RunCtl(Args(sim, {"cal-restore", a, "--yes"}));
    EXPECT_TRUE(restore.Err.contains("The file holds no calibration blocks 0, 1, 2, 3, 4."));
    EXPECT_TRUE(StartingWith(SetLines(Received(sim, "tcp2")), "BCA").isEmpty());
}

TEST(CtlCalibration, ZeroFollowsTheProgressAndSaves)
{
    SimProcess sim({"--cal-steps", "2"});
    ASSERT_TRUE(sim.ok());
    const CtlResult r = RunCtl(Args(sim, {"zero", "--save"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArrayList got = Received(sim, "tcp1");
    const qsizetype start = got.indexOf("LDN");
    ASSERT_GE(start, 0);
    // Two "running" replies, then five "finished" ones.
    EXPECT_EQ(got.mid(start, 9), (QByteArrayList{"LDN", "LDN?", "LDN?", "LDN?", "LDN?", "LDN?",
                                                 "LDN?", "LDN?", "TDD1"}));
    EXPECT_FALSE(r.Err.contains("working memory"));
}

TEST(CtlCalibration, ErrorCodesAndRefusalsExitWithOne)
{
    SimProcess sim({"--cal-error", "101", "--refuse", "CWT"});
    ASSERT_TRUE(sim.ok());
    CtlResult r = RunCtl(Args(sim, {"zero"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Calibration Error: 101: Zero Too High (> 3 mV/V) Or Too Low (< -3 mV/V)"))
        << r.Err.constData();

    r = RunCtl(Args(sim, {"span", "100.00"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Setting calibration weight failed"));
    EXPECT_FALSE(Received(sim, "tcp2").contains("LWN"));

    r = RunCtl(Args(sim, {"direct", "0", "0"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Calibration failed because span and zero mV/V values cannot be equal."));
    EXPECT_TRUE(SetLines(Received(sim, "tcp3")).isEmpty());
}

TEST(CtlCalibration, DirectAndLinearisation)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    CtlResult r = RunCtl(Args(sim, {"direct", "0.0125", "2"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(StartingWith(SetLines(Received(sim, "tcp1")), "L"),
              (QByteArrayList{"LDN125", "LWN20000"}));

    r = RunCtl(Args(sim, {"lin", "set", "3", "100.00"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(SetLines(Received(sim, "tcp2")).contains("LIC3,10000"));
    r = RunCtl(Args(sim, {"lin", "list"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArrayList lines = r.Out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[2].startsWith("3: ") && lines[2].endsWith(" kg")) << lines[2].constData();
    EXPECT_EQ(lines[3], "4:");

    r = RunCtl(Args(sim, {"lin", "clear", "3"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(SetLines(Received(sim, "tcp4")).contains("LIC3"));
    EXPECT_EQ(RunCtl(Args(sim, {"lin", "set", "11", "1"})).Code, 2);
}

} // namespace
