// "z810ctl fleet": checks, backs up or compares many indicators at once, each
// over a TCP link of its own, the links side by side. The indicators come
// from a hosts file or from the device finder's broadcast. Only the write
// changes an indicator, and only those of a hosts file.
#pragma once

#include "cli/CtlOptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <span>

class CtlConsole;
struct CtlOptionRow;

// Where one indicator of a fleet is reached.
struct FleetTarget
{
    QString Host;
    int Port = 2222;
    // The line of the hosts file that named it; 0 when the finder found it.
    int Line = 0;

    // "host:port", "[v6 address]:port".
    QString Label() const;
};

// What a hosts file holds: one HOST[:PORT] a line (PORT defaults to 2222,
// an IPv6 address with a port goes in brackets), "#" starting a comment,
// blank lines. A target listed again is taken once (Notes says so); a line
// that names no target is an error (Errors names its line).
struct HostsList
{
    QList<FleetTarget> Targets;
    QStringList Notes;
    QStringList Errors;
};
HostsList ParseHostsText(const QByteArray &Text, const QString &FileName);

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
