// One entry of the change history: what was done to which indicator, by whom,
// when, over which link, how it ended, and the values it changed. A plain
// value; HistoryStore keeps it, HistoryCsv exports it.
//
// There is deliberately no field for a passcode. Every text is stored exactly
// as the caller gives it, so a caller never puts a passcode into Detail or a
// change's values. Texts that come from the indicator as bytes are passed
// through QString::fromLatin1, which keeps every byte.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What was done. Each has a stable text name (HistoryOperationName) that the
// database, the CSV export and filters on the command line use; never change
// a name, add new operations at the end.
enum class HistoryOperation {
    SettingsWrite, // "settings-write": Write Settings
    SettingsFileWrite, // "settings-file-write": a settings file written to the indicator
    Zero, // "zero": zero calibration
    Span, // "span": span calibration with a test weight
    Direct, // "direct": direct calibration with mV/V values
    LinearisationSet, // "linearisation-set": a linearisation point set
    LinearisationClear, // "linearisation-clear": a linearisation point cleared
    CalibrationRestore, // "calibration-restore": calibration blocks restored from a backup
};

// How it ended.
enum class HistoryOutcome {
    Completed, // "completed": the indicator acknowledged every step
    Refused, // "refused": the indicator refused it, nothing was changed
    Stopped, // "stopped": stopped part way; some steps were acknowledged
    LinkLost, // "link-lost": the link closed before it ended
};

QString HistoryOperationName(HistoryOperation Operation);
// The operation whose name is Name, or nothing.
std::optional<HistoryOperation> HistoryOperationFromName(const QString &Name);
// What a person reads: "Write Settings", "Zero calibration", ...
QString HistoryOperationCaption(HistoryOperation Operation);
QList<HistoryOperation> AllHistoryOperations();

QString HistoryOutcomeName(HistoryOutcome Outcome);
std::optional<HistoryOutcome> HistoryOutcomeFromName(const QString &Name);

// A setting changed: its label, its value before and after.
struct HistoryChange
{
    QString Label;
    QString Before;
    QString After;

    friend bool operator==(const HistoryChange &, const HistoryChange &) = default;
};

// A value a calibration used or set (a test weight, a mV/V value, a point).
struct HistoryValue
{
    QString Label;
    QString Value;

    friend bool operator==(const HistoryValue &, const HistoryValue &) = default;
};

struct HistoryEvent
{
    // The store's number of the event; 0 for an event not yet recorded.
    qint64 Id = 0;
    // When it happened, in UTC, to the millisecond, and the local time's
    // offset from UTC at that moment in seconds.
    QDateTime TimeUtc;
    int UtcOffsetSeconds = 0;
    // The computer's user who did it.
    QString UserName;
    // The indicator as it identified itself, and the link: a port or a host.
    QString Serial;
    QString Version;
    QString IndicatorId;
    QString Link;
    HistoryOperation Operation = HistoryOperation::SettingsWrite;
    HistoryOutcome Outcome = HistoryOutcome::Completed;
    // A free text, such as the error shown, stored as given.
    QString Detail;
    // Settings changed, in order.
    QList<HistoryChange> Changes;
    // Values of a calibration, in order.
    QList<HistoryValue> CalibrationValues;
    // The calibration blocks' checksum before and after, where it was read.
    std::optional<int> ChecksumBefore;
    std::optional<int> ChecksumAfter;

    // The local time of the event (TimeUtc at UtcOffsetSeconds).
    QDateTime LocalTime() const;

    friend bool operator==(const HistoryEvent &, const HistoryEvent &) = default;
};

// An event of Operation stamped with the current time, its local offset and
// the computer's user name.
HistoryEvent NewHistoryEvent(HistoryOperation Operation);
// The event's local time with its offset from UTC, as listed:
// "2026-03-02 12:00:00 +01:00".
QString HistoryTimeText(const HistoryEvent &Event);
// The name of the user running this program ("" when it cannot be found).
QString CurrentUserName();
