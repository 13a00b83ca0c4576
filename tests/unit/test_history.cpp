// The change history: events recorded and listed back through filters, several
// processes recording into one database, a damaged database set aside, a
// folder that cannot be written, the CSV export, and the events a calibration
// certificate takes.
#include "history/CalibrationCertificate.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"

#include "CaseName.h"
#include "ChildProcess.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set in the child processes of ConcurrentWriters: "path|writer|count".
constexpr char ChildVariable[] = "Z810_HISTORY_WRITER";

// Tests the change-history store, its CSV export and the choice of certificate steps. Helpers
// build events with a fixed user, version and link and a +1 h offset, and filters whose empty
// fields select everything; Utc reads an ISO time and marks it as UTC without shifting it. Most
// tests record through a HistoryStore and read back with Events. ConcurrentWriters launches this
// same binary twice with an environment variable set, so HistoryWriterChild.Records runs as extra
// writers. Other tests run a lambda in a child process to change user or limit file size, and
// damaged or newer databases are prepared through a separately named QSqlDatabase connection that
// is removed before the store reopens the file.
QDateTime Utc(const char *Text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(Text), Qt::ISODateWithMs);
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Only time, serial, operation and outcome vary. The offset is fixed at +3600 s, so local times in
// these tests are one hour ahead of UTC.
HistoryEvent Event(const char *Time, const char *Serial, HistoryOperation Operation,
                   HistoryOutcome Outcome = HistoryOutcome::Completed)
{
    HistoryEvent e;
    e.TimeUtc = Utc(Time);
    e.UtcOffsetSeconds = 3600;
    e.UserName = QStringLiteral("tech");
    e.Serial = QString::fromLatin1(Serial);
    e.Version = QStringLiteral("1.23");
    e.IndicatorId = QStringLiteral("LINE 4");
    e.Link = QStringLiteral("/dev/ttyUSB0");
    e.Operation = Operation;
    e.Outcome = Outcome;
    return e;
}

// An empty serial, no operation, invalid times and a limit of 0 each leave that part of the filter
// open. The All and Serial cases show this: neither is cut short by a Limit of 0.
HistoryFilter Filter(const char *Serial, std::optional<HistoryOperation> Operation = std::nullopt,
                     const QDateTime &From = QDateTime(), const QDateTime &To = QDateTime(), int Limit = 0)
{
    HistoryFilter f;
    f.Serial = QString::fromLatin1(Serial);
    f.Operation = Operation;
    f.From = From;
    f.To = To;
    f.Limit = Limit;
    return f;
}

// Gives an empty array when the file cannot be opened.
QByteArray FileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened, was truncated, and took every byte.
bool WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

class History : public ::testing::Test
{
protected:
    // The tests never create the data folder, so the store must create it on first use.
    QString Path() const { return m_dir.filePath(QStringLiteral("data/history.sqlite")); }
    QTemporaryDir m_dir;
};

// Every field comes back as recorded, and each filter picks the events it
// names, newest first.
TEST_F(History, RecordsAndListsThroughFilters)
{
    // Events 3 and 4 share a timestamp, and the expected lists below put 4 before 3, so the later
    // record comes first.
    QList<HistoryEvent> events {
            Event("2026-03-02T09:00:00.000", "810123", HistoryOperation::SettingsWrite),
            Event("2026-03-02T09:05:00.250", "810123", HistoryOperation::Span, HistoryOutcome::Refused),
            Event("2026-03-31T23:59:59.999", "810999", HistoryOperation::Zero, HistoryOutcome::LinkLost),
            Event("2026-04-01T00:00:00.000", "810123", HistoryOperation::CalibrationRestore,
                  HistoryOutcome::Stopped),
            Event("2026-04-01T00:00:00.000", "", HistoryOperation::SettingsFileWrite),
    };
    // Texts with separators, quotes, line ends, Latin-1 bytes and text that
    // looks like SQL are stored as given.
    events[0].Changes = {{QStringLiteral("CAP1"), QStringLiteral("3000"), QStringLiteral("6000")},
                         {QStringLiteral("Z.BAND"), QStringLiteral("a,\"b\"\r\nc"), QString()},
                         {QString::fromLatin1("UNIT\xb5"), QStringLiteral("'); DROP TABLE events; --"),
                          QStringLiteral("\xe4\xf6")}};
    events[1].Detail = QStringLiteral("The indicator refused the span (error 105).");
    events[1].CalibrationValues = {{QStringLiteral("Weight"), QStringLiteral("150.00 kg")}};
    events[1].ChecksumBefore = 4711;
    events[3].CalibrationValues = {{QStringLiteral("Zero mV/V"), QStringLiteral("0.1234")},
                                   {QStringLiteral("Span mV/V"), QStringLiteral("1.9876")}};
    // The values 0 and 65535 must both come back exactly as recorded.
    events[3].ChecksumBefore = 0;
    events[3].ChecksumAfter = 65535;
    // With an offset of -5 h, event 4's local time falls on the previous day; this is checked
    // below.
    events[4].UtcOffsetSeconds = -5 * 3600;

    HistoryStore store(Path());
    for (const HistoryEvent &e : events)
        ASSERT_EQ(store.Record(e), std::nullopt);
    // The store numbers events 1, 2, … in the order recorded, and the expected copies need those
    // Ids to compare equal.
    for (qsizetype i = 0; i < events.size(); ++i)
        events[i].Id = i + 1;

    struct Case
    {
        const char *Name;
        HistoryFilter Filter;
        QList<int> Expected; // indices into events, newest first
    };
    // March runs from 03-01 up to but not including 04-01: event 2 at 23:59:59.999 is in, while
    // events 3 and 4 at exactly 04-01T00:00 are out. ToIsExclusive ends at event 1's own time,
    // leaving only event 0. Limit keeps the newest rows after the other filters, so
    // SerialWithLimit gives events 3 and 1 of that serial's three.
    const Case cases[] = {
            {"All", {}, {4, 3, 2, 1, 0}},
            {"Serial", Filter("810123"), {3, 1, 0}},
            {"UnknownSerial", Filter("810124"), {}},
            {"Operation", Filter("", HistoryOperation::Span), {1}},
            {"SerialAndOperation", Filter("810999", HistoryOperation::Span), {}},
            {"March", Filter("", {}, Utc("2026-03-01T00:00:00"), Utc("2026-04-01T00:00:00")), {2, 1, 0}},
            {"FromIsInclusive", Filter("", {}, Utc("2026-04-01T00:00:00")), {4, 3}},
            {"ToIsExclusive", Filter("", {}, {}, Utc("2026-03-02T09:05:00.250")), {0}},
            {"Limit", Filter("", {}, {}, {}, 2), {4, 3}},
            {"SerialWithLimit", Filter("810123", {}, {}, {}, 2), {3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const QList<HistoryEvent> listed = store.Events(c.Filter, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QList<HistoryEvent> expected;
        for (int i : c.Expected)
            expected << events[i];
        ASSERT_EQ(listed.size(), expected.size());
        for (qsizetype i = 0; i < listed.size(); ++i) {
            SCOPED_TRACE(i);
            // The == check prints nothing on failure, so changes and calibration values are also
            // compared with EXPECT_EQ to show which one differs.
            EXPECT_TRUE(listed[i] == expected[i]);
            EXPECT_EQ(listed[i].Changes, expected[i].Changes);
            EXPECT_EQ(listed[i].CalibrationValues, expected[i].CalibrationValues);
        }
    }
    // 00:00 UTC on April 1 with an offset of -5 h is 19:00 on March 31.
    EXPECT_EQ(events[4].LocalTime().toString(Qt::ISODate), QStringLiteral("2026-03-31T19:00:00-05:00"));
    // A second store on the same file (another program) sees the same events.
    HistoryStore other(Path());
    EXPECT_EQ(other.Events({}).size(), events.size());
}

// At UTC+1, event 0 is 11:00 and event 3 is 00:30 on March 2, while event 4 is 23:30 on March 1,
// so March 2 is the newest calibration day. Of that day's events the settings write drops out and
// the refused span stays, and the steps come oldest first, hence 3, 2, 0.
TEST(CertificateSteps, AreTheCalibrationEventsOfTheNewestCalibrationDay)
{
    // Newest first, as listed; local time is UTC+1, so 23:30 UTC on March 1
    // is already March 2 there.
    const QList<HistoryEvent> events {
            Event("2026-03-02T10:00:00.000", "810123", HistoryOperation::Zero),
            Event("2026-03-02T09:00:00.000", "810123", HistoryOperation::SettingsWrite),
            Event("2026-03-02T08:00:00.000", "810123", HistoryOperation::Span, HistoryOutcome::Refused),
            Event("2026-03-01T23:30:00.000", "810123", HistoryOperation::Direct),
            Event("2026-03-01T22:30:00.000", "810123", HistoryOperation::LinearisationSet),
            Event("2026-02-20T10:00:00.000", "810123", HistoryOperation::Zero),
    };
    const QList<HistoryEvent> steps = LastCalibrationSteps(events);
    EXPECT_EQ(steps, (QList<HistoryEvent> {events[3], events[2], events[0]}));
    EXPECT_TRUE(LastCalibrationSteps({events[1]}).isEmpty()) << "a write is no calibration";
}

// AllHistoryOperations must give the names in exactly this order. Each operation and outcome name
// must map back to its value, and names match with case, so Zero is not zero.
TEST(HistoryNames, StayAsTheyAre)
{
    // The names are stored in databases and typed on command lines.
    const QStringList names {
            "settings-write",      "settings-file-write", "zero", "span", "direct", "linearisation-set",
            "linearisation-clear", "calibration-restore"};
    QStringList actual;
    for (HistoryOperation o : AllHistoryOperations()) {
        actual << HistoryOperationName(o);
        EXPECT_EQ(HistoryOperationFromName(HistoryOperationName(o)), o);
        EXPECT_FALSE(HistoryOperationCaption(o).isEmpty());
    }
    EXPECT_EQ(actual, names);
    for (HistoryOutcome o : {HistoryOutcome::Completed, HistoryOutcome::Refused, HistoryOutcome::Stopped,
                             HistoryOutcome::LinkLost})
        EXPECT_EQ(HistoryOutcomeFromName(HistoryOutcomeName(o)), o);
    EXPECT_EQ(HistoryOperationFromName(QStringLiteral("Zero")), std::nullopt);
}

// The passcode cannot reach the database through the store: no table has a
// column for it. Detail and the changes' values are stored as given (see the
// round trip), so callers keep a passcode out of them.
TEST_F(History, HasNoPlaceForAPasscode)
{
    // Open creates the schema without recording an event, so the tables exist for inspection.
    HistoryStore store(Path());
    ASSERT_EQ(store.Open(), std::nullopt);
    // A separately named connection reads the file alongside the store's own connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    db.setDatabaseName(Path());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, "
                                              "pragma_table_info(m.name) p WHERE m.type = 'table'")));
        int columns = 0;
        while (query.next()) {
            ++columns;
            const QString column = query.value(1).toString().toLower();
            EXPECT_FALSE(column.contains(QLatin1String("pass")) || column.contains(QLatin1String("pcd")))
                    << query.value(0).toString().toStdString() << "." << column.toStdString();
        }
        // More than 10 columns shows the query really read the schema, so an empty result cannot
        // pass.
        EXPECT_GT(columns, 10);
    }
    // The handle is closed and emptied before removeDatabase, because Qt warns when a connection
    // is removed while a QSqlDatabase still refers to it.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

// The child side of ConcurrentWriters.
TEST(HistoryWriterChild, Records)
{
    // The variable holds path, serial and count separated by |. Without exactly three parts, as in
    // a normal run, the test skips.
    const QStringList args = qEnvironmentVariable(ChildVariable).split(QLatin1Char('|'));
    if (args.size() != 3)
        GTEST_SKIP() << "runs in the child processes of History.ConcurrentWritersLoseNoEvent";
    HistoryStore store(args[0]);
    for (int i = 0; i < args[2].toInt(); ++i) {
        // Each event carries the writer's name as serial and its index as Detail and as the
        // change's Before value, which the parent checks.
        HistoryEvent e = NewHistoryEvent(HistoryOperation::Zero);
        e.Serial = args[1];
        e.Detail = QString::number(i);
        e.Changes = {{QStringLiteral("CAP1"), QString::number(i), QString::number(i + 1)}};
        const std::optional<QString> error = store.Record(e);
        ASSERT_EQ(error, std::nullopt) << error->toStdString();
    }
}

// This process and two others record into one new database at once; each
// event is there exactly once, with its change.
TEST_F(History, ConcurrentWritersLoseNoEvent)
{
    constexpr int Count = 150;
    const QStringList writers {QStringLiteral("child1"), QStringLiteral("child2")};
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString &writer : writers) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable),
                   QStringList {Path(), writer, QString::number(Count)}.join('|'));
        child->setProcessEnvironment(env);
        // Output and errors share one channel, which readAll prints if a child fails.
        child->setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same binary limited to the child test, so it records through the same
        // store code.
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=HistoryWriterChild.Records")});
        ASSERT_TRUE(child->waitForStarted(10000));
        children.push_back(std::move(child));
    }
    // The parent records while the children run, so there are three writers at once.
    HistoryStore store(Path());
    for (int i = 0; i < Count; ++i) {
        HistoryEvent e = NewHistoryEvent(HistoryOperation::Span);
        e.Serial = QStringLiteral("parent");
        e.Detail = QString::number(i);
        e.Changes = {{QStringLiteral("CAP1"), QString::number(i), QString::number(i + 1)}};
        ASSERT_EQ(store.Record(e), std::nullopt);
    }
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }

    QString error;
    const QList<HistoryEvent> events = store.Events({}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Three writers of 150 events each make 450.
    EXPECT_EQ(events.size(), Count * 3);
    // For each writer, the Detail values must be distinct and number 150, so no event is lost or
    // doubled. Each change must carry the same index, so changes stay with their own event.
    for (const QString &writer : writers + QStringList {QStringLiteral("parent")}) {
        SCOPED_TRACE(writer.toStdString());
        QSet<QString> seen;
        for (const HistoryEvent &e : events)
            if (e.Serial == writer) {
                EXPECT_FALSE(seen.contains(e.Detail));
                seen.insert(e.Detail);
                ASSERT_EQ(e.Changes.size(), 1);
                EXPECT_EQ(e.Changes[0].Before, e.Detail);
            }
        EXPECT_EQ(seen.size(), Count);
    }
}

// One way to spoil a database, paired with a text that the store's notice about it must contain.
struct DamageCase
{
    const char *Name;
    // Spoils the database at the path (which holds two events).
    std::function<bool(const QString &Path)> Spoil;
    const char *Reason; // a part of the notice
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const DamageCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class HistoryDamage : public ::testing::TestWithParam<DamageCase>
{
protected:
    QTemporaryDir m_dir;
};

// A damaged file is renamed, never deleted, a new database takes its place,
// and the notice says where the old one went.
TEST_P(HistoryDamage, IsSetAsideAndANewOneStarted)
{
    const QString path = m_dir.filePath(QStringLiteral("history.sqlite"));
    {
        // The inner scope closes the first store before the file is spoilt. The two large events
        // push the file past the 8192 bytes that PagesOverwritten requires.
        HistoryStore store(path);
        HistoryEvent e = Event("2026-03-02T09:00:00", "810123", HistoryOperation::Zero);
        e.Detail = QString(4000, QLatin1Char('x')); // spreads the events over several pages
        ASSERT_EQ(store.Record(e), std::nullopt);
        ASSERT_EQ(store.Record(e), std::nullopt);
    }
    ASSERT_TRUE(GetParam().Spoil(path));
    // The spoilt bytes are kept to prove that the set-aside file is this same file, unchanged.
    const QByteArray spoilt = FileBytes(path);

    HistoryStore store(path);
    // Recording opens the file here, and it must still succeed, into a new database.
    ASSERT_EQ(store.Record(Event("2026-03-03T09:00:00", "810123", HistoryOperation::Span)), std::nullopt);
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("history.sqlite.damaged-*")});
    ASSERT_EQ(aside.size(), 1) << QDir(m_dir.path()).entryList().join(' ').toStdString();
    // The suffix is eight digits, a dash and six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^history\\.sqlite\\.damaged-\\d{8}-\\d{6}$"))
                        .match(aside[0])
                        .hasMatch())
            << aside[0].toStdString();
    EXPECT_EQ(FileBytes(m_dir.filePath(aside[0])), spoilt);
    EXPECT_TRUE(store.Notice().contains(m_dir.filePath(aside[0]))) << store.Notice().toStdString();
    EXPECT_TRUE(store.Notice().contains(QLatin1String(GetParam().Reason))) << store.Notice().toStdString();
    EXPECT_TRUE(store.Notice().contains(QLatin1String("a new one was started")));
    // Only the span recorded after the damage is in the new database.
    const QList<HistoryEvent> events = store.Events({});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].Operation, HistoryOperation::Span);

    // The next program to open it finds it sound.
    HistoryStore again(path);
    // The new file passes the store's checks, so this Open gives no notice.
    EXPECT_EQ(again.Open(), std::nullopt);
    EXPECT_TRUE(again.Notice().isEmpty());
}

// NotSqlite and TruncatedHeader leave no valid header. PagesOverwritten keeps the first 4096
// bytes, so only the integrity check can catch it. OtherTables is a valid SQLite file whose only
// table is not one of the store's.
const DamageCase DamageCases[] = {
        {"NotSqlite", [](const QString &Path) { return WriteBytes(Path, QByteArray(5000, 'z')); },
         "not an SQLite database"},
        {"TruncatedHeader", [](const QString &Path) { return WriteBytes(Path, FileBytes(Path).left(10)); },
         "not an SQLite database"},
        {"PagesOverwritten",
         [](const QString &Path) {
             // Keeps the header, spoils every page after the first.
             QByteArray bytes = FileBytes(Path);
             // Each byte from offset 4096 on is replaced by a value that changes with its offset,
             // and the size check makes sure more than one page is spoilt.
             for (qsizetype i = 4096; i < bytes.size(); ++i)
                 bytes[i] = char(0xa5 ^ i);
             return bytes.size() > 8192 && WriteBytes(Path, bytes);
         },
         "integrity check"},
        {"OtherTables",
         [](const QString &Path) {
             // The old file is removed so the new database holds nothing but the notes table. The
             // connection is cleaned up the same way as in HasNoPlaceForAPasscode.
             QFile::remove(Path);
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
             db.setDatabaseName(Path);
             bool ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
             db.close();
             db = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("other"));
             return ok;
         },
         "other tables"},
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryDamage, ::testing::ValuesIn(DamageCases), CaseName());

// A database a newer program wrote is refused and left as it is.
TEST_F(History, NewerSchemaIsRefusedAndKept)
{
    {
        // A sound database is created first, then its schema_version is raised to 99 through a
        // separate connection.
        HistoryStore store(Path());
        ASSERT_EQ(store.Open(), std::nullopt);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(Path());
        ASSERT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    }
    HistoryStore store(Path());
    // Record must fail with the common prefix and a reason that names a newer version.
    const std::optional<QString> error =
            store.Record(Event("2026-03-03T09:00:00", "1", HistoryOperation::Span));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QLatin1String("The change history could not be written: ")))
            << error->toStdString();
    EXPECT_TRUE(error->contains(QLatin1String("newer version"))) << error->toStdString();
    // No damaged-* file appears, because a newer database is not set aside the way a damaged one
    // is.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("*.damaged-*")}).size(),
              0);
}

// A folder that cannot be written and a full disk give the error text, and
// the events recorded before stay. Each runs in a child process: one under a
// file size limit (the full disk), one as an unprivileged user when the
// tests run as root (who writes into read-only folders).
TEST_F(History, ReadOnlyFolderGivesTheError)
{
    const QString folder = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The temporary folder is opened to others (0755) so the unprivileged user can reach ro, which
    // is made read-only (0555).
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QString path = folder + QStringLiteral("/history.sqlite");
    const ChildOutcome outcome = RunInChild([&](QString &Text) {
        // Root would write into the read-only folder anyway, so a run as root first drops to uid
        // 65534. If that fails, the child reports it and the test fails.
        if (::geteuid() == 0 && ::setuid(65534) != 0) {
            Text = QStringLiteral("setuid failed");
            return false;
        }
        HistoryStore store(path);
        const std::optional<QString> error =
                store.Record(Event("2026-03-03T09:00:00", "1", HistoryOperation::Zero));
        Text = error.value_or(QString());
        // The child succeeds only if Record returned an error, whose text is passed back.
        return error.has_value();
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder was made writable again just above, before any assertion can return. The error
    // must name the file, and no file may have been created.
    ASSERT_TRUE(outcome.Ok) << outcome.Text.toStdString();
    EXPECT_TRUE(outcome.Text.startsWith(
            QLatin1String("The change history could not be written: Cannot open \"") + path))
            << outcome.Text.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(History, FullDiskGivesTheErrorAndKeepsEarlierEvents)
{
    const QString path = Path();
    // The child runs under a file size limit of 512 KiB, the last argument. 1000 events of 20000
    // characters would far exceed it, so the loop stops at the first error, and success also needs
    // at least one event recorded before that error.
    const ChildOutcome outcome = RunInChild(
            [&](QString &Text) {
                HistoryStore store(path);
                HistoryEvent e = Event("2026-03-03T09:00:00", "1", HistoryOperation::Zero);
                e.Detail = QString(20000, QLatin1Char('x'));
                int recorded = 0;
                std::optional<QString> error;
                while (!error && recorded < 1000)
                    if (!(error = store.Record(e)))
                        ++recorded;
                Text = error.value_or(QStringLiteral("no error"));
                return error && recorded > 0;
            },
            512 * 1024);
    ASSERT_TRUE(outcome.Ok) << outcome.Text.toStdString();
    EXPECT_TRUE(outcome.Text.startsWith(QLatin1String("The change history could not be written: ")))
            << outcome.Text.toStdString();
    // Back in this process without the limit, the same file still lists the earlier events without
    // error and takes a new one, so the failed write spoilt nothing.
    HistoryStore store(path);
    QString error;
    EXPECT_GT(store.Events({}, &error).size(), 0);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(store.Record(Event("2026-03-03T10:00:00", "1", HistoryOperation::Zero)), std::nullopt);
}

// Event a has two changes and so gives two lines that repeat all its columns. Event b has none and
// gives one line with empty setting, before and after.
TEST_F(History, CsvHasOneLinePerChangeAndQuotesAsRfc4180)
{
    HistoryEvent a = Event("2026-03-02T09:00:00.000", "810123", HistoryOperation::SettingsWrite);
    a.Id = 7;
    a.Detail = QStringLiteral("said \"no\",\nthen yes");
    a.Changes = {{QStringLiteral("CAP1"), QStringLiteral("3000"), QStringLiteral("6000")},
                 {QStringLiteral("Z.BAND"), QStringLiteral("1,5"), QStringLiteral("\xe4")}};
    HistoryEvent b =
            Event("2026-03-02T09:05:00.250", "810123", HistoryOperation::Span, HistoryOutcome::Refused);
    b.Id = 8;
    b.UtcOffsetSeconds = 0;
    b.CalibrationValues = {{QStringLiteral("Weight"), QStringLiteral("150.00 kg")},
                           {QStringLiteral("Counts"), QStringLiteral("15000")}};
    b.ChecksumBefore = 4711;

    const QByteArray head =
            "id,local_time,utc_time,user,serial,version,indicator_id,link,operation,outcome,"
            "detail,calibration_values,checksum_before,checksum_after,setting,before,after\r\n";
    // The local time is 09:00 UTC plus a's 3600 s offset, giving 10:00+01:00. The detail is
    // quoted, with its quotes doubled and its line feed kept inside the quotes. Empty calibration
    // values and checksums leave empty fields.
    const QByteArray aCommon =
            "7,2026-03-02T10:00:00.000+01:00,2026-03-02T09:00:00.000Z,tech,810123,1.23,LINE 4,"
            "/dev/ttyUSB0,settings-write,completed,\"said \"\"no\"\",\nthen yes\",,,,";
    // 1,5 is quoted for its comma, and the character after it is written as two UTF-8 bytes. Each
    // line ends in CR LF. Event b, with offset 0, shows both times with Z and its calibration
    // values as name=value pairs joined by "; ".
    const QByteArray expected = head + aCommon + "CAP1,3000,6000\r\n" + aCommon +
            "Z.BAND,\"1,5\",\xc3\xa4\r\n" +
            "8,2026-03-02T09:05:00.250Z,2026-03-02T09:05:00.250Z,tech,810123,1.23,LINE 4,"
            "/dev/ttyUSB0,span,refused,,Weight=150.00 kg; Counts=15000,4711,,,,\r\n";
    EXPECT_EQ(HistoryCsv({a, b}).toStdString(), expected.toStdString());

    const QString file = m_dir.filePath(QStringLiteral("history.csv"));
    // The export writes exactly the bytes that HistoryCsv gives. A folder that does not exist
    // makes it return an error starting with Cannot create file.
    EXPECT_EQ(ExportHistoryCsv(file, {a, b}), std::nullopt);
    EXPECT_EQ(FileBytes(file), expected);
    const std::optional<QString> error = ExportHistoryCsv(m_dir.filePath(QStringLiteral("none/x.csv")), {a});
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QLatin1String("Cannot create file"))) << error->toStdString();
}

} // namespace
