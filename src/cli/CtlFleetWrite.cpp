#include "cli/CtlFleetWrite.h"

#include "cli/CtlConsole.h"
#include "cli/CtlFleetLink.h"
#include "cli/CtlHistory.h"
#include "config/FileIo.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "session/ViewerSession.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"

#include <algorithm>

namespace {

QString ChangesText(int Count)
{
    return Count == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(Count);
}

} // namespace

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
    if (!ReadSettingsFile(Job.File, Job.Lines, &error, FileSource::RegularOrPipe)) {
        Console.Line(error);
        return ExitFile;
    }
    if (Job.DryRun)
        return ExitOk;
    // The passcode as the single write takes it: the same rules, files and
    // variable.
    CtlOptions single = Options;
    single.Cmd = CtlOptions::Write;
    switch (ResolvePasscode(single, qgetenv("Z810_PASSCODE"), error)) {
    case ExitOk: break;
    case ExitFile: Console.Line(error); return ExitFile;
    default: Console.Line(error); return ExitUsage;
    }
    if (single.PasscodeGiven)
        Job.Passcode = single.Passcode;
    // A history that cannot be written is found out before any indicator is
    // changed, not once per indicator afterwards.
    Job.HistoryPath = HistoryPathFor(Options);
    if (!Job.HistoryPath.isEmpty()) {
        HistoryStore store(Job.HistoryPath);
        if (const std::optional<QString> failure = store.Open()) {
            Console.Line(*failure);
            Console.Line(QStringLiteral("Nothing was written: the change history cannot record the writes "
                                        "(--no-history writes without recording them)"));
            return ExitFile;
        }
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
        if (w.Changes < 0)
            continue;
        text += QStringLiteral("%1 (serial number %2): %3\n")
                        .arg(row.Target, row.Serial,
                             w.Changes == 0 ? QStringLiteral("no changes") : ChangesText(w.Changes));
        for (const QString &line : w.Review)
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}

QString FleetWriteSummary(const std::vector<FleetRow> &Rows, bool DryRun)
{
    int count = 0;
    for (const FleetRow &row : Rows)
        count += std::max(0, DryRun ? row.Write.Changes : row.Write.Written);
    return DryRun ? QStringLiteral(" (dry run: %1 to write, nothing written)").arg(ChangesText(count))
                  : QStringLiteral(" (%1 written)").arg(ChangesText(count));
}

FleetWriter::FleetWriter(ViewerSession &Session, const FleetWriteJob &Job)
    : m_session(Session), m_job(Job) { }

FleetWriter::~FleetWriter() = default;

bool FleetWriter::Fail(const QString &Why)
{
    m_failure = Why;
    return false;
}

bool FleetWriter::Run()
{
    // The file over the settings just read, as the single write opens it.
    if (!m_session.OpenSettingsFile(m_job.Lines, m_job.File))
        return Fail(QStringLiteral("no answer to WFP? before the file was opened; nothing was written"));
    QByteArrayList changed;
    QString error;
    if (!m_session.ChangedSetLines(changed, &error))
        return Fail(QStringLiteral("nothing was written: ") + error);
    const std::vector<SettingDifference> review = DifferencesInLines(
            CompareSettings(m_session.InstrumentSettings(), m_session.Settings()), changed);
    m_result.Changes = int(review.size());
    m_result.Written = 0;
    bool refused = false;
    for (const SettingDifference &d : review) {
        QString line = d.Text();
        if (!d.Problem.isEmpty())
            line += QStringLiteral("   (the indicator does not take it: %1)").arg(d.Problem);
        m_result.Review << line;
        refused = refused || !d.Problem.isEmpty();
    }
    // A value the indicator would refuse stops the write before anything
    // goes out, so that no indicator is left half written; a dry run says so
    // too, as the write would fail.
    if (refused)
        return Fail(ViewerSession::OutOfBoundsText(review));
    if (m_job.DryRun)
        return true;

    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<HistoryRecorder> recorder;
    if (!m_job.HistoryPath.isEmpty()) {
        // A store belongs to the thread that made it: one per link.
        history = std::make_unique<HistoryStore>(m_job.HistoryPath);
        recorder = std::make_unique<HistoryRecorder>(m_session, *history);
    }
    const QMetaObject::Connection ended = QObject::connect(
            &m_session, &ViewerSession::settingsWriteEnded, [this](const SettingsWriteRecord &Record) {
                m_record = std::make_unique<SettingsWriteRecord>(Record);
            });
    const bool written = m_session.WriteSettings();
    QObject::disconnect(ended);
    if (m_record) {
        // What went out after the pre-read; a refused passcode sent none of
        // the changes reviewed.
        if (!m_record->Changes.empty())
            m_result.Changes = int(m_record->Changes.size());
        m_result.Written = int(std::count(m_record->Taken.begin(), m_record->Taken.end(), true));
    } else if (written) {
        // Completed without a record: the indicator held every change already.
        m_result.Changes = 0;
    }
    return written;
}

QString FleetWriter::Account(const QString &Shown, bool Interrupted) const
{
    if (!m_failure.isEmpty())
        return m_failure;
    if (m_record) {
        if (m_record->Outcome == IndicatorChangeOutcome::Completed) {
            const QString all =
                    QStringLiteral("the indicator took and saved all %1").arg(ChangesText(m_result.Changes));
            // Completed, yet failed: the lock command after the lines went
            // unanswered.
            return Interrupted ? all : all + QStringLiteral(", but did not acknowledge PCD after them");
        }
        const QString detail = m_record->Detail.isEmpty() ? QStringLiteral("The indicator took %1 of the %2.")
                                                                    .arg(m_result.Written)
                                                                    .arg(ChangesText(m_result.Changes))
                                                          : m_record->Detail;
        if (m_record->Outcome == IndicatorChangeOutcome::LinkLost && !Interrupted)
            return QStringLiteral("the connection closed during the write. ") + detail;
        return detail;
    }
    if (!Interrupted && !m_session.Connected())
        return QStringLiteral("the connection closed before anything was written");
    if (Interrupted || Shown.isEmpty())
        return QStringLiteral("nothing was written");
    return QStringLiteral("nothing was written (%1)").arg(Shown);
}
