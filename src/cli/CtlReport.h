// z810ctl report: the settings report of a settings file or of the indicator,
// as text or as PDF pages.
#pragma once

#include <QString>

class CtlConsole;
class IndicatorSettings;

// True when Output names a PDF file (".pdf", any letter case).
bool IsPdfOutput(const QString &Output);

// True when the raw arguments ask for a PDF report: the PDF pages need the
// GUI application (fonts), which the other commands do without.
bool ReportWantsPdf(int argc, char **argv);

// Writes the report of Model to Output: stdout when empty or "-", PDF pages
// for a ".pdf" name, else text with LF line ends. The control texts are those
// the viewer shows for Model; scaled values use ".". ExitOk or ExitFile (the
// message on Console).
int WriteSettingsReport(const IndicatorSettings &Model, const QString &Output, CtlConsole &Console);

// "report FILE.ris": the file opened over default settings, then reported.
int RunFileReport(const QString &File, const QString &Output, CtlConsole &Console);
