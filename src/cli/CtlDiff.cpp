/*
 * Lists the settings that differ between two settings models, and between two settings files each
 * read over default settings. One line per difference goes to stdout, and the exit status says
 * whether any differed.
 */
#include "cli/CtlDiff.h"

#include "cli/CtlConsole.h"
#include "cli/CtlOptions.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"
#include "settings/IndicatorSettings.h"

#include <cstdio>

int PrintSettingsDiff(const IndicatorSettings &First, const IndicatorSettings &Second, const QByteArrayList *Only,
                      bool WithClock)
{
    std::vector<SettingDifference> differences = CompareSettings(First, Second);
    // Filters to the lines a write would send before the clock settings are removed.
    if (Only)
        differences = DifferencesInLines(differences, *Only);
    if (!WithClock)
        std::erase_if(differences, IsClockSetting);
    for (const SettingDifference &d : differences) {
        const QByteArray line = d.Text().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    std::fflush(stdout);
    // An empty list after both filters counts as the same, even when settings outside them differ.
    return differences.empty() ? ExitSame : ExitDiffer;
}

int RunFileDiff(const QStringList &Files, CtlConsole &Console, bool WithClock)
{
    // Default-constructed, so each file only changes the settings its lines set.
    IndicatorSettings models[2];
    for (int i = 0; i < 2; ++i) {
        QString error;
        QByteArrayList lines;
        if (!ReadSettingsFile(Files.at(i), lines, &error, FileSource::RegularOrPipe)) {
            Console.Line(error);
            // Returns before the second file is read when the first fails.
            return ExitFile;
        }
        const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(models[i], lines));
        // Lines the model did not take are reported, but the comparison still goes on.
        if (!notTaken.isEmpty())
            Console.Line(NotTakenMessage(Files.at(i), notTaken));
    }
    return PrintSettingsDiff(models[0], models[1], nullptr, WithClock);
}
