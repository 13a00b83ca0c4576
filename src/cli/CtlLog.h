// z810ctl's log command: records the weight and up to eight digital channels
// as the viewer's Log page does, into a log file or a CSV file.
#pragma once

#include "cli/CtlOptions.h"

#include <QString>
#include <functional>

class CtlConsole;
class ViewerSession;

// Checks the command's arguments after parsing.
bool CheckLogArguments(const CtlOptions &Options, const QStringList &Positional, QString &Error);
QString LogHelpText();
extern const char *const LogCommandSummary;

// Runs the log on a connected session until the duration passes, Interrupted
// returns true (checked whenever the event loop wakes) or the link is lost;
// then stops it and writes the file. Returns the exit status.
int RunLogCommand(const CtlOptions &Options, ViewerSession &Session, CtlConsole &Console,
                  const std::function<bool()> &Interrupted);
