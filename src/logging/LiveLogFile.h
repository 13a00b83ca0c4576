// A log's file written as the log runs (z810ctl log): complete and loadable
// at every moment, with the rows that came since the last flush missing.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class WeightLog;

// The rows are formatted on the caller's thread and handed to a writer
// thread that appends and syncs them: a slow or stalled disk (a sync can take
// seconds on a busy one) never holds up the caller's event loop, which runs
// the link and polls the indicator.
class LiveLogFile
{
public:
    enum Kind { LogFile, CsvFile };

    LiveLogFile(const WeightLog &Log, Kind K) : m_log(Log), m_kind(K) {}
    ~LiveLogFile() { Close(); }
    LiveLogFile(const LiveLogFile &) = delete;
    LiveLogFile &operator=(const LiveLogFile &) = delete;

    // Replaces the file at Path with the log's head (its comment and channel
    // kinds, or the CSV's comment and column lines) through WriteWholeFile,
    // which refuses a folder, a FIFO or a device untouched, then opens it to
    // append the rows. False with Error as WriteWholeFile gives it.
    bool Open(const QString &Path, QString *Error);
    // Hands the rows that became final since the last Flush to the writer,
    // which appends them in one write and syncs; never waits for the disk.
    // False with Error ('Cannot write file ...') once, at the first Flush
    // after a write failed: from then on nothing more is written.
    bool Flush(QString *Error);
    // Writes out what was handed over, then closes the file (waits for the
    // disk).
    void Close();
    // Rows handed to the writer.
    qsizetype RowsWritten() const { return m_rows; }

private:
    void WriterLoop(int Fd);

    const WeightLog &m_log;
    Kind m_kind;
    QString m_path;
    int m_fd = -1;
    qsizetype m_rows = 0;
    bool m_reported = false;

    // Shared with the writer thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QByteArray m_pending;
    bool m_stop = false;
    int m_error = 0; // errno of the first failed write or sync
    std::thread m_writer;
};
