// Whole-file reads and safe whole-file writes, with error texts for the person.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Reads the file's bytes (a pipe or a device too, read to its end). A file of
// more than MaxBytes (when not negative) is not read. On failure Error (when
// given) says 'Cannot open file "<path>". <reason>' or 'Cannot read file ...'.
bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error, qint64 MaxBytes = -1);
// Replaces the file through a temporary file beside it: every write, the sync
// to the disk and the close are checked before the temporary takes the file's
// name, so a full disk or a size limit leaves the previous file untouched. The
// new file keeps the old one's permissions. On failure Error says
// 'Cannot create file "<path>". <reason>' or 'Cannot write file ...', the
// reason being the system's.
bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error);

// Opens File for reading only when it names a regular file: a FIFO or a
// device would block or never end. On failure Reason says why.
bool OpenRegularFile(QFile &File, QString &Reason);
