// The links of a fleet run: a bounded pool of threads, each taking the next
// indicator of the list when its link has ended, until none is left or the
// run stops.
//
// The session logic waits for an answer by running a nested event loop, so
// two links in one thread would wait inside each other: the outer one could
// not end before the inner one. Every thread therefore makes its own session,
// channel and link (FleetLink). The pool itself lives in the caller's thread;
// its signals come from the links' threads, so that a receiver there (a
// window) gets them queued, in its own thread.
#pragma once

#include "fleet/FleetLink.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>
#include <memory>
#include <vector>

class FleetPool : public QObject
{
    Q_OBJECT
public:
    // Targets are distinct (host:port each once). The pool reports each
    // link's activity through Job.OnActivity, which it takes.
    FleetPool(const QList<FleetTarget> &Targets, FleetJob &Job, QObject *Parent = nullptr);
    // A run still going is stopped and waited for.
    ~FleetPool() override;

    // Starts the links, Jobs at a time, and returns; finished() follows once
    // all have ended (at once for an empty list).
    void Start(int Jobs);
    // Start, then waits in an event loop for the end.
    void Run(int Jobs);
    // Stops the run cleanly: no link starts any more, and each running one
    // is asked, on its own thread, to end; it waits for the answer owed to
    // the command in flight (at most one time-out) and closes. The rows of
    // links never started stay NotStarted.
    void Stop();

    bool Running() const { return m_running; }
    bool Stopping() const { return m_job.Stopping.load(); }
    const QList<FleetTarget> &Targets() const { return m_targets; }
    // Every target's row, in the order of the list; whole once finished.
    std::vector<FleetRow> Rows() const;

signals:
    // Index: the target's place in the list.
    void linkStarted(int Index);
    void linkActivity(int Index, const QString &Doing);
    void linkFinished(int Index, const FleetRow &Row);
    void finished();

private:
    void Work();
    void ThreadEnded();

    const QList<FleetTarget> m_targets;
    FleetJob &m_job;
    QHash<QString, int> m_index; // label -> place in the list
    mutable QMutex m_lock;
    qsizetype m_next = 0;
    int m_done = 0;
    QSet<FleetLink *> m_links;
    std::vector<FleetRow> m_rows;
    std::vector<std::unique_ptr<QThread>> m_threads;
    qsizetype m_alive = 0;
    bool m_running = false;
};
