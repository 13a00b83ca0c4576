// z810ctl fleet against a simulated plant (z810sim --count): check, backup and
// diff over many links at once, members that stay silent or hang up, hosts
// files, the finder as the source, and Ctrl+C in the middle of a run.
#include "CtlRig.h"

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
    QByteArrayList Header;
    QList<QByteArrayList> Rows;
    QByteArray Summary;
};

FleetTable ParseTable(const QByteArray &Out)
{
    QByteArrayList lines = Out.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    FleetTable t;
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
constexpr int Locked = 1;
constexpr int Silent = 2;
constexpr int HangsUp = 4;

QByteArray SerialOf(int Member) { return QByteArray::number(81000417 + Member); }

class CtlFleetTest : public CtlSimTest
{
protected:
    void StartPlant(int Count = Members, const QStringList &Extra = {})
    {
        QStringList args {"--count", QString::number(Count)};
        if (Count == Members)
            args << QStringList {"--silent-index",   QString::number(Silent),
                                 "--hang-up-index",  QString::number(HangsUp),
                                 "--passcode",       "1234",
                                 "--passcode-index", QString::number(Locked)};
        Sim = std::make_unique<SimProcess>(args + Extra);
        ASSERT_TRUE(Sim->ok()) << Sim->error().toStdString();
        ASSERT_EQ(Sim->ports().size(), Count);
        QByteArray hosts;
        for (int i = 0; i < Count; ++i)
            hosts += Host(i).toLatin1() + '\n';
        ASSERT_TRUE(WriteFile(Path("plant.txt"), hosts));
    }
    QString Host(int Member) const { return QStringLiteral("127.0.0.1:%1").arg(Sim->ports().at(Member)); }
    QStringList Single(int Member) const { return {"--tcp", Host(Member), "--quiet"}; }

    std::unique_ptr<SimProcess> Sim;
};

TEST_F(CtlFleetTest, BackupNamesTheSilentAndTheHungUpMembersAndWritesTheOthersWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    const QString dir = Path("backups");
    const CtlResult r =
            RunCtl({"fleet", "backup", "--dir", dir, "--hosts", Path("plant.txt"), "--jobs", "4"});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Result");
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    for (int i = 0; i < Members; ++i) {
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
    EXPECT_EQ(t.Summary, "fleet backup: 6 indicator(s), 4 succeeded, 2 failed");

    // One folder per member backed up, each with its two files and nothing
    // else (no file of a backup cut short).
    const QDir backups(dir);
    const QStringList folders =
            backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    EXPECT_EQ(folders, QStringList({SerialOf(0), SerialOf(Locked), SerialOf(3), SerialOf(5)}));

    // The files are those the single commands write, started side by side.
    std::vector<std::unique_ptr<CtlProcess>> singles;
    const QList<int> good {0, Locked, 3, 5};
    for (int i : good) {
        singles.push_back(std::make_unique<CtlProcess>());
        singles.back()->Start(Single(i) +
                              QStringList {"read", "-o", Path("single.ris") + QString::number(i)});
        singles.push_back(std::make_unique<CtlProcess>());
        singles.back()->Start(Single(i) +
                              QStringList {"cal-backup", "-o", Path("single.cal") + QString::number(i)});
    }
    for (auto &p : singles) {
        const CtlResult s = p->Finish();
        EXPECT_EQ(s.Code, 0) << s.Err.constData();
    }
    for (int i : good) {
        SCOPED_TRACE(i);
        const QDir folder(backups.filePath(QString::fromLatin1(SerialOf(i))));
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
        const QString date = files[0].mid(12, 10);
        EXPECT_EQ(files, QStringList({"calibration-" + date + ".cal", "settings-" + date + ".ris"}));
        EXPECT_TRUE(QDate::fromString(date, "yyyy-MM-dd").isValid()) << date.toStdString();
        const QByteArray settings = ReadFile(folder.filePath(files[1]));
        EXPECT_EQ(settings.count("\r\n"), 68);
        EXPECT_EQ(settings, ReadFile(Path("single.ris") + QString::number(i)));
        const QByteArray calibration = ReadFile(folder.filePath(files[0]));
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
    const CtlResult r = RunCtl({"fleet", "check", "--hosts", Path("plant.txt"), "--jobs", "3"});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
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
        EXPECT_FALSE(row[4].isEmpty());
        EXPECT_EQ(row[5], i == Locked ? "yes" : "no");
        EXPECT_EQ(row[6], "ok");
    }
    EXPECT_EQ(t.Summary, "fleet check: 6 indicator(s), 5 succeeded, 1 failed");
    for (int i = 0; i < Members; ++i)
        EXPECT_TRUE(SetLines(Received(*Sim, "m" + QByteArray::number(i) + ".tcp1")).isEmpty()) << i;
}

TEST_F(CtlFleetTest, DiffCountsWhatDiffersFromTheReferenceAsTheSingleDiffDoes)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    // The settings of a simulator on its own: member 0's, but for the clock.
    ASSERT_TRUE(WriteFile(Path("reference.ris"), Default));
    const CtlResult r = RunCtl({"fleet", "diff", Path("reference.ris"), "--hosts", Path("plant.txt")});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    EXPECT_EQ(t.Header.join('|'), "Host|Serial Number|Version|ID|Differences|Result");
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    EXPECT_EQ(t.Rows[0].mid(4), QByteArrayList({"0", "same"}));
    EXPECT_TRUE(t.Rows[Silent][5].startsWith("failed: ")) << t.Rows[Silent][5].constData();
    EXPECT_TRUE(t.Rows[HangsUp][5].startsWith("failed: ")) << t.Rows[HangsUp][5].constData();
    for (int i : {3, 5}) {
        SCOPED_TRACE(i);
        const CtlResult single = RunCtl(Single(i) + QStringList {"diff", Path("reference.ris")});
        EXPECT_EQ(single.Code, 1) << single.Err.constData();
        EXPECT_EQ(t.Rows[i][4], QByteArray::number(single.Out.count('\n')));
        EXPECT_EQ(t.Rows[i][5], "differs");
    }
    EXPECT_EQ(t.Summary,
              "fleet diff: 6 indicator(s), 4 succeeded (3 differ from " + Path("reference.ris").toLatin1() +
                      "), 2 failed");
}

// A hosts file's comments, blank lines, duplicates and bad lines.
struct HostsCase
{
    const char *Name;
    const char *Text; // %0 and %1: the two members' host:port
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

TEST_F(CtlFleetTest, HostsFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant(2));
    for (const HostsCase &c : HostsCases) {
        SCOPED_TRACE(c.Name);
        const auto fill = [&](QString Text) {
            return Text.replace("%0", Host(0)).replace("%1", Host(1)).replace("%f", Path("hosts.txt"));
        };
        ASSERT_TRUE(WriteFile(Path("hosts.txt"), fill(c.Text).toLatin1()));
        const CtlResult r = RunCtl({"fleet", "check", "--hosts", Path("hosts.txt")});
        EXPECT_EQ(r.Code, c.Code) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains(fill(c.Said).toLatin1())) << r.Err.constData();
        if (c.Rows < 0) {
            EXPECT_TRUE(r.Out.isEmpty()) << r.Out.constData();
            continue;
        }
        const FleetTable t = ParseTable(r.Out);
        ASSERT_EQ(t.Rows.size(), c.Rows) << r.Out.constData();
        EXPECT_EQ(t.Rows[0][0], Host(0).toLatin1());
        EXPECT_EQ(t.Rows[1][0], Host(1).toLatin1());
    }
}

TEST_F(CtlFleetTest, FromFindTakesEachAnsweringMemberAtItsPort)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant(3, {"--discovery", "127.0.0.1:0"}));
    const CtlResult r = RunCtl({"fleet", "check", "--from-find", "--broadcast", "127.0.0.1", "--port",
                                QString::number(Sim->discoveryPort()), "--wait", "1"});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    ASSERT_EQ(t.Rows.size(), 3) << r.Out.constData();
    QByteArrayList got;
    for (const QByteArrayList &row : t.Rows)
        got << row[0] + ' ' + row[1];
    QByteArrayList expected;
    for (int i = 0; i < 3; ++i)
        expected << Host(i).toLatin1() + ' ' + SerialOf(i);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(CtlFleetTest, InterruptStopsTheRunningLinksAndStartsNoOther)
{
    ASSERT_NO_FATAL_FAILURE(StartPlant());
    const QString dir = Path("backups");
    CtlProcess ctl;
    ctl.Start({"fleet", "backup", "--dir", dir, "--hosts", Path("plant.txt"), "--jobs", "2"});
    // Both links are in the middle of their settings read.
    ASSERT_TRUE(Sim->waitForLog("m0.tcp1 < CWT?", 20000));
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGINT), 0);
    const CtlResult r = ctl.Finish();
    EXPECT_EQ(r.Code, 128 + SIGINT) << r.Err.constData();
    const FleetTable t = ParseTable(r.Out);
    ASSERT_EQ(t.Rows.size(), Members) << r.Out.constData();
    EXPECT_EQ(t.Rows[0][4], "interrupted");
    EXPECT_EQ(t.Rows[1][4], "interrupted");
    for (int i = 2; i < Members; ++i)
        EXPECT_EQ(t.Rows[i][4], "not started") << i;
    EXPECT_EQ(t.Summary, "fleet backup: 6 indicator(s), 0 succeeded, 0 failed, 2 interrupted, 4 not started");
    // No file was begun, and the members not started were never reached.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (int i = 2; i < Members; ++i)
        EXPECT_TRUE(Received(*Sim, "m" + QByteArray::number(i) + ".tcp1").isEmpty()) << i;
}

} // namespace
