// Command line of z810ctl: the options and command, their checks, and the
// help texts.
#pragma once

#include "fleet/FleetAction.h"
#include "link/LinkConfigure.h"
#include "logging/LogChannels.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// What "z810ctl fleet" does and to which indicators.
struct CtlFleetOptions
{
    using Action = FleetAction;
    using enum FleetAction;

    Action Verb = None;
    QString HostsFile;       // --hosts
    bool FromFind = false;   // --from-find
    int Jobs = 16;           // --jobs: links at once
    QString Dir;             // backup --dir
    QString Reference;       // diff REFERENCE.ris, write FILE.ris
    bool Yes = false;        // write --yes (--dry-run is CtlOptions::DryRun)
    // The finder's request with --from-find, as "find" takes them.
    QString Broadcast = QStringLiteral("192.168.1.255");
    QString Interface;
    double WaitSeconds = 2;
    int FinderPort = 2244;
    QString FinderOption;    // the last finder option given, for the check
};

struct CtlOptions
{
    enum Command { None, Identify, Send, Read, Write, Diff, Report,
                   CalBackup, CalRestore, CalZero, CalSpan, CalDirect, Lin, Log, History, Fleet,
                   CalCert };

    Command Cmd = None;
    LinkSettings Link;       // ConnectionType, port or host, serial values
    bool LinkGiven = false;
    int TimeoutTicks = 0;    // 0: the default of the link type
    QString CommsLogFile;
    bool Quiet = false;

    QByteArray SendText;     // send
    bool Stx = false;        // send --stx
    QString OutputFile;      // read -o, report -o, log -o, cal-cert -o
    QString InputFile;       // write FILE ("-": standard input)
    QByteArray Passcode;     // --passcode, --passcode-file or Z810_PASSCODE
    bool PasscodeGiven = false;
    QString PasscodeFile;    // --passcode-file (read by ResolvePasscode)
    QString CalFile;         // cal-backup -o, cal-restore FILE
    QStringList CalArgs;     // span, direct and lin arguments
    bool CalYes = false;     // --yes of the calibration commands
    bool CalCounts = false;  // span, lin set --counts: WEIGHT in raw counts
    bool CalSave = false;    // --save
    bool DryRun = false;     // write --dry-run
    QStringList DiffFiles;   // diff: two files offline, or one beside the indicator
    bool DiffClock = false;  // diff --clock: the clock's settings count too
    QString ReportFile;      // report FILE.ris (offline)
    LogSettings LogSetup;      // log --rate, --channel
    double LogDuration = 0;  // log --duration; 0: until interrupted
    QString HistoryPath;     // --history: the change history (empty: the default)
    bool NoHistory = false;  // --no-history
    QString HistorySerial;   // history --serial
    QDate HistorySince;      // history --since (invalid: from the first event)
    bool HistoryCsv = false; // history --csv
    QString HistoryOperationFilter; // history --operation: an operation's name
    QString Technician;      // cal-cert --technician
    bool CertText = false;   // cal-cert --text
    CtlFleetOptions FleetSetup; // fleet
};

enum class ParseOutcome { Run, Help, UsageError };

// Parses the arguments (without the program name). On Help, HelpText holds
// the text to print; on UsageError, Error says what is wrong.
ParseOutcome ParseCtlArguments(const QStringList &Args, CtlOptions &Options, QString &HelpText,
                               QString &Error);

// Exit statuses.
enum CtlExit { ExitOk = 0, ExitInstrument = 1, ExitUsage = 2, ExitFile = 3 };
// Exit statuses of diff, as diff(1) gives them, and its indicator failure.
enum CtlDiffExit { ExitSame = 0, ExitDiffer = 1, ExitNotRead = 4 };

// The commands that may unlock the indicator: write and the calibration
// commands that change the calibration; each takes --passcode and
// --passcode-file, or Z810_PASSCODE.
bool TakesPasscode(CtlOptions::Command Command);
// The passcode of such a command from --passcode-file, or else from Environment (the
// value of Z810_PASSCODE; empty when unset) when --passcode is not given. A
// passcode from a file or the environment follows the rule of --passcode.
// The passcode file is a regular file or a pipe of at most PasscodeFileMaxBytes.
// Returns ExitOk, ExitUsage or ExitFile; Error says what is wrong.
inline constexpr qint64 PasscodeFileMaxBytes = 4096;
CtlExit ResolvePasscode(CtlOptions &Options, const QByteArray &Environment, QString &Error);

// The commands that change an indicator (write and the calibration commands
// but cal-backup): each records what it did into the change history.
bool RecordsHistory(CtlOptions::Command Command);

// The short synopsis printed with a usage error.
QString CtlUsageSynopsis();
// The full help, or a command's help for "identify", "send", "read", "write", "diff",
// "report".
QString CtlHelpText(const QString &Command = QString());
