// One indicator of a fleet run: its link, opened, used and closed in the
// thread that runs it, through the same session logic as the single
// commands (identification, settings read, calibration backup, settings
// write), and the row it ends with. What the session would show the person is
// gathered for the row and the progress lines instead. Only a write changes
// the indicator.
#pragma once

#include "fleet/FleetAction.h"
#include "fleet/FleetTarget.h"
#include "fleet/FleetWrite.h"

#include <QByteArrayList>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// How one indicator's turn ended.
enum class FleetOutcome { NotStarted, Succeeded, Failed, Interrupted };

// One row of the fleet's table.
struct FleetRow
{
    QString Target; // host:port
    QString Serial;
    QString Version;
    QString UnitId;
    QString Advice; // check: the version advice, "matches" without one
    QString Passcode; // check: "yes", "no" or "unknown"
    int Differences = -1; // diff: settings that differ from the reference
    FleetWriteResult Write; // write: the changes, and those written
    FleetOutcome Outcome = FleetOutcome::NotStarted;
    // Failed: why; Interrupted: where it stopped.
    QString Reason;
};

// What every link of a run does, and what the links share. Read-only while
// the links run, but for the serial numbers claimed and the output, which
// take the lock.
struct FleetJob
{
    FleetAction Action = FleetAction::Check;
    int TimeoutTicks = 0;
    // backup: the folder, and the date in the file names (yyyy-MM-dd).
    QString Dir;
    QString Date;
    // diff: the reference's lines, and whether the clock counts.
    QByteArrayList Reference;
    bool WithClock = false;
    // write: the file, the passcode, the change history.
    FleetWriteJob Write;
    bool Quiet = false;

    // Set once a signal asks the run to stop.
    std::atomic<bool> Stopping {false};

    // Where Say's lines go, one at a time (z810ctl: stderr); none drops them.
    std::function<void(const QString &Line)> Output;
    // What a link is doing now ("Read Settings from Instrument: 12/68"),
    // called on the link's thread; none drops it.
    std::function<void(const QString &Target, const QString &Doing)> OnActivity;

    // One whole line of progress (any thread).
    void Say(const QString &Line);
    // Tells OnActivity what Target's link is doing (its thread).
    void Activity(const QString &Target, const QString &Doing);
    // backup: takes the folder of a serial number for one link; false when
    // another link of the run has it (*Holder: which).
    bool ClaimSerial(const QString &Folder, const QString &Target, QString *Holder);

private:
    QMutex m_lock;
    QHash<QString, QString> m_serials;
};

class FleetLink
{
public:
    FleetLink(const FleetTarget &Target, FleetJob &Job);
    ~FleetLink();
    FleetLink(const FleetLink &) = delete;
    FleetLink &operator=(const FleetLink &) = delete;

    // Connects, runs the job's action and closes the link.
    FleetRow Run();

    // An object of the link's thread: a call queued to it runs there.
    QObject *Context() const;
    // On the link's thread: the operation in progress is cancelled, the link
    // closes, and Run returns an interrupted row.
    void Interrupt();

    // The folder name a serial number gives: letters, digits, ".", "_" and
    // "-" kept, anything else "_"; never empty, never beginning with ".".
    static QString FolderName(const QString &Serial);

private:
    class Parts;
    std::unique_ptr<Parts> m_parts;
};
