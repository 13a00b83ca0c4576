// Whole-file reads and safe whole-file writes, with error texts for the person.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

class QFile;

// The system's text for an errno value ("No space left on device").
QString SystemReason(int Err);
// Writes every byte to Fd, going on after short writes and interruptions;
// false with Err set to the errno of the failure.
bool WriteAll(int Fd, const char *Data, qint64 Size, int &Err);

// Where the bytes of a file input may come from.
enum class FileSource {
    // A regular file only: a FIFO, a device, a socket or a folder is refused
    // unopened (opening a FIFO blocks until a writer comes; a device may never
    // end).
    Regular,
    // A regular file, or a pipe or FIFO (process substitution, /dev/stdin),
    // read to its end. For reads done before a program talks to anybody, where
    // a signal still ends it: a FIFO is opened without blocking, then waited
    // on until its writer has written and closed it.
    RegularOrPipe,
};

// Reads the file's bytes, at most MaxBytes of them: a larger file is refused
// unread, a pipe that brings more is refused as soon as it does. On failure
// Error (when given) says 'Cannot open file "<path>". <reason>' or 'Cannot
// read file ...', the reason being the system's, or that the file is not of
// a kind Source allows, or that it is larger than MaxBytes bytes.
bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error, qint64 MaxBytes,
                   FileSource Source = FileSource::Regular);
// Reads the file as ReadWholeFile does (the same checks and messages), handing
// Take each block of at most BlockBytes as it comes, with the file's size
// (-1 for a pipe). When Take returns false the read stops and the function
// returns false with Error left alone: the taker stopped it.
using FileBlockSink = std::function<bool(QByteArrayView Block, qint64 Total)>;
bool ReadFileInBlocks(const QString &Path, const FileBlockSink &Take, QString *Error, qint64 MaxBytes,
                      FileSource Source = FileSource::Regular, qsizetype BlockBytes = 65536);

// A file replaced as WriteWholeFile replaces it, written piece by piece:
// Begin, any number of Writes, then Commit. Until Commit has succeeded the
// file is untouched; a failed step, Abandon or the destructor removes the
// temporary. Errors as WriteWholeFile's.
class FileReplacement
{
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    bool Begin(const QString &Path, QString *Error);
    bool Write(QByteArrayView Bytes, QString *Error);
    bool Commit(QString *Error);
    void Abandon();

private:
    QString m_path;
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_exists = false;
    unsigned m_mode = 0;
};

// Replaces the file through a temporary file beside it: every write, the sync
// to the disk and the close are checked before the temporary takes the file's
// name, so a full disk or a size limit leaves the previous file untouched. The
// new file keeps the old one's permissions. A folder, a FIFO or a device at
// Path is refused, never replaced. On failure Error says 'Cannot create file
// "<path>". <reason>' or 'Cannot write file ...', the reason being the
// system's. Every file the programs save goes through here.
bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error);

// Opens File for reading only when it names a regular file: a FIFO or a
// device would block or never end. On failure Reason says why.
bool OpenRegularFile(QFile &File, QString &Reason);
