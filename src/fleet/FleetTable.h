// The table a fleet run ends with, as z810ctl prints it and the window shows
// it: a header, one row per indicator, a summary line; and the same table as
// tab-separated text and as CSV.
#pragma once

#include "fleet/FleetLink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// "check", "backup", "diff".
QString FleetActionWord(FleetAction Action);

// Host, Serial Number, Version, ID, then for Check Version Advice and
// Passcode, for Diff Differences, and last Result.
QStringList FleetHeader(FleetAction Action);

// A row's Result: "ok" (Diff: "same" or "differs"), "failed: REASON",
// "interrupted" or "not started".
QString FleetResultText(const FleetRow &Row, FleetAction Action);

// A row's fields in the header's order; tabs and line ends become spaces,
// so that a row is one line and its fields stay apart.
QStringList FleetRowFields(const FleetRow &Row, FleetAction Action);

// How the rows ended.
struct FleetTally
{
    int Succeeded = 0;
    int Failed = 0;
    int Interrupted = 0;
    int NotStarted = 0;
    int Differ = 0; // Diff: succeeded rows with differences
};
FleetTally TallyFleetRows(const std::vector<FleetRow> &Rows);

// "fleet backup: 3 indicator(s), 2 succeeded, 1 failed", with the Diff's
// count of those that differ from Reference, and the interrupted and not
// started rows when there are any.
// A write adds the changes written (DryRun: those to write).
QString FleetSummary(const std::vector<FleetRow> &Rows, FleetAction Action, const QString &Reference,
                     bool DryRun = false);

// The header and the rows, tab-separated, each line ending with "\n".
QString FleetTableText(const std::vector<FleetRow> &Rows, FleetAction Action);

// The header and the rows as CSV (RFC 4180, UTF-8), and that CSV written
// whole to Path: nothing, or the file's error.
QByteArray FleetTableCsv(const std::vector<FleetRow> &Rows, FleetAction Action);
std::optional<QString> ExportFleetCsv(const QString &Path, const std::vector<FleetRow> &Rows,
                                      FleetAction Action);
