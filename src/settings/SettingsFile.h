// Settings files (".ris"): the set-command lines of a model, one per line,
// each ended by CR LF, in the indicator's single-byte code page.
#pragma once

#include "config/FileIo.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

class IndicatorSettings;

// Default extension of settings files, without the dot.
inline constexpr const char *SettingsFileExtension = "ris";

// The lines of a file's text; CR LF, CR and LF all end a line, and a final
// line end does not start another line.
QByteArrayList SplitSettingsText(const QByteArray &Text);
// The lines, each followed by CR LF.
QByteArray JoinSettingsText(const QByteArrayList &Lines);

// Settings files are a few KiB; a larger file is refused unread.
inline constexpr qint64 SettingsFileMaxBytes = 1024 * 1024;

// Reads a settings file into Lines: a regular file, or also a pipe where
// Source allows it (ReadWholeFile). On failure (the file cannot be read, is
// of a kind not allowed, or is larger than SettingsFileMaxBytes) returns false,
// leaves Lines unchanged and puts a message naming the file into *Error (when
// given).
bool ReadSettingsFile(const QString &Path, QByteArrayList &Lines, QString *Error = nullptr,
                      FileSource Source = FileSource::Regular);
// Writes Lines to a settings file, replacing it through a temporary file and a
// rename, so a failed or interrupted save leaves the old file whole.
bool WriteSettingsFile(const QString &Path, const QByteArrayList &Lines, QString *Error = nullptr);

// Saves the set-command lines of Model. Changes nothing in the model. A model
// the encoder refuses (a text that cannot be sent) is not saved.
bool SaveSettingsFile(const IndicatorSettings &Model, const QString &Path, QString *Error = nullptr);
// Reads the file and decodes its lines into Model (lines in any order, other
// mnemonics ignored, later lines win). A file that cannot be read changes
// nothing. The lines not taken (IndicatorSettings::ApplyLines) go into *NotTaken as
// NotTakenLines describes them. The indicator's port check and the clearing
// of the serial number after an open are the caller's steps.
bool LoadSettingsFile(IndicatorSettings &Model, const QString &Path, QString *Error = nullptr,
                      QStringList *NotTaken = nullptr);

// "line 3: ENU9" for each index (from 0) of Lines in Indexes; control
// characters are shown as \xNN.
QStringList NotTakenLines(const QByteArrayList &Lines, const QList<int> &Indexes);
// The one message that names the lines of a file not taken (at most the
// first ten, then how many more).
QString NotTakenMessage(const QString &Path, const QStringList &NotTaken);
