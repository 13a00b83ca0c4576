/*
 * Maps the history's operations and outcomes to the stable text names that are stored and
 * exported, and to captions, through two constant tables searched in order. It also stamps new
 * events with one clock reading and the account's user name, and formats an event's local time
 * with its UTC offset.
 */
#include "history/HistoryEvent.h"

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

struct OperationText
{
    HistoryOperation Operation;
    const char *Name;
    const char *Caption;
};

// AllHistoryOperations returns operations in this order. The names are what the store and the CSV
// keep, so an existing name must stay as it is.
constexpr std::array<OperationText, 8> Operations {{
        {HistoryOperation::SettingsWrite, "settings-write", "Write Settings"},
        {HistoryOperation::SettingsFileWrite, "settings-file-write", "Settings file written"},
        {HistoryOperation::Zero, "zero", "Zero calibration"},
        {HistoryOperation::Span, "span", "Span calibration"},
        {HistoryOperation::Direct, "direct", "Direct calibration (mV/V)"},
        {HistoryOperation::LinearisationSet, "linearisation-set", "Linearisation point set"},
        {HistoryOperation::LinearisationClear, "linearisation-clear", "Linearisation point cleared"},
        {HistoryOperation::CalibrationRestore, "calibration-restore", "Calibration restored"},
}};

constexpr std::array<std::pair<HistoryOutcome, const char *>, 4> Outcomes {{
        {HistoryOutcome::Completed, "completed"},
        {HistoryOutcome::Refused, "refused"},
        {HistoryOutcome::Stopped, "stopped"},
        {HistoryOutcome::LinkLost, "link-lost"},
}};

// A linear search. An operation value outside the table gives nullptr, which the callers turn into
// an empty text.
const OperationText *Find(HistoryOperation Operation)
{
    for (const OperationText &o : Operations)
        if (o.Operation == Operation)
            return &o;
    return nullptr;
}

} // namespace

QString HistoryOperationName(HistoryOperation Operation)
{
    const OperationText *o = Find(Operation);
    return o ? QString::fromLatin1(o->Name) : QString();
}

std::optional<HistoryOperation> HistoryOperationFromName(const QString &Name)
{
    // An exact, case-sensitive match: "Zero" or " zero" finds nothing.
    for (const OperationText &o : Operations)
        if (Name == QLatin1String(o.Name))
            return o.Operation;
    return std::nullopt;
}

QString HistoryOperationCaption(HistoryOperation Operation)
{
    const OperationText *o = Find(Operation);
    return o ? QString::fromLatin1(o->Caption) : QString();
}

QList<HistoryOperation> AllHistoryOperations()
{
    QList<HistoryOperation> all;
    for (const OperationText &o : Operations)
        all << o.Operation;
    return all;
}

QString HistoryOutcomeName(HistoryOutcome Outcome)
{
    for (const auto &[outcome, name] : Outcomes)
        if (outcome == Outcome)
            return QString::fromLatin1(name);
    return QString();
}

std::optional<HistoryOutcome> HistoryOutcomeFromName(const QString &Name)
{
    for (const auto &[outcome, name] : Outcomes)
        if (Name == QLatin1String(name))
            return outcome;
    return std::nullopt;
}

QDateTime HistoryEvent::LocalTime() const { return TimeUtc.toOffsetFromUtc(UtcOffsetSeconds); }

HistoryEvent NewHistoryEvent(HistoryOperation Operation)
{
    HistoryEvent event;
    // The clock is read once, so the UTC time and the offset describe the same moment, even across
    // a daylight-saving change.
    const QDateTime now = QDateTime::currentDateTime();
    event.TimeUtc = now.toUTC();
    event.UtcOffsetSeconds = now.offsetFromUtc();
    event.UserName = CurrentUserName();
    event.Operation = Operation;
    return event;
}

QString CurrentUserName()
{
    // The account's name, as the system knows it; the environment only when
    // the account has no entry (a container with an unknown uid).
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    // The name is used only if the call succeeded, found an entry and the name is not empty. A
    // buffer too small for the entry makes the call fail, and the environment is used instead.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // The variables are tried in this order, and the first one that is not empty wins.
    for (const char *variable : {"USER", "LOGNAME", "USERNAME"})
        if (const QString name = qEnvironmentVariable(variable); !name.isEmpty())
            return name;
    return QString();
}

QString HistoryTimeText(const HistoryEvent &Event)
{
    const int seconds = Event.UtcOffsetSeconds;
    // The offset is split into hours and minutes of its absolute value. For example, -16200 s is
    // 270 minutes and prints as "-04:30"; 0 prints as "+00:00".
    const int minutes = std::abs(seconds) / 60;
    return Event.LocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
            QStringLiteral(" %1%2:%3")
                    .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
