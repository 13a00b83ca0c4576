// "z810ctl fleet write": the changed lines of one settings file written to
// every indicator of an explicit hosts list, each as the single write does it
// (the same session code, passcode step, refusal of values the indicator
// would not take, and change history), or, under --dry-run, each one's
// review printed and nothing written.
#pragma once

#include "cli/CtlOptions.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class CtlConsole;
class ViewerSession;
struct FleetRow;
struct SettingsWriteRecord;

// What every link of a fleet write shares; read-only while the links run.
struct FleetWriteJob
{
    QString File; // as given on the command line: the change history names it
    QByteArrayList Lines; // the file's lines, read once before any link opens
    bool DryRun = false;
    std::optional<QByteArray> Passcode; // never shown, never logged
    QString HistoryPath; // empty: nothing is recorded
};

// What one indicator's write came to, for its row.
struct FleetWriteResult
{
    int Changes = -1; // the changes the file makes on it; -1 when not reviewed
    int Written = -1; // the changes it took; -1 when the write was not reached
    QStringList Review; // one line per change, as the single write's dry run prints them
};

// The write's own options: --yes or --dry-run (one of them), the passcode
// and the change history belong to "fleet write" and to no other action;
// the indicators come from --hosts only.
bool CheckFleetWriteOptions(CtlOptions &Options, QString &Error);

// Before any link opens: reads FILE, the passcode (--passcode-file, else
// Z810_PASSCODE) and makes sure the change history can be written. Returns
// ExitOk, or the exit status after saying why on Console.
int PrepareFleetWrite(const CtlOptions &Options, FleetWriteJob &Job, CtlConsole &Console);

// The reviews of a dry run, one block per indicator reviewed, in the order
// of the rows, each headed by its host:port and serial number.
QString FleetReviewText(const std::vector<FleetRow> &Rows);
// What the summary line adds for a write: the changes written, or for a dry
// run those to write.
QString FleetWriteSummary(const std::vector<FleetRow> &Rows, bool DryRun);

// One indicator's turn of a fleet write, on the link's thread, over a
// session whose settings were just read in full.
class FleetWriter
{
public:
    FleetWriter(ViewerSession &Session, const FleetWriteJob &Job);
    ~FleetWriter();
    FleetWriter(const FleetWriter &) = delete;
    FleetWriter &operator=(const FleetWriter &) = delete;

    // Opens the file over the settings read, reviews the changes and, unless
    // a dry run, writes them with WriteSettings (recording the write into the
    // change history). True when it completed.
    bool Run();

    const FleetWriteResult &Result() const { return m_result; }
    // After Run did not complete, or a signal stopped the link: why, and what
    // the indicator took and saved. Shown: what the session told meanwhile.
    QString Account(const QString &Shown, bool Interrupted) const;

private:
    bool Fail(const QString &Why);

    ViewerSession &m_session;
    const FleetWriteJob &m_job;
    FleetWriteResult m_result;
    QString m_failure;
    std::unique_ptr<SettingsWriteRecord> m_record;
};
