// z810ctl's calibration commands against the simulator: backup and restore,
// zero, span, direct and linearisation, with their questions and exit codes,
// block numbers, weights in display units, the passcode and a lost link.
#include "CtlRig.h"

#include "calibration/Calibration.h"

namespace {

// Prefixes the TCP link options for this simulator, so each test lists only the command and its
// arguments.
QStringList Args(const SimProcess &Sim, const QStringList &Command)
{
    return TcpArgs(Sim) + Command;
}

// Recomputes the checksum with the program's own routine, so a test can edit blocks yet keep the
// file's checksum valid.
int CalibrationChecksumOf(const QByteArrayList &Lines) { return Calibrator::CalChecksum(Lines); }

// Keeps, in their original order, the commands that begin with the prefix, for example only the
// BCA blocks out of a whole session.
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
    // The first connection is the backup, the second the restore, and the third the refused
    // restore, which is why tcp2 and tcp3 are read below.
    CtlResult r = RunCtl(Args(sim, {"cal-backup", "-o", a}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(("Calibration backup written to " + a).toLocal8Bit())) << r.Err.constData();
    const QByteArray file = ReadFile(a);
    EXPECT_TRUE(file.startsWith("[Header]\r\nViewerProduct="));
    EXPECT_TRUE(file.contains("\r\nIndicatorModel=SCALE1\r\n")) << file.constData();

    r = RunCtl(Args(sim, {"cal-restore", a, "--yes", "--save"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(("Restore the calibration from " + a + " into indicator SN 81000417? Yes (--yes)").toLocal8Bit()))
        << r.Err.constData();
    const QByteArrayList restore = Received(sim, "tcp2");
    QByteArrayList blocks;
    // Each BCAn= value in the file is sent as "BCA" followed by that value, which itself begins
    // with the block number; for example, BCA1=1... goes out as BCA1....
    for (int n = 0; n < 5; ++n) {
        const QByteArray key = "BCA" + QByteArray::number(n) + "=";
        const qsizetype at = file.indexOf(key) + key.size();
        blocks << "BCA" + file.mid(at, file.indexOf('\r', at) - at);
    }
    // Nothing but the five blocks in order, the save, and the settings read.
    EXPECT_EQ(SetLines(restore), blocks);
    // Exactly one save, from --save, and no Continue? question, because the file is unchanged.
    EXPECT_EQ(restore.count("TDD1"), 1);
    EXPECT_FALSE(r.Err.contains("Continue?"));

    // Without --yes nothing is restored.
    r = RunCtl(Args(sim, {"cal-restore", a, "--save"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Not confirmed: nothing was sent (give --yes to confirm)")) << r.Err.constData();
    // Without --yes the third session carries no BCA command at all.
    EXPECT_TRUE(StartingWith(SetLines(Received(sim, "tcp3")), "BCA").isEmpty());

    r = RunCtl(Args(sim, {"cal-backup", "-o", b}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    // A second backup of the restored indicator matches the first byte for byte.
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
    // A different serial number and one changed block character each raise their own question.
    text.replace("IndicatorSerialNo=12345", "IndicatorSerialNo=777");
    // +5 is the first character after "BCA2=", the block number; +7 is two past it, so flipping F
    // and E alters the data but keeps the number intact.
    const qsizetype at = text.indexOf("BCA2=") + 7;
    text[at] = text[at] == 'F' ? 'E' : 'F';
    ASSERT_TRUE(WriteFile(a, text));

    CtlResult r = RunCtl(Args(sim, {"cal-restore", a}));
    EXPECT_EQ(r.Code, 1);
    // Without --yes, the first question, about the checksum, ends the run, so the serial question
    // is never reached.
    EXPECT_TRUE(r.Err.contains("Stored checksum is incorrect. Continue?")) << r.Err.constData();
    EXPECT_FALSE(r.Err.contains("serial number"));
    EXPECT_TRUE(StartingWith(Received(sim, "tcp2"), "BCA").isEmpty());

    // With --yes both questions are asked, the serial number last; the
    // indicator refuses the edited block, which stops the restore.
    r = RunCtl(Args(sim, {"cal-restore", a, "--yes", "--save"}));
    EXPECT_EQ(r.Code, 1);
    const qsizetype checksum = r.Err.indexOf("Stored checksum is incorrect");
    const qsizetype serial = r.Err.indexOf("Z810 serial number is different. Continue?");
    EXPECT_TRUE(checksum >= 0 && serial > checksum) << r.Err.constData();
    // Blocks 0 and 1 are taken and block 2 is sent and refused, making three BCA lines, with no
    // save after them.
    EXPECT_EQ(StartingWith(SetLines(Received(sim, "tcp3")), "BCA").size(), 3);
    EXPECT_FALSE(Received(sim, "tcp3").contains("TDD1"));
    EXPECT_TRUE(r.Err.contains("Invalid Setting"));
    EXPECT_TRUE(r.Err.contains("The indicator refused calibration block 2."));
}

TEST(CtlCalibration, RefusedBlocksWarnAndStillWriteTheFile)
{
    // The simulator refuses every BCA query, so all five block reads fail.
    SimProcess sim({"--refuse", "BCA"});
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal");
    const CtlResult r = RunCtl(Args(sim, {"cal-backup", "-o", a}));
    EXPECT_EQ(r.Code, 1);
    // Each of the five failed reads warns on its own, and the file is still written without those
    // blocks and with exit status 1.
    EXPECT_EQ(r.Err.count("Reading calibration information from indicator failed"), 5);
    EXPECT_TRUE(r.Err.contains(("Calibration backup written to " + a + " without blocks 0, 1, 2, 3 and 4").toLocal8Bit()));
    EXPECT_TRUE(ReadFile(a).contains("Checksum=165"));

    // Restoring a file without blocks sends none of them, empty or not.
    const CtlResult restore = RunCtl(Args(sim, {"cal-restore", a, "--yes"}));
    // Restoring that file reports the missing blocks and sends none of them.
    EXPECT_TRUE(restore.Err.contains("The file holds no calibration blocks 0, 1, 2, 3, 4."));
    EXPECT_TRUE(StartingWith(SetLines(Received(sim, "tcp2")), "BCA").isEmpty());
}

TEST(CtlCalibration, ZeroFollowsTheProgressAndSaves)
{
    // With two calibration steps, the zero reports "running" twice before it finishes.
    SimProcess sim({"--cal-steps", "2"});
    ASSERT_TRUE(sim.ok());
    const CtlResult r = RunCtl(Args(sim, {"zero", "--yes", "--save"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArrayList got = Received(sim, "tcp1");
    const qsizetype start = got.indexOf("LDN");
    ASSERT_GE(start, 0);
    // Two "running" replies, then five "finished" ones; the weight displayed
    // and the calibration blocks for the history's record, then the save.
    EXPECT_EQ(got.mid(start, 15), (QByteArrayList{"LDN", "LDN?", "LDN?", "LDN?", "LDN?", "LDN?", "LDN?", "LDN?",
                                                  "MSV?", "BCA?0", "BCA?1", "BCA?2", "BCA?3", "BCA?4", "TDD1"}));
    // The working-memory remark appears only when the calibration is left unsaved.
    EXPECT_FALSE(r.Err.contains("working memory"));
}

TEST(CtlCalibration, ErrorCodesAndRefusalsExitWithOne)
{
    // Each calibration ends in error code 101, and CWT is refused.
    SimProcess sim({"--cal-error", "101", "--refuse", "CWT"});
    ASSERT_TRUE(sim.ok());
    CtlResult r = RunCtl(Args(sim, {"zero", "--yes"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Calibration Error: 101: Zero Too High (> 3 mV/V) Or Too Low (< -3 mV/V)"))
        << r.Err.constData();

    r = RunCtl(Args(sim, {"span", "100.00", "--yes"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Setting calibration weight failed"));
    // A refused weight stops the span before LWN starts it.
    EXPECT_FALSE(Received(sim, "tcp2").contains("LWN"));

    r = RunCtl(Args(sim, {"direct", "0", "0"}));
    EXPECT_EQ(r.Code, 1);
    // Equal zero and span mV/V values are caught before anything is sent.
    EXPECT_TRUE(r.Err.contains("Calibration failed because span and zero mV/V values cannot be equal."));
    EXPECT_TRUE(SetLines(Received(sim, "tcp3")).isEmpty());
}

TEST(CtlCalibration, DirectAndLinearisation)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    // mV/V values go out at four decimals: 0.0125 becomes LDN125 and 2 becomes LWN20000.
    CtlResult r = RunCtl(Args(sim, {"direct", "0.0125", "2", "--yes"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(StartingWith(SetLines(Received(sim, "tcp1")), "L"),
              (QByteArrayList{"LDN125", "LWN20000"}));

    // At the default two decimals, 100.00 is sent as the count 10000 for point 3.
    r = RunCtl(Args(sim, {"lin", "set", "3", "100.00"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(SetLines(Received(sim, "tcp2")).contains("LIC3,10000"));
    r = RunCtl(Args(sim, {"lin", "list"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    // The list shows points 1 to 10, one line each; point 3 has its weight in kg and point 4,
    // unset, shows only its number.
    const QByteArrayList lines = r.Out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[2].startsWith("3: ") && lines[2].endsWith(" kg")) << lines[2].constData();
    EXPECT_EQ(lines[3], "4:");

    r = RunCtl(Args(sim, {"lin", "clear", "3"}));
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(SetLines(Received(sim, "tcp4")).contains("LIC3"));
    // Point 11 is outside 1 to 10 and is a usage error, exit status 2.
    EXPECT_EQ(RunCtl(Args(sim, {"lin", "set", "11", "1"})).Code, 2);
}

// The count sent for a weight typed in display units, at the indicator's
// decimals (set by a raw client first); --counts sends the number as it is.
TEST(CtlCalibration, WeightsAreInDisplayUnits)
{
    const struct
    {
        // Decimals is the count the raw client sets; Sent is the one CWT or LIC command expected;
        // Printed is what stderr must contain.
        int Decimals;
        QStringList Command;
        QByteArray Sent;
        QByteArray Printed;
    } cases[] = {
        {0, {"span", "100", "--yes"}, "CWT100", "Span weight: 100 kg (\"CWT100\")"},
        {2, {"span", "100", "--yes"}, "CWT10000", "Span weight: 100.00 kg (\"CWT10000\")"},
        {3, {"span", "100", "--yes"}, "CWT100000", "Span weight: 100.000 kg (\"CWT100000\")"},
        {2, {"span", "150.00", "--yes"}, "CWT15000", "Span weight: 150.00 kg (\"CWT15000\")"},
        {2, {"span", "15000", "--counts", "--yes"}, "CWT15000", "Span weight: 150.00 kg"},
        {0, {"lin", "set", "2", "10"}, "LIC2,10", "Linearisation point 2 weight: 10 kg (\"LIC2,10\")"},
        {2, {"lin", "set", "2", "10"}, "LIC2,1000", "Linearisation point 2 weight: 10.00 kg"},
        {3, {"lin", "set", "2", "10"}, "LIC2,10000", "Linearisation point 2 weight: 10.000 kg"},
        {3, {"lin", "set", "2", "2500", "--counts"}, "LIC2,2500", "Linearisation point 2 weight: 2.500 kg"},
    };
    SimProcess sim({"--steady"});
    ASSERT_TRUE(sim.ok());
    // Each row uses two connections, the raw client's and then z810ctl's, so z810ctl's session is
    // tcp2, tcp4 and so on.
    int session = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command.join(' ').toStdString() + " at " + std::to_string(c.Decimals));
        {
            TcpClient client(sim.port());
            // The raw client sets the indicator's decimals, then goes out of scope, which closes
            // its connection before z810ctl connects.
            ASSERT_EQ(client.ask("IAD1,30000," + QByteArray::number(c.Decimals) + ",3,0,0,0"), "0");
        }
        const CtlResult r = RunCtl(Args(sim, c.Command));
        session += 2;
        const QByteArrayList got = Received(sim, "tcp" + QByteArray::number(session));
        // Filtering on the first three characters (CWT or LIC) means exactly one such command was
        // sent; for example, 100 at three decimals gives CWT100000.
        EXPECT_EQ(StartingWith(SetLines(got), c.Sent.left(3)), QByteArrayList{c.Sent}) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains(c.Printed)) << r.Err.constData();
    }
}

// Span sends the protected "CWT": the passcode step of write around it, and
// "PCD" afterwards on success and failure alike.
TEST(CtlCalibration, SpanUnlocksAndLocksAgain)
{
    SimProcess sim({"--steady", "--passcode", "4321", "--refuse", "TDD"});
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString codeFile = dir.filePath("code");
    ASSERT_TRUE(WriteFile(codeFile, "4321\n"));
    QProcessEnvironment withEnv = QProcessEnvironment::systemEnvironment();
    withEnv.insert("Z810_PASSCODE", "4321");
    QProcessEnvironment noEnv = QProcessEnvironment::systemEnvironment();
    noEnv.remove("Z810_PASSCODE");
    const struct
    {
        // Sent lists the commands expected once the progress queries and the settings read are
        // left out; Says is a stderr fragment, where an empty one always matches.
        const char *Name;
        QStringList Extra;
        QProcessEnvironment Env;
        QByteArrayList Sent; // without the progress queries and the settings read
        int Code;
        QByteArray Says;
    } cases[] = {
        {"none", {}, noEnv, {"PCD?"}, 1, "Passcode required"},
        {"argument", {"--passcode", "4321"}, noEnv, {"PCD?", "PCD4321", "CWT15000", "LWN", "PCD"}, 0, ""},
        {"file", {"--passcode-file", codeFile}, noEnv, {"PCD?", "PCD4321", "CWT15000", "LWN", "PCD"}, 0, ""},
        {"environment", {}, withEnv, {"PCD?", "PCD4321", "CWT15000", "LWN", "PCD"}, 0, ""},
        {"wrong", {"--passcode", "1"}, noEnv, {"PCD?", "PCD1"}, 1,
         "The indicator refused the passcode. Nothing was written."},
    };
    // Each row makes a single connection, so its session number is simply its position in the
    // table.
    int session = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const CtlResult r = RunCtl(Args(sim, QStringList{"span", "150", "--yes"} + c.Extra), c.Env);
        ++session;
        QByteArrayList sent;
        for (const QByteArray &cmd : Received(sim, "tcp" + QByteArray::number(session)))
            if (cmd.startsWith("PCD") || cmd.startsWith("CWT") || cmd == "LWN")
                sent << cmd;
        // The settings read after a span asks "CWT?": only commands count.
        sent.removeAll("CWT?");
        // PCD? is removed from both lists and counted separately, so exactly one lock query per
        // run is required.
        sent.removeAll("PCD?");
        QByteArrayList want = c.Sent;
        want.removeAll("PCD?");
        EXPECT_EQ(sent, want) << r.Err.constData();
        EXPECT_EQ(Received(sim, "tcp" + QByteArray::number(session)).count("PCD?"), 1);
        EXPECT_EQ(r.Code, c.Code) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.constData();
    }
    // A failure after the unlock locks again too.
    SimProcess refusing({"--steady", "--passcode", "4321", "--refuse", "LWN"});
    ASSERT_TRUE(refusing.ok());
    const CtlResult r = RunCtl(Args(refusing, {"span", "150", "--yes", "--passcode", "4321"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Initiating span calibration failed")) << r.Err.constData();
    const QByteArrayList got = Received(refusing, "tcp1");
    // The readings for the history's record come after the relock.
    EXPECT_EQ(got.mid(got.indexOf("PCD4321")), (QByteArrayList{"PCD4321", "CWT15000", "LWN", "PCD", "MSV?", "BCA?0",
                                                               "BCA?1", "BCA?2", "BCA?3", "BCA?4"}));
}

// A block the indicator refuses stops the restore: nothing after it, no save.
TEST(CtlCalibration, RefusedBlockStopsTheRestore)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal");
    ASSERT_EQ(RunCtl(Args(sim, {"cal-backup", "-o", a})).Code, 0);
    const QByteArray good = ReadFile(a);
    // Session 1 is the backup; each of the two restores takes the next one.
    int session = 1;
    for (int block : {0, 4}) {
        SCOPED_TRACE(block);
        // The block cut short, the checksum made right for it.
        QByteArray text = good;
        const QByteArray key = "BCA" + QByteArray::number(block) + "=";
        const qsizetype at = text.indexOf(key) + key.size();
        // Keeps the first ten characters of the block's value and drops the rest up to the line
        // end.
        text.remove(at + 10, text.indexOf('\r', at) - at - 10);
        QByteArrayList lines;
        // The five lines are gathered as key=value with the shortened one among them, to recompute
        // the checksum over what the file now holds.
        for (int n = 0; n < 5; ++n) {
            const QByteArray k = "BCA" + QByteArray::number(n) + "=";
            const qsizetype from = text.indexOf(k);
            lines << text.mid(from, text.indexOf('\r', from) - from);
        }
        const qsizetype sum = text.indexOf("Checksum=");
        text.replace(sum, text.indexOf('\r', sum) - sum,
                     "Checksum=" + QByteArray::number(CalibrationChecksumOf(lines)));
        const QString cut = dir.filePath("cut.cal");
        ASSERT_TRUE(WriteFile(cut, text));
        const CtlResult r = RunCtl(Args(sim, {"cal-restore", cut, "--yes", "--save"}));
        ++session;
        const QByteArrayList got = Received(sim, "tcp" + QByteArray::number(session));
        EXPECT_EQ(r.Code, 1);
        EXPECT_FALSE(r.Err.contains("Continue?")) << r.Err.constData();
        // Every block up to and including the refused one is sent, so block 0 gives one BCA line
        // and block 4 gives five.
        EXPECT_EQ(StartingWith(SetLines(got), "BCA").size(), block + 1);
        EXPECT_FALSE(got.contains("TDD1"));
        EXPECT_FALSE(r.Err.contains("Save calibration in indicator?"));
        EXPECT_TRUE(r.Err.contains("The indicator refused calibration block " + QByteArray::number(block) + "."))
            << r.Err.constData();
        // Only when the very first block is refused is the indicator reported as unchanged.
        EXPECT_EQ(r.Err.contains("its calibration is as it was before"), block == 0);
    }
}

// Each block's reply begins with its own number: a late reply of another
// block is asked again once, then the backup fails; a file with a block under
// another key is refused.
TEST(CtlCalibration, BlockNumbersAreChecked)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.cal");
    {
        // "1:1" gives a wrong block number for block 1 just once: the repeated query gets the
        // right reply, and the backup succeeds.
        SimProcess once({"--wrong-cal-block", "1:1"});
        ASSERT_TRUE(once.ok());
        const CtlResult r = RunCtl(Args(once, {"cal-backup", "-o", a}));
        EXPECT_EQ(r.Code, 0) << r.Err.constData();
        EXPECT_EQ(Received(once, "tcp1").count("BCA?1"), 2);
        // Block 1 is stored, and its value begins with its own number.
        EXPECT_TRUE(ReadFile(a).contains("\r\nBCA1=1"));
    }
    // Here block 1 always replies with the wrong number, so after two queries the backup fails and
    // the file lacks BCA1.
    SimProcess always({"--wrong-cal-block", "1"});
    ASSERT_TRUE(always.ok());
    const QString b = dir.filePath("b.cal");
    CtlResult r = RunCtl(Args(always, {"cal-backup", "-o", b}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(Received(always, "tcp1").count("BCA?1"), 2);
    EXPECT_TRUE(r.Err.contains("asked twice for calibration block 1")) << r.Err.constData();
    EXPECT_FALSE(ReadFile(b).contains("BCA1="));

    // Block 2 under the key BCA1, the checksum right: refused, nothing sent.
    QByteArray text = ReadFile(a);
    // +5 skips the five characters of "BCAn=" to reach the start of each value.
    const qsizetype one = text.indexOf("BCA1=") + 5, two = text.indexOf("BCA2=") + 5;
    const QByteArray block2 = text.mid(two, text.indexOf('\r', two) - two);
    text.replace(one, text.indexOf('\r', one) - one, block2);
    QByteArrayList lines;
    for (int n = 0; n < 5; ++n) {
        const qsizetype from = text.indexOf("BCA" + QByteArray::number(n) + "=");
        lines << text.mid(from, text.indexOf('\r', from) - from);
    }
    const qsizetype sum = text.indexOf("Checksum=");
    // The checksum is recomputed so the restore cannot stop at the checksum question and must
    // reject the block by its number instead.
    text.replace(sum, text.indexOf('\r', sum) - sum, "Checksum=" + QByteArray::number(CalibrationChecksumOf(lines)));
    ASSERT_TRUE(WriteFile(a, text));
    r = RunCtl(Args(always, {"cal-restore", a, "--yes", "--save"}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("Calibration block 1 of the file (key BCA1) begins with block number 2")) << r.Err.constData();
    // The mismatch is found in the file before any block is sent; tcp1 was the failed backup on
    // the same simulator.
    EXPECT_TRUE(StartingWith(SetLines(Received(always, "tcp2")), "BCA").isEmpty());
}

// Zero, span and direct ask first; without --yes nothing goes out.
TEST(CtlCalibration, QuestionsBeforeCalibratingNeedYes)
{
    SimProcess sim({"--steady"});
    ASSERT_TRUE(sim.ok());
    const struct
    {
        // Each command is run with --save but without --yes; Question is the prompt stderr must
        // show, followed by its refusal.
        QStringList Command;
        QByteArray Question;
    } cases[] = {
        {{"zero"}, "Remove all load from the scale, then press OK. Cancel (no --yes)"},
        {{"span", "150"}, "Place 150.00 kg on the scale, then press OK. Cancel (no --yes)"},
        {{"direct", "0.0125", "2"},
         "Replace the indicator's calibration with zero 0.0125 mV/V and fullscale 2.0000 mV/V? No (no --yes)"},
    };
    // Each run is one connection, so the case's position gives its session number.
    int session = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command.join(' ').toStdString());
        const CtlResult r = RunCtl(Args(sim, c.Command + QStringList{"--save"}));
        ++session;
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains(c.Question)) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains("Not confirmed: nothing was sent (give --yes to confirm)"));
        EXPECT_TRUE(SetLines(Received(sim, "tcp" + QByteArray::number(session))).isEmpty());
    }
}

// A link lost once the span has started: its outcome is unknown.
TEST(CtlCalibration, LostLinkLeavesTheOutcomeUnknown)
{
    // The simulator drops the link as soon as LWN, which starts the span, arrives.
    SimProcess sim({"--steady", "--hang-up-on", "LWN"});
    ASSERT_TRUE(sim.ok());
    const CtlResult r = RunCtl(Args(sim, {"span", "150", "--yes", "--save"}));
    EXPECT_EQ(r.Code, 1);
    // Because the link dropped after the span began, z810ctl cannot tell whether the indicator was
    // calibrated, and says so.
    EXPECT_TRUE(r.Err.contains("The link to the indicator was lost during the span calibration: its "
                               "outcome is unknown. Read the calibration back once the indicator "
                               "answers again."))
        << r.Err.constData();
}

} // namespace
