/*
 * Keeps the change history in an SQLite database through Qt's SQL module, under a connection name
 * unique to each store. Record and Events both open the file lazily. Before writing anything, Open
 * checks the file's header, integrity and schema; a damaged or foreign file is set aside under a
 * dated name, with its log files, and a new database is started. A new database gets its schema
 * inside an immediate transaction. Record inserts a list of events, with their changes and
 * calibration values, in one write transaction; Events reads a filtered, newest-first list in one
 * read transaction.
 */
#include "history/HistoryStore.h"

#include "config/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

// The database's tables. Times are milliseconds since the epoch (UTC), so a
// date range is an index range; the operation and the outcome are their
// stable text names. Changes and calibration values belong to their event by
// its id and keep their order by position.
namespace {

// Each statement uses IF NOT EXISTS, so running them over tables another process has just made
// leaves those tables in place. The child tables are keyed by (event_id, position), and ON DELETE
// CASCADE takes effect only once foreign_keys is on.
const char *const SchemaStatements[] = {
        "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS events ("
        " id INTEGER PRIMARY KEY,"
        " time_ms INTEGER NOT NULL,"
        " utc_offset INTEGER NOT NULL,"
        " user_name TEXT,"
        " serial TEXT,"
        " version TEXT,"
        " indicator_id TEXT,"
        " link TEXT,"
        " operation TEXT NOT NULL,"
        " outcome TEXT NOT NULL,"
        " detail TEXT,"
        " checksum_before INTEGER,"
        " checksum_after INTEGER)",
        "CREATE INDEX IF NOT EXISTS events_by_time ON events (time_ms, id)",
        "CREATE INDEX IF NOT EXISTS events_by_serial ON events (serial, time_ms, id)",
        "CREATE INDEX IF NOT EXISTS events_by_operation ON events (operation, time_ms, id)",
        "CREATE TABLE IF NOT EXISTS changes ("
        " event_id INTEGER NOT NULL REFERENCES events (id) ON DELETE CASCADE,"
        " position INTEGER NOT NULL,"
        " label TEXT,"
        " before TEXT,"
        " after TEXT,"
        " PRIMARY KEY (event_id, position)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS calibration_values ("
        " event_id INTEGER NOT NULL REFERENCES events (id) ON DELETE CASCADE,"
        " position INTEGER NOT NULL,"
        " label TEXT,"
        " value TEXT,"
        " PRIMARY KEY (event_id, position)) WITHOUT ROWID",
};

// The columns each table of this schema version must have.
const QHash<QString, QStringList> &ExpectedColumns()
{
    // Built once, on the first call, and shared. CheckSchema requires every listed column and lets
    // a table have more; splitting the text gives, for example, five names for changes.
    static const QHash<QString, QStringList> columns {
            {QStringLiteral("schema_version"), {QStringLiteral("version")}},
            {QStringLiteral("events"),
             QString::fromLatin1("id time_ms utc_offset user_name serial version indicator_id link "
                                 "operation outcome detail checksum_before checksum_after")
                     .split(QLatin1Char(' '))},
            {QStringLiteral("changes"),
             QString::fromLatin1("event_id position label before after").split(QLatin1Char(' '))},
            {QStringLiteral("calibration_values"),
             QString::fromLatin1("event_id position label value").split(QLatin1Char(' '))},
    };
    return columns;
}

// Every error returned by Record and Events is wrapped in one of these, with the reason as %1.
const QString WriteFailure = QStringLiteral("The change history could not be written: %1");
const QString ReadFailure = QStringLiteral("The change history could not be read: %1");

// SQLite's primary result codes that mean the file is not a sound database.
bool IsDamage(const QSqlError &Error)
{
    bool ok = false;
    // nativeErrorCode holds SQLite's extended result code as text, and its low byte is the primary
    // code: 267 & 0xff = 11. Text that is not a number leaves ok false and counts as no damage.
    const int code = Error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */);
}

QString Reason(const QSqlError &Error)
{
    // The driver's own text is preferred, then Qt's text, then a fixed phrase, so a message never
    // ends in a bare colon.
    const QString text = Error.databaseText().isEmpty() ? Error.text() : Error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

QVariant OptionalInt(const std::optional<int> &Value)
{
    // A null QVariant typed as int binds as SQL NULL, so a checksum that was not read stays
    // distinct from a checksum of 0. IntOrNothing reads NULL back as nothing.
    return Value ? QVariant(*Value) : QVariant(QMetaType::fromType<int>());
}

std::optional<int> IntOrNothing(const QVariant &Value)
{
    return Value.isNull() ? std::nullopt : std::optional<int>(Value.toInt());
}

// Runs a statement that binds nothing; false with Error set on failure.
bool Exec(QSqlQuery &Query, const char *Statement, QSqlError &Error)
{
    // exec on the same QSqlQuery replaces its previous result, so callers read a statement's rows
    // before running the next statement.
    if (Query.exec(QString::fromLatin1(Statement)))
        return true;
    Error = Query.lastError();
    return false;
}

// Numbers the connections of all stores in the process, so two stores, even ones made on different
// threads, never register the same Qt connection name.
std::atomic<int> ConnectionCount {0};

} // namespace

QString HistoryStore::DefaultPath()
{
    // Named, not the running program's folder: the window and z810ctl record
    // into one history.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("Z810Viewer/history.sqlite"));
}

// Nothing is opened here; the first Record or Events call opens the file. The first store made
// gets the connection "z810history-1".
HistoryStore::HistoryStore(const QString &Path)
    : m_path(Path), m_connection(QStringLiteral("z810history-%1").arg(++ConnectionCount))
{
}

HistoryStore::~HistoryStore() { Close(); }

bool HistoryStore::IsOpen() const
{
    // database is called with open set to false, so checking whether the store is open never opens
    // the file.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void HistoryStore::Close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own scope, so it is gone before removeDatabase, which Qt expects
        // to run only once no QSqlDatabase for the connection is alive.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QString> HistoryStore::Open()
{
    if (IsOpen())
        return std::nullopt;
    // The notice only ever describes this Open's set-aside; an Open on a store that is already
    // open leaves it as it was.
    m_notice.clear();
    bool damaged = false;
    QString damage;
    std::optional<QString> error = OpenDatabase(damaged, damage);
    // A plain error (a missing folder, a missing driver, a newer schema, a failed open) is
    // returned and the file is left untouched. Only damage leads to setting the file aside.
    if (!damaged)
        return error;
    if (std::optional<QString> setAside = SetAside(damage))
        return setAside;
    // The path no longer exists after the rename, so this attempt creates an empty database.
    // Damage found now cannot be set aside again, and it ends the Open.
    error = OpenDatabase(damaged, damage);
    if (damaged)
        return QStringLiteral("The new database is damaged too (%1).").arg(damage);
    return error;
}

std::optional<QString> HistoryStore::OpenDatabase(bool &Damaged, QString &DamageReason)
{
    Damaged = false;
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create folder \"%1\".").arg(QDir::toNativeSeparators(folder));
    if (info.exists()) {
        // Anything but a regular file is left alone; a file that does not
        // begin with SQLite's header is damaged.
        QFile file(m_path);
        QString reason;
        if (!OpenRegularFile(file, reason))
            return QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(m_path), reason);
        const QByteArray header = file.read(16);
        // A zero-length file passes, and Prepare then finds no tables and creates the schema in
        // it. A file of 1 to 15 bytes reads short and so differs from the 16-byte header.
        if (file.size() > 0 && header != QByteArray("SQLite format 3\0", 16)) {
            Damaged = true;
            DamageReason = QStringLiteral("not an SQLite database");
            return std::nullopt;
        }
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        // addDatabase returns an invalid handle when the QSQLITE driver cannot be loaded. The
        // handle is emptied before the connection is removed.
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return QStringLiteral("Qt's SQLite driver is not installed (Debian package libqt6sql6-sqlite).");
        }
        db.setDatabaseName(m_path);
        // The busy timeout makes SQLite wait up to BusyTimeoutMs for another process's lock
        // instead of failing at once; both immediate transactions rely on this wait.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            const QString reason = Reason(db.lastError());
            // db is emptied before Close removes the connection, so no handle outlives its
            // registration.
            db = QSqlDatabase();
            Close();
            return QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(m_path), reason);
        }
    }

    std::optional<QString> error = Prepare(Damaged, DamageReason);
    // A closed store is opened from scratch by the next Open. Closing also frees the file, so Open
    // can rename it after damage.
    if (error || Damaged)
        Close();
    return error;
}

std::optional<QString> HistoryStore::Prepare(bool &Damaged, QString &DamageReason)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    QSqlError error;
    // fail turns an SQL error either into damage (Damaged set, nothing returned) or into an error
    // message. Callers return its result directly.
    const auto fail = [&]() -> std::optional<QString> {
        if (IsDamage(error)) {
            Damaged = true;
            DamageReason = Reason(error);
            return std::nullopt;
        }
        return QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(m_path), Reason(error));
    };
    // Marks damage that is not an SQL error, such as a failed integrity check or a missing
    // version.
    const auto damaged = [&](const QString &Reason) -> std::optional<QString> {
        Damaged = true;
        DamageReason = Reason;
        return std::nullopt;
    };
    // A fresh or zero-length file gives an empty list. That empty list is what tells a new
    // database from an existing one below.
    const auto tables = [&](QStringList &Names) {
        Names.clear();
        if (!Exec(query, "SELECT name FROM sqlite_master WHERE type = 'table'", error))
            return false;
        while (query.next())
            Names << query.value(0).toString();
        return true;
    };

    // Nothing is written before the file is known to be sound and a change
    // history, so that a damaged or foreign file is set aside as it was.
    if (!Exec(query, "PRAGMA quick_check", error))
        return fail();
    // quick_check returns a single row "ok" when it finds nothing; otherwise its first row names a
    // problem, which becomes the reason.
    if (!query.next() || query.value(0).toString() != QLatin1String("ok"))
        return damaged(QStringLiteral("integrity check: %1").arg(query.value(0).toString().simplified()));
    QStringList names;
    if (!tables(names))
        return fail();
    if (!names.isEmpty()) {
        if (std::optional<QString> schemaError = CheckSchema(names, Damaged, DamageReason);
            schemaError || Damaged)
            return schemaError;
    }

    // WAL lets readers go on while one process writes; FULL makes every
    // recorded event durable once Record returns.
    if (!Exec(query, "PRAGMA journal_mode=WAL", error))
        return fail();
    // journal_mode returns the mode actually in use. Anything but wal stops the open as an error,
    // not as damage, so the file is kept.
    if (!query.next() || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Cannot open \"%1\": the database cannot use write-ahead logging.")
                .arg(QDir::toNativeSeparators(m_path));
    // Listing reads the file through a memory map and keeps more of it
    // cached than SQLite's default 2 MiB.
    if (!Exec(query, "PRAGMA synchronous=FULL", error) || !Exec(query, "PRAGMA foreign_keys=ON", error) ||
        !Exec(query, "PRAGMA mmap_size=268435456", error) || !Exec(query, "PRAGMA cache_size=-16384", error))
        return fail();
    // An existing database that passed CheckSchema needs nothing more. Only a database with no
    // tables goes on to get the schema.
    if (!names.isEmpty())
        return std::nullopt;

    // A new database. Another process may be creating it at this moment: the
    // immediate transaction waits for it, and every statement leaves what it
    // finds in place.
    if (!Exec(query, "BEGIN IMMEDIATE", error))
        return fail();
    bool ok = true;
    for (const char *statement : SchemaStatements)
        ok = ok && Exec(query, statement, error);
    if (ok) {
        // The version row is written only when the table has none, so two processes creating the
        // database at once end with a single row.
        ok = query.prepare(QStringLiteral("INSERT INTO schema_version (version) SELECT ? "
                                          "WHERE NOT EXISTS (SELECT 1 FROM schema_version)"));
        if (ok) {
            query.addBindValue(SchemaVersion);
            ok = query.exec();
        }
        if (!ok)
            error = query.lastError();
    }
    if (!ok || !Exec(query, "COMMIT", error)) {
        // ROLLBACK's own result would overwrite error, so the first failure is kept; fail may
        // still find it to be damage.
        const QSqlError failure = error;
        Exec(query, "ROLLBACK", error);
        error = failure;
        return fail();
    }
    if (!tables(names))
        return fail();
    // Checking the tables just made also covers a database that another process finished first.
    return CheckSchema(names, Damaged, DamageReason);
}

std::optional<QString> HistoryStore::CheckSchema(const QStringList &Tables, bool &Damaged,
                                                 QString &DamageReason)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QSqlError error;
    // A database with tables but no schema_version table is not a change history. It counts as
    // damage and is set aside rather than written to.
    if (!Tables.contains(QLatin1String("schema_version"))) {
        Damaged = true;
        DamageReason = QStringLiteral("it holds other tables than a change history's");
        return std::nullopt;
    }
    if (!Exec(query, "SELECT version FROM schema_version", error)) {
        if (IsDamage(error)) {
            Damaged = true;
            DamageReason = Reason(error);
            return std::nullopt;
        }
        return QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(m_path), Reason(error));
    }
    // An empty schema_version table reads as version 0.
    const int version = query.next() ? query.value(0).toInt() : 0;
    // A newer version is an error, not damage: the file is kept unchanged and nothing is recorded
    // into it.
    if (version > SchemaVersion)
        return QStringLiteral("\"%1\" was written by a newer version of this program (schema %2); "
                              "it is left as it is.")
                .arg(QDir::toNativeSeparators(m_path))
                .arg(version);
    // Any version below SchemaVersion, 0 included, takes this branch, and the file is set aside.
    if (version != SchemaVersion) {
        Damaged = true;
        DamageReason = QStringLiteral("its schema version is missing");
        return std::nullopt;
    }
    const QHash<QString, QStringList> &expected = ExpectedColumns();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        query.addBindValue(it.key());
        if (!query.exec())
            return QStringLiteral("Cannot open \"%1\": %2")
                    .arg(QDir::toNativeSeparators(m_path), Reason(query.lastError()));
        QStringList columns;
        while (query.next())
            columns << query.value(0).toString();
        for (const QString &column : it.value())
            if (!columns.contains(column)) {
                Damaged = true;
                DamageReason = QStringLiteral("table %1 lacks column %2").arg(it.key(), column);
                return std::nullopt;
            }
    }
    return std::nullopt;
}

std::optional<QString> HistoryStore::SetAside(const QString &Reason)
{
    // The connection is closed first, so no handle holds the file while it is renamed.
    Close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    // The stamp has a resolution of seconds, so two set-asides in one second would collide. The
    // loop tries "-2", "-3" and so on until neither the name nor its -wal file exists.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // A failed rename leaves the damaged file in place. Open returns this message and does not
    // start a new database.
    if (!QFile::rename(m_path, target))
        return QStringLiteral("\"%1\" is damaged (%2) and could not be renamed to \"%3\".")
                .arg(QDir::toNativeSeparators(m_path), Reason, QDir::toNativeSeparators(target));
    // The write-ahead log and its index belong to the damaged file: they go
    // with it, so that the new database never reads them.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(m_path + suffix))
            QFile::rename(m_path + suffix, target + suffix);
    // The recorder reads this through Notice() and shows it once as a warning.
    m_notice = QStringLiteral("The change history \"%1\" was damaged (%2). It was kept as \"%3\" and a "
                              "new one was started.")
                       .arg(QDir::toNativeSeparators(m_path), Reason, QDir::toNativeSeparators(target));
    return std::nullopt;
}

std::optional<QString> HistoryStore::Record(const HistoryEvent &Event)
{
    return Record(QList<HistoryEvent> {Event});
}

std::optional<QString> HistoryStore::Record(const QList<HistoryEvent> &Events)
{
    // Opening on every call means a store closed after damage is checked again here. If the open
    // fails, nothing is recorded.
    if (std::optional<QString> error = Open())
        return WriteFailure.arg(*error);
    // Reset on each call, so only damage seen by this insert closes the store.
    m_damageSeen = false;
    std::optional<QString> error = Insert(Events);
    if (m_damageSeen)
        Close();
    return error ? std::optional<QString>(WriteFailure.arg(*error)) : std::nullopt;
}

std::optional<QString> HistoryStore::Insert(const QList<HistoryEvent> &Events)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    QSqlError error;
    // An immediate transaction takes the write lock at once, so a busy
    // database is waited for here rather than failing halfway.
    if (!Exec(query, "BEGIN IMMEDIATE", error))
        return Reason(error);
    // failed rolls back with its own query object. All events of the list share one transaction,
    // so a failure at any event leaves none of them recorded.
    const auto failed = [&](const QSqlError &Failure) -> std::optional<QString> {
        QSqlError ignored;
        QSqlQuery rollback(db);
        Exec(rollback, "ROLLBACK", ignored);
        // A file damaged since it was opened is checked again at the next
        // Open, and set aside there.
        m_damageSeen = IsDamage(Failure);
        return Reason(Failure);
    };

    QSqlQuery insert(db);
    QSqlQuery change(db);
    QSqlQuery value(db);
    if (!insert.prepare(QStringLiteral(
                "INSERT INTO events (time_ms, utc_offset, user_name, serial, version, indicator_id, link, "
                "operation, outcome, detail, checksum_before, checksum_after) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failed(insert.lastError());
    if (!change.prepare(QStringLiteral(
                "INSERT INTO changes (event_id, position, label, before, after) VALUES (?, ?, ?, ?, ?)")))
        return failed(change.lastError());
    if (!value.prepare(QStringLiteral(
                "INSERT INTO calibration_values (event_id, position, label, value) VALUES (?, ?, ?, ?)")))
        return failed(value.lastError());

    for (const HistoryEvent &event : Events) {
        // time_ms is NOT NULL, so an event without a valid time is stored with the time of
        // recording. Its offset is stored as given.
        const QDateTime time = event.TimeUtc.isValid() ? event.TimeUtc : QDateTime::currentDateTimeUtc();
        // Milliseconds since the epoch in UTC: a time 1.5 s after the epoch stores 1500.
        insert.addBindValue(time.toMSecsSinceEpoch());
        insert.addBindValue(event.UtcOffsetSeconds);
        insert.addBindValue(event.UserName);
        insert.addBindValue(event.Serial);
        insert.addBindValue(event.Version);
        insert.addBindValue(event.IndicatorId);
        insert.addBindValue(event.Link);
        // The text names are stored, not the enum values. A value missing from the tables stores
        // an empty name.
        insert.addBindValue(HistoryOperationName(event.Operation));
        insert.addBindValue(HistoryOutcomeName(event.Outcome));
        insert.addBindValue(event.Detail);
        insert.addBindValue(OptionalInt(event.ChecksumBefore));
        insert.addBindValue(OptionalInt(event.ChecksumAfter));
        if (!insert.exec())
            return failed(insert.lastError());
        // The id SQLite assigned to the new events row links the changes and values inserted next.
        const qint64 id = insert.lastInsertId().toLongLong();

        for (qsizetype i = 0; i < event.Changes.size(); ++i) {
            const HistoryChange &c = event.Changes[i];
            change.addBindValue(id);
            // Positions count from 0 in list order. Events sorts by them to return the original
            // order.
            change.addBindValue(qint64(i));
            change.addBindValue(c.Label);
            change.addBindValue(c.Before);
            change.addBindValue(c.After);
            if (!change.exec())
                return failed(change.lastError());
        }
        for (qsizetype i = 0; i < event.CalibrationValues.size(); ++i) {
            value.addBindValue(id);
            value.addBindValue(qint64(i));
            value.addBindValue(event.CalibrationValues[i].Label);
            value.addBindValue(event.CalibrationValues[i].Value);
            if (!value.exec())
                return failed(value.lastError());
        }
    }
    // A failed COMMIT goes through failed as well, so the list is never left half recorded.
    if (!Exec(query, "COMMIT", error))
        return failed(error);
    return std::nullopt;
}

QList<HistoryEvent> HistoryStore::Events(const HistoryFilter &Filter, QString *Error)
{
    QList<HistoryEvent> events;
    // Every read failure returns an empty list. When Error is null, a failure looks the same as no
    // matching events.
    const auto failed = [&](const QString &Reason) {
        if (Error)
            *Error = ReadFailure.arg(Reason);
        return QList<HistoryEvent>();
    };
    if (std::optional<QString> error = Open())
        return failed(*error);
    if (Error)
        Error->clear();

    // The statement is put together from fixed parts only; every value of
    // the filter is bound.
    QString where = QStringLiteral("1");
    // where starts as the always-true "1", so each condition appends with AND. values holds the
    // bound values in placeholder order, and every statement below uses the same where and order
    // text, so this one list binds each of them.
    QVariantList values;
    if (!Filter.Serial.isEmpty()) {
        where += QStringLiteral(" AND serial = ?");
        values << Filter.Serial;
    }
    if (Filter.Operation) {
        where += QStringLiteral(" AND operation = ?");
        values << HistoryOperationName(*Filter.Operation);
    }
    // From is inclusive and To is exclusive: midnight to the next midnight selects one day, and
    // consecutive days never share an event.
    if (Filter.From.isValid()) {
        where += QStringLiteral(" AND time_ms >= ?");
        values << Filter.From.toMSecsSinceEpoch();
    }
    if (Filter.To.isValid()) {
        where += QStringLiteral(" AND time_ms < ?");
        values << Filter.To.toMSecsSinceEpoch();
    }
    QString order = QStringLiteral("ORDER BY time_ms DESC, id DESC");
    // A Limit of 0 or less lists every event.
    if (Filter.Limit > 0) {
        order += QStringLiteral(" LIMIT ?");
        values << Filter.Limit;
    }

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One read transaction, so that the events and their changes come from
    // the same moment while other processes record.
    QSqlQuery query(db);
    QSqlError error;
    // A deferred BEGIN takes its snapshot at the first SELECT. In WAL mode, later commits by other
    // processes stay unseen until the COMMIT.
    if (!Exec(query, "BEGIN", error))
        return failed(Reason(error));
    // Every statement run here gets the full list of values bound in order, so its placeholders
    // must match that list one for one.
    const auto run = [&](QSqlQuery &Query, const QString &Statement) {
        Query.setForwardOnly(true);
        if (!Query.prepare(Statement))
            return false;
        for (const QVariant &value : values)
            Query.addBindValue(value);
        return Query.exec();
    };
    // The read transaction is ended before a failure is reported, whatever COMMIT itself returns.
    const auto end = [&](const QString &Reason) {
        QSqlError ignored;
        Exec(query, "COMMIT", ignored);
        return failed(Reason);
    };

    // Counted first: a list of large events grown step by step spends its
    // time moving them.
    QSqlQuery count(db);
    if (!run(count,
             QStringLiteral("SELECT count(*) FROM (SELECT id FROM events WHERE %1 %2)").arg(where, order)))
        return end(Reason(count.lastError()));
    // The count covers a subquery that carries the LIMIT, so it is never more than Limit rows,
    // matching what the next query returns.
    events.reserve(count.next() ? count.value(0).toLongLong() : 0);

    QSqlQuery rows(db);
    if (!run(rows,
             QStringLiteral("SELECT id, time_ms, utc_offset, user_name, serial, version, indicator_id, "
                            "link, operation, outcome, detail, checksum_before, checksum_after "
                            "FROM events WHERE %1 %2")
                     .arg(where, order)))
        return end(Reason(rows.lastError()));
    while (rows.next()) {
        HistoryEvent event;
        event.Id = rows.value(0).toLongLong();
        // The stored UTC milliseconds become a UTC time again; LocalTime applies the offset when
        // the event is shown.
        event.TimeUtc = QDateTime::fromMSecsSinceEpoch(rows.value(1).toLongLong(), Qt::UTC);
        event.UtcOffsetSeconds = rows.value(2).toInt();
        event.UserName = rows.value(3).toString();
        event.Serial = rows.value(4).toString();
        event.Version = rows.value(5).toString();
        event.IndicatorId = rows.value(6).toString();
        event.Link = rows.value(7).toString();
        // A name this program does not know (written by a newer one) shows
        // as the first of its kind rather than dropping the event.
        event.Operation = HistoryOperationFromName(rows.value(8).toString()).value_or(HistoryOperation {});
        // An outcome name this program does not know reads as Stopped.
        event.Outcome = HistoryOutcomeFromName(rows.value(9).toString()).value_or(HistoryOutcome::Stopped);
        event.Detail = rows.value(10).toString();
        event.ChecksumBefore = IntOrNothing(rows.value(11));
        event.ChecksumAfter = IntOrNothing(rows.value(12));
        events << std::move(event);
    }
    // next() returns false both after the last row and on an error, so the error is checked here.
    if (rows.lastError().type() != QSqlError::NoError)
        return end(Reason(rows.lastError()));

    // The changes and values come in the events' order, so one pass over the
    // events hands each its own.
    const QString from = Filter.Limit > 0
            ? QStringLiteral("(SELECT id, time_ms FROM events WHERE %1 %2) e").arg(where, order)
            : QStringLiteral("events e");
    // With a limit, the subquery (with its own WHERE, ORDER and LIMIT) already picks the events,
    // so the outer WHERE stays empty. Without one, the join filters events directly. Either way,
    // the statement holds the placeholders of values, in order.
    const QString chosen = Filter.Limit > 0 ? QString() : QStringLiteral("WHERE ") + where;
    const auto attach = [&](QSqlQuery &Query, const char *Columns, const char *Table, auto Add) {
        if (!run(Query,
                 QStringLiteral("SELECT c.event_id, %1 FROM %2 CROSS JOIN %3 c ON c.event_id = e.id %4 "
                                "ORDER BY e.time_ms DESC, e.id DESC, c.position")
                         .arg(QLatin1String(Columns), from, QLatin1String(Table), chosen)))
            return false;
        // at only moves forward, because the rows come sorted like events. With events 9, 7, 4 and
        // change rows for 9, 4, 4, at stays 0 for the first row and moves to 2 for both rows of 4.
        qsizetype at = 0;
        while (Query.next()) {
            const qint64 id = Query.value(0).toLongLong();
            while (at < events.size() && events[at].Id != id)
                ++at;
            // A row whose event is not ahead in the list ends the pass rather than scanning again
            // from the start.
            if (at == events.size())
                break;
            Add(events[at], Query);
        }
        return Query.lastError().type() == QSqlError::NoError;
    };
    QSqlQuery changes(db);
    if (!attach(changes, "c.label, c.before, c.after", "changes",
                [](HistoryEvent &Event, const QSqlQuery &Row) {
                    // Column 0 is event_id, so the row's data starts at column 1.
                    Event.Changes << HistoryChange {Row.value(1).toString(), Row.value(2).toString(),
                                                    Row.value(3).toString()};
                }))
        return end(Reason(changes.lastError()));
    QSqlQuery calibration(db);
    if (!attach(calibration, "c.label, c.value", "calibration_values",
                [](HistoryEvent &Event, const QSqlQuery &Row) {
                    Event.CalibrationValues
                            << HistoryValue {Row.value(1).toString(), Row.value(2).toString()};
                }))
        return end(Reason(calibration.lastError()));
    // COMMIT ends the read transaction. If it fails, the events already read are discarded and an
    // empty list is returned.
    if (!Exec(query, "COMMIT", error))
        return failed(Reason(error));
    return events;
}
