// The per-user change history: an SQLite database (through Qt SQL) that
// records HistoryEvents and lists them back.
//
// Several programs may record into one database at the same time (the window
// and z810ctl processes): it runs in WAL mode, every write is one immediate
// transaction, and a writer waits up to BusyTimeoutMs for another one. A file
// that is not an SQLite database, or fails the integrity or schema check, is
// set aside under a new name (never deleted) and a new database is started;
// Notice() then says so. Failures (a read-only folder, a full disk) come back
// as error texts for the person, never as a crash, and leave the store usable
// for a later try.
//
// A store belongs to the thread that made it (a Qt SQL connection does).
#pragma once

#include "history/HistoryEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Which events to list; an empty or unset field matches every event.
struct HistoryFilter
{
    QString Serial;
    std::optional<HistoryOperation> Operation;
    // From inclusive, To exclusive; an invalid time leaves that end open.
    QDateTime From;
    QDateTime To;
    // At most this many events (the newest); 0 for all.
    int Limit = 0;
};

class HistoryStore
{
public:
    static constexpr int BusyTimeoutMs = 5000;
    static constexpr int SchemaVersion = 1;

    // The per-user default, the same for every program of the suite:
    // "Z810Viewer/history.sqlite" in the user's data folder (on Linux
    // ~/.local/share, the viewer's own local data folder).
    static QString DefaultPath();

    // Nothing is opened before Open, Record or Events.
    explicit HistoryStore(const QString &Path);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    const QString &Path() const { return m_path; }

    // Opens the database, creating it and its folder when missing; does
    // nothing when it is open. Nothing, or the reason it could not be opened
    // (a database of a newer program's schema is refused, and kept).
    std::optional<QString> Open();
    bool IsOpen() const;
    void Close();

    // Empty, or what happened to a damaged database when it was last opened:
    // 'The change history "<path>" was damaged (<reason>). It was kept as
    // "<new path>" and a new one was started.'
    const QString &Notice() const { return m_notice; }

    // Adds the event in one transaction (opening the database first when
    // needed). Nothing, or "The change history could not be written:
    // <reason>"; the event's Id is not used.
    std::optional<QString> Record(const HistoryEvent &Event);
    // Adds all the events in one transaction: all or none are recorded.
    std::optional<QString> Record(const QList<HistoryEvent> &Events);

    // The events that match, newest first, with their changes and values. On
    // failure an empty list and Error (when given) says "The change history
    // could not be read: <reason>".
    QList<HistoryEvent> Events(const HistoryFilter &Filter, QString *Error = nullptr);

private:
    std::optional<QString> OpenDatabase(bool &Damaged, QString &DamageReason);
    std::optional<QString> Prepare(bool &Damaged, QString &DamageReason);
    std::optional<QString> CheckSchema(const QStringList &Tables, bool &Damaged, QString &DamageReason);
    std::optional<QString> SetAside(const QString &Reason);
    std::optional<QString> Insert(const QList<HistoryEvent> &Events);

    QString m_path;
    QString m_connection;
    QString m_notice;
    // The last statement failed because the file is damaged.
    bool m_damageSeen = false;
};
