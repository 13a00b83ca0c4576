// "z810ctl find": the device finder on the command line. It sends the
// finder's request and prints one tab-separated row per answer, in the
// finder window's column order, under a header row.
#pragma once

#include <QStringList>

// True when the command word of the arguments (without the program name) is
// "find".
bool IsFindCommand(const QStringList &Args);
// Runs the find command; returns the exit status (0 when an indicator
// answered, 1 when none did, 2 for a usage error).
int RunFind(const QStringList &Args);
// The help of the find command.
QString FindHelpText();
