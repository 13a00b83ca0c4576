// Whole-file reads and safe whole-file writes, with error texts for the person.
#pragma once

#include <QByteArray>
#include <QString>

// Reads the file's bytes. On failure Error (when given) says
// 'Cannot open file "<path>". <reason>' or 'Cannot read file ...'.
bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error);
// Replaces the file through a temporary and a rename, so an interrupted write
// never destroys the previous file. On failure Error says
// 'Cannot create file "<path>". <reason>' or 'Cannot write file ...'.
bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error);
