/*
 * Supports fleet write at three points in the run. CheckFleetWriteOptions runs while the arguments
 * are checked. PrepareFleetWrite runs after that and before any link opens. FleetReviewText runs
 * on the pool's rows once a dry run has ended. Between these steps, FleetWriteJob carries FILE's
 * lines, the dry-run choice, the passcode and the history path to the links.
 */
#include "cli/CtlFleetWrite.h"

#include "cli/CtlConsole.h"
#include "cli/CtlHistory.h"
#include "config/FileIo.h"
#include "fleet/FleetLink.h"
#include "history/HistoryStore.h"
#include "settings/SettingsFile.h"

#include <algorithm>

// For any other action, the first write-only option found is named, in the order --yes, --dry-run,
// --passcode, --passcode-file, --no-history, --history. So "fleet check --dry-run --no-history" is
// refused with "--dry-run belongs to fleet write".
bool CheckFleetWriteOptions(CtlOptions &Options, QString &Error)
{
    const CtlFleetOptions &f = Options.FleetSetup;
    if (f.Verb != CtlFleetOptions::Write) {
        // The write's options, named as they were given.
        const QString option = f.Yes              ? QStringLiteral("--yes")
                : Options.DryRun                  ? QStringLiteral("--dry-run")
                : Options.PasscodeGiven           ? QStringLiteral("--passcode")
                : !Options.PasscodeFile.isEmpty() ? QStringLiteral("--passcode-file")
                : Options.NoHistory               ? QStringLiteral("--no-history")
                : !Options.HistoryPath.isEmpty()  ? QStringLiteral("--history")
                                                  : QString();
        if (!option.isEmpty()) {
            Error = QStringLiteral("%1 belongs to fleet write").arg(option);
            return false;
        }
        return true;
    }
    // For write itself the rules are a hosts list only, exactly one of --yes and --dry-run, and at
    // most one passcode source.
    if (f.FromFind) {
        Error = QStringLiteral("fleet write takes its indicators from --hosts FILE only: what the "
                               "finder happens to hear is no list to write to");
        return false;
    }
    if (f.Yes && Options.DryRun) {
        Error = QStringLiteral("give either --yes or --dry-run, not both");
        return false;
    }
    if (!f.Yes && !Options.DryRun) {
        Error = QStringLiteral("fleet write changes every indicator listed: give --yes to write, "
                               "or --dry-run to print each one's changes and write nothing");
        return false;
    }
    if (Options.PasscodeGiven && !Options.PasscodeFile.isEmpty()) {
        Error = QStringLiteral("give either --passcode or --passcode-file, not both");
        return false;
    }
    return true;
}

int PrepareFleetWrite(const CtlOptions &Options, FleetWriteJob &Job, CtlConsole &Console)
{
    Job.File = Options.FleetSetup.Reference;
    Job.DryRun = Options.DryRun;
    QString error;
    // FILE is read once here; its lines travel in Job to every link.
    if (!ReadSettingsFile(Job.File, Job.Lines, &error, FileSource::RegularOrPipe)) {
        Console.Line(error);
        return ExitFile;
    }
    // A dry run stops here: it needs no passcode and records nothing, so a missing passcode or an
    // unwritable history does not block it.
    if (Job.DryRun)
        return ExitOk;
    // The passcode as the single write takes it: the same rules, files and
    // variable.
    CtlOptions single = Options;
    // A copy marked as the single write, so ResolvePasscode applies that command's rules to the
    // same options and to the Z810_PASSCODE variable.
    single.Cmd = CtlOptions::Write;
    // A file error keeps status 3; any other passcode failure becomes a usage error, status 2.
    switch (ResolvePasscode(single, qgetenv("Z810_PASSCODE"), error)) {
    case ExitOk: break;
    case ExitFile: Console.Line(error); return ExitFile;
    default: Console.Line(error); return ExitUsage;
    }
    // With no passcode from any source, Job.Passcode is left as it was.
    if (single.PasscodeGiven)
        Job.Passcode = single.Passcode;
    // A history that cannot be written is found out before any indicator is
    // changed, not once per indicator afterwards.
    Job.HistoryPath = HistoryPathFor(Options);
    // An empty path means no history is recorded. Otherwise the store is opened once here, in an
    // object that lives only in this block, so that a failure stops the run with status 3 before
    // any link opens.
    if (!Job.HistoryPath.isEmpty()) {
        HistoryStore store(Job.HistoryPath);
        if (const std::optional<QString> failure = store.Open()) {
            Console.Line(*failure);
            Console.Line(QStringLiteral("Nothing was written: the change history cannot record the writes "
                                        "(--no-history writes without recording them)"));
            return ExitFile;
        }
        // A notice from opening is shown but does not stop the write.
        if (!store.Notice().isEmpty())
            Console.Line(store.Notice());
    }
    return ExitOk;
}

QString FleetReviewText(const std::vector<FleetRow> &Rows)
{
    QString text;
    for (const FleetRow &row : Rows) {
        const FleetWriteResult &w = row.Write;
        // A row with a negative Changes count gets no block. Zero gives a header saying "no
        // changes" and no indented lines; a positive count is worded by FleetChangesText.
        if (w.Changes < 0)
            continue;
        text += QStringLiteral("%1 (serial number %2): %3\n")
                        .arg(row.Target, row.Serial,
                             w.Changes == 0 ? QStringLiteral("no changes") : FleetChangesText(w.Changes));
        for (const QString &line : w.Review)
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}
