// Whole-file reads and safe whole-file writes, with error texts for the person.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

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
