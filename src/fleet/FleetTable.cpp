/*
 * Turns a fleet run's rows into a table: a header and one field list per row, whose middle columns
 * depend on the action (check adds advice and passcode, diff the difference count, write the
 * change and written counts), ending in a result text. The same fields feed a tab-separated text
 * and a CSV with CRLF line ends. A one-line summary is built from a tally of outcomes. Row fields
 * lose their control characters first, so a reason holding a tab or line break stays within one
 * cell.
 */
#include "fleet/FleetTable.h"

#include "config/CsvField.h"
#include "config/FileIo.h"

#include <algorithm>

namespace {

// A field of a row: control characters (tabs and line ends among them)
// become spaces.
QString Field(QString Text)
{
    // Other_Control covers the C0 and C1 controls, so "a\tb\r\n" becomes "a b" followed by two
    // spaces.
    for (QChar &c : Text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return Text;
}

} // namespace

QString FleetActionWord(FleetAction Action)
{
    switch (Action) {
    case FleetAction::Check: return QStringLiteral("check");
    case FleetAction::Backup: return QStringLiteral("backup");
    case FleetAction::Diff: return QStringLiteral("diff");
    case FleetAction::Write: return QStringLiteral("write");
    case FleetAction::None: break;
    }
    // None, and any value outside the enum, gives an empty word.
    return QString();
}

QStringList FleetHeader(FleetAction Action)
{
    QStringList h {QStringLiteral("Host"), QStringLiteral("Serial Number"), QStringLiteral("Version"),
                   QStringLiteral("ID")};
    if (Action == FleetAction::Check)
        h << QStringLiteral("Version Advice") << QStringLiteral("Passcode");
    if (Action == FleetAction::Diff)
        h << QStringLiteral("Differences");
    if (Action == FleetAction::Write)
        h << QStringLiteral("Changes") << QStringLiteral("Written");
    return h << QStringLiteral("Result");
}

QString FleetResultText(const FleetRow &Row, FleetAction Action)
{
    switch (Row.Outcome) {
    case FleetOutcome::Succeeded:
        // A successful diff reads "same" only at zero differences; any count above zero reads
        // "differs".
        if (Action == FleetAction::Diff)
            return Row.Differences == 0 ? QStringLiteral("same") : QStringLiteral("differs");
        return QStringLiteral("ok");
    case FleetOutcome::Failed: return QStringLiteral("failed: ") + Row.Reason;
    case FleetOutcome::Interrupted:
        // A write says what the indicator took before it stopped.
        return Row.Reason.isEmpty() ? QStringLiteral("interrupted") : QStringLiteral("interrupted: ") + Row.Reason;
    case FleetOutcome::NotStarted: break;
    }
    return QStringLiteral("not started");
}

QStringList FleetRowFields(const FleetRow &Row, FleetAction Action)
{
    QStringList f {Row.Target, Row.Serial, Row.Version, Row.UnitId};
    if (Action == FleetAction::Check)
        f << Row.Advice << Row.Passcode;
    // -1 means nothing was counted, and it gives an empty cell rather than "-1"; the write's two
    // counts follow the same rule.
    if (Action == FleetAction::Diff)
        f << (Row.Differences >= 0 ? QString::number(Row.Differences) : QString());
    if (Action == FleetAction::Write)
        f << (Row.Write.Changes >= 0 ? QString::number(Row.Write.Changes) : QString())
          << (Row.Write.Written >= 0 ? QString::number(Row.Write.Written) : QString());
    f << FleetResultText(Row, Action);
    for (QString &field : f)
        field = Field(field);
    return f;
}

FleetTally TallyFleetRows(const std::vector<FleetRow> &Rows)
{
    FleetTally t;
    for (const FleetRow &row : Rows) {
        switch (row.Outcome) {
        case FleetOutcome::Succeeded:
            ++t.Succeeded;
            // Only successful rows count toward Differ. Differences keeps its -1 outside a diff,
            // so check, backup and write rows add nothing.
            t.Differ += row.Differences > 0 ? 1 : 0;
            break;
        case FleetOutcome::Failed: ++t.Failed; break;
        case FleetOutcome::Interrupted: ++t.Interrupted; break;
        case FleetOutcome::NotStarted: ++t.NotStarted; break;
        }
    }
    return t;
}

QString FleetSummary(const std::vector<FleetRow> &Rows, FleetAction Action, const QString &Reference,
                     bool DryRun)
{
    const FleetTally t = TallyFleetRows(Rows);
    // Succeeded and failed counts always appear, while interrupted and not-started are added only
    // when nonzero, e.g. "fleet check: 3 indicator(s), 2 succeeded, 0 failed, 1 interrupted".
    QString summary = QStringLiteral("fleet %1: %2 indicator(s), %3 succeeded")
                              .arg(FleetActionWord(Action))
                              .arg(Rows.size())
                              .arg(t.Succeeded);
    if (Action == FleetAction::Diff)
        summary += QStringLiteral(" (%1 differ from %2)").arg(t.Differ).arg(Reference);
    if (Action == FleetAction::Write) {
        // The changes written, or for a dry run those to write.
        int changes = 0;
        // A count of -1 adds 0. A dry run sums the planned changes (rows with 3 and 2 give 5);
        // otherwise the sum is of those written.
        for (const FleetRow &row : Rows)
            changes += std::max(0, DryRun ? row.Write.Changes : row.Write.Written);
        summary += DryRun ? QStringLiteral(" (dry run: %1 to write, nothing written)").arg(FleetChangesText(changes))
                          : QStringLiteral(" (%1 written)").arg(FleetChangesText(changes));
    }
    summary += QStringLiteral(", %1 failed").arg(t.Failed);
    if (t.Interrupted)
        summary += QStringLiteral(", %1 interrupted").arg(t.Interrupted);
    if (t.NotStarted)
        summary += QStringLiteral(", %1 not started").arg(t.NotStarted);
    return summary;
}

QString FleetTableText(const std::vector<FleetRow> &Rows, FleetAction Action)
{
    QString text = FleetHeader(Action).join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const FleetRow &row : Rows)
        text += FleetRowFields(row, Action).join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

QByteArray FleetTableCsv(const std::vector<FleetRow> &Rows, FleetAction Action)
{
    const auto line = [](const QStringList &Fields) {
        QByteArrayList cells;
        for (const QString &f : Fields)
            cells << CsvField(f);
        // Each cell, header cells included, goes through CsvField. Only row fields were cleaned by
        // Field beforehand.
        return cells.join(',') + "\r\n";
    };
    QByteArray out = line(FleetHeader(Action));
    for (const FleetRow &row : Rows)
        out += line(FleetRowFields(row, Action));
    return out;
}

std::optional<QString> ExportFleetCsv(const QString &Path, const std::vector<FleetRow> &Rows,
                                      FleetAction Action)
{
    QString error;
    // Nullopt means the file was written; otherwise the result carries WriteWholeFile's error
    // text.
    if (!WriteWholeFile(Path, FleetTableCsv(Rows, Action), &error))
        return error;
    return std::nullopt;
}
