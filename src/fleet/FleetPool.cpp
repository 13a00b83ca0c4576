/*
 * Runs a fleet's links on a pool of worker threads: Start makes up to Jobs threads, and each loops
 * in Work, taking the next target index under the lock, running a FleetLink on its own stack and
 * storing the row. The lock guards the next index, the done count, the set of live links and the
 * rows, so Stop can queue Interrupt to running links while Rows copies the table. ThreadEnded
 * counts the threads down in the pool's thread.
 */
#include "fleet/FleetPool.h"

#include <QEventLoop>
#include <QMutexLocker>

FleetPool::FleetPool(const QList<FleetTarget> &Targets, FleetJob &Job, QObject *Parent)
    : QObject(Parent), m_targets(Targets), m_job(Job), m_rows(size_t(Targets.size()))
{
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        m_rows[size_t(i)].Target = m_targets[i].Label();
        m_index.insert(m_targets[i].Label(), int(i));
    }
    m_job.OnActivity = [this](const QString &Target, const QString &Doing) {
        if (const auto it = m_index.constFind(Target); it != m_index.constEnd())
            emit linkActivity(*it, Doing);
    };
}

FleetPool::~FleetPool()
{
    Stop();
    for (auto &t : m_threads)
        t->wait();
    m_job.OnActivity = nullptr;
}

void FleetPool::Start(int Jobs)
{
    if (m_running)
        return;
    // Clamped to between 1 and the number of targets: Jobs 8 with 3 targets gives 3 threads, and
    // Jobs 0 with 5 targets gives 1.
    const qsizetype threads = qMin<qsizetype>(qMax(Jobs, 1), m_targets.size());
    if (threads == 0 || m_job.Stopping) {
        emit finished();
        return;
    }
    m_running = true;
    m_alive = threads;
    for (qsizetype i = 0; i < threads; ++i) {
        m_threads.emplace_back(QThread::create([this] { Work(); }));
        connect(m_threads.back().get(), &QThread::finished, this, &FleetPool::ThreadEnded);
    }
    for (auto &t : m_threads)
        t->start();
}

void FleetPool::Run(int Jobs)
{
    QEventLoop loop;
    connect(this, &FleetPool::finished, &loop, &QEventLoop::quit);
    Start(Jobs);
    if (m_running)
        loop.exec();
}

void FleetPool::ThreadEnded()
{
    // Only the last thread to end joins them all and emits finished. QThread::finished crosses
    // threads, so this runs queued in the pool's thread, and m_alive needs no lock.
    if (--m_alive > 0)
        return;
    for (auto &t : m_threads)
        t->wait();
    m_threads.clear();
    m_running = false;
    emit finished();
}

void FleetPool::Stop()
{
    QMutexLocker locker(&m_lock);
    m_job.Stopping = true;
    for (FleetLink *link : std::as_const(m_links))
        QMetaObject::invokeMethod(
                link->Context(), [link] { link->Interrupt(); }, Qt::QueuedConnection);
}

std::vector<FleetRow> FleetPool::Rows() const
{
    QMutexLocker locker(&m_lock);
    return m_rows;
}

void FleetPool::Work()
{
    for (;;) {
        qsizetype index = 0;
        {
            QMutexLocker locker(&m_lock);
            if (m_job.Stopping || m_next >= m_targets.size())
                return;
            index = m_next++;
        }
        const FleetTarget &target = m_targets[index];
        FleetLink link(target, m_job);
        {
            QMutexLocker locker(&m_lock);
            // Checked again once the link exists: a Stop between the two locks found no such link
            // in m_links to interrupt, so the thread returns here instead.
            if (m_job.Stopping)
                return;
            m_links.insert(&link);
        }
        if (!m_job.Quiet)
            m_job.Say(QStringLiteral("%1: connecting").arg(target.Label()));
        emit linkStarted(int(index));
        const FleetRow row = link.Run();
        int done = 0;
        {
            QMutexLocker locker(&m_lock);
            m_links.remove(&link);
            // The row goes to the target's own index, so Rows keeps list order whatever order the
            // threads end in.
            m_rows[size_t(index)] = row;
            done = ++m_done;
        }
        const QString count = QStringLiteral("[%1/%2] ").arg(done).arg(m_targets.size());
        if (row.Outcome == FleetOutcome::Failed)
            m_job.Say(count + target.Label() + QStringLiteral(": failed: ") + row.Reason);
        else if (!m_job.Quiet && row.Outcome == FleetOutcome::Succeeded)
            m_job.Say(count + target.Label() + QStringLiteral(": done (serial number %1)").arg(row.Serial));
        else if (!m_job.Quiet)
            m_job.Say(count + target.Label() + QStringLiteral(": interrupted"));
        emit linkFinished(int(index), row);
    }
}
