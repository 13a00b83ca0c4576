/*
 * Runs z810ctl's history command, which needs no indicator link. The table handlers store
 * --serial, --operation, --since and --csv in CtlOptions. CheckHistoryArguments then refuses
 * positional words, and RefuseHistoryConnection refuses any connection. RunHistoryCommand builds a
 * HistoryFilter from those options, reads the matching events from HistoryStore, and writes them
 * to stdout as CSV or as a tab-separated table with indented detail lines. HistoryPathFor also
 * picks the database that recording commands write to.
 */
#include "cli/CtlHistory.h"

#include "cli/CtlConsole.h"
#include "cli/CtlOptionTable.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

const char *const HistoryHelp =
        "z810ctl history [--serial SN] [--operation OP] [--since DATE] [--csv]\n"
        "                [--history PATH]\n"
        "\n"
        "Prints the change history, newest event first: what was written to or\n"
        "calibrated on which indicator, when, by whom, over which link and how it\n"
        "ended. Every command that changes an indicator (write, cal-restore, zero,\n"
        "span, direct, lin set and lin clear) records one event, and so does the\n"
        "viewer. A tab-separated table with a header row (Time, User, Serial Number,\n"
        "Version, ID, Link, Operation, Outcome, Detail), one row per event; below it,\n"
        "indented by two spaces, the settings it changed (\"PAGE / Label: before ->\n"
        "after\"), the calibration values and the calibration checksum. The time is\n"
        "local, with its offset from UTC. Tabs, line ends and control characters of\n"
        "a field are printed as spaces. Needs no connection.\n"
        "\n"
        "  --serial SN                  only the events of the indicator with serial\n"
        "                               number SN\n"
        "  --operation OP               only the events of the operation OP: settings-write,\n"
        "                               settings-file-write, zero, span, direct,\n"
        "                               linearisation-set, linearisation-clear or\n"
        "                               calibration-restore\n"
        "  --since DATE                 only the events from DATE on (yyyy-MM-dd, local\n"
        "                               time)\n"
        "  --csv                        the events as CSV (RFC 4180), one line per\n"
        "                               changed setting, with a header line\n"
        "  --history PATH               the database to read (default: the per-user\n"
        "                               change history)\n"
        "\n"
        "Exit status: 0, 2 for a usage error, 3 when the database cannot be read.\n";

// The format must match exactly. A value such as "yesterday" gives an invalid date and is refused,
// and HistorySince stays unset, so RunHistoryCommand adds no lower time bound.
QString TakeSince(CtlParse &Parse, const QString &Value)
{
    const QDate date = QDate::fromString(Value, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QStringLiteral("--since takes a date as yyyy-MM-dd");
    Parse.Options.HistorySince = date;
    return QString();
}

// An empty value is refused here, so a given --serial always carries a serial number to filter by.
QString TakeHistorySerial(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("history --serial needs a serial number");
    Parse.Options.HistorySerial = Value;
    return QString();
}

// The error lists every name from AllHistoryOperations, so the message follows the operations as
// they stand. The name text is stored, not the operation, and RunHistoryCommand converts it again.
QString TakeOperation(CtlParse &Parse, const QString &Value)
{
    if (!HistoryOperationFromName(Value)) {
        QStringList names;
        for (HistoryOperation o : AllHistoryOperations())
            names << HistoryOperationName(o);
        return QStringLiteral("--operation takes one of: %1").arg(names.join(QStringLiteral(", ")));
    }
    Parse.Options.HistoryOperationFilter = Value;
    return QString();
}

// Every row is limited to the history command by its CommandBit, and none has a short name; --csv
// is a flag and takes no value.
const CtlOptionRow HistoryOptions[] = {
        {nullptr, "--operation", CtlValue::Required, CommandBit(CtlOptions::History), TakeOperation},
        {nullptr, "--serial", CtlValue::Required, CommandBit(CtlOptions::History), TakeHistorySerial},
        {nullptr, "--since", CtlValue::Required, CommandBit(CtlOptions::History), TakeSince},
        {nullptr, "--csv", CtlValue::Flag, CommandBit(CtlOptions::History), SetFlag<&CtlOptions::HistoryCsv>},
};

// One field of a row: tabs, line ends and other control characters become
// spaces, so that an event is always one line and its fields stay apart.
QString Field(QString Text)
{
    // Other_Control covers tab, carriage return and line feed, so a Detail holding a newline
    // cannot split an event or add a column.
    for (QChar &c : Text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return Text;
}


// The fields are in the same order as the header row in RunHistoryCommand. The indented lines go
// through Field too, so a change label or value cannot break the one-line-per-row layout.
QString EventText(const HistoryEvent &Event)
{
    const QString time = HistoryTimeText(Event);
    QStringList fields {time,
                        Event.UserName,
                        Event.Serial,
                        Event.Version,
                        Event.IndicatorId,
                        Event.Link,
                        HistoryOperationName(Event.Operation),
                        HistoryOutcomeName(Event.Outcome),
                        Event.Detail};
    for (QString &f : fields)
        f = Field(f);
    QString text = fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    const auto indented = [&text](const QString &Line) {
        text += QStringLiteral("  ") + Field(Line) + QLatin1Char('\n');
    };
    for (const HistoryChange &c : Event.Changes)
        indented(QStringLiteral("%1: %2 -> %3").arg(c.Label, c.Before, c.After));
    for (const HistoryValue &v : Event.CalibrationValues)
        indented(QStringLiteral("%1: %2").arg(v.Label, v.Value));
    // With both checksums the line reads "Checksum: before -> after"; with only one it is labelled
    // as before or after; with neither no checksum line is written.
    if (Event.ChecksumBefore && Event.ChecksumAfter)
        indented(QStringLiteral("Checksum: %1 -> %2").arg(*Event.ChecksumBefore).arg(*Event.ChecksumAfter));
    else if (Event.ChecksumBefore)
        indented(QStringLiteral("Checksum before: %1").arg(*Event.ChecksumBefore));
    else if (Event.ChecksumAfter)
        indented(QStringLiteral("Checksum after: %1").arg(*Event.ChecksumAfter));
    return text;
}

// Writes straight to stdout, past CtlConsole, so the table or CSV bytes reach the output
// unchanged.
void Print(const QByteArray &Bytes) { std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stdout); }

} // namespace

const char *const HistoryCommandSummary =
        "  history [--serial SN] [--operation OP] [--since DATE] [--csv]\n"
        "                               print the change history, newest first\n"
        "                               (needs no connection)\n";

std::span<const CtlOptionRow> HistoryOptionRows() { return HistoryOptions; }

QString HistoryHelpText() { return QString::fromLatin1(HistoryHelp); }

// Options is not touched, because the history options have already been stored by their table
// handlers.
bool CheckHistoryArguments(CtlOptions &, const QStringList &Positional, QString &Error)
{
    if (!Positional.isEmpty()) {
        Error = QStringLiteral("history takes no arguments, only --serial SN, --operation OP, --since DATE "
                               "and --csv");
        return false;
    }
    return true;
}

// Always fails. The message explains that --serial after the word history is a filter, not the
// serial-link option.
bool RefuseHistoryConnection(CtlOptions &, const QStringList &, QString &Error)
{
    Error = QStringLiteral("history reads the change history and takes no connection (its --serial "
                           "SN follows the word history)");
    return false;
}

// With NoHistory this is empty even when a --history path was also given.
QString HistoryPathFor(const CtlOptions &Options)
{
    if (Options.NoHistory)
        return QString();
    return Options.HistoryPath.isEmpty() ? HistoryStore::DefaultPath() : Options.HistoryPath;
}

int RunHistoryCommand(const CtlOptions &Options, CtlConsole &Console)
{
    const QString path = HistoryPathFor(Options);
    QList<HistoryEvent> events;
    // Reading never makes a database: none yet is an empty history.
    if (QFileInfo::exists(path)) {
        HistoryStore store(path);
        HistoryFilter filter;
        filter.Serial = Options.HistorySerial;
        // The name was already checked by TakeOperation, so a given --operation always converts
        // here.
        filter.Operation = HistoryOperationFromName(Options.HistoryOperationFilter);
        // startOfDay gives local midnight, matching the help's "local time" for DATE.
        if (Options.HistorySince.isValid())
            filter.From = Options.HistorySince.startOfDay();
        QString error;
        events = store.Events(filter, &error);
        // The notice is checked before the error, so a database that was set aside is reported by
        // its notice even when an error text was also returned.
        if (!store.Notice().isEmpty()) {
            // The damaged database was set aside: its events cannot be read.
            Console.Line(store.Notice());
            return ExitFile;
        }
        if (!error.isEmpty()) {
            Console.Line(error);
            return ExitFile;
        }
    } else if (!QFileInfo(path).dir().exists() && !Options.HistoryPath.isEmpty()) {
        // A path given whose folder is missing is more likely a mistake than
        // an empty history.
        Console.Line(
                QStringLiteral("The change history could not be read: the folder of \"%1\" does not exist")
                        .arg(path));
        return ExitFile;
    }
    // The CSV output has its own header line from HistoryCsv, so the table header below is not
    // printed.
    if (Options.HistoryCsv) {
        Print(HistoryCsv(events));
        return ExitOk;
    }
    // The header columns match the fields of EventText one for one.
    QString text =
            QStringList {
                    QStringLiteral("Time"),      QStringLiteral("User"),    QStringLiteral("Serial Number"),
                    QStringLiteral("Version"),   QStringLiteral("ID"),      QStringLiteral("Link"),
                    QStringLiteral("Operation"), QStringLiteral("Outcome"), QStringLiteral("Detail")}
                    .join(QLatin1Char('\t')) +
            QLatin1Char('\n');
    for (const HistoryEvent &e : events)
        text += EventText(e);
    // The text is converted to the local 8-bit encoding so that non-ASCII names print as the
    // terminal expects.
    Print(text.toLocal8Bit());
    return ExitOk;
}
