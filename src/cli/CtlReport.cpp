/*
 * Builds the settings report and writes it as text to standard output or a file, or as PDF pages
 * when the output name ends in ".pdf". RunFileReport reads a settings file into a default model
 * and hands it to WriteSettingsReport. ReportWantsPdf works on the raw argv, so the caller can
 * tell from the bare arguments whether PDF pages will be made.
 */
#include "cli/CtlReport.h"

#include "cli/CtlConsole.h"
#include "cli/CtlOptions.h"
#include "config/FileIo.h"
#include "printing/ReportPages.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsReport.h"
#include "settings/IndicatorSettings.h"

#include <cstdio>
#include <cstring>

bool IsPdfOutput(const QString &Output)
{
    return Output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// Looks at the raw arguments wherever they stand: "report" as any argument, plus an -o, --output
// or --output= value ending in ".pdf". For example "report --tcp h -o Out.PDF" gives true, while a
// last "-o" with nothing after it is not read as an option.
bool ReportWantsPdf(int argc, char **argv)
{
    bool report = false, pdf = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "report") == 0)
            report = true;
        else if ((std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) && i + 1 < argc)
            pdf = pdf || IsPdfOutput(QString::fromLocal8Bit(argv[++i]));
        else if (std::strncmp(a, "--output=", 9) == 0)
            pdf = pdf || IsPdfOutput(QString::fromLocal8Bit(a + 9));
    }
    return report && pdf;
}

int WriteSettingsReport(const IndicatorSettings &Model, const QString &Output, CtlConsole &Console)
{
    QByteArrayList report;
    // The '.' passed here is the decimal separator used for scaled values.
    BuildSettingsReport(Model, ShownControlTexts(Model), '.', report);
    QString error;
    if (IsPdfOutput(Output)) {
        PageTitle title;
        title.Heading = QStringLiteral("Z810 Settings Report");
        title.SerialNumber = Model.SerialNumber;
        title.FirmwareVersion = Model.FirmwareVersion;
        title.UnitId = Model.UnitId;
        // The printed time is the moment of writing, not a time taken from the settings.
        title.Printed = QDateTime::currentDateTime();
        if (!WriteReportPdf(Output, report, &error, nullptr, &title)) {
            Console.Line(error);
            return ExitFile;
        }
        return ExitOk;
    }
    const QByteArray text = SettingsReportText(report);
    if (Output.isEmpty() || Output == QLatin1String("-")) {
        // A short write and a failed stdout check both end in StdoutFailed and ExitFile.
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
            !Console.CheckStdout()) {
            Console.StdoutFailed();
            return ExitFile;
        }
        return ExitOk;
    }
    if (!WriteWholeFile(Output, text, &error)) {
        Console.Line(error);
        return ExitFile;
    }
    return ExitOk;
}

int RunFileReport(const QString &File, const QString &Output, CtlConsole &Console)
{
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(File, lines, &error, FileSource::RegularOrPipe)) {
        Console.Line(error);
        return ExitFile;
    }
    IndicatorSettings model;
    // Lines the model did not take are reported but do not stop the report; the exit status is
    // that of WriteSettingsReport.
    const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(model, lines));
    if (!notTaken.isEmpty())
        Console.Line(NotTakenMessage(File, notTaken));
    return WriteSettingsReport(model, Output, Console);
}
