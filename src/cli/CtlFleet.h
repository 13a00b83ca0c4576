// "z810ctl fleet": checks, backs up or compares many indicators at once, each
// over a TCP link of its own, the links side by side. The indicators come
// from a hosts file or from the device finder's broadcast. Only the write
// changes an indicator, and only those of a hosts file.
#pragma once

#include "cli/CtlOptions.h"
#include "fleet/FleetTarget.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <span>

class CtlConsole;
struct CtlOptionRow;

// The fleet command's words (ACTION [REFERENCE.ris]) without a connection,
// and its refusal of one (the indicators come from --hosts or --from-find).
bool CheckFleetArguments(CtlOptions &Options, const QStringList &Positional, QString &Error);
bool RefuseFleetConnection(CtlOptions &Options, const QStringList &Positional, QString &Error);
QString FleetHelpText();
extern const char *const FleetCommandSummary;
std::span<const CtlOptionRow> FleetOptionRows();

// Runs the fleet command; returns the exit status: 0 when every indicator
// succeeded, 1 when any failed, 2 for a hosts file that cannot be used, 3
// for a file error, 128 + N when signal N stopped it.
int RunFleetCommand(const CtlOptions &Options, CtlConsole &Console);
