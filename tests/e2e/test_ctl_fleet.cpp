// z810ctl fleet against a simulated plant (z810sim --count): check, backup,
// diff and write over many links at once, members that stay silent, hang up
// or refuse the passcode, hosts files, the finder as the source, and Ctrl+C in
// the middle of a run.
#include "CtlRig.h"

#include "history/HistoryEvent.h"
#include "history/HistoryStore.h"

#include "common/CaseName.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// The fleet's standard output: the header row, one row per indicator, the
// summary line.
struct FleetTable
{
    // The cells of the first output line, split on tabs.
    QByteArrayList Header;
    // One entry per line between the header and the summary, each split on tabs and kept in output
    // order, so that row i can be matched against member i of the hosts file.
    QList<QByteArrayList> Rows;
    // The last non-empty line, kept whole and not split.
    QByteArray Summary;
};

// The text is split on newlines and the empty piece after the final newline is dropped. The first
// line becomes the header, the last the summary, and the lines between become rows. For example,
// "H\tX\nr\ts\nsum\n" splits into four pieces; the empty one is dropped, leaving header {H, X},
// one row {r, s} and summary "sum". Fewer than two lines gives an all-empty table, so the callers'
// row-count asserts fail instead of indexing into nothing.
FleetTable ParseTable(const QByteArray &Out)
{
    QByteArrayList lines = Out.split('\n');
    // Without this, a trailing newline would make an empty string the summary and push the real
    // summary into the rows.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    FleetTable t;
    // A header and a summary need two distinct lines; a lone line would otherwise be taken as
    // both.
    if (lines.size() < 2)
        return t;
    t.Header = lines.takeFirst().split('\t');
    t.Summary = lines.takeLast();
    for (const QByteArray &line : lines)
        t.Rows << line.split('\t');
    return t;
}

// Six members: 1 is locked by a passcode, 2 stays silent, 4 hangs up in the
// middle of a settings read (after 20 commands); 0, 3 and 5 behave.
constexpr int Members = 6;
// These indices are handed to the simulator in StartPlant and reused below to pick the rows that
// must fail; the members not named (0, 3 and 5) get no fault flag.
constexpr int Locked = 1;
constexpr int Silent = 2;
constexpr int HangsUp = 4;

// The serial number the simulator is expected to report for a member index: member 0 gives
// 81000417 and member 5 gives 81000422. Because the serial numbers rise with the index, sorting
// folders by name also puts them in member order.
QByteArray SerialOf(int Member) { return QByteArray::number(81000417 + Member); }

// The fixture owns one simulated plant per test and writes its hosts file. Host and Single read
// Sim, so they can only be called after StartPlant has run.
class CtlFleetTest : public CtlSimTest
{
protected:
    // Only the full six-member plant gets the fault flags, so smaller plants have members that all
    // behave unless the caller passes faults in Extra; StartWritePlant does this with a plant of
    // four. The hosts file lists the members in index order, and the tables are checked against
    // that order.
    void StartPlant(int Count = Members, const QStringList &Extra = {})
    {
        QStringList args {"--count", QString::number(Count)};
        if (Count == Members)
            args << QStringList {"--silent-index",   QString::number(Silent),
                                 "--hang-up-index",  QString::number(HangsUp),
                                 "--passcode",       "1234",
                                 "--passcode-index", QString::number(Locked)};
        // Extra is appended after the default flags, so a caller's options come last on the
        // simulator's command line.
        Sim = std::make_unique<SimProcess>(args + Extra);
        // ASSERT in a void helper returns only from the helper, which is why every caller wraps
        // StartPlant in ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(Sim->ok()) << Sim->error().toStdString();
        // One listening port per member, indexed by member; Host reads them by that index.
        ASSERT_EQ(Sim->ports().size(), Count);
        QByteArray hosts;
        for (int i = 0; i < Count; ++i)
            hosts += Host(i).toLatin1() + '\n';
        ASSERT_TRUE(WriteFile(Path("plant.txt"), hosts));
    }
    QString Host(int Member) const { return QStringLiteral("127.0.0.1:%1").arg(Sim->ports().at(Member)); }
    // The link options for talking to one member alone, used to run the single commands whose
    // output the fleet is compared with.
    QStringList Single(int Member) const { return {"--tcp", Host(Member), "--quiet"}; }

    std::unique_ptr<SimProcess> Sim;
};

TEST_F(CtlFleetTest, BackupNamesTheSilentAndTheHungUpMembersAndWritesTheOthersWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    const QString dir = Path("backups");
    // Four jobs for six members means the links cannot all start together, yet the rows are still
    // checked in hosts-file order.
    const CtlResult r =
            RunCtl({"fleet", "backup", "--dir", dir, "--hosts", Path("plant.txt"), "--jobs", "4"});
    // Exit code 1 because some members failed (two here); the successful members are still backed
    // up.
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Result");
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    for (int i = 0; i < Members; ++i) {
        // Tags every failure below with the member index, since the loop checks all six members.
        SCOPED_TRACE(i);
        const QByteArrayList &row = t.Rows[i];
        ASSERT_EQ(row.size(), 5);
        EXPECT_EQ(row[0], Host(i).toLatin1());
        if (i == Silent) {
            EXPECT_TRUE(row[4].startsWith("failed: no answer to the identification (IDN?)"))
                    << row[4].constData();
        } else if (i == HangsUp) {
            EXPECT_TRUE(row[4].startsWith("failed: the connection closed during the settings read"))
                    << row[4].constData();
        } else {
            EXPECT_EQ(row[1], SerialOf(i));
            EXPECT_EQ(row[4], "ok");
        }
        // Each failure is named on stderr too.
        EXPECT_EQ(r.Err.contains(Host(i).toLatin1() + ": failed: "), i == Silent || i == HangsUp)
                << r.Err.constData();
    }
    // Of the six members, the silent and the hung-up one failed, leaving 6 - 2 = 4 that succeeded.
    EXPECT_EQ(t.Summary, "fleet backup: 6 indicator(s), 4 succeeded, 2 failed");

    // One folder per member backed up, each with its two files and nothing
    // else (no file of a backup cut short).
    const QDir backups(dir);
    // Hidden entries are listed too, so a leftover dot-file or temporary folder would make the
    // comparison fail. Name order matches member order because the serial numbers rise with the
    // index.
    const QStringList folders =
            backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // Only the four good members get a folder. The locked member is among them, so a backup reads
    // it despite the passcode.
    EXPECT_EQ(folders, QStringList({SerialOf(0), SerialOf(Locked), SerialOf(3), SerialOf(5)}));

    // The files are those the single commands write, started side by side.
    std::vector<std::unique_ptr<CtlProcess>> singles;
    const QList<int> good {0, Locked, 3, 5};
    // Each good member gets two single commands (a settings read and a calibration backup) started
    // without waiting, so eight processes run at once against the simulator.
    for (int i : good) {
        singles.push_back(std::make_unique<CtlProcess>());
        singles.back()->Start(Single(i) +
                              QStringList {"read", "-o", Path("single.ris") + QString::number(i)});
        singles.push_back(std::make_unique<CtlProcess>());
        singles.back()->Start(Single(i) +
                              QStringList {"cal-backup", "-o", Path("single.cal") + QString::number(i)});
    }
    // Finish waits for each process in turn; the process order does not matter because all of them
    // were already started.
    for (auto &p : singles) {
        const CtlResult s = p->Finish();
        EXPECT_EQ(s.Code, 0) << s.Err.constData();
    }
    for (int i : good) {
        SCOPED_TRACE(i);
        const QDir folder(backups.filePath(QString::fromLatin1(SerialOf(i))));
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
        // The files are sorted by name, so files[0] is the calibration file. "calibration-" is 12
        // characters long, so mid(12, 10) takes the yyyy-MM-dd date that follows it.
        const QString date = files[0].mid(12, 10);
        // Both files must carry the same date, and no third file may exist.
        EXPECT_EQ(files, QStringList({"calibration-" + date + ".cal", "settings-" + date + ".ris"}));
        EXPECT_TRUE(QDate::fromString(date, "yyyy-MM-dd").isValid()) << date.toStdString();
        const QByteArray settings = ReadFile(folder.filePath(files[1]));
        // The settings backup is expected to hold 68 CRLF-ended lines.
        EXPECT_EQ(settings.count("\r\n"), 68);
        EXPECT_EQ(settings, ReadFile(Path("single.ris") + QString::number(i)));
        const QByteArray calibration = ReadFile(folder.filePath(files[0]));
        // The calibration file must hold BCA0 through BCA4, each at the start of a line.
        for (int n = 0; n < 5; ++n)
            EXPECT_TRUE(calibration.contains("\nBCA" + QByteArray::number(n) + '=')) << n;
        EXPECT_EQ(calibration, ReadFile(Path("single.cal") + QString::number(i)));
    }
    // Nothing was ever written to an indicator.
    for (int i = 0; i < Members; ++i)
        EXPECT_TRUE(SetLines(Received(*Sim, "m" + QByteArray::number(i) + ".tcp1")).isEmpty()) << i;
}

TEST_F(CtlFleetTest, CheckPrintsEachMembersIdentityAndPasscodeState)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    // Three jobs here, against four in the backup test, so another concurrency level is run
    // against the same plant.
    const CtlResult r = RunCtl({"fleet", "check", "--hosts", Path("plant.txt"), "--jobs", "3"});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    // A check has seven columns against the backup's five: it adds Version Advice and Passcode.
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Version Advice|Passcode|Result");
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    for (int i = 0; i < Members; ++i) {
        SCOPED_TRACE(i);
        const QByteArrayList &row = t.Rows[i];
        ASSERT_EQ(row.size(), 7);
        if (i == Silent) {
            EXPECT_TRUE(row[6].startsWith("failed: no answer to the identification")) << row[6].constData();
            continue;
        }
        // The member that hangs up in a read answers the few a check asks.
        EXPECT_EQ(row.mid(0, 4),
                  QByteArrayList(
                          {Host(i).toLatin1(), SerialOf(i), "1.5.3", "SCALE" + QByteArray::number(i + 1)}));
        // Only checked to be non-empty; its wording is not fixed by this test.
        EXPECT_FALSE(row[4].isEmpty());
        // The locked member still passes a check and only reports its passcode as set.
        EXPECT_EQ(row[5], i == Locked ? "yes" : "no");
        EXPECT_EQ(row[6], "ok");
    }
    // Only the silent member fails a check, because the hung-up member cuts its link late enough
    // for a check to finish.
    EXPECT_EQ(t.Summary, "fleet check: 6 indicator(s), 5 succeeded, 1 failed");
    for (int i = 0; i < Members; ++i)
        EXPECT_TRUE(SetLines(Received(*Sim, "m" + QByteArray::number(i) + ".tcp1")).isEmpty()) << i;
}

TEST_F(CtlFleetTest, DiffCountsWhatDiffersFromTheReferenceAsTheSingleDiffDoes)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    // The settings of a simulator on its own: member 0's, but for the clock.
    ASSERT_TRUE(WriteFile(Path("reference.ris"), Default));
    // No --jobs is given, so the fleet runs with its default job count.
    const CtlResult r = RunCtl({"fleet", "diff", Path("reference.ris"), "--hosts", Path("plant.txt")});
    // Exit code 1 because members differ from the reference and two members failed.
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Differences|Result");
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    // Member 0 reports zero differences and "same". Columns 4 and 5 are Differences and Result.
    EXPECT_EQ(t.Rows[0].mid(4), QByteArrayList({"0", "same"}));
    EXPECT_TRUE(t.Rows[Silent][5].startsWith("failed: ")) << t.Rows[Silent][5].constData();
    EXPECT_TRUE(t.Rows[HangsUp][5].startsWith("failed: ")) << t.Rows[HangsUp][5].constData();
    for (int i : {3, 5}) {
        SCOPED_TRACE(i);
        // The single diff against the same reference file; its exit code 1 marks a difference
        // found.
        const CtlResult single = RunCtl(Single(i) + QStringList {"diff", Path("reference.ris")});
        EXPECT_EQ(single.Code, 1) << single.Err.constData();
        // The fleet's count must equal the number of output lines of the single diff, one line per
        // difference.
        EXPECT_EQ(t.Rows[i][4], QByteArray::number(single.Out.count('\n')));
        EXPECT_EQ(t.Rows[i][5], "differs");
    }
    // Four succeeded (6 minus the 2 failed). Member 0 is "same", so the three that differ are
    // members 1, 3 and 5.
    EXPECT_EQ(t.Summary,
              "fleet diff: 6 indicator(s), 4 succeeded (3 differ from " + Path("reference.ris").toLatin1() +
                      "), 2 failed");
}

// A hosts file's comments, blank lines, duplicates and bad lines.
struct HostsCase
{
    // The test's name, used by SCOPED_TRACE.
    const char *Name;
    const char *Text; // %0 and %1: the two members' host:port
    // The exit code expected from fleet check.
    int Code;
    int Rows; // -1: no table
    const char *Said; // on stderr ("%f": the file's name)
};

const HostsCase HostsCases[] = {
        {"CommentsBlankLinesAndADuplicate", "# the plant\n\n%0   # first\n\t%1\n%0\n", 0, 2,
         "%f:5: %0 is listed on line 3 already; taken once"},
        {"ABadLineIsNamedByItsNumber", "%0\nscale one\n%1\n", 2, -1,
         "%f:2: \"scale one\" is not HOST[:PORT]"},
        {"APortOutOfRange", "127.0.0.1:70000\n", 2, -1,
         "%f:1: \"127.0.0.1:70000\": the port must be a number"},
        {"NothingListed", "# only a comment\n\n", 2, -1, "%f lists no indicator"},
};

// A two-member plant without faults, so only the hosts file decides the outcome.
TEST_F(CtlFleetTest, HostsFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant(2));
    for (const HostsCase &c : HostsCases) {
        SCOPED_TRACE(c.Name);
        // The hosts are substituted before %f, so the placeholders are filled in the same way in
        // the file text and in the expected message.
        const auto fill = [&](QString Text) {
            return Text.replace("%0", Host(0)).replace("%1", Host(1)).replace("%f", Path("hosts.txt"));
        };
        ASSERT_TRUE(WriteFile(Path("hosts.txt"), fill(c.Text).toLatin1()));
        const CtlResult r = RunCtl({"fleet", "check", "--hosts", Path("hosts.txt")});
        EXPECT_EQ(r.Code, c.Code) << r.Err.constData();
        // Checks with contains and not equality, so stderr may carry other lines around the
        // expected one.
        EXPECT_TRUE(r.Err.contains(fill(c.Said).toLatin1())) << r.Err.constData();
        // A refused hosts file prints no table at all, so stdout must stay empty.
        if (c.Rows < 0) {
            EXPECT_TRUE(r.Out.isEmpty()) << r.Out.constData();
            continue;
        }
        const FleetTable t = ParseTable(r.Out);
        ASSERT_EQ(t.Rows.size(), c.Rows) << r.Out.constData();
        // Only the first two rows are checked: the duplicate is dropped and the first appearances
        // keep their file order.
        EXPECT_EQ(t.Rows[0][0], Host(0).toLatin1());
        EXPECT_EQ(t.Rows[1][0], Host(1).toLatin1());
    }
}

TEST_F(CtlFleetTest, FromFindTakesEachAnsweringMemberAtItsPort)
{
    // Port 0 lets the system pick a free UDP port, which the test then reads back through
    // discoveryPort.
    ASSERT_NO_FATAL_FAILURE(StartPlant(3, {"--discovery", "127.0.0.1:0"}));
    // The finder is aimed at the loopback address and the simulator's discovery port, and waits 1
    // second for answers instead of a hosts file.
    const CtlResult r = RunCtl({"fleet", "check", "--from-find", "--broadcast", "127.0.0.1", "--port",
                                QString::number(Sim->discoveryPort()), "--wait", "1"});
    // Exit code 0 because all three members behave and answer.
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    ASSERT_EQ(t.Rows.size(), 3) << r.Out.constData();
    QByteArrayList got;
    for (const QByteArrayList &row : t.Rows)
        got << row[0] + ' ' + row[1];
    QByteArrayList expected;
    for (int i = 0; i < 3; ++i)
        expected << Host(i).toLatin1() + ' ' + SerialOf(i);
    // Both lists are sorted, so the test does not depend on the order in which the finder lists
    // the members that answer.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(CtlFleetTest, InterruptStopsTheRunningLinksAndStartsNoOther)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    const QString dir = Path("backups");
    CtlProcess ctl;
    // With two jobs only members 0 and 1 can be under way when the signal arrives; the other four
    // must not be reached.
    ctl.Start({"fleet", "backup", "--dir", dir, "--hosts", Path("plant.txt"), "--jobs", "2"});
    // Both links are in the middle of their settings read.
    ASSERT_TRUE(Sim->waitForLog("m0.tcp1 < CWT?", 20000));
    // SIGINT is sent straight to the child's process id, just as Ctrl+C in a terminal would
    // deliver it.
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGINT), 0);
    const CtlResult r = ctl.Finish();
    // The shell convention for a death by signal: 128 + SIGINT, which is 130 where SIGINT is 2.
    EXPECT_EQ(r.Code, 128 + SIGINT) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    // Even when interrupted, the run prints a row for every member.
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    EXPECT_EQ(t.Rows[0][4], "interrupted");
    EXPECT_EQ(t.Rows[1][4], "interrupted");
    for (int i = 2; i < Members; ++i)
        EXPECT_EQ(t.Rows[i][4], "not started") << i;
    // 0 + 0 + 2 + 4 accounts for all 6 members.
    EXPECT_EQ(t.Summary, "fleet backup: 6 indicator(s), 0 succeeded, 0 failed, 2 interrupted, 4 not started");
    // No file was begun, and the members not started were never reached.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Received is checked and not only SetLines: the members not started must see no command at
    // all, not even an identification.
    for (int i = 2; i < Members; ++i)
        EXPECT_TRUE(Received(*Sim, "m" + QByteArray::number(i) + ".tcp1").isEmpty()) << i;
}

// ------------------------------------------------------------ fleet write

// A plant of four for the write: member 1 is locked by a passcode the write
// does not know, member 2 stays silent; 0 and 3 are open.
constexpr int WritePlant = 4;
constexpr int WriteLocked = 1;
constexpr int WriteSilent = 2;
// The members expected to take the write, in contrast to the locked and the silent one.
const QList<int> WriteGood {0, 3};

// Brightness for every member, and member 0's calibration weight: each
// member's own differs (10 more per index), so member 0 has one change and
// the others two, one of them protected.
const QByteArray WriteFileText = "BRT60\r\nCWT20000\r\n";

class CtlFleetWriteTest : public CtlFleetTest
{
protected:
    // The count is 4, not Members, so StartPlant adds none of its default faults and only these
    // flags apply: this plant has no member that hangs up.
    void StartWritePlant()
    {
        StartPlant(WritePlant,
                   {"--silent-index", QString::number(WriteSilent), "--passcode", "1234", "--passcode-index",
                    QString::number(WriteLocked)});
        // The settings file that every write test sends to the plant.
        ASSERT_TRUE(WriteFile(Path("line.ris"), WriteFileText));
    }
    // The commands the simulator logged as received by one member, under "m<index>.tcp1".
    QByteArrayList ReceivedBy(int Member) const
    {
        return Received(*Sim, "m" + QByteArray::number(Member) + ".tcp1");
    }
    // The expected Changes column per member. For the two good members, 1 for member 0 plus 2 for
    // member 3 gives the 3 changes written in the summary.
    static int ChangesOf(int Member) { return Member == 0 ? 1 : 2; }
};

TEST_F(CtlFleetWriteTest, YesWritesTheGoodMembersRecordsEachAndNamesTheFailures)
{
    ASSERT_NO_FATAL_FAILURE(StartWritePlant());
    // A passcode nobody would find by chance in the output or the history.
    const QByteArray passcode = "918273";
    // The file holds the passcode followed by a newline.
    ASSERT_TRUE(WriteFile(Path("passcode"), passcode + '\n'));
    const QString history = Path("history.sqlite");
    const CtlResult r = RunCtl({"fleet", "write", Path("line.ris"), "--hosts", Path("plant.txt"), "--yes",
                                "--passcode-file", Path("passcode"), "--history", history});
    // Exit code 1 because the silent and the locked member fail while 0 and 3 are written.
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Changes|Written|Result");
    ASSERT_EQ(t.Rows.size(), WritePlant) << r.Out.constData();
    for (int i = 0; i < WritePlant; ++i) {
        SCOPED_TRACE(i);
        const QByteArrayList &row = t.Rows[i];
        ASSERT_EQ(row.size(), 7);
        EXPECT_EQ(row[0], Host(i).toLatin1());
        if (i == WriteSilent) {
            EXPECT_TRUE(row[6].startsWith("failed: no answer to the identification (IDN?)"))
                    << row[6].constData();
        } else if (i == WriteLocked) {
            // The locked member was read, so it reports 2 changes, but 0 of them were written. Its
            // ID is SCALE2, from i + 1 with i = 1.
            EXPECT_EQ(row.mid(1),
                      QByteArrayList({SerialOf(i), "1.5.3", "SCALE2", "2", "0",
                                      "failed: The indicator refused the passcode. Nothing was "
                                      "written."}));
        } else {
            // For a good member, Changes and Written match: every change found was sent.
            const QByteArray changes = QByteArray::number(ChangesOf(i));
            EXPECT_EQ(row.mid(1),
                      QByteArrayList({SerialOf(i), "1.5.3", "SCALE" + QByteArray::number(i + 1), changes,
                                      changes, "ok"}));
        }
        EXPECT_EQ(r.Err.contains(Host(i).toLatin1() + ": failed: "), i == WriteSilent || i == WriteLocked)
                << r.Err.constData();
    }
    // 2 succeeded (members 0 and 3) with 1 + 2 = 3 changes written; the silent and the locked
    // member make up the 2 failed.
    EXPECT_EQ(t.Summary, "fleet write: 4 indicator(s), 2 succeeded (3 changes written), 2 failed");

    // The good members hold the file's settings now and saved them; the
    // others were sent no setting.
    for (int i = 0; i < WritePlant; ++i) {
        SCOPED_TRACE(i);
        const QByteArrayList got = ReceivedBy(i);
        if (!WriteGood.contains(i)) {
            // The silent and the locked member receive no setting line, and no TDD1, the command
            // the test treats as the save.
            EXPECT_TRUE(SetLines(got).isEmpty()) << SetLines(got).join(' ').constData();
            EXPECT_FALSE(got.contains("TDD1"));
            continue;
        }
        const QByteArrayList set = SetLines(got);
        // Compared as sets, so the order in which the settings went out does not matter. Member
        // 0's CWT already matched the file, so BRT60 is its only setting line.
        EXPECT_EQ(QSet<QByteArray>(set.begin(), set.end()),
                  i == 0 ? QSet<QByteArray>({"BRT60"}) : QSet<QByteArray>({"BRT60", "CWT20000"}));
        EXPECT_TRUE(got.contains("TDD1"));
        // A single diff of the member against the file exits 0, showing that every setting in the
        // file is now held.
        const CtlResult back = RunCtl(Single(i) + QStringList {"diff", Path("line.ris")});
        EXPECT_EQ(back.Code, 0) << back.Out.constData() << back.Err.constData();
    }

    // One event per member the write reached: each good member's write, and
    // the locked member's refusal with nothing changed, as the single write
    // records them. Never the passcode.
    HistoryStore store(history);
    QString error;
    // An empty filter asks for every event in the database.
    const QList<HistoryEvent> events = store.Events({}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Three events: the two good members and the locked member's refusal. The silent member never
    // answered the identification and leaves none.
    EXPECT_EQ(events.size(), 3);
    for (int i = 0; i < WritePlant; ++i) {
        SCOPED_TRACE(i);
        QList<HistoryEvent> own;
        for (const HistoryEvent &e : events)
            if (e.Serial == QString::fromLatin1(SerialOf(i)))
                own << e;
        if (i == WriteSilent) {
            EXPECT_TRUE(own.isEmpty());
            continue;
        }
        ASSERT_EQ(own.size(), 1);
        const HistoryEvent &e = own.first();
        // Operations and outcomes are compared through their names, so a mismatch prints readable
        // text.
        EXPECT_EQ(HistoryOperationName(e.Operation),
                  HistoryOperationName(HistoryOperation::SettingsFileWrite));
        EXPECT_EQ(e.Link, Host(i));
        // The detail must begin with the settings file's path in quotes; more text may follow.
        EXPECT_TRUE(e.Detail.startsWith(QStringLiteral("Settings file \"%1\".").arg(Path("line.ris"))))
                << e.Detail.toStdString();
        if (i == WriteLocked) {
            EXPECT_EQ(HistoryOutcomeName(e.Outcome), HistoryOutcomeName(HistoryOutcome::Refused));
            EXPECT_TRUE(e.Changes.isEmpty());
        } else {
            EXPECT_EQ(HistoryOutcomeName(e.Outcome), HistoryOutcomeName(HistoryOutcome::Completed));
            EXPECT_EQ(e.Changes.size(), ChangesOf(i));
        }
    }
    // The passcode may not appear in stdout or stderr.
    EXPECT_FALSE(r.Out.contains(passcode));
    EXPECT_FALSE(r.Err.contains(passcode));
    // The store is closed before the files are read. Both the database and its -wal file are
    // searched, because SQLite in WAL mode keeps recent writes in the -wal file.
    store.Close();
    for (const char *suffix : {"", "-wal"})
        EXPECT_FALSE(ReadFile(history + suffix).contains(passcode)) << suffix;
}

TEST_F(CtlFleetWriteTest, DryRunPrintsEachMembersReviewAndSendsNoChange)
{
    ASSERT_NO_FATAL_FAILURE(StartWritePlant());
    const CtlResult r =
            RunCtl({"fleet", "write", Path("line.ris"), "--hosts", Path("plant.txt"), "--dry-run"});
    // Exit code 1 because the silent member fails even in a dry run.
    EXPECT_EQ(r.Code, 1) << r.Err.constData();

    // The reviews come first, one block per member read, in the list's
    // order, each line as the single write's dry run prints it.
    const qsizetype table = r.Out.indexOf("Host\tSerial Number");
    ASSERT_GT(table, 0) << r.Out.constData();
    QByteArray expected;
    for (int i = 0; i < WritePlant; ++i) {
        if (i == WriteSilent)
            continue;
        SCOPED_TRACE(i);
        // The single write's dry run prints one line per change, and this is the text the fleet
        // must indent under each member's heading.
        const CtlResult single = RunCtl(Single(i) + QStringList {"write", Path("line.ris"), "--dry-run"});
        ASSERT_EQ(single.Code, 0) << single.Err.constData();
        ASSERT_EQ(single.Out.count('\n'), ChangesOf(i)) << single.Out.constData();
        // Each block has a heading "HOST (serial number N): K change(s)", singular when K is 1,
        // then each review line indented by two spaces, then a blank line. The locked member gets
        // a block too, since a dry run only reads; the silent member gets none.
        expected += Host(i).toLatin1() + " (serial number " + SerialOf(i) +
                "): " + QByteArray::number(ChangesOf(i)) + (ChangesOf(i) == 1 ? " change\n" : " changes\n");
        for (const QByteArray &line : single.Out.trimmed().split('\n'))
            expected += "  " + line + '\n';
        expected += '\n';
    }
    EXPECT_EQ(r.Out.left(table), expected);

    // The table is parsed from its header onward, so the review blocks do not end up among the
    // rows.
    const FleetTable t = ParseTable(r.Out.mid(table));
    ASSERT_EQ(t.Rows.size(), WritePlant) << r.Out.constData();
    for (int i = 0; i < WritePlant; ++i) {
        SCOPED_TRACE(i);
        if (i == WriteSilent) {
            EXPECT_TRUE(t.Rows[i][6].startsWith("failed: no answer")) << t.Rows[i][6].constData();
            continue;
        }
        // In a dry run every answering member, the locked one included, shows its changes, 0
        // written and "ok".
        EXPECT_EQ(t.Rows[i].mid(4), QByteArrayList({QByteArray::number(ChangesOf(i)), "0", "ok"}));
    }
    // 3 succeeded (members 0, 1 and 3) with 1 + 2 + 2 = 5 changes found and none written; the
    // silent member is the 1 failed.
    EXPECT_EQ(t.Summary,
              "fleet write: 4 indicator(s), 3 succeeded (dry run: 5 changes to write, nothing written), 1 "
              "failed");
    // Not a setting, not the passcode, not the save reached any member.
    for (int i = 0; i < WritePlant; ++i) {
        SCOPED_TRACE(i);
        const QByteArrayList got = ReceivedBy(i);
        EXPECT_TRUE(SetLines(got).isEmpty()) << SetLines(got).join(' ').constData();
        // No command beginning with PCD and no TDD1 may reach any member in a dry run.
        for (const QByteArray &command : got)
            EXPECT_FALSE(command.startsWith("PCD") || command == "TDD1") << command.constData();
    }
}

// A value the indicator would not take fails every member before anything
// goes out, with --yes as with --dry-run, as the single write refuses it.
TEST_F(CtlFleetWriteTest, ValueAnIndicatorWouldRefuseIsSentToNone)
{
    // Two members without faults, so the only reason to refuse is the bad value.
    ASSERT_NO_FATAL_FAILURE(StartPlant(2));
    // UDP.O.1's destination address with a part beyond 255.
    const qsizetype at = Default.indexOf("\r\nBDX11,");
    ASSERT_GE(at, 0);
    // The text between that CRLF and the next one: at + 2 skips the CRLF, and the length runs up
    // to the next CR.
    QByteArray line = Default.mid(at + 2, Default.indexOf("\r\n", at + 2) - at - 2);
    // A position above 0 makes sure there is a prefix before the quoted value to keep.
    const qsizetype quote = line.indexOf('"');
    ASSERT_GT(quote, 0);
    // The line keeps everything before the first quote, and the quoted value is replaced by an
    // address whose last part exceeds 255.
    line = line.left(quote) + "\"10.0.0.300\"";
    // A valid BRT60 is placed beside the bad line, so the test also shows that a good setting is
    // held back when another one fails.
    ASSERT_TRUE(WriteFile(Path("bad.ris"), "BRT60\r\n" + line + "\r\n"));
    // The same refusal is expected in both modes.
    for (const char *mode : {"--dry-run", "--yes"}) {
        SCOPED_TRACE(mode);
        const CtlResult r = RunCtl({"fleet", "write", Path("bad.ris"), "--hosts", Path("plant.txt"), mode});
        EXPECT_EQ(r.Code, 1) << r.Err.constData();
        // The table starts at the first "Host" followed by a tab; the text before it is the
        // review.
        const qsizetype table = r.Out.indexOf("Host\t");
        const FleetTable t = ParseTable(r.Out.mid(table));
        ASSERT_EQ(t.Rows.size(), 2) << r.Out.constData();
        for (const QByteArrayList &row : t.Rows)
            EXPECT_EQ(row.value(6),
                      "failed: Nothing was written: the indicator does not take UDP.O.1 DST.IP = "
                      "\"10.0.0.300\" (Not an address of four numbers 0 to 255).");
        // The dry run's review notes the bad value once for each of the 2 members; with --yes
        // there is no review, so there are 0 notes.
        EXPECT_EQ(r.Out.left(table).count("(the indicator does not take it: Not an address of four numbers"),
                  QByteArray(mode) == "--dry-run" ? 2 : 0)
                << r.Out.constData();
    }
    // After both runs, neither member has received a setting or the save.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QByteArrayList got = Received(*Sim, "m" + QByteArray::number(i) + ".tcp1");
        EXPECT_TRUE(SetLines(got).isEmpty()) << SetLines(got).join(' ').constData();
        EXPECT_FALSE(got.contains("TDD1"));
    }
}

// What fleet write refuses before it reaches any indicator.
struct WriteRefusal
{
    const char *Name;
    // The arguments, with placeholders that the test fills in before running fleet write.
    QStringList Args; // "%f": the settings file, "%h": the hosts file, "%d": the test's folder
    // Exit code 2 for argument errors; 3 when the history cannot be opened for writing.
    int Code;
    const char *Said;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const WriteRefusal &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

// Each case must be refused before any link opens. A passcode file that holds a settings file
// fails the digits rule, and a folder given as the history is refused with exit code 3.
const WriteRefusal WriteRefusals[] = {
        {"NeitherYesNorDryRun",
         {"fleet", "write", "%f", "--hosts", "%h"},
         2,
         "fleet write changes every indicator listed: give --yes to write, or --dry-run"},
        {"FromFindIsNoListToWriteTo",
         {"fleet", "write", "%f", "--from-find", "--yes"},
         2,
         "fleet write takes its indicators from --hosts FILE only"},
        {"YesAndDryRun",
         {"fleet", "write", "%f", "--hosts", "%h", "--yes", "--dry-run"},
         2,
         "give either --yes or --dry-run, not both"},
        {"NoFile", {"fleet", "write", "--hosts", "%h", "--yes"}, 2, "fleet write needs one settings file"},
        {"YesBelongsToWrite",
         {"fleet", "check", "--hosts", "%h", "--yes"},
         2,
         "--yes belongs to fleet write"},
        {"PasscodeBelongsToWrite",
         {"fleet", "diff", "%f", "--hosts", "%h", "--passcode-file", "%f"},
         2,
         "--passcode-file belongs to fleet write"},
        {"PasscodeFileWithoutDigits",
         {"fleet", "write", "%f", "--hosts", "%h", "--yes", "--passcode-file", "%f"},
         2,
         "the first line must be one to six digits"},
        // A folder is no database: found out before any indicator changes.
        {"HistoryThatCannotBeWritten",
         {"fleet", "write", "%f", "--hosts", "%h", "--yes", "--history", "%d"},
         3,
         "Nothing was written: the change history cannot record the writes"},
};

// The plant is started for each refusal only so that the test can show none of its members was
// reached.
class CtlFleetWriteRefusal : public CtlFleetWriteTest, public ::testing::WithParamInterface<WriteRefusal>
{
};

TEST_P(CtlFleetWriteRefusal, ReachesNoIndicator)
{
    ASSERT_NO_FATAL_FAILURE(StartWritePlant());
    QStringList args = GetParam().Args;
    for (QString &a : args)
        a.replace("%f", Path("line.ris")).replace("%h", Path("plant.txt")).replace("%d", Dir.path());
    const CtlResult r = RunCtl(args);
    EXPECT_EQ(r.Code, GetParam().Code) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(GetParam().Said)) << r.Err.constData();
    // A refusal prints nothing on stdout: no review and no table.
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.constData();
    for (int i = 0; i < WritePlant; ++i)
        EXPECT_TRUE(ReceivedBy(i).isEmpty()) << i;
}

// CaseName() turns each case's Name into the parameterized test's name.
INSTANTIATE_TEST_SUITE_P(Table, CtlFleetWriteRefusal, ::testing::ValuesIn(WriteRefusals), CaseName());

// Ctrl+C in the middle of a member's write: the line in flight gets its
// answer, no further line goes out, the member is locked again, its row says
// what it took, and no other member is started.
TEST_F(CtlFleetWriteTest, InterruptMidWriteSaysWhatTheMemberTookAndStartsNoOther)
{
    // As for the single write: the 112th reply of a member, ADR7's, comes
    // 700 ms late, so that the signal comes while it is awaited.
    ASSERT_NO_FATAL_FAILURE(
            StartPlant(3, {"--passcode", "271828", "--spike-every", "112", "--spike-ms", "700"}));
    // The file holds two settings, so a stop between them leaves one taken and one not.
    ASSERT_TRUE(WriteFile(Path("w.ris"), "ADR7\r\nENU3\r\n"));
    // The same passcode the simulator was started with, so the write can unlock.
    ASSERT_TRUE(WriteFile(Path("passcode"), "271828\n"));
    CtlProcess ctl;
    // With one job only member 0 runs. --no-history keeps this test free of a database, and the
    // 300 passed to --timeout leaves time for the delayed reply.
    ctl.Start({"fleet", "write", Path("w.ris"), "--hosts", Path("plant.txt"), "--yes", "--jobs", "1",
               "--timeout", "300", "--passcode-file", Path("passcode"), "--no-history"});
    // Waits until the simulator logs ADR7 arriving at member 0, with a limit of 30 seconds; the
    // signal then falls while that reply is pending.
    ASSERT_TRUE(Sim->waitForLog("m0.tcp1 < ADR7", 30000));
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGINT), 0);
    // The same 30-second limit applies to the exit after the signal.
    const CtlResult r = ctl.Finish(30000);

    EXPECT_EQ(r.Code, 128 + SIGINT) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    ASSERT_EQ(t.Rows.size(), 3) << r.Out.constData();
    // Changes 2, Written 1; the result text names the setting taken, the save not acknowledged and
    // the setting not taken.
    EXPECT_EQ(t.Rows[0].mid(4),
              QByteArrayList({"2", "1",
                              "interrupted: The write stopped. The indicator took 1 of the 2 "
                              "changes: ADDRESS = 7. Nothing was saved: the indicator did not "
                              "acknowledge the save. Not taken: UNITS = lb."}));
    for (int i = 1; i < 3; ++i) {
        // The rows of members 1 and 2 read "not started", and those members received nothing at
        // all.
        EXPECT_EQ(t.Rows[i].value(6), "not started") << i;
        EXPECT_TRUE(ReceivedBy(i).isEmpty()) << i;
    }
    // 1 change written, although the member counts as interrupted and not as succeeded.
    EXPECT_EQ(t.Summary,
              "fleet write: 3 indicator(s), 0 succeeded (1 change written), 0 failed, 1 interrupted, 2 not "
              "started");
    const QByteArrayList got = ReceivedBy(0);
    // ADR7 is the only setting received: ENU3 was never sent.
    EXPECT_EQ(SetLines(got), QByteArrayList {"ADR7"}) << "no setting after the signal";
    // The last command received is a bare PCD, which the message reads as the member being locked
    // again. value() gives an empty array when nothing was received.
    EXPECT_EQ(got.value(got.size() - 1), QByteArray("PCD")) << "locked again";
    EXPECT_FALSE(got.contains("TDD1"));
}

} // namespace
