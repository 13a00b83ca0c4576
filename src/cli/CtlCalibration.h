// z810ctl's calibration commands: cal-backup, cal-restore, zero, span, direct
// and lin set / clear / list, run through the same calibration operations as
// the viewer's Calibration page.
#pragma once

#include "cli/CtlOptions.h"

#include <QString>
#include <QStringList>
#include <functional>

class CtlConsole;
class CtlInteraction;
class ViewerSession;

// The command for a command-line word ("zero", "cal-backup", ...), or None.
CtlOptions::Command CalCommandFor(const QString &Word);
bool IsCalCommand(CtlOptions::Command Command);
QString CalCommandName(CtlOptions::Command Command);
// Takes an option of a calibration command (--yes, --save, -o FILE); false
// when Option is none of them.
bool TakeCalOption(CtlOptions &Options, const QString &Option,
                   const std::function<bool(QString &)> &TakeValue);
// Checks the command's arguments and fills the options from them.
bool CheckCalArguments(CtlOptions &Options, const QStringList &Positional, QString &Error);
// The command's help (empty when Command is none of them) and the lines of
// the general help.
QString CalHelpText(CtlOptions::Command Command);
extern const char *const CalCommandsSummary;

// Runs the command on a connected session; returns the exit status.
int RunCalCommand(const CtlOptions &Options, ViewerSession &Session, CtlConsole &Console,
                  CtlInteraction &Ui);
