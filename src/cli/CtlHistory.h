// z810ctl and the change history: the history command, which prints the
// recorded events, and where the commands that change an indicator record.
#pragma once

#include "cli/CtlOptions.h"

#include <QString>
#include <QStringList>

class CtlConsole;

// The history command's arguments without a connection (it takes none), and
// its refusal of a connection.
bool CheckHistoryArguments(CtlOptions &Options, const QStringList &Positional, QString &Error);
bool RefuseHistoryConnection(CtlOptions &Options, const QStringList &Positional, QString &Error);
QString HistoryHelpText();
extern const char *const HistoryCommandSummary;

// The database a command that changes an indicator records into: --history,
// else the default; empty with --no-history.
QString HistoryPathFor(const CtlOptions &Options);

// Prints the events, newest first; returns the exit status (0, or 3 when the
// database cannot be read).
int RunHistoryCommand(const CtlOptions &Options, CtlConsole &Console);
