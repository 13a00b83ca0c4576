#include "cli/CtlDiff.h"

#include "cli/CtlConsole.h"
#include "cli/CtlOptions.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"
#include "settings/data7300.h"

#include <cstdio>

namespace {

// An option code of the variants with the extra serial ports.
constexpr int ExtraPortsOptionCode = 0x01FE0000;

} // namespace

int PrintSettingsDiff(const Tdata7300 &First, const Tdata7300 &Second, const QByteArrayList *Only)
{
    std::vector<SettingDifference> differences = CompareSettings(First, Second);
    if (Only)
        differences = DifferencesInLines(differences, *Only);
    for (const SettingDifference &d : differences) {
        const QByteArray line = d.Text().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    std::fflush(stdout);
    return differences.empty() ? ExitSame : ExitDiffer;
}

int RunFileDiff(const QStringList &Files, CtlConsole &Console)
{
    Tdata7300 models[2];
    for (int i = 0; i < 2; ++i) {
        QString error;
        QByteArrayList lines;
        if (!ReadSettingsFile(Files.at(i), lines, &error)) {
            Console.Line(error);
            return ExitFile;
        }
        const QStringList notTaken = NotTakenLines(lines, models[i].ApplyLines(lines));
        if (!notTaken.isEmpty())
            Console.Line(NotTakenMessage(Files.at(i), notTaken));
        // A file saved from an indicator with the extra serial ports holds
        // their lines; the file has no identification to say so otherwise.
        for (const QByteArray &line : lines)
            if (line.startsWith("BDX10,") || line.startsWith("BDX17,"))
                models[i].OptionCode = ExtraPortsOptionCode;
    }
    return PrintSettingsDiff(models[0], models[1]);
}
