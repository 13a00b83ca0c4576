/*
 * Writes and removes the recovery journals of a running log. On the caller's thread, Append
 * delta-encodes each sample into the open block. HandOverIfDue or Flush then closes the block into
 * m_queue, only trying m_mutex. A writer thread takes the whole queue, frames each record with its
 * CRC, writes the batch in one call and fdatasyncs it, then publishes the synced sample count in
 * m_durable and passes up to four block buffers back through m_spare. Open comes before any
 * append. Finish stops the thread and removes the file, while the destructor writes the rest and
 * leaves it.
 */
#include "logging/LogJournal.h"

#include "config/FileIo.h"
#include "logging/JournalFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr size_t SpareBlocks = 4;

struct CrcTable
{
    quint32 Entry[256];
    // Filled at compile time, so the CRC needs no table setup at run time.
    constexpr CrcTable() : Entry {}
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            Entry[i] = c;
        }
    }
};
constexpr CrcTable CrcEntries {};

qint64 NowNs()
{
    using namespace std::chrono;
    // A steady clock, so hand-over timing does not jump when the wall clock is set.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

using namespace journalformat;

quint32 JournalCrc32(const void *Data, size_t Size, quint32 Crc)
{
    const auto *p = static_cast<const uchar *>(Data);
    // Inverting before and after lets an earlier result be passed as Crc to carry the CRC on over
    // further data; a Crc of 0 starts afresh.
    quint32 c = ~Crc;
    for (size_t i = 0; i < Size; ++i)
        c = CrcEntries.Entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// ---------------------------------------------------------------- writer

LogJournal::LogJournal(QObject *Parent) : QObject(Parent)
{
    m_timer.setInterval(TimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { HandOverIfDue(); });
}

LogJournal::~LogJournal()
{
    if (m_fd < 0)
        return;
    // The open block is handed over, waiting for the lock if needed. StopWriter(true) then lets
    // the writer write and sync everything queued before the file is closed; the file itself
    // stays.
    CloseBlock(true);
    StopWriter(true);
    ::close(m_fd);
}

QString LogJournal::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
            QStringLiteral("/journal");
}

bool LogJournal::Open(const QString &Folder, const JournalHeader &Header, QString *Error)
{
    if (m_fd >= 0) {
        if (Error)
            *Error = QStringLiteral("The journal is already open.");
        return false;
    }
    const auto fail = [Error](const QString &Path, int Errno) {
        if (Error)
            *Error = QStringLiteral("Cannot create file \"%1\". %2").arg(Path, SystemReason(Errno));
        return false;
    };
    if (!QDir().mkpath(Folder))
        return fail(Folder, errno ? errno : EACCES);
    const qint64 startMs =
            Header.Origin.StartMs >= 0 ? Header.Origin.StartMs : QDateTime::currentMSecsSinceEpoch();
    const QString stem = QDir(Folder).filePath(
            QStringLiteral("log-") +
            QDateTime::fromMSecsSinceEpoch(startMs).toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path;
    int fd = -1;
    // O_EXCL makes creation fail rather than reuse a taken name. Names go stem, stem-2, stem-3 and
    // on. Any error other than EEXIST, or reaching n = 1000, gives up.
    for (int n = 1; fd < 0; ++n) {
        path = n == 1 ? stem + QStringLiteral(".journal") : QStringLiteral("%1-%2.journal").arg(stem).arg(n);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || n >= 1000))
            return fail(path, errno);
    }
    // The lock tells FindUnfinishedJournals and Remove that a log runs here.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray header = Frame(HeaderRecord, HeaderPayload(Header));
    int err = 0;
    // A header that cannot be written leaves no file behind: the file is closed and unlinked.
    if (!WriteAll(fd, header.constData(), header.size(), err)) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return fail(path, err);
    }
    m_fd = fd;
    m_path = path;
    m_appended = 0;
    m_durable.store(0, std::memory_order_release);
    m_error.clear();
    m_stop = false;
    m_blockFirstIndex = 0;
    m_blockCount = 0;
    // A fresh buffer with room for a full block, so the first appends do not reallocate.
    m_block = QByteArray();
    m_block.reserve(MaxBlockBytes + 64);
    m_queue.reserve(64);
    m_spare.reserve(SpareBlocks);
    m_lastHandOverNs = NowNs();
    StartWriter();
    {
        // The header and the folder entry are synced by the writer first.
        std::lock_guard lock(m_mutex);
        // Type 0 frames nothing. The writer's first pass only syncs the header and the folder
        // entry, and stores 0 as the durable count.
        m_queue.push_back({0, QByteArray(), 0});
    }
    m_wake.notify_one();
    m_timer.start();
    return true;
}

void LogJournal::EncodeSample(double T, qint32 Count, quint8 States)
{
    const double us = T * 1e6;
    // Seconds become whole microseconds; for example, 1.5 becomes 1500000. A non-finite or
    // out-of-range time repeats the previous one, which gives a step of 0.
    const qint64 t = std::isfinite(us) && std::fabs(us) < 9e18 ? qint64(std::llround(us)) : m_prevUs;
    // The first sample of a block is encoded against itself: its time step is 0 and its count step
    // is the full count. Its states byte is always written, since no quint8 equals -1. Each block
    // therefore decodes on its own.
    if (m_blockCount == 0) {
        // Room for the block's fixed fields, filled in when it closes.
        m_block.resize(BlockFixedBytes);
        m_blockFirstUs = t;
        m_prevUs = t;
        m_prevCount = 0;
        m_prevStates = -1;
    }
    uchar buf[24];
    // The subtraction runs in unsigned arithmetic, so an extreme step wraps instead of overflowing
    // a signed value.
    int n = PutVarint(buf, ZigZag(qint64(quint64(t) - quint64(m_prevUs))));
    const bool states = States != m_prevStates;
    // The low bit flags that a states byte follows. For example, a count step of +5 with changed
    // states gives (ZigZag(5) << 1) | 1.
    n += PutVarint(buf + n, (ZigZag(qint64(Count) - qint64(m_prevCount)) << 1) | (states ? 1 : 0));
    if (states)
        buf[n++] = States;
    m_block.append(reinterpret_cast<const char *>(buf), n);
    m_prevUs = t;
    m_prevCount = Count;
    m_prevStates = States;
    ++m_blockCount;
    ++m_appended;
}

void LogJournal::HandOverIfDue()
{
    if (m_fd < 0)
        return;
    // m_lastHandOverNs moves only when the block was really handed over, so a failed try_lock is
    // retried at the next append or tick.
    const qint64 now = NowNs();
    // A sample waits at most HandOverMs plus one timer interval: a second.
    if (m_blockCount > 0 &&
        (m_block.size() >= MaxBlockBytes || now - m_lastHandOverNs >= qint64(HandOverMs) * 1000000) &&
        CloseBlock(false))
        m_lastHandOverNs = now;
}

bool LogJournal::CloseBlock(bool Wait)
{
    if (m_blockCount == 0)
        return true;
    // Without Wait the caller never waits for the writer thread (which may
    // have been preempted while it holds the queue): the block then grows
    // on and is tried again at the next append or timer tick.
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (Wait)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    // The caller only fills in the fixed fields and passes the block on: the
    // writer thread frames it and works out its CRC.
    uchar *fixed = reinterpret_cast<uchar *>(m_block.data());
    // The fixed fields at the block's start: the first sample index at offset 0, the count at 8,
    // and the first and last times in microseconds at 12 and 20.
    qToLittleEndian<quint64>(quint64(m_blockFirstIndex), fixed);
    qToLittleEndian<quint32>(quint32(m_blockCount), fixed + 8);
    qToLittleEndian<qint64>(m_blockFirstUs, fixed + 12);
    qToLittleEndian<qint64>(m_prevUs, fixed + 20);
    m_blockFirstIndex += m_blockCount;
    m_blockCount = 0;
    // SamplesAfter is m_blockFirstIndex after the increment, which is the number of samples
    // through this block. The writer stores it in m_durable once the block is synced.
    m_queue.push_back({SamplesRecord, std::move(m_block), m_blockFirstIndex});
    QByteArray next;
    // A buffer the writer gave back is reused when there is one. Otherwise next stays empty, and
    // the reserve below allocates.
    if (!m_spare.empty()) {
        next = std::move(m_spare.back());
        m_spare.pop_back();
    }
    lock.unlock();
    m_wake.notify_one();
    m_block = std::move(next);
    if (m_block.capacity() < MaxBlockBytes + 64)
        m_block.reserve(MaxBlockBytes + 64);
    return true;
}

void LogJournal::Flush()
{
    // When the hand-over fails, the time is set to 0, so the next HandOverIfDue finds HandOverMs
    // long passed and tries again at once.
    if (m_fd < 0)
        return;
    // When the writer holds the queue just now, the next append or timer
    // tick hands the block over.
    m_lastHandOverNs = CloseBlock(false) ? NowNs() : 0;
}

void LogJournal::SetComment(const QByteArray &Comment)
{
    if (m_fd < 0)
        return;
    // The open block is closed first, so the comment record comes after every sample appended so
    // far. Its payload starts with that sample count.
    CloseBlock(true);
    QByteArray payload;
    Put<quint64>(payload, quint64(m_blockFirstIndex));
    PutText(payload, Comment);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({CommentRecord, std::move(payload), m_blockFirstIndex});
    }
    m_wake.notify_one();
}

bool LogJournal::WaitWritten()
{
    if (m_fd < 0)
        return false;
    CloseBlock(true);
    m_lastHandOverNs = NowNs();
    std::unique_lock lock(m_mutex);
    // Waits until the queue is empty and no batch is being written, or until an error is set.
    m_written.wait(lock, [this] { return (m_queue.empty() && !m_writing) || !m_error.isEmpty(); });
    return m_error.isEmpty();
}

QString LogJournal::WriteError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void LogJournal::StartWriter()
{
    m_writer = std::thread([this] { WriterLoop(); });
}

void LogJournal::StopWriter(bool WriteRest)
{
    {
        std::lock_guard lock(m_mutex);
        // Without WriteRest, the queued records are dropped; a batch the writer has already taken
        // is still written.
        if (!WriteRest)
            m_queue.clear();
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
}

void LogJournal::WriterLoop()
{
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int fd = m_fd;
    bool folderSynced = false;
    std::vector<Pending> batch;
    std::vector<QByteArray> done;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // An error, or a wake with nothing queued, drops the queue and wakes WaitWritten. With
        // m_stop set the thread ends here, and with WriteRest that happens only after the queue
        // has been written out.
        if (m_queue.empty() || !m_error.isEmpty()) {
            m_queue.clear();
            m_written.notify_all();
            if (m_stop)
                return;
            continue;
        }
        // Everything queued goes out in one write and one sync; the records
        // are framed here, outside the lock.
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        QByteArray bytes;
        qint64 samples = 0;
        for (Pending &p : batch) {
            if (p.Type != 0)
                bytes += Frame(p.Type, p.Payload);
            samples = p.SamplesAfter;
            // Up to SpareBlocks emptied payloads keep their capacity for reuse; the others are
            // freed with the batch.
            if (p.Type == SamplesRecord && done.size() < SpareBlocks) {
                p.Payload.resize(0); // keeps its room
                done.push_back(std::move(p.Payload));
            }
        }
        batch.clear();
        int err = 0;
        bool ok = WriteAll(fd, bytes.constData(), bytes.size(), err);
        if (ok && ::fdatasync(fd) != 0) {
            err = errno;
            ok = false;
        }
        // The folder is synced once, after the first good sync of the file, so the new directory
        // entry survives a power loss. A failure to open or sync the folder is not counted as an
        // error.
        if (ok && !folderSynced) {
            // The file's entry in its folder, for a power loss.
            const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
            folderSynced = true;
        }
        lock.lock();
        m_writing = false;
        while (!done.empty() && m_spare.size() < SpareBlocks) {
            m_spare.push_back(std::move(done.back()));
            done.pop_back();
        }
        done.clear();
        if (ok) {
            // m_durable takes the SamplesAfter of the batch's last record.
            m_durable.store(samples, std::memory_order_release);
        } else {
            m_error = QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, SystemReason(err));
            const QString message = m_error;
            // The signal is posted to the object's thread. Once m_error is set, later batches are
            // dropped, so the signal comes once.
            QMetaObject::invokeMethod(
                    this, [this, message] { emit writeFailed(message); }, Qt::QueuedConnection);
        }
        m_written.notify_all();
    }
}

bool LogJournal::Finish(QString *Error)
{
    if (m_fd < 0)
        return true;
    m_timer.stop();
    // Unwritten records are dropped, since the file is removed anyway.
    StopWriter(false);
    ::close(m_fd);
    m_fd = -1;
    m_blockCount = 0;
    m_block.clear();
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT) {
        if (Error)
            *Error = QStringLiteral("Cannot remove file \"%1\". %2").arg(m_path, SystemReason(errno));
        return false;
    }
    return true;
}

bool LogJournal::Remove(const QString &Path, QString *Error)
{
    const auto fail = [&](const QString &Reason) {
        if (Error)
            *Error = QStringLiteral("Cannot remove file \"%1\". %2").arg(Path, Reason);
        return false;
    };
    JournalReader reader;
    QString why;
    // Only a file whose journal header reads is removed.
    if (!reader.Open(Path, &why))
        return fail(QStringLiteral("It is not a log journal."));
    const QByteArray name = QFile::encodeName(Path);
    // O_NOFOLLOW refuses a symbolic link at the path.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(SystemReason(errno));
    // A file that HeldByOther reports as held by a running log is left in place.
    const bool held = HeldByOther(fd);
    ::close(fd);
    if (held)
        return fail(QStringLiteral("A running log is writing it."));
    if (::unlink(name.constData()) != 0)
        return fail(SystemReason(errno));
    return true;
}
