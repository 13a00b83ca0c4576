#include "cli/CtlOptions.h"

#include "cli/CtlCalibration.h"
#include "cli/CtlLog.h"
#include "config/FileIo.h"

#include <QRegularExpression>

namespace {

const char *const Synopsis = "Usage: z810ctl [connection options] COMMAND [arguments]\n";

const char *const ConnectionHelp =
    "Connection (one of):\n"
    "  --tcp HOST[:PORT]            TCP link; PORT defaults to 2222\n"
    "  --serial PORT                serial link: ttyUSB0, /dev/ttyUSB0, a pty path, COM3\n"
    "      --baud N                 baud rate (9600)\n"
    "      --data-bits 7|8          data bits (8)\n"
    "      --stop-bits 1|2          stop bits (1)\n"
    "      --parity none|odd|even   parity (none)\n"
    "      --address any|1..31      unit address (any)\n"
    "\n"
    "Other options:\n"
    "  --timeout TICKS              time-out in 10 ms ticks (default 60 serial, 70 TCP)\n"
    "  --comms-log FILE             write the comms traffic log to FILE (appended)\n"
    "  --quiet                      no progress output\n"
    "  -h, --help                   this help; COMMAND --help describes a command\n";

const char *const ExitHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  the indicator did not answer, refused, or the transfer was given up\n"
    "  2  usage error\n"
    "  3  file error (settings file or comms log)\n"
    "  128+N  ended by signal N (129 SIGHUP, 130 Ctrl+C, 131 SIGQUIT, 141 SIGPIPE,\n"
    "         143 SIGTERM)\n";

const char *const IdentifyHelp =
    "z810ctl [connection options] identify\n"
    "\n"
    "Connects and identifies the indicator as the viewer does on connecting\n"
    "(\"S98;STP;\", then \"IDN?\" and \"ENU?\" with the unit address prefix), and prints\n"
    "one line each:\n"
    "  SerialNumber: ...\n"
    "  FirmwareVersion: ...\n"
    "  IdnField4: ...\n"
    "  OptionCode: ...\n"
    "A version advice (indicator major.minor differing from the program's) goes to\n"
    "stderr. Exit status 1 when the indicator does not answer \"IDN?\" or its answer\n"
    "holds no identity (\"?\").\n";

const char *const SendHelp =
    "z810ctl [connection options] send TEXT [--stx]\n"
    "\n"
    "Sends TEXT as the viewer's terminal page does: \";\" is added when TEXT does\n"
    "not end with one; with --stx TEXT goes out between STX and ETX instead. Every\n"
    "reply line is printed on stdout until one time-out passes without a reply\n"
    "(a weight stream therefore runs until interrupted). Exit status 1 when no\n"
    "reply came or a reply was \"?\". Put -- before a TEXT that begins with \"-\".\n"
    "TEXT goes out in Latin-1; a character outside it is a usage error.\n";

const char *const ReadHelp =
    "z810ctl [connection options] read -o FILE.ris\n"
    "\n"
    "Reads every setting (the full query list, 80 queries or 82 with the extra\n"
    "serial ports) and saves them as a settings file. Progress goes to stderr as\n"
    "\"Read Settings from Instrument: 37/80\". A query unanswered for 4 seconds, or\n"
    "refused with \"?\", is sent again; its fourth sending gives up with \"Instrument\n"
    "Not Responding\" (exit status 1) and no file is written.\n"
    "\n"
    "  -o, --output FILE            the settings file to write (replaced); it must be\n"
    "                               a regular file or not exist yet; \"-\" writes the\n"
    "                               settings file to stdout\n";

const char *const WriteHelp =
    "z810ctl [connection options] write FILE.ris [--passcode N | --passcode-file F]\n"
    "\n"
    "Reads FILE once (\"-\" for stdin; a pipe or FIFO will do), then every setting as\n"
    "the baseline, opens FILE's settings over it (after asking the\n"
    "indicator \"WFP?\"), then writes what differs exactly as the viewer's Write\n"
    "Settings does: a pre-read of the build settings drops lines the indicator\n"
    "already holds; when protected settings (CWT ENU IAD ICR LBT MTD WMD ZST) remain,\n"
    "\"PCD?\" asks whether the indicator is locked and \"PCD<N>\" unlocks it; then the\n"
    "changed lines, \"PCD\" and the save command \"TDD1\".\n"
    "\n"
    "  --passcode N                 the indicator's passcode, one to six digits\n"
    "  --passcode-file F            the passcode from file F (its first line)\n"
    "\n"
    "Without either, the passcode comes from the environment variable Z810_PASSCODE\n"
    "when it is set; unlike an argument, a file or the environment is not shown to\n"
    "other users by ps. When the indicator wants a passcode and none is given,\n"
    "nothing is written, \"TDD1\" is not sent, and z810ctl exits with status 1 and\n"
    "\"Passcode required\". Ended by a signal (SIGHUP, Ctrl+C, SIGQUIT, SIGTERM,\n"
    "SIGPIPE) after it unlocked the indicator, z810ctl sends no further setting,\n"
    "locks it again with \"PCD\" and exits with 128 plus the signal's number.\n"
    "\n"
    "  --dry-run                    read and open FILE as above, then print the\n"
    "                               changes the write would send, one line each as\n"
    "                               'diff' prints them, and send nothing else\n";

const char *const DiffHelp =
    "z810ctl diff A.ris B.ris\n"
    "z810ctl [connection options] diff FILE.ris\n"
    "\n"
    "Compares two settings files, or the indicator's settings (read in full, first)\n"
    "with FILE opened over them as a write would open it (second). One line per\n"
    "setting that differs, in the order of the viewer's settings pages:\n"
    "  PAGE / Label: first -> second   [SET LINE]\n"
    "with values shown as the settings editor shows them. The clock (CLOCK page:\n"
    "hour to year) is left out, as two readings differ there by the time between\n"
    "them; --clock lists it and counts it. Exit status 0 when the settings are\n"
    "equal, 1 when they differ, 2 usage error, 3 file error, 4 the indicator\n"
    "could not be read.\n"
    "\n"
    "  --clock                      compare the clock's settings too\n";

const char *const ReportHelp =
    "z810ctl report FILE.ris [-o OUTPUT]\n"
    "z810ctl [connection options] report [-o OUTPUT]\n"
    "\n"
    "Prints the settings report, the listing the viewer prints with File > Print\n"
    "Settings: of FILE opened over default settings, or of the indicator's settings\n"
    "(read in full first, as 'read' does). The lines that show what a control of\n"
    "the viewer shows (direct mV/V zero and fullscale, buzzer, DHCP) take what the\n"
    "viewer shows for those settings; mV/V values use the decimal mark of the\n"
    "locale, scaled values a point. Texts are written as the settings hold them\n"
    "(single bytes, as in the settings file).\n"
    "\n"
    "  -o, --output OUTPUT          a text file (lines end with LF), or PDF pages\n"
    "                               when OUTPUT ends in \".pdf\" (A4, as printed);\n"
    "                               without -o, or with \"-\", the text goes to stdout\n"
    "\n"
    "PDF pages need no display: they are drawn on Qt's offscreen platform unless\n"
    "QT_QPA_PLATFORM names another.\n";

// The passcode dialog takes up to six digits and nothing else.
bool IsPasscode(const QString &Text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return digits.match(Text).hasMatch();
}

bool ReadInt(const QString &Text, int Min, int Max, int &Value)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    if (!ok || v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

QString CommandName(CtlOptions::Command C)
{
    switch (C) {
    case CtlOptions::Identify: return QStringLiteral("identify");
    case CtlOptions::Send: return QStringLiteral("send");
    case CtlOptions::Read: return QStringLiteral("read");
    case CtlOptions::Write: return QStringLiteral("write");
    case CtlOptions::Diff: return QStringLiteral("diff");
    case CtlOptions::Report: return QStringLiteral("report");
    case CtlOptions::Log: return QStringLiteral("log");
    default: return CalCommandName(C);
    }
    return QString();
}

bool ParseTcp(const QString &Text, LinkSettings &Link, QString &Error)
{
    QString host = Text;
    QString port;
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]+)\\](?::(.*))?$"));
    const QRegularExpressionMatch m = bracketed.match(Text);
    if (m.hasMatch()) {
        host = m.captured(1);
        port = m.captured(2);
        if (m.capturedStart(2) >= 0 && port.isEmpty()) {
            Error = QStringLiteral("--tcp %1: the port is missing").arg(Text);
            return false;
        }
    } else if (Text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = Text.indexOf(QLatin1Char(':'));
        host = Text.left(colon);
        port = Text.mid(colon + 1);
        if (port.isEmpty()) {
            Error = QStringLiteral("--tcp %1: the port is missing").arg(Text);
            return false;
        }
    }
    if (host.isEmpty()) {
        Error = QStringLiteral("--tcp needs a host name or address");
        return false;
    }
    int portNumber = 2222;
    if (!port.isEmpty() && !ReadInt(port, 1, 65535, portNumber)) {
        Error = QStringLiteral("--tcp %1: the port must be a number from 1 to 65535").arg(Text);
        return false;
    }
    Link.ConnectionType = 1;
    Link.TcpHostname = host;
    Link.TcpPort = portNumber;
    Link.SerialAddress = 99;
    return true;
}

} // namespace

QString CtlUsageSynopsis()
{
    return QString::fromLatin1(Synopsis) +
           QStringLiteral("Commands: identify, send TEXT [--stx], read -o FILE.ris, "
                          "write FILE.ris [--passcode N] [--dry-run], diff [A.ris] B.ris,\n"
                          "report [FILE.ris] [-o OUTPUT], "
                          "cal-backup, cal-restore, zero, span, direct, lin, log -o FILE.log|FILE.csv\n"
                          "Try 'z810ctl --help' for more information.\n");
}

QString CtlHelpText(const QString &Command)
{
    const QString tail = QStringLiteral("\n") + QString::fromLatin1(ConnectionHelp) +
                         QStringLiteral("\n") + QString::fromLatin1(ExitHelp);
    if (Command == QLatin1String("identify"))
        return QString::fromLatin1(IdentifyHelp) + tail;
    if (Command == QLatin1String("send"))
        return QString::fromLatin1(SendHelp) + tail;
    if (Command == QLatin1String("read"))
        return QString::fromLatin1(ReadHelp) + tail;
    if (Command == QLatin1String("write"))
        return QString::fromLatin1(WriteHelp) + tail;
    if (Command == QLatin1String("diff"))
        return QString::fromLatin1(DiffHelp) + tail;
    if (Command == QLatin1String("report"))
        return QString::fromLatin1(ReportHelp) + tail;
    if (Command == QLatin1String("log"))
        return LogHelpText() + tail;
    if (const QString cal = CalHelpText(CalCommandFor(Command)); !cal.isEmpty())
        return cal + tail;
    return QString::fromLatin1(Synopsis) +
           QStringLiteral(
               "\n"
               "Reads, writes and queries the settings of a Tarvento Z810 weighing indicator\n"
               "over a serial port or TCP, as the Z810 Viewer does. No configuration file is\n"
               "read or written. Messages the viewer shows in a box (\"Instrument Not\n"
               "Responding\", \"Invalid Setting\", ...) go to stderr, one line each.\n"
               "\n") +
           QString::fromLatin1(ConnectionHelp) +
           QStringLiteral(
               "\n"
               "Commands:\n"
               "  identify                     identify the indicator as the connection does\n"
               "                               (S98;STP; IDN? ENU?) and print one \"Key: value\"\n"
               "                               line each for SerialNumber, FirmwareVersion,\n"
               "                               IdnField4 and OptionCode; the version advice, if\n"
               "                               any, goes to stderr\n"
               "  send TEXT [--stx]            send TEXT as the terminal page does; print every\n"
               "                               reply line until one time-out passes without a reply\n"
               "  read -o FILE.ris             read every setting (full query list) and save a\n"
               "                               settings file (-o - for stdout)\n"
               "  write FILE.ris [--passcode N]\n"
               "                               read every setting as the baseline, open FILE over\n"
               "                               it, then write what changed exactly as Write\n"
               "                               Settings does (pre-read, PCD?, passcode, changed\n"
               "                               lines, PCD, TDD1); FILE - is stdin; the passcode\n"
               "                               may also come from --passcode-file F or\n"
               "                               Z810_PASSCODE; --dry-run prints the changes\n"
               "                               and sends none\n"
               "  diff A.ris B.ris [--clock]   list the settings that differ between two files\n"
               "  diff FILE.ris                (with a connection) the indicator's settings\n"
               "                               against FILE; exit 0 equal, 1 differ, 4 not read\n"
               "  report FILE.ris [-o OUTPUT]  the settings report of FILE, or (with a\n"
               "                               connection, no FILE) of the indicator's settings;\n"
               "                               text to stdout, or to OUTPUT: text, or PDF pages\n"
               "                               for a name ending in .pdf\n"
               "%1"
               "%2"
               "  find [--broadcast ADDR] [--wait SECONDS]\n"
               "                               list the indicators that answer the device\n"
               "                               finder's request (see 'z810ctl find --help')\n"
               "\n"
               "Examples:\n"
               "  z810ctl --tcp 192.168.1.70 read -o scale1.ris\n"
               "  z810ctl --serial ttyUSB0 --baud 19200 --address 3 write scale1.ris --passcode 1234\n"
               "  z810ctl --tcp 127.0.0.1:2222 send \"IDN?\"\n"
               "  z810ctl --tcp 192.168.1.70 span 150.00 --save\n"
               "  z810ctl --tcp 192.168.1.70 diff scale1.ris\n"
               "  z810ctl report scale1.ris -o scale1.pdf\n"
               "  z810ctl --tcp 192.168.1.70 log -o day.log --rate 1hz --channel 1=motion\n"
               "\n").arg(QString::fromLatin1(CalCommandsSummary), QString::fromLatin1(LogCommandSummary)) +
           QString::fromLatin1(ExitHelp);
}

ParseOutcome ParseCtlArguments(const QStringList &Args, CtlOptions &O, QString &HelpText,
                               QString &Error)
{
    O = CtlOptions();
    bool tcp = false, serial = false, help = false;
    QStringList serialOnly; // serial options given, for the TCP check
    QStringList positional;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < Args.size(); ++i) {
        QString arg = Args[i];
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (O.Cmd == CtlOptions::None) {
                if (arg == QLatin1String("identify"))
                    O.Cmd = CtlOptions::Identify;
                else if (arg == QLatin1String("send"))
                    O.Cmd = CtlOptions::Send;
                else if (arg == QLatin1String("read"))
                    O.Cmd = CtlOptions::Read;
                else if (arg == QLatin1String("write"))
                    O.Cmd = CtlOptions::Write;
                else if (arg == QLatin1String("diff"))
                    O.Cmd = CtlOptions::Diff;
                else if (arg == QLatin1String("report"))
                    O.Cmd = CtlOptions::Report;
                else if (arg == QLatin1String("log"))
                    O.Cmd = CtlOptions::Log;
                else if (CalCommandFor(arg) != CtlOptions::None)
                    O.Cmd = CalCommandFor(arg);
                else {
                    Error = QStringLiteral("unknown command '%1'").arg(arg);
                    return ParseOutcome::UsageError;
                }
            } else {
                positional << arg;
            }
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString value;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg = arg.left(eq);
                hasInlineValue = true;
            }
        }
        auto takeValue = [&](QString &Out) {
            if (hasInlineValue) {
                Out = value;
                return true;
            }
            if (i + 1 >= Args.size()) {
                Error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            Out = Args[++i];
            return true;
        };
        auto noValue = [&] {
            if (hasInlineValue) {
                Error = QStringLiteral("%1 takes no value").arg(arg);
                return false;
            }
            return true;
        };
        QString v;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            if (!noValue())
                return ParseOutcome::UsageError;
            help = true;
        } else if (arg == QLatin1String("--tcp")) {
            if (!takeValue(v) || !ParseTcp(v, O.Link, Error))
                return ParseOutcome::UsageError;
            tcp = true;
        } else if (arg == QLatin1String("--serial")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (v.isEmpty()) {
                Error = QStringLiteral("--serial needs a port name");
                return ParseOutcome::UsageError;
            }
            O.Link.SerialPort = v;
            serial = true;
        } else if (arg == QLatin1String("--baud")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (!ReadInt(v, 1, 100000000, O.Link.BaudRate)) {
                Error = QStringLiteral("--baud needs a positive number");
                return ParseOutcome::UsageError;
            }
            serialOnly << arg;
        } else if (arg == QLatin1String("--data-bits")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (v != QLatin1String("7") && v != QLatin1String("8")) {
                Error = QStringLiteral("--data-bits takes 7 or 8");
                return ParseOutcome::UsageError;
            }
            O.Link.DataBits = v.toInt();
            serialOnly << arg;
        } else if (arg == QLatin1String("--stop-bits")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (v != QLatin1String("1") && v != QLatin1String("2")) {
                Error = QStringLiteral("--stop-bits takes 1 or 2");
                return ParseOutcome::UsageError;
            }
            O.Link.StopBits = v.toInt();
            serialOnly << arg;
        } else if (arg == QLatin1String("--parity")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            const QString p = v.toLower();
            if (p == QLatin1String("none"))
                O.Link.Parity = 0;
            else if (p == QLatin1String("odd"))
                O.Link.Parity = 1;
            else if (p == QLatin1String("even"))
                O.Link.Parity = 2;
            else {
                Error = QStringLiteral("--parity takes none, odd or even");
                return ParseOutcome::UsageError;
            }
            serialOnly << arg;
        } else if (arg == QLatin1String("--address")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (v.toLower() == QLatin1String("any")) {
                O.Link.SerialAddress = 99;
            } else if (!ReadInt(v, 1, 31, O.Link.SerialAddress)) {
                Error = QStringLiteral("--address takes any or a number from 1 to 31");
                return ParseOutcome::UsageError;
            }
            serialOnly << arg;
        } else if (arg == QLatin1String("--timeout")) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (!ReadInt(v, 1, 360000, O.TimeoutTicks)) {
                Error = QStringLiteral("--timeout needs a number of ticks from 1 to 360000");
                return ParseOutcome::UsageError;
            }
        } else if (arg == QLatin1String("--comms-log")) {
            if (!takeValue(O.CommsLogFile))
                return ParseOutcome::UsageError;
            if (O.CommsLogFile.isEmpty()) {
                Error = QStringLiteral("--comms-log needs a file name");
                return ParseOutcome::UsageError;
            }
        } else if (arg == QLatin1String("--quiet") || arg == QLatin1String("-q")) {
            if (!noValue())
                return ParseOutcome::UsageError;
            O.Quiet = true;
        } else if (arg == QLatin1String("--stx") && O.Cmd == CtlOptions::Send) {
            if (!noValue())
                return ParseOutcome::UsageError;
            O.Stx = true;
        } else if ((arg == QLatin1String("-o") || arg == QLatin1String("--output")) &&
                   (O.Cmd == CtlOptions::Read || O.Cmd == CtlOptions::Report)) {
            if (!takeValue(O.OutputFile))
                return ParseOutcome::UsageError;
        } else if (arg == QLatin1String("--passcode") && TakesPasscode(O.Cmd)) {
            if (!takeValue(v))
                return ParseOutcome::UsageError;
            if (!IsPasscode(v)) {
                Error = QStringLiteral("--passcode takes one to six digits");
                return ParseOutcome::UsageError;
            }
            O.Passcode = v.toLatin1();
            O.PasscodeGiven = true;
        } else if (arg == QLatin1String("--clock") && O.Cmd == CtlOptions::Diff) {
            if (!noValue())
                return ParseOutcome::UsageError;
            O.DiffClock = true;
        } else if (arg == QLatin1String("--dry-run") && O.Cmd == CtlOptions::Write) {
            if (!noValue())
                return ParseOutcome::UsageError;
            O.DryRun = true;
        } else if (arg == QLatin1String("--passcode-file") && TakesPasscode(O.Cmd)) {
            if (!takeValue(O.PasscodeFile))
                return ParseOutcome::UsageError;
            if (O.PasscodeFile.isEmpty()) {
                Error = QStringLiteral("--passcode-file needs a file name");
                return ParseOutcome::UsageError;
            }
        } else if (O.Cmd == CtlOptions::Log &&
                   TakeLogOption(O, arg, [&](QString &Out) { return takeValue(Out); }, Error)) {
            if (!Error.isEmpty())
                return ParseOutcome::UsageError;
        } else if (IsCalCommand(O.Cmd) &&
                   TakeCalOption(O, arg, [&](QString &Out) { return takeValue(Out); })) {
            if (!Error.isEmpty())
                return ParseOutcome::UsageError;
        } else {
            Error = O.Cmd == CtlOptions::None
                        ? QStringLiteral("unknown option '%1'").arg(arg)
                        : QStringLiteral("unknown option '%1' for %2").arg(arg, CommandName(O.Cmd));
            return ParseOutcome::UsageError;
        }
    }

    if (help) {
        HelpText = CtlHelpText(CommandName(O.Cmd));
        return ParseOutcome::Help;
    }
    if (O.Cmd == CtlOptions::None) {
        Error = QStringLiteral("no command given");
        return ParseOutcome::UsageError;
    }
    // Two files compare offline, without a connection.
    if (O.Cmd == CtlOptions::Diff && !tcp && !serial && serialOnly.isEmpty()) {
        if (positional.size() != 2 || positional[0].isEmpty() || positional[1].isEmpty()) {
            Error = QStringLiteral("diff needs two settings files, or a connection and one file");
            return ParseOutcome::UsageError;
        }
        O.DiffFiles = positional;
        return ParseOutcome::Run;
    }
    // A settings file is reported offline, without a connection.
    if (O.Cmd == CtlOptions::Report && !tcp && !serial && serialOnly.isEmpty()) {
        if (positional.size() != 1 || positional[0].isEmpty()) {
            Error = QStringLiteral("report needs one settings file, or a connection");
            return ParseOutcome::UsageError;
        }
        O.ReportFile = positional[0];
        return ParseOutcome::Run;
    }
    if (tcp == serial) {
        Error = tcp ? QStringLiteral("give either --tcp or --serial, not both")
                    : QStringLiteral("give a connection: --tcp HOST[:PORT] or --serial PORT");
        return ParseOutcome::UsageError;
    }
    if (tcp && !serialOnly.isEmpty()) {
        Error = QStringLiteral("%1 applies to serial links only").arg(serialOnly.first());
        return ParseOutcome::UsageError;
    }
    if (serial)
        O.Link.ConnectionType = 0;
    O.LinkGiven = true;

    if (O.PasscodeGiven && !O.PasscodeFile.isEmpty()) {
        Error = QStringLiteral("give either --passcode or --passcode-file, not both");
        return ParseOutcome::UsageError;
    }
    switch (O.Cmd) {
    case CtlOptions::Identify:
        if (!positional.isEmpty()) {
            Error = QStringLiteral("identify takes no arguments");
            return ParseOutcome::UsageError;
        }
        break;
    case CtlOptions::Send:
        if (positional.size() != 1 || positional[0].isEmpty()) {
            Error = QStringLiteral("send needs one non-empty TEXT");
            return ParseOutcome::UsageError;
        }
        // The indicator speaks single bytes: a character with no Latin-1 byte
        // would go out as "?".
        for (const char32_t c : positional[0].toUcs4()) {
            if (c > 0xFF) {
                Error = QStringLiteral("send: TEXT holds U+%1 '%2', which has no Latin-1 code")
                            .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')))
                            .arg(QString::fromUcs4(&c, 1));
                return ParseOutcome::UsageError;
            }
        }
        O.SendText = positional[0].toLatin1();
        break;
    case CtlOptions::Read:
        if (!positional.isEmpty()) {
            Error = QStringLiteral("read takes its file with -o FILE.ris");
            return ParseOutcome::UsageError;
        }
        if (O.OutputFile.isEmpty()) {
            Error = QStringLiteral("read needs -o FILE.ris");
            return ParseOutcome::UsageError;
        }
        break;
    case CtlOptions::Write:
        if (positional.size() != 1 || positional[0].isEmpty()) {
            Error = QStringLiteral("write needs one settings file");
            return ParseOutcome::UsageError;
        }
        O.InputFile = positional[0];
        break;
    case CtlOptions::Diff:
        if (positional.size() != 1 || positional[0].isEmpty()) {
            Error = QStringLiteral("diff with a connection needs one settings file");
            return ParseOutcome::UsageError;
        }
        O.DiffFiles = positional;
        O.InputFile = positional[0];
        break;
    case CtlOptions::Report:
        if (!positional.isEmpty()) {
            Error = QStringLiteral("report with a connection reports the indicator's settings; "
                                   "give no file");
            return ParseOutcome::UsageError;
        }
        break;
    case CtlOptions::Log:
        if (!CheckLogArguments(O, positional, Error))
            return ParseOutcome::UsageError;
        break;
    case CtlOptions::None:
        break;
    default:
        if (!CheckCalArguments(O, positional, Error))
            return ParseOutcome::UsageError;
        break;
    }
    return ParseOutcome::Run;
}

bool TakesPasscode(CtlOptions::Command Command)
{
    switch (Command) {
    case CtlOptions::Write:
    case CtlOptions::CalRestore:
    case CtlOptions::CalZero:
    case CtlOptions::CalSpan:
    case CtlOptions::CalDirect:
    case CtlOptions::Lin:
        return true;
    default:
        return false;
    }
}

CtlExit ResolvePasscode(CtlOptions &O, const QByteArray &Environment, QString &Error)
{
    if (!TakesPasscode(O.Cmd) || O.PasscodeGiven)
        return ExitOk;
    if (!O.PasscodeFile.isEmpty()) {
        QByteArray text;
        // Read before connecting, where a signal still ends the program: a
        // pipe (process substitution) may bring the passcode.
        if (!ReadWholeFile(O.PasscodeFile, text, &Error, PasscodeFileMaxBytes,
                           FileSource::RegularOrPipe))
            return ExitFile;
        // The first line, without the line end an editor adds.
        if (const qsizetype end = text.indexOf('\n'); end >= 0)
            text.truncate(end);
        const QString passcode = QString::fromLatin1(text).trimmed();
        if (!IsPasscode(passcode)) {
            Error = QStringLiteral("--passcode-file %1: the first line must be one to six digits")
                        .arg(O.PasscodeFile);
            return ExitUsage;
        }
        O.Passcode = passcode.toLatin1();
        O.PasscodeGiven = true;
        return ExitOk;
    }
    if (Environment.isEmpty())
        return ExitOk;
    if (!IsPasscode(QString::fromLatin1(Environment))) {
        Error = QStringLiteral("Z810_PASSCODE takes one to six digits");
        return ExitUsage;
    }
    O.Passcode = Environment;
    O.PasscodeGiven = true;
    return ExitOk;
}
