/*
 * Reads a log journal through a read-only memory map: Open checks the file and parses the header
 * record at offset 0, then ReadSamples walks the records after it and hands each decoded sample to
 * a callback. RecordAt is the single gate for every record: marker, size bound and CRC must all
 * check out. ReadSamples resynchronises past damaged bytes and counts them, while Summary scans
 * backwards for the last good samples block. FindUnfinishedJournals uses Open and Summary to list
 * the journals in a folder, skipping any that HeldByOther reports. Open must succeed before any
 * other reader method is used, because they all rely on the mapping, m_size and m_dataStart.
 */
#include "logging/LogJournal.h"

#include "config/FileIo.h"
#include "logging/JournalFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace journalformat;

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
    // An empty file is never mapped, so m_data stays null and the header check below fails because
    // RecordAt sees fewer than FrameBytes bytes.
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
    // The layout is the marker (4 bytes), a little-endian payload size, one type byte, the
    // payload, then a CRC over the type byte and payload. Each length check subtracts from m_size,
    // so Pos plus size never overflows.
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
    // The leading quint64 is not needed to decode; Summary adds it to the block's sample count to
    // get the total.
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
        // The low bit of dw says a states byte follows. Without it, the sample keeps the previous
        // sample's States, because s lives outside the loop.
        if (dw & 1) {
            if (at >= p.End())
                return false;
            s.States = *at++;
        }
        // Unsigned sums: a block that checks out but holds nonsense wraps
        // rather than overflows.
        us += quint64(UnZigZag(dt));
        weight += quint64(UnZigZag(dw >> 1));
        // Times are kept in microseconds. For example, us = 1500000 gives T = 1.5 seconds.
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
        // Comment records replace the current comment as they are met, so the last readable one
        // wins. A comment with an unreadable payload is ignored without counting as damage.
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
        // Summary overwrites m_decoded, the same buffer ReadSamples uses.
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
        // O_NONBLOCK keeps the open from waiting. The descriptor is only needed for the
        // HeldByOther check and is closed straight after.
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
        // A journal with no good samples block is still listed, with SampleCount and Duration left
        // at 0.
        reader.Summary(j.SampleCount, j.Duration);
        found << j;
    }
    // The stable sort keeps the name order among journals with equal start times.
    std::stable_sort(found.begin(), found.end(), [](const UnfinishedJournal &A, const UnfinishedJournal &B) {
        return A.Header.Origin.StartMs < B.Header.Origin.StartMs;
    });
    return found;
}
