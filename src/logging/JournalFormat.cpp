/*
 * Builds the journal's framed records and its header payload, reads a header payload back, and
 * tests for another process's lock. Every number is written little-endian. Header text fields
 * carry a u32 length prefix.
 */
#include "logging/JournalFormat.h"

#include <algorithm>
#include <cerrno>
#include <sys/file.h>

namespace journalformat {

QByteArray Frame(quint8 Type, const QByteArray &Payload)
{
    QByteArray out;
    out.reserve(Payload.size() + FrameBytes);
    out.append(Marker, 4);
    Put<quint32>(out, quint32(Payload.size()));
    out += char(Type);
    out += Payload;
    // The CRC is chained over the type byte and then the payload. The length field counts only the
    // payload, so a record is the payload size plus 13 bytes.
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
    // A payload from any other format version is rejected before any field of H is written.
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
    // A divisor below 1 is stored as 1.
    if (H.WeightDivisor < 1)
        H.WeightDivisor = 1;
    // A short payload still fills H with the fields read so far, but returns false.
    return r.Ok();
}

// The call fails with EWOULDBLOCK only while another open file holds an exclusive lock. Any other
// error gives false, and on success Fd keeps the shared lock.
bool HeldByOther(int Fd) { return ::flock(Fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

} // namespace journalformat
