// z810ctl and the change history against the simulator: each command that
// changes the indicator leaves exactly its event (a write, a refused write, a
// zero and a span calibration with the weight displayed before and after and
// the calibration checksum, readings that fail, a restore), --no-history
// none, the default database is the one the viewer uses, a failure to record
// is a warning only, and the history command lists, filters and exports the
// events.
#include "CtlRig.h"

#include "history/HistoryEvent.h"
#include "history/HistoryStore.h"
#include "settings/SettingsCompare.h"

#include "common/CaseName.h"

#include <QDir>
#include <QDirIterator>

namespace {

// The events of the database at Path, newest first.
QList<HistoryEvent> EventsIn(const QString &Path, const HistoryFilter &Filter = {})
{
    // Failures are recorded as non-fatal, so the caller goes on with whatever events came back and
    // can report them as well.
    HistoryStore store(Path);
    QString error;
    const QList<HistoryEvent> events = store.Events(Filter, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return events;
}

// The change a write of Edited over Original makes to Label's setting, as the
// review lists it.
HistoryChange ExpectedChange(const QByteArray &Original, const QByteArray &Edited, const QByteArray &Line)
{
    // Both texts are applied to separate settings objects and compared. Only the differences
    // carried by Line are kept, and the first of them is returned with "Page / Label" as its label
    // and the first and second values as before and after.
    IndicatorSettings first, second;
    first.ApplyLines(SplitSettingsText(Original));
    second.ApplyLines(SplitSettingsText(Edited));
    // Returns on the first difference; any further one carried by the same line is ignored.
    for (const SettingDifference &d : DifferencesInLines(CompareSettings(first, second), {Line}))
        return {d.Page + QStringLiteral(" / ") + d.Label, d.First, d.Second};
    // When Line carries no difference, the test fails here and an empty change is returned, which
    // cannot match an event.
    ADD_FAILURE() << "no difference carried by " << Line.constData();
    return {};
}

// Returns the first calibration value with that label. "(missing)" tells an absent label apart
// from an empty value.
QString ValueOf(const HistoryEvent &Event, const QString &Label)
{
    for (const HistoryValue &v : Event.CalibrationValues)
        if (v.Label == Label)
            return v.Value;
    return QStringLiteral("(missing)");
}

// A forward declaration, so that HistoryCase's function pointers can take the fixture, which is
// defined after it.
class CtlHistory;

struct HistoryCase
{
    const char *Name;
    // The options the test's own simulator is started with.
    QStringList SimArgs;
    // Prepares the test's files; returns the command after the link options.
    QStringList (*Command)(CtlHistory &Test);
    // The exit code expected from the command.
    int Code;
    HistoryOperation Operation;
    HistoryOutcome Outcome;
    // Runs after the checks that every case shares, for what is specific to the operation.
    void (*Check)(CtlHistory &Test, const HistoryEvent &Event);
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const HistoryCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

// The fixture exposes Default and Path, and holds the state the case functions share: Command
// fills it and Check reads it.
class CtlHistory : public CtlSimTest, public ::testing::WithParamInterface<HistoryCase>
{
public:
    // The table's functions prepare the test's files.
    using CtlSimTest::Default;
    using CtlSimTest::Path;
    // Every case records into this database, which is then read back.
    QString History() const { return Path("history.sqlite"); }
    // The settings text that Command wrote, kept so Check can work out the expected changes.
    QByteArray Edited;
    QString CalFile;
    // The checksum of the simulator's blocks, from a backup of another
    // simulator with the same serial number (its blocks are the same).
    int Checksum = -1;
    // A second default simulator is backed up, and the number after "\r\nChecksum=" is read up to
    // the next CR. That marker is 11 characters long, so a missing one gives -1 + 11 = 10 and
    // fails the check below.
    void TakeChecksum()
    {
        SimProcess source;
        ASSERT_TRUE(source.ok());
        ASSERT_EQ(RunCtl(TcpArgs(source) + QStringList {"cal-backup", "-o", Path("sum.cal")}).Code, 0);
        const QByteArray file = ReadFile(Path("sum.cal"));
        const qsizetype at = file.indexOf("\r\nChecksum=") + 11;
        ASSERT_GT(at, 11);
        // toInt takes only the digits between the marker and the CR.
        Checksum = file.mid(at, file.indexOf('\r', at) - at).toInt();
    }
};

TEST_P(CtlHistory, LeavesExactlyTheEvent)
{
    const HistoryCase &c = GetParam();
    // Each case starts its own simulator, so the database holds only that case's event.
    SimProcess sim(Defaults(c.SimArgs));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // Command may fail via EXPECT or ASSERT while preparing files; HasFailure stops the test
    // before the command runs.
    const QStringList command = c.Command(*this);
    ASSERT_FALSE(HasFailure());
    // The bounds are widened by 1 ms on each side, so an event stamped within the same millisecond
    // as either bound still falls inside.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    // The link options first, then the case's command, then the database.
    const CtlResult r = RunCtl(TcpArgs(sim) + command + QStringList {"--history", History()});
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    EXPECT_EQ(r.Code, c.Code) << r.Err.constData();
    // No warning that mentions the change history may appear, which would show the event failed to
    // record.
    EXPECT_FALSE(r.Err.contains("change history")) << r.Err.constData();

    const QList<HistoryEvent> events = EventsIn(History());
    // Exactly one event: the command records its operation once, and nothing else writes to this
    // database.
    ASSERT_EQ(events.size(), 1);
    const HistoryEvent &e = events.first();
    EXPECT_EQ(HistoryOperationName(e.Operation), HistoryOperationName(c.Operation));
    EXPECT_EQ(HistoryOutcomeName(e.Outcome), HistoryOutcomeName(c.Outcome)) << e.Detail.toStdString();
    // The identity the default simulator reports.
    EXPECT_EQ(e.Serial, "81000417");
    EXPECT_EQ(e.Version, "1.5.3");
    EXPECT_EQ(e.IndicatorId, "SCALE1");
    EXPECT_EQ(e.Link, QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    EXPECT_EQ(e.UserName, CurrentUserName());
    EXPECT_FALSE(e.UserName.isEmpty());
    EXPECT_TRUE(e.TimeUtc >= before && e.TimeUtc <= after)
            << e.TimeUtc.toString(Qt::ISODateWithMs).toStdString();
    c.Check(*this, e);
}

// A passcode nobody would find by chance in a database.
constexpr const char *Passcode = "918273";

const HistoryCase Cases[] = {
        {"Write",
         {"--passcode", Passcode},
         [](CtlHistory &T) {
             // Two settings are edited, so a completed write records exactly two changes.
             T.Edited = EditLines(T.Default, {{"BRT80", "BRT60"}, {"ENU2", "ENU3"}});
             EXPECT_TRUE(WriteFile(T.Path("w.ris"), T.Edited));
             return QStringList {"write", T.Path("w.ris"), "--passcode", Passcode};
         },
         0,
         HistoryOperation::SettingsFileWrite,
         HistoryOutcome::Completed,
         [](CtlHistory &T, const HistoryEvent &E) {
             // The expected changes are worked out from the same texts, one per edited line, and
             // labelled the way the review labels them.
             const QList<HistoryChange> expected = {ExpectedChange(T.Default, T.Edited, "ENU3"),
                                                    ExpectedChange(T.Default, T.Edited, "BRT60")};
             // Labels are compared as a set, so the order of the event's changes does not matter;
             // value() yields empty changes if fewer than two were recorded.
             EXPECT_EQ(QSet<QString>({E.Changes.value(0).Label, E.Changes.value(1).Label}),
                       QSet<QString>({expected[0].Label, expected[1].Label}));
             EXPECT_EQ(E.Changes.size(), 2);
             for (const HistoryChange &change : expected)
                 EXPECT_TRUE(E.Changes.contains(change))
                         << change.Label.toStdString() << ": " << change.Before.toStdString() << " -> "
                         << change.After.toStdString();
             EXPECT_EQ(E.Detail, QStringLiteral("Settings file \"%1\".").arg(T.Path("w.ris")));
             // Never the passcode, in the database or its log.
             for (const char *suffix : {"", "-wal"})
                 EXPECT_FALSE(ReadFile(T.History() + suffix).contains(Passcode)) << suffix;
         }},
        {"RefusedWrite",
         {"--refuse", "BRT60"},
         [](CtlHistory &T) {
             // The simulator refuses BRT60, so the write exits 1 and the event records the
             // refusal.
             T.Edited = EditLines(T.Default, {{"BRT80", "BRT60"}});
             EXPECT_TRUE(WriteFile(T.Path("w.ris"), T.Edited));
             return QStringList {"write", T.Path("w.ris")};
         },
         1,
         HistoryOperation::SettingsFileWrite,
         HistoryOutcome::Refused,
         [](CtlHistory &, const HistoryEvent &E) {
             // A refused write records no change at all.
             EXPECT_TRUE(E.Changes.isEmpty()) << "nothing the indicator did not take";
             EXPECT_TRUE(E.Detail.contains("The indicator refused")) << E.Detail.toStdString();
         }},
        {"Zero",
         {"--cal-steps", "1", "--steady"},
         [](CtlHistory &T) {
             // The checksum comes from a separate simulator before the zero; this case expects the
             // event's before and after checksums to equal it.
             T.TakeChecksum();
             return QStringList {"zero", "--yes", "--save"};
         },
         0,
         HistoryOperation::Zero,
         HistoryOutcome::Completed,
         [](CtlHistory &T, const HistoryEvent &E) {
             EXPECT_EQ(ValueOf(E, "Saved"), "yes");
             EXPECT_NE(ValueOf(E, "Zero (mV/V)"), "(missing)");
             EXPECT_TRUE(E.Changes.isEmpty());
             // 125.40 on the platform, zeroed.
             EXPECT_EQ(ValueOf(E, "As found"), "125.40");
             EXPECT_EQ(ValueOf(E, "As left"), "0.00");
             EXPECT_EQ(E.ChecksumBefore, T.Checksum);
             EXPECT_EQ(E.ChecksumAfter, T.Checksum);
         }},
        {"Span",
         {"--cal-steps", "1", "--steady"},
         [](CtlHistory &T) {
             T.TakeChecksum();
             // No --save is given, so the event's Saved value must be "no".
             return QStringList {"span", "100", "--yes"};
         },
         0,
         HistoryOperation::Span,
         HistoryOutcome::Completed,
         [](CtlHistory &T, const HistoryEvent &E) {
             EXPECT_EQ(ValueOf(E, "Test weight"), "100.00 kg");
             // The span makes the 125.40 on the platform read as the test
             // weight.
             EXPECT_EQ(ValueOf(E, "As found"), "125.40");
             EXPECT_EQ(ValueOf(E, "As left"), "100.00");
             EXPECT_EQ(ValueOf(E, "Saved"), "no");
             EXPECT_EQ(E.ChecksumBefore, T.Checksum);
             EXPECT_EQ(E.ChecksumAfter, T.Checksum);
         }},
        {"ZeroWhoseReadingsFail",
         {"--cal-steps", "1", "--refuse", "MSV,BCA"},
         [](CtlHistory &) {
             return QStringList {"zero", "--yes"};
         },
         0,
         HistoryOperation::Zero,
         HistoryOutcome::Completed,
         [](CtlHistory &, const HistoryEvent &E) {
             EXPECT_EQ(ValueOf(E, "As found"), "not read");
             EXPECT_EQ(ValueOf(E, "As left"), "not read");
             // The event carries no checksum on either side.
             EXPECT_FALSE(E.ChecksumBefore || E.ChecksumAfter);
             EXPECT_NE(ValueOf(E, "Zero (mV/V)"), "(missing)");
         }},
        {"Restore",
         {},
         [](CtlHistory &T) {
             // The backup comes from a separate simulator, so the test's own simulator receives
             // only the restore.
             T.CalFile = T.Path("a.cal");
             // The backup itself changes nothing and records nothing.
             SimProcess source;
             EXPECT_TRUE(source.ok());
             EXPECT_EQ(RunCtl(TcpArgs(source) + QStringList {"cal-backup", "-o", T.CalFile}).Code, 0);
             return QStringList {"cal-restore", T.CalFile, "--yes"};
         },
         0,
         HistoryOperation::CalibrationRestore,
         HistoryOutcome::Completed,
         [](CtlHistory &T, const HistoryEvent &E) {
             EXPECT_EQ(ValueOf(E, "File"), T.CalFile);
             EXPECT_EQ(ValueOf(E, "Blocks restored"), "0, 1, 2, 3, 4");
             EXPECT_EQ(ValueOf(E, "Saved"), "no") << "no --save";
             // The five blocks sent are the backup's: its checksum.
             const QByteArray file = ReadFile(T.CalFile);
             // The same parsing as in TakeChecksum: the digits after the 11-character marker, up
             // to the next CR.
             const qsizetype at = file.indexOf("\r\nChecksum=") + 11;
             ASSERT_GT(at, 11);
             // A restore records no before checksum; the after checksum equals the restored
             // file's.
             EXPECT_FALSE(E.ChecksumBefore);
             EXPECT_EQ(E.ChecksumAfter, file.mid(at, file.indexOf('\r', at) - at).toInt());
         }},
};

INSTANTIATE_TEST_SUITE_P(Table, CtlHistory, ::testing::ValuesIn(Cases), CaseName());

using CtlHistoryFiles = CtlSimTest;

// The viewer's database unless told otherwise, none with --no-history, and a
// database that cannot be written only warns.
TEST_F(CtlHistoryFiles, DefaultPlaceNoHistoryAndAFailureToRecord)
{
    SimProcess sim({"--cal-steps", "1"});
    ASSERT_TRUE(sim.ok());
    // HOME and XDG_DATA_HOME point into the test's folder, so the default database lands in
    // data/Z810Viewer and not in the user's real one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("HOME", Path("home"));
    const QString viewers = Path("data/Z810Viewer/history.sqlite");

    // With --no-history even the data folder must not be made.
    CtlResult r = RunCtl(TcpArgs(sim) + QStringList {"--no-history", "zero", "--yes"}, env);
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_FALSE(QDir(Path("data")).exists()) << "nothing recorded anywhere";

    // Without --history, the event goes to the viewer's database under the redirected data folder.
    r = RunCtl(TcpArgs(sim) + QStringList {"zero", "--yes"}, env);
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    ASSERT_TRUE(QFile::exists(viewers));
    EXPECT_EQ(EventsIn(viewers).size(), 1);
    // The history command, run with the same environment, reads that same default database.
    r = RunCtl({"history"}, env);
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(r.Out.count("\tzero\tcompleted\t"), 1) << r.Out.constData();

    // A folder that cannot be made: the zero is done, and the person told.
    ASSERT_TRUE(WriteFile(Path("plain"), "not a folder"));
    r = RunCtl(TcpArgs(sim) + QStringList {"zero", "--yes", "--save", "--history", Path("plain/h.sqlite")});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("The change history could not be written: ")) << r.Err.constData();
    // The save (TDD1) still reached the simulator, showing the zero finished despite the warning.
    EXPECT_TRUE(Received(sim, "tcp3").contains("TDD1"));
}

TEST_F(CtlHistoryFiles, HistoryListsFiltersAndExports)
{
    const QString history = Path("history.sqlite");
    {
        // The block closes both simulators before the history is read.
        SimProcess first({"--cal-steps", "1"});
        // A second serial number lets filters and output tell the two events apart.
        SimProcess second({"--cal-steps", "1", "--serial", "12345"});
        ASSERT_TRUE(first.ok() && second.ok());
        ASSERT_EQ(RunCtl(TcpArgs(first) + QStringList {"zero", "--yes", "--history", history}).Code, 0);
        ASSERT_EQ(RunCtl(TcpArgs(second) + QStringList {"direct", "0.5", "2", "--yes", "--history", history})
                          .Code,
                  0);
    }
    const QByteArray header = "Time\tUser\tSerial Number\tVersion\tID\tLink\tOperation\tOutcome\tDetail\n";

    CtlResult r = RunCtl({"history", "--history", history});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Out.startsWith(header)) << r.Out.constData();
    // Splitting on newlines leaves an empty last piece. The count below is the header, the direct
    // event with 6 values under it, the zero event with 5 values, and that empty piece.
    const QByteArrayList lines = r.Out.split('\n');
    // Newest first; the values indented below their event.
    const qsizetype direct = r.Out.indexOf("\t12345\t1.5.3\tSCALE1\t");
    const qsizetype zero = r.Out.indexOf("\t81000417\t1.5.3\tSCALE1\t");
    EXPECT_TRUE(direct > 0 && zero > direct) << r.Out.constData();
    // The values are indented two spaces below their event, with mV/V shown to four decimals.
    EXPECT_TRUE(r.Out.contains("\tdirect\tcompleted\t\n  Zero (mV/V): 0.5000\n  Span (mV/V): 2.0000\n  As found: "))
            << r.Out.constData();
    // Each calibration with its values, the weight displayed before and
    // after, the save and the checksum.
    EXPECT_EQ(lines.size(), 1 + 1 + 6 + 1 + 5 + 1) << r.Out.constData();

    // One operation: the names the window's filter uses.
    for (const auto &[operation, listed] : {std::pair {"direct", "\tdirect\t"}, std::pair {"zero", "\tzero\t"}}) {
        SCOPED_TRACE(operation);
        // Each filter name must select only the event of that operation.
        r = RunCtl({"history", "--operation", operation, "--history", history});
        ASSERT_EQ(r.Code, 0) << r.Err.constData();
        EXPECT_EQ(r.Out.count("\tcompleted\t"), 1) << r.Out.constData();
        EXPECT_TRUE(r.Out.contains(listed)) << r.Out.constData();
    }
    // No span was recorded, so the output is only the header.
    r = RunCtl({"history", "--operation", "span", "--history", history});
    EXPECT_EQ(r.Out, header);

    r = RunCtl({"history", "--serial", "81000417", "--history", history});
    ASSERT_EQ(r.Code, 0);
    EXPECT_TRUE(r.Out.contains("\tzero\t"));
    EXPECT_FALSE(r.Out.contains("12345"));

    // A start date of tomorrow excludes both events and leaves only the header.
    r = RunCtl({"history", "--since", QDate::currentDate().addDays(1).toString(Qt::ISODate), "--history",
                history});
    ASSERT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, header);

    r = RunCtl({"history", "--csv", "--serial", "12345", "--history", history});
    ASSERT_EQ(r.Code, 0);
    EXPECT_TRUE(r.Out.startsWith("id,local_time,utc_time,user,serial,")) << r.Out.constData();
    // The CSV rows end in CRLF: one for the header and one for the single event with no changes.
    EXPECT_EQ(r.Out.count("\r\n"), 2) << "the header and the one event without changes";
    EXPECT_TRUE(r.Out.contains(",12345,1.5.3,SCALE1,")) << r.Out.constData();
}

TEST(CtlHistoryUsage, BadArgumentsExitTwoAndAnUnreadableDatabaseThree)
{
    const struct
    {
        QStringList Args;
        const char *Message;
    } usage[] = {
            {{"history", "extra"}, "history takes no arguments"},
            {{"history", "--since", "2026-02-30"}, "--since takes a date as yyyy-MM-dd"},
            {{"history", "--operation", "calibrate"},
             "--operation takes one of: settings-write, settings-file-write, zero, span, direct"},
            {{"history", "--no-history"}, "unknown option '--no-history' for history"},
            {{"--tcp", "127.0.0.1:1", "history"}, "history reads the change history and takes no connection"},
            {{"--no-history", "--tcp", "127.0.0.1:1", "identify"},
             "--no-history is for the commands that change"},
            {{"--tcp", "127.0.0.1:1", "zero", "--no-history", "--history", "h"},
             "give either --history or --no-history"},
    };
    // Every malformed call exits 2 with its message on stderr.
    for (const auto &u : usage) {
        SCOPED_TRACE(u.Args.join(' ').toStdString());
        const CtlResult r = RunCtl(u.Args);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Err.contains(u.Message)) << r.Err.constData();
    }
    QTemporaryDir dir;
    // A directory is no database, so reading it exits 3.
    CtlResult r = RunCtl({"history", "--history", dir.path()});
    EXPECT_EQ(r.Code, 3);
    EXPECT_TRUE(r.Err.contains("The change history could not be read")) << r.Err.constData();
    // A database path inside a missing folder also exits 3.
    r = RunCtl({"history", "--history", dir.filePath("none/h.sqlite")});
    EXPECT_EQ(r.Code, 3);
    // A missing file in an existing folder reads as an empty history and exits 0, and reading must
    // not create the file.
    r = RunCtl({"history", "--history", dir.filePath("new.sqlite")});
    EXPECT_EQ(r.Code, 0) << "no database yet: an empty history";
    EXPECT_FALSE(QFile::exists(dir.filePath("new.sqlite"))) << "reading makes none";
}

} // namespace
