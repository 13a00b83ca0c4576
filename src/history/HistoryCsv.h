// The change history as CSV (RFC 4180: comma separated, CR LF line ends,
// fields with a comma, a quote or a line end quoted, quotes doubled; UTF-8).
#pragma once

#include "history/HistoryEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A header line, then one line per change of each event, or one line for an
// event without changes; the event's columns repeat on each of its lines.
// Columns: id, local_time, utc_time, user, serial, version, indicator_id,
// link, operation, outcome, detail, calibration_values ("label=value" joined
// by "; "), checksum_before, checksum_after, setting, before, after.
QByteArray HistoryCsv(const QList<HistoryEvent> &Events);

// Writes HistoryCsv(Events) to Path through WriteWholeFile. Nothing, or the
// file's error.
std::optional<QString> ExportHistoryCsv(const QString &Path, const QList<HistoryEvent> &Events);
