// One field of a CSV file as RFC 4180 wants it (UTF-8): quoted when it holds
// a comma, a quote or a line end, with its quotes doubled. The CSV exports
// (the change history, a fleet run's table) share it.
#pragma once

#include <QByteArray>
#include <QString>

inline QByteArray CsvField(const QString &Text)
{
    QByteArray bytes = Text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}
