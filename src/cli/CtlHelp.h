// z810ctl's help texts. CtlUsageSynopsis and CtlHelpText are declared in
// CtlOptions.h; these are the parts CtlHelpText puts together.
#pragma once

#include <QString>

// The full help, printed by --help without a command.
QString CtlGeneralHelp();
// What follows a command's own help: the connection options and the exit
// statuses.
QString CtlHelpTail();

// The help of identify, send, read, write, diff and report.
QString IdentifyHelpText();
QString SendHelpText();
QString ReadHelpText();
QString WriteHelpText();
QString DiffHelpText();
QString ReportHelpText();
