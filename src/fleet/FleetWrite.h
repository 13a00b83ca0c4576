// One indicator's turn of a fleet write: the changed lines of one settings
// file written as the single write does it (the same session code, passcode
// step, refusal of values the indicator would not take, and change history),
// or, for a dry run, its review only.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ViewerSession;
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

// "1 change", "N changes".
QString FleetChangesText(int Count);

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
