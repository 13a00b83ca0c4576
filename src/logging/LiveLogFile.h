// The file of a running log written as the log goes (z810ctl's "log -o"):
// the head first, then each row once its time is final, appended and synced
// to the disk at every Flush, so that the file is complete and loadable at
// every moment and a kill or a crash loses at most what came since the last
// Flush. Appending whole lines keeps what is already on disk as it is; the
// end of the log replaces the file once more through WriteWholeFile.
#pragma once

#include <QString>

class WeightLog;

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
    // Appends the rows that became final since the last Flush in one write,
    // then syncs. False with Error ('Cannot write file ...') when a write
    // fails, once: from then on nothing more is written.
    bool Flush(QString *Error);
    void Close();
    // Rows in the file.
    qsizetype RowsWritten() const { return m_rows; }

private:
    const WeightLog &m_log;
    Kind m_kind;
    QString m_path;
    int m_fd = -1;
    qsizetype m_rows = 0;
    bool m_failed = false;
};
