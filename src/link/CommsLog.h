// The comms traffic log: every command sent, every reply line received and a
// few connection events, one time-stamped line each, appended to a text file.
// Safe to call from any thread; lines appear in the order of the calls.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class UserInteraction;

// Opens the log (appending); creates the file when it does not exist. A file
// that cannot be opened is reported once through Ui and the log stays closed.
void CommsLoggingInit(const QString &FileName, UserInteraction *Ui);
// Writes "CommsLoggingDestroy: Logging stopped" and closes the log.
void CommsLoggingDestroy();
bool CommsLoggingActive();
// Called once per opening of the log, with "Log file %s cannot be written
// (%s)", when a line fails to be written (a full disk, a file-size limit).
// Later lines are still tried. It may be called from any thread, without the
// log's lock held; an empty handler clears it. Set it before
// CommsLoggingInit, whose own first lines may fail too.
void CommsLoggingOnWriteFailure(std::function<void(const QString &Message)> Handler);
// One line with Message; nothing when the log is closed.
void CommsLog(const QString &Message);
// One traffic record: " in: ..." for a received line, " out: ..." for bytes sent.
void CommsLogTraffic(bool Received, const QByteArray &Bytes);
// Bytes below 32 and above 126 as \xHH, every other byte as it is.
QByteArray CommsLogEscape(const QByteArray &Bytes);
// Replaces the digits of every passcode command in Text ("PCD1234" ->
// "PCD****", also "PCD 1234" and "PCD\r1234": spaces and control characters
// may stand before and between the digits; any letter case) so the passcode
// never shows in the log, the status bar or the terminal view.
QByteArray MaskPasscode(const QByteArray &Text);
// What the passcode commands in a text sent do to the indicator's lock (the
// last one counts): "PCD<digits>" unlocks it, "PCD" alone locks it again.
enum class PasscodeEffect { None, Unlocks, Locks };
PasscodeEffect PasscodeCommandEffect(const QByteArray &Text);
// True when Text holds a passcode command that unlocks ("PCD1234"): such a
// command is never kept in a stored history.
bool HoldsPasscode(const QByteArray &Text);
