/*
 * Renders history events as CSV text, one line per setting change with the event's own columns
 * repeated on each line, then writes the whole text to a file. Every field goes through CsvField,
 * and lines end in CR LF.
 */
#include "history/HistoryCsv.h"

#include "config/CsvField.h"
#include "config/FileIo.h"

#include <QStringList>

namespace {

// A checksum that was not read becomes an empty field, never a 0.
QString Checksum(const std::optional<int> &Value) { return Value ? QString::number(*Value) : QString(); }

} // namespace

QByteArray HistoryCsv(const QList<HistoryEvent> &Events)
{
    QByteArray out("id,local_time,utc_time,user,serial,version,indicator_id,link,operation,outcome,detail,"
                   "calibration_values,checksum_before,checksum_after,setting,before,after\r\n");
    for (const HistoryEvent &e : Events) {
        QStringList values;
        // Calibration values fold into one column as "label=value" items joined by "; ".
        for (const HistoryValue &v : e.CalibrationValues)
            values << v.Label + QLatin1Char('=') + v.Value;
        const QStringList common {QString::number(e.Id),
                                  e.LocalTime().toString(Qt::ISODateWithMs),
                                  e.TimeUtc.toUTC().toString(Qt::ISODateWithMs),
                                  e.UserName,
                                  e.Serial,
                                  e.Version,
                                  e.IndicatorId,
                                  e.Link,
                                  HistoryOperationName(e.Operation),
                                  HistoryOutcomeName(e.Outcome),
                                  e.Detail,
                                  values.join(QStringLiteral("; ")),
                                  Checksum(e.ChecksumBefore),
                                  Checksum(e.ChecksumAfter)};
        // head ends with a comma after each of the fourteen common fields, so only the three
        // change columns remain to be added.
        QByteArray head;
        for (const QString &text : common)
            head += CsvField(text) + ',';
        if (e.Changes.isEmpty()) {
            // The two extra commas give empty setting, before and after columns, so every line
            // keeps seventeen columns.
            out += head + ",,\r\n";
            continue;
        }
        for (const HistoryChange &c : e.Changes)
            out += head + CsvField(c.Label) + ',' + CsvField(c.Before) + ',' + CsvField(c.After) + "\r\n";
    }
    return out;
}

std::optional<QString> ExportHistoryCsv(const QString &Path, const QList<HistoryEvent> &Events)
{
    QString error;
    if (!WriteWholeFile(Path, HistoryCsv(Events), &error))
        return error;
    return std::nullopt;
}
