#include "logging/RowColumn.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryFile>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

std::atomic<qint64> heapBytes {0};
std::atomic<qint64> mappedBytes {0};
std::atomic<qint64> budget {-1};
QMutex folderLock;
QString folder;

// A column smaller than this stays in memory whatever the budget: a file for
// each of a log's small columns would cost more than it saves.
constexpr qint64 MinMappedBytes = 1 << 20;
// A mapped column grows by an eighth, and by at least this, at a time: its
// disk space is allocated as it grows, and doubling would claim up to twice
// what the log needs.
constexpr qint64 MappedStep = 16 << 20;

qint64 PhysicalMemory()
{
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
#elif defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? qint64(pages) * size : 0;
#else
    return 0;
#endif
}

qint64 DefaultBudget()
{
    static const qint64 bytes = [] {
        const qint64 physical = PhysicalMemory();
        return physical > 0 ? std::max<qint64>(physical / 4, qint64(256) << 20) : qint64(1) << 30;
    }();
    return bytes;
}

// Claims the disk space of bytes [From, To) of File, which then is To bytes
// long, so that writing through a mapping never meets a full disk.
bool Allocate(QFile &File, qint64 From, qint64 To)
{
#if defined(Q_OS_LINUX)
    const int r = posix_fallocate(File.handle(), From, To - From);
    if (r == 0)
        return true;
    if (r != EOPNOTSUPP && r != EINVAL)
        return false;
        // A file system without fallocate: writing zeros claims the space too.
#endif
    static const QByteArray zeros(1 << 20, '\0');
    if (!File.seek(From))
        return false;
    for (qint64 at = From; at < To;) {
        const qint64 n = std::min<qint64>(zeros.size(), To - at);
        if (File.write(zeros.constData(), n) != n)
            return false;
        at += n;
    }
    return File.flush();
}

// Maps the first Bytes of File for reading and writing, shared with the file;
// null on failure.
char *Map(QFile &File, qint64 Bytes)
{
#if defined(Q_OS_UNIX)
    void *p = mmap(nullptr, size_t(Bytes), PROT_READ | PROT_WRITE, MAP_SHARED, File.handle(), 0);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
#else
    return reinterpret_cast<char *>(File.map(0, Bytes));
#endif
}

void Unmap(QFile &File, char *Data, qint64 Bytes)
{
#if defined(Q_OS_UNIX)
    Q_UNUSED(File);
    munmap(Data, size_t(Bytes));
#else
    Q_UNUSED(Bytes);
    File.unmap(reinterpret_cast<uchar *>(Data));
#endif
}

// The mapping Data of OldBytes of File, grown to NewBytes (the file already
// that long); null on failure, the old mapping then unchanged.
char *Remap(QFile &File, char *Data, qint64 OldBytes, qint64 NewBytes)
{
#if defined(Q_OS_LINUX)
    // In place where it can, moved where it must: the pages stay mapped.
    Q_UNUSED(File);
    void *p = mremap(Data, size_t(OldBytes), size_t(NewBytes), MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
#else
    // A new mapping is made before the old one goes.
    char *p = Map(File, NewBytes);
    if (p)
        Unmap(File, Data, OldBytes);
    return p;
#endif
}

} // namespace

void ColumnStorage::SetFolder(const QString &Folder)
{
    QMutexLocker lock(&folderLock);
    folder = Folder;
}

QString ColumnStorage::Folder()
{
    QMutexLocker lock(&folderLock);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

void ColumnStorage::SetMemoryBudget(qint64 Bytes) { budget = Bytes; }

qint64 ColumnStorage::MemoryBudget()
{
    const qint64 b = budget;
    return b < 0 ? DefaultBudget() : b;
}

qint64 ColumnStorage::HeapBytes() { return heapBytes; }
qint64 ColumnStorage::MappedBytes() { return mappedBytes; }

ColumnStorage::~ColumnStorage() { Free(); }

void ColumnStorage::Swap(ColumnStorage &Other) noexcept
{
    std::swap(m_data, Other.m_data);
    std::swap(m_capacity, Other.m_capacity);
    std::swap(m_file, Other.m_file);
}

void ColumnStorage::Grow(qint64 Bytes, qint64 Used, bool ForAppend)
{
    if (Mapped()) {
        qint64 want = Bytes;
        if (ForAppend)
            want = std::max(Bytes, m_capacity + std::max(m_capacity / 8, MappedStep));
        // The disk is full or the file failed: the column goes back into
        // memory, as it would be without a budget.
        if (!GrowMapped(want, Used) && !GrowInMemory(Bytes, Used))
            throw std::bad_alloc();
        return;
    }
    qint64 want = Bytes;
    if (ForAppend)
        want = std::max({Bytes, m_capacity * 2, qint64(64)});
    if (want >= MinMappedBytes && heapBytes + want - m_capacity > MemoryBudget() && GrowMapped(want, Used))
        return;
    if (!GrowInMemory(want, Used) && !GrowInMemory(Bytes, Used))
        throw std::bad_alloc();
}

bool ColumnStorage::GrowInMemory(qint64 Bytes, qint64 Used)
{
    if (!Mapped()) {
        void *p = std::realloc(m_data, size_t(Bytes));
        if (!p)
            return false;
        heapBytes += Bytes - m_capacity;
        m_data = static_cast<char *>(p);
        m_capacity = Bytes;
        return true;
    }
    void *p = std::malloc(size_t(Bytes));
    if (!p)
        return false;
    std::memcpy(p, m_data, size_t(Used));
    Free();
    heapBytes += Bytes;
    m_data = static_cast<char *>(p);
    m_capacity = Bytes;
    return true;
}

bool ColumnStorage::GrowMapped(qint64 Bytes, qint64 Used)
{
    if (!m_file) {
        const QString dir = Folder();
        QDir().mkpath(dir);
        auto file = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/z810-log-column-XXXXXX"));
        if (!file->open())
            return false;
#if defined(Q_OS_UNIX)
        // Without a name the file goes when it is closed, crash or not.
        ::unlink(QFile::encodeName(file->fileName()).constData());
#endif
        if (!Allocate(*file, 0, Bytes))
            return false;
        char *p = Map(*file, Bytes);
        if (!p)
            return false;
        if (Used > 0)
            std::memcpy(p, m_data, size_t(Used));
        Free();
        m_file = std::move(file);
        m_data = p;
        m_capacity = Bytes;
        mappedBytes += Bytes;
        return true;
    }
    // A failure leaves the column as it was.
    if (!Allocate(*m_file, m_capacity, Bytes))
        return false;
    char *p = Remap(*m_file, m_data, m_capacity, Bytes);
    if (!p)
        return false;
    mappedBytes += Bytes - m_capacity;
    m_data = p;
    m_capacity = Bytes;
    return true;
}

void ColumnStorage::Free()
{
    if (m_file) {
        Unmap(*m_file, m_data, m_capacity);
        m_file.reset();
        mappedBytes -= m_capacity;
    } else {
        std::free(m_data);
        heapBytes -= m_capacity;
    }
    m_data = nullptr;
    m_capacity = 0;
}
