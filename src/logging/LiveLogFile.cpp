/*
 * Keeps a log's file current while the log runs. Open writes the head whole and starts a writer
 * thread on an append-only descriptor. Each Flush formats the newly final rows on the caller's
 * thread and adds the bytes to m_pending. The writer swaps them out under m_mutex, writes and
 * syncs them with the lock released, and keeps the errno of a failure in m_error. Flush reports
 * that error once, and Close joins the thread after it has written what was handed over.
 */
#include "logging/LiveLogFile.h"

#include "config/FileIo.h"
#include "logging/WeightLog.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool LiveLogFile::Open(const QString &Path, QString *Error)
{
    // Stops a writer left from an earlier Open, so at most one thread ever uses the shared members
    // below.
    Close();
    // The head replaces the file whole (a folder, a FIFO or a device is
    // refused there), so the file is a valid log from the first moment on;
    // the rows are appended to it.
    const QByteArray head = m_kind == LogFile ? m_log.LogFileHead() : m_log.CsvHead();
    if (!WriteWholeFile(Path, head, Error))
        return false;
    // The fstat check below refuses anything but a regular file at the path now, and O_APPEND puts
    // every row after the head.
    const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A descriptor that opened but is not a regular file has no errno of its own, so EINVAL is
        // reported for it.
        const int err = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        if (Error)
            *Error = QStringLiteral("Cannot write file \"%1\". %2").arg(Path, SystemReason(err));
        return false;
    }
    m_fd = fd;
    m_path = Path;
    m_rows = 0;
    m_reported = false;
    m_pending.clear();
    m_stop = false;
    m_error = 0;
    // The thread gets fd by value, and it starts only after all the shared state has been reset.
    m_writer = std::thread([this, fd] { WriterLoop(fd); });
    return true;
}

bool LiveLogFile::Flush(QString *Error)
{
    if (m_fd < 0 || m_reported)
        return true;
    const qsizetype end = m_log.FinalRows();
    QByteArray bytes;
    if (end > m_rows) {
        if (m_kind == LogFile)
            m_log.AppendLogFileRows(bytes, m_rows, end);
        else
            m_log.AppendCsvRows(bytes, m_rows, end);
        // m_rows moves on before the error check, so rows that were already formatted are never
        // formatted again.
        m_rows = end;
    }
    int error = 0;
    {
        // The writer holds the lock only to take the pending bytes.
        std::lock_guard lock(m_mutex);
        error = m_error;
        if (!error)
            m_pending += bytes;
    }
    if (error) {
        m_reported = true;
        if (Error)
            *Error = QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, SystemReason(error));
        return false;
    }
    if (!bytes.isEmpty())
        m_wake.notify_one();
    return true;
}

void LiveLogFile::Close()
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_writer.join();
    ::close(m_fd);
    m_fd = -1;
}

void LiveLogFile::WriterLoop(int Fd)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pending.isEmpty(); });
        // After a failure the queued bytes are dropped unwritten. With m_stop set, the loop
        // returns only once m_pending is empty, so Close writes out what Flush handed over.
        if (m_pending.isEmpty() || m_error) {
            if (m_stop)
                return;
            m_pending.clear();
            continue;
        }
        QByteArray bytes;
        bytes.swap(m_pending);
        lock.unlock();
        int err = 0;
        if (WriteAll(Fd, bytes.constData(), bytes.size(), err) && ::fdatasync(Fd) != 0)
            err = errno;
        lock.lock();
        if (err)
            m_error = err;
    }
}
