#include "logging/LogJournal.h"

#include "config/FileIo.h"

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

constexpr char Marker[4] = {'Z', 'J', 'R', '1'};
constexpr qint64 FrameBytes = 4 + 4 + 1 + 4; // marker, length, type, CRC
constexpr qint64 MaxPayload = 16 * 1024 * 1024;
constexpr quint16 FormatVersion = 1;
enum RecordType : quint8 { HeaderRecord = 1, SamplesRecord = 2, CommentRecord = 3 };
// First index (u64), count (u32), first and last time in microseconds (i64).
constexpr qint64 BlockFixedBytes = 8 + 4 + 8 + 8;
constexpr size_t SpareBlocks = 4;

struct CrcTable
{
    quint32 Entry[256];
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
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

quint64 ZigZag(qint64 V) { return (quint64(V) << 1) ^ quint64(V >> 63); }
qint64 UnZigZag(quint64 V) { return qint64(V >> 1) ^ -qint64(V & 1); }

// LEB128: seven bits a byte, low first; returns the bytes written.
int PutVarint(uchar *Out, quint64 V)
{
    int n = 0;
    while (V >= 0x80) {
        Out[n++] = uchar(V | 0x80);
        V >>= 7;
    }
    Out[n++] = uchar(V);
    return n;
}

bool GetVarint(const uchar *&P, const uchar *End, quint64 &V)
{
    V = 0;
    for (int shift = 0; shift < 64 && P < End; shift += 7) {
        const uchar b = *P++;
        V |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

template<class T>
void Put(QByteArray &Out, T V)
{
    char b[sizeof(T)];
    qToLittleEndian(V, b);
    Out.append(b, sizeof(T));
}

void PutText(QByteArray &Out, const QByteArray &Text)
{
    Put<quint32>(Out, quint32(Text.size()));
    Out += Text;
}

// Reads fields from a payload; any read past its end makes Ok false.
class PayloadReader
{
public:
    PayloadReader(const uchar *P, qint64 Size) : m_p(P), m_end(P + Size) { }
    template<class T>
    T Get()
    {
        if (m_end - m_p < qint64(sizeof(T))) {
            m_ok = false;
            return T();
        }
        const T v = qFromLittleEndian<T>(m_p);
        m_p += sizeof(T);
        return v;
    }
    QByteArray Text()
    {
        const quint32 n = Get<quint32>();
        if (!m_ok || quint64(m_end - m_p) < n) {
            m_ok = false;
            return {};
        }
        QByteArray t(reinterpret_cast<const char *>(m_p), qsizetype(n));
        m_p += n;
        return t;
    }
    bool Ok() const { return m_ok; }
    const uchar *&Pos() { return m_p; }
    const uchar *End() const { return m_end; }

private:
    const uchar *m_p;
    const uchar *m_end;
    bool m_ok = true;
};

QByteArray Frame(quint8 Type, const QByteArray &Payload)
{
    QByteArray out;
    out.reserve(Payload.size() + FrameBytes);
    out.append(Marker, 4);
    Put<quint32>(out, quint32(Payload.size()));
    out += char(Type);
    out += Payload;
    quint32 crc = JournalCrc32(&Type, 1);
    crc = JournalCrc32(Payload.constData(), size_t(Payload.size()), crc);
    Put<quint32>(out, crc);
    return out;
}

QByteArray HeaderPayload(const JournalHeader &H)
{
    QByteArray p;
    Put<quint16>(p, FormatVersion);
    Put<qint64>(p, H.Origin.StartMs);
    Put<qint32>(p, H.Origin.WeightDecimals);
    Put<qint32>(p, H.SampleInterval);
    Put<qint32>(p, H.WeightDivisor);
    for (int k : H.Kinds)
        p += char(quint8(std::clamp(k, 0, ChannelKindCount - 1)));
    PutText(p, H.StartText);
    PutText(p, H.Origin.SerialNumber);
    PutText(p, H.Origin.FirmwareVersion);
    PutText(p, H.Origin.UnitId);
    PutText(p, H.Origin.UnitsName.toUtf8());
    PutText(p, H.Comment);
    return p;
}

bool ParseHeader(const uchar *P, qint64 Size, JournalHeader &H)
{
    PayloadReader r(P, Size);
    if (r.Get<quint16>() != FormatVersion)
        return false;
    H.Origin.StartMs = r.Get<qint64>();
    H.Origin.WeightDecimals = r.Get<qint32>();
    H.SampleInterval = r.Get<qint32>();
    H.WeightDivisor = r.Get<qint32>();
    for (int &k : H.Kinds)
        k = std::min<int>(r.Get<quint8>(), ChannelKindCount - 1);
    H.StartText = r.Text();
    H.Origin.SerialNumber = r.Text();
    H.Origin.FirmwareVersion = r.Text();
    H.Origin.UnitId = r.Text();
    H.Origin.UnitsName = QString::fromUtf8(r.Text());
    H.Comment = r.Text();
    if (H.WeightDivisor < 1)
        H.WeightDivisor = 1;
    return r.Ok();
}

// True when another open file holds Fd's file locked (a running log).
bool HeldByOther(int Fd) { return ::flock(Fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

} // namespace

quint32 JournalCrc32(const void *Data, size_t Size, quint32 Crc)
{
    const auto *p = static_cast<const uchar *>(Data);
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
    m_block = QByteArray();
    m_block.reserve(MaxBlockBytes + 64);
    m_queue.reserve(64);
    m_spare.reserve(SpareBlocks);
    m_lastHandOverNs = NowNs();
    StartWriter();
    {
        // The header and the folder entry are synced by the writer first.
        std::lock_guard lock(m_mutex);
        m_queue.push_back({0, QByteArray(), 0});
    }
    m_wake.notify_one();
    m_timer.start();
    return true;
}

void LogJournal::EncodeSample(double T, qint32 Count, quint8 States)
{
    const double us = T * 1e6;
    const qint64 t = std::isfinite(us) && std::fabs(us) < 9e18 ? qint64(std::llround(us)) : m_prevUs;
    if (m_blockCount == 0) {
        // Room for the block's fixed fields, filled in when it closes.
        m_block.resize(BlockFixedBytes);
        m_blockFirstUs = t;
        m_prevUs = t;
        m_prevCount = 0;
        m_prevStates = -1;
    }
    uchar buf[24];
    int n = PutVarint(buf, ZigZag(qint64(quint64(t) - quint64(m_prevUs))));
    const bool states = States != m_prevStates;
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
    qToLittleEndian<quint64>(quint64(m_blockFirstIndex), fixed);
    qToLittleEndian<quint32>(quint32(m_blockCount), fixed + 8);
    qToLittleEndian<qint64>(m_blockFirstUs, fixed + 12);
    qToLittleEndian<qint64>(m_prevUs, fixed + 20);
    m_blockFirstIndex += m_blockCount;
    m_blockCount = 0;
    m_queue.push_back({SamplesRecord, std::move(m_block), m_blockFirstIndex});
    QByteArray next;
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
            m_durable.store(samples, std::memory_order_release);
        } else {
            m_error = QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, SystemReason(err));
            const QString message = m_error;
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
    StopWriter(false);
    ::close(m_fd);
    m_fd = -1;
    m_blockCount = 0;
    m_block.clear();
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
    if (!reader.Open(Path, &why))
        return fail(QStringLiteral("It is not a log journal."));
    const QByteArray name = QFile::encodeName(Path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(SystemReason(errno));
    const bool held = HeldByOther(fd);
    ::close(fd);
    if (held)
        return fail(QStringLiteral("A running log is writing it."));
    if (::unlink(name.constData()) != 0)
        return fail(SystemReason(errno));
    return true;
}

// ---------------------------------------------------------------- reader

bool JournalReader::Open(const QString &Path, QString *Error)
{
    m_file = std::make_unique<QFile>(Path);
    m_data = nullptr;
    m_size = 0;
    const auto fail = [&](const QString &Reason) {
        if (Error)
            *Error = QStringLiteral("Cannot open file \"%1\". %2").arg(Path, Reason);
        m_file.reset();
        return false;
    };
    QString reason;
    if (!OpenRegularFile(*m_file, reason))
        return fail(reason);
    m_size = m_file->size();
    if (m_size > 0)
        m_data = m_file->map(0, m_size);
    if (m_size > 0 && !m_data)
        return fail(m_file->errorString());
    Record r;
    if (!RecordAt(0, r) || r.Type != HeaderRecord || !ParseHeader(r.Payload, r.Size, m_header))
        return fail(QStringLiteral("It is not a log journal, or its header is damaged."));
    m_dataStart = r.End;
    m_comment = m_header.Comment;
    return true;
}

bool JournalReader::RecordAt(qint64 Pos, Record &R) const
{
    if (Pos < 0 || m_size - Pos < FrameBytes || std::memcmp(m_data + Pos, Marker, 4) != 0)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(m_data + Pos + 4);
    if (size > MaxPayload || m_size - Pos - FrameBytes < qint64(size))
        return false;
    const uchar *type = m_data + Pos + 8;
    const quint32 crc = qFromLittleEndian<quint32>(type + 1 + size);
    if (JournalCrc32(type, size_t(size) + 1) != crc)
        return false;
    R.Type = *type;
    R.Payload = type + 1;
    R.Size = size;
    R.End = Pos + FrameBytes + size;
    return true;
}

bool JournalReader::DecodeBlock(const Record &R, std::vector<JournalSample> &Samples)
{
    Samples.clear();
    PayloadReader p(R.Payload, R.Size);
    p.Get<quint64>();
    const quint32 count = p.Get<quint32>();
    quint64 us = quint64(p.Get<qint64>());
    const quint64 lastUs = quint64(p.Get<qint64>());
    if (!p.Ok())
        return false;
    quint64 weight = 0;
    JournalSample s;
    const uchar *&at = p.Pos();
    for (quint32 i = 0; i < count; ++i) {
        quint64 dt = 0, dw = 0;
        if (!GetVarint(at, p.End(), dt) || !GetVarint(at, p.End(), dw))
            return false;
        if (dw & 1) {
            if (at >= p.End())
                return false;
            s.States = *at++;
        }
        // Unsigned sums: a block that checks out but holds nonsense wraps
        // rather than overflows.
        us += quint64(UnZigZag(dt));
        weight += quint64(UnZigZag(dw >> 1));
        s.T = double(qint64(us)) / 1e6;
        s.Count = qint32(quint32(weight));
        Samples.push_back(s);
    }
    // A block is taken whole or not at all: its samples fill it exactly and
    // end at its last time.
    return at == p.End() && us == lastUs;
}

qint64 JournalReader::ReadSamples(const std::function<void(const JournalSample &)> &Sample)
{
    m_damaged = 0;
    m_comment = m_header.Comment;
    qint64 total = 0;
    qint64 pos = m_dataStart;
    while (pos < m_size) {
        Record r;
        if (!RecordAt(pos, r)) {
            // Damage: go on at the next record that checks out.
            const uchar *from = m_data + pos + 1;
            const uchar *next = nullptr;
            while (from < m_data + m_size) {
                const void *hit = std::memchr(from, Marker[0], size_t(m_data + m_size - from));
                if (!hit)
                    break;
                const qint64 at = static_cast<const uchar *>(hit) - m_data;
                Record probe;
                if (RecordAt(at, probe)) {
                    next = m_data + at;
                    break;
                }
                from = static_cast<const uchar *>(hit) + 1;
            }
            const qint64 nextPos = next ? next - m_data : m_size;
            m_damaged += nextPos - pos;
            pos = nextPos;
            continue;
        }
        const qint64 start = pos;
        pos = r.End;
        PayloadReader p(r.Payload, r.Size);
        if (r.Type == CommentRecord) {
            p.Get<quint64>();
            const QByteArray c = p.Text();
            if (p.Ok())
                m_comment = c;
            continue;
        }
        if (r.Type != SamplesRecord)
            continue;
        if (!DecodeBlock(r, m_decoded)) {
            m_damaged += r.End - start;
            continue;
        }
        for (const JournalSample &d : m_decoded)
            Sample(d);
        total += qint64(m_decoded.size());
    }
    return total;
}

bool JournalReader::Summary(qint64 &SampleCount, double &Duration)
{
    SampleCount = 0;
    Duration = 0;
    // The last record that checks out, looked for from the end.
    for (qint64 pos = m_size - FrameBytes; pos >= m_dataStart; --pos) {
        const uchar *hit = static_cast<const uchar *>(
                memrchr(m_data + m_dataStart, Marker[0], size_t(pos - m_dataStart + 1)));
        if (!hit)
            break;
        pos = hit - m_data;
        Record r;
        if (!RecordAt(pos, r) || r.Type != SamplesRecord || !DecodeBlock(r, m_decoded) || m_decoded.empty())
            continue;
        SampleCount = qint64(qFromLittleEndian<quint64>(r.Payload)) + qint64(m_decoded.size());
        Duration = m_decoded.back().T;
        return true;
    }
    return false;
}

QList<UnfinishedJournal> FindUnfinishedJournals(const QString &Folder)
{
    QList<UnfinishedJournal> found;
    const QFileInfoList files =
            QDir(Folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString path = info.absoluteFilePath();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        const bool held = HeldByOther(fd);
        ::close(fd);
        if (held)
            continue;
        JournalReader reader;
        if (!reader.Open(path, nullptr))
            continue;
        UnfinishedJournal j;
        j.Path = path;
        j.Header = reader.Header();
        reader.Summary(j.SampleCount, j.Duration);
        found << j;
    }
    std::stable_sort(found.begin(), found.end(), [](const UnfinishedJournal &A, const UnfinishedJournal &B) {
        return A.Header.Origin.StartMs < B.Header.Origin.StartMs;
    });
    return found;
}
