// z810ctl diff and write --dry-run: the settings that differ, one line each.
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

class CtlConsole;
class IndicatorSettings;

// Prints one line per setting that differs between First and Second to
// stdout; the lines a write would send limit the list when Only is given.
// The clock's settings are left out unless WithClock (a write's dry run
// lists what the write sends, the clock included). Returns ExitSame or
// ExitDiffer.
int PrintSettingsDiff(const IndicatorSettings &First, const IndicatorSettings &Second,
                      const QByteArrayList *Only = nullptr, bool WithClock = true);

// "diff A.ris B.ris": both files opened over default settings and compared.
// ExitFile (message on Console) when a file cannot be read.
int RunFileDiff(const QStringList &Files, CtlConsole &Console, bool WithClock = false);
