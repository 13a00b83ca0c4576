// z810ctl's calibration commands: cal-backup, cal-restore, zero, span, direct
// and lin set / clear / list, run through the same calibration operations as
// the viewer's Calibration page.
#pragma once

#include "cli/CtlOptions.h"

#include <QString>
#include <QStringList>

class CtlConsole;
class CtlInteraction;
class HistoryRecorder;
class ViewerSession;

// Checks the command's arguments and fills the options from them.
bool CheckCalArguments(CtlOptions &Options, const QStringList &Positional, QString &Error);
// The command's help (empty when Command is none of them) and the lines of
// the general help.
QString CalHelpText(CtlOptions::Command Command);
extern const char *const CalCommandsSummary;

// Runs the command on a connected session; returns the exit status. Recorder,
// when given, records the calibration steps.
int RunCalCommand(const CtlOptions &Options, ViewerSession &Session, CtlConsole &Console,
                  CtlInteraction &Ui, HistoryRecorder *Recorder = nullptr);
