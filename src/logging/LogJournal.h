// The journal of a running weight log: an append-only file that holds the
// log's origin and every sample as it comes, written out at least once a
// second, so that a crash, a power loss or a kill loses at most the last
// second. A journal is removed when its log is saved or discarded; one left
// behind is unfinished and can be read back into a WeightLog.
//
// File: records, each framed as
//   marker "ZJR1" (4 bytes) | payload length (u32) | type (u8) | payload | CRC-32 (u32)
// little-endian, the CRC over type and payload. The first record is the
// header (type 1: format version, origin, comment, the eight channel kinds,
// sample interval, weight divisor); then blocks of samples (type 2), one per
// write-out, each readable on its own: the index of its first sample, its
// count, its first and last times, then per sample the time step and the
// weight step (counts as on the wire) as variable-length integers and, where
// they changed, the eight digital states as one byte; and a comment record
// (type 3) where the comment changed. A record cut short, a garbled one or a
// zero-filled tail fails its length or CRC check and is dropped; reading
// goes on at the next intact record.
#pragma once

#include "logging/LogChannels.h"
#include "logging/WeightLog.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What a journal records about its log once, at the start.
struct JournalHeader
{
    LogOrigin Origin; // indicator, units, decimals, start (ms since the epoch)
    QByteArray StartText; // the start as local ISO text, for people reading the file
    QByteArray Comment;
    std::array<int, LogChannelCount> Kinds {}; // channel 1..8 at index 0..7
    int SampleInterval = 0; // milliseconds, 0 "Auto"
    int WeightDivisor = 1; // weight = count / divisor
};

// One sample: seconds from the start, the weight as its count, and the eight
// digital states (bit I for channel I + 1; 0 for a channel of kind "None").
struct JournalSample
{
    double T = 0;
    qint32 Count = 0;
    quint8 States = 0;
};

// The header for a journal of Log as it stands at its start: its origin,
// comment, channel kinds, sample interval and divisor; the start as local
// ISO text (IsoLocalTime in the system's zone).
JournalHeader JournalHeaderFor(const WeightLog &Log);
// The states byte of a sample from its status words, as the log's channels
// read them: bit I for channel I + 1 of kind Kinds[I].
quint8 JournalStates(const std::array<int, LogChannelCount> &Kinds, bool UseWord2, int Status1, int Status2);

// CRC-32 (the common reflected polynomial 0xEDB88320), as zlib's crc32.
quint32 JournalCrc32(const void *Data, size_t Size, quint32 Crc = 0);

// Writes one log's journal. Append costs a few tens of nanoseconds: samples
// are encoded into a block in memory; the block is handed to a writer thread
// when HandOverMs have passed since the last hand-over (looked at on every
// append, and every TimerMs by a timer for logs that sample slowly), so no
// sample waits more than a second; also when it grows large, and on Flush.
// The writer thread frames, writes and syncs (fdatasync) the blocks; the
// caller never waits for the disk nor for that thread (a hand-over only
// tries the queue's lock). The open file carries an exclusive lock (flock),
// which tells a reader that the journal is in use.
class LogJournal : public QObject
{
    Q_OBJECT
public:
    static constexpr int HandOverMs = 750;
    static constexpr int TimerMs = 250;
    // A block is handed over early once its samples take this many bytes.
    static constexpr int MaxBlockBytes = 64 * 1024;

    explicit LogJournal(QObject *Parent = nullptr);
    // Writes out what was appended and closes the file, which stays (an
    // unfinished journal) unless Finish was called.
    ~LogJournal() override;

    // The per-user folder for the window's journals:
    // AppLocalDataLocation + "/journal".
    static QString DefaultFolder();

    // Creates a new journal in Folder (made if missing), named after the
    // start ("log-20261217-140205.journal", "-2" and on when taken), and
    // writes its header. False with Error ('Cannot create file "<path>".
    // <reason>') when the folder or the file cannot be made.
    bool Open(const QString &Folder, const JournalHeader &Header, QString *Error);
    bool IsOpen() const { return m_fd >= 0; }
    QString Path() const { return m_path; }

    // Adds a sample; T never decreases.
    void Append(double T, qint32 Count, quint8 States)
    {
        if (m_fd < 0)
            return;
        EncodeSample(T, Count, States);
        HandOverIfDue();
    }
    // The comment changed: recorded (after the samples so far) for a reader.
    void SetComment(const QByteArray &Comment);
    // Hands the samples appended so far to the writer thread now; never
    // waits: should the writer hold the queue at that moment, at the next
    // append or timer tick.
    void Flush();
    // Waits until everything handed over is written and synced (tests and
    // the end of a program; blocks on the disk).
    bool WaitWritten();

    // Samples appended, and samples known written and synced to the disk.
    qint64 AppendedSamples() const { return m_appended; }
    qint64 DurableSamples() const { return m_durable.load(std::memory_order_acquire); }
    // The first write error, empty while there is none.
    QString WriteError() const;

    // The log was saved or discarded: stops writing (what was not written is
    // dropped) and removes the file. False with Error when it cannot be
    // removed.
    bool Finish(QString *Error = nullptr);

    // Removes a journal left behind (the person discarded it, or saved it
    // after opening it): only a file that starts with a journal header and
    // that no running log holds. False with Error otherwise.
    static bool Remove(const QString &Path, QString *Error);

signals:
    // A write or sync failed (a full disk): journaling stopped; the log in
    // memory is whole. Emitted once, on the journal's thread.
    void writeFailed(const QString &Message);

private:
    void EncodeSample(double T, qint32 Count, quint8 States);
    void HandOverIfDue();
    // Passes the block to the writer; without Wait only if the queue is free.
    bool CloseBlock(bool Wait);
    void StartWriter();
    void StopWriter(bool WriteRest);
    void WriterLoop();

    QString m_path;
    int m_fd = -1;
    QTimer m_timer;
    qint64 m_lastHandOverNs = 0;

    // The payload of the block being filled.
    QByteArray m_block;
    qint64 m_blockFirstIndex = 0;
    int m_blockCount = 0;
    qint64 m_blockFirstUs = 0;
    qint64 m_prevUs = 0;
    qint32 m_prevCount = 0;
    int m_prevStates = -1; // -1: none yet in this block
    qint64 m_appended = 0;

    // Shared with the writer thread, under m_mutex.
    struct Pending
    {
        quint8 Type; // record type; 0 for a sync alone
        QByteArray Payload;
        qint64 SamplesAfter; // samples written once this record is
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::vector<Pending> m_queue;
    // Block buffers the writer is done with, for the caller to fill again:
    // a hand-over then allocates nothing.
    std::vector<QByteArray> m_spare;
    bool m_stop = false;
    bool m_writing = false;
    QString m_error;
    std::atomic<qint64> m_durable {0};
    std::thread m_writer;
};

// An unfinished journal as the recovery question shows it.
struct UnfinishedJournal
{
    QString Path;
    JournalHeader Header;
    double Duration = 0; // seconds: the last intact sample's time
    qint64 SampleCount = 0; // samples up to the last intact block
};

// The unfinished journals in Folder, oldest start first: every file with a
// journal header that no running log holds, those without a sample too (the
// caller may remove them unasked). Read from each file's header and its last
// intact block only. Nothing is changed or removed.
QList<UnfinishedJournal> FindUnfinishedJournals(const QString &Folder);

// Reads a journal: the header, then every intact sample in order.
class JournalReader
{
public:
    // Maps the file and reads its header. False with Error ('Cannot open
    // file "<path>". <reason>', or that it is not a journal) otherwise.
    bool Open(const QString &Path, QString *Error);
    const JournalHeader &Header() const { return m_header; }
    // The comment as last recorded.
    QByteArray Comment() const { return m_comment; }
    // Calls Sample for every sample of every intact block, in order; a
    // damaged record is skipped. Returns the number of samples read.
    qint64 ReadSamples(const std::function<void(const JournalSample &)> &Sample);
    // Samples and last time from the last intact block, found from the end
    // (only that block is decoded). For a file damaged only at its end (what
    // a crash leaves) the count is what ReadSamples reads.
    bool Summary(qint64 &SampleCount, double &Duration);
    // Bytes dropped as damaged by the last ReadSamples.
    qint64 DamagedBytes() const { return m_damaged; }

private:
    struct Record
    {
        quint8 Type = 0;
        const uchar *Payload = nullptr;
        qint64 Size = 0;
        qint64 End = 0; // offset after the record
    };
    bool RecordAt(qint64 Pos, Record &R) const;
    // The samples of a block record; false when they do not fill it.
    static bool DecodeBlock(const Record &R, std::vector<JournalSample> &Samples);

    std::unique_ptr<QFile> m_file;
    const uchar *m_data = nullptr; // the mapped file
    qint64 m_size = 0;
    qint64 m_dataStart = 0;
    JournalHeader m_header;
    QByteArray m_comment;
    qint64 m_damaged = 0;
    std::vector<JournalSample> m_decoded; // one block's samples
};
