// The log journal's file format, shared by its writer and its reader: a
// sequence of framed records ("ZJR1", payload length, type, payload, CRC-32 of
// type and payload), the first a header, then blocks of samples and comments.
#pragma once

#include "logging/LogJournal.h"

#include <QByteArray>
#include <QtEndian>


namespace journalformat {

constexpr char Marker[4] = {'Z', 'J', 'R', '1'};
constexpr qint64 FrameBytes = 4 + 4 + 1 + 4; // marker, length, type, CRC
constexpr qint64 MaxPayload = 16 * 1024 * 1024;
constexpr quint16 FormatVersion = 1;
enum RecordType : quint8 { HeaderRecord = 1, SamplesRecord = 2, CommentRecord = 3 };
// First index (u64), count (u32), first and last time in microseconds (i64).
constexpr qint64 BlockFixedBytes = 8 + 4 + 8 + 8;

inline quint64 ZigZag(qint64 V) { return (quint64(V) << 1) ^ quint64(V >> 63); }
inline qint64 UnZigZag(quint64 V) { return qint64(V >> 1) ^ -qint64(V & 1); }

// LEB128: seven bits a byte, low first; returns the bytes written.
inline int PutVarint(uchar *Out, quint64 V)
{
    int n = 0;
    while (V >= 0x80) {
        Out[n++] = uchar(V | 0x80);
        V >>= 7;
    }
    Out[n++] = uchar(V);
    return n;
}

inline bool GetVarint(const uchar *&P, const uchar *End, quint64 &V)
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
inline void Put(QByteArray &Out, T V)
{
    char b[sizeof(T)];
    qToLittleEndian(V, b);
    Out.append(b, sizeof(T));
}

inline void PutText(QByteArray &Out, const QByteArray &Text)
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

// A record: marker, payload length, type, payload, CRC-32 of type and payload.
QByteArray Frame(quint8 Type, const QByteArray &Payload);
// The header record's payload for H, and H read back from one (false when
// the payload is short or of another format version).
QByteArray HeaderPayload(const JournalHeader &H);
bool ParseHeader(const uchar *P, qint64 Size, JournalHeader &H);
// True when another open file holds Fd's file locked (a running log).
bool HeldByOther(int Fd);

} // namespace journalformat
