// z810ctl's help texts: the synopsis printed with a usage error, the full
// help, and the help of the commands whose work lies in main.cpp (the log and
// calibration commands keep theirs beside them).
#include "cli/CtlHelp.h"

#include "cli/CtlCalibration.h"
#include "cli/CtlFleet.h"
#include "cli/CtlHistory.h"
#include "cli/CtlLog.h"

namespace {

// Begins both the short usage text and the full help, so the two always share their first line.
const char *const Synopsis = "Usage: z810ctl [connection options] COMMAND [arguments]\n";

// Shared by CtlHelpTail and CtlGeneralHelp. The defaults it states (port 2222, 9600 baud, the
// time-outs, the history location) are prose only; nothing here reads them, so the text must
// follow any change to the values themselves.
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
        "  --history PATH               the change history that write, fleet write and\n"
        "                               the calibration commands record into (default:\n"
        "                               Z810Viewer/history.sqlite in the user's data\n"
        "                               folder, shared with the viewer); a failure to\n"
        "                               record is printed and leaves the exit status;\n"
        "                               cal-cert reads the last calibration from it\n"
        "  --no-history                 record nothing in the change history\n"
        "  -h, --help                   this help; COMMAND --help describes a command\n";

// Closes both the full help and CtlHelpTail. The 128+N rows pair each signal with its usual
// number: SIGHUP 1, SIGINT 2, SIGQUIT 3, SIGPIPE 13 and SIGTERM 15 give 129, 130, 131, 141 and
// 143.
const char *const ExitHelp = "Exit status:\n"
                             "  0  success\n"
                             "  1  the indicator did not answer, refused, or the transfer was given up\n"
                             "  2  usage error\n"
                             "  3  file error (settings file or comms log; history: its database)\n"
                             "  128+N  ended by signal N (129 SIGHUP, 130 Ctrl+C, 131 SIGQUIT, 141 SIGPIPE,\n"
                             "         143 SIGTERM)\n";

// Returned by IdentifyHelpText. The four keys listed are meant to match the "Key: value" lines the
// command prints, which the identify summary in CtlGeneralHelp names too, so a renamed key means
// changing three texts.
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

// Returned by SendHelpText. It tells the user to put -- before a TEXT starting with "-", since
// such a TEXT would otherwise be parsed as an option.
const char *const SendHelp = "z810ctl [connection options] send TEXT [--stx]\n"
                             "\n"
                             "Sends TEXT as the viewer's terminal page does: \";\" is added when TEXT does\n"
                             "not end with one; with --stx TEXT goes out between STX and ETX instead. Every\n"
                             "reply line is printed on stdout until one time-out passes without a reply\n"
                             "(a weight stream therefore runs until interrupted). Exit status 1 when no\n"
                             "reply came or a reply was \"?\". Put -- before a TEXT that begins with \"-\".\n"
                             "TEXT goes out in Latin-1; a character outside it is a usage error.\n";

// Returned by ReadHelpText. The query counts and the retry rule (four seconds, fourth sending
// gives up) are written out as numbers here; the help must be changed by hand if the reading code
// changes them.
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

// Returned by WriteHelpText. It lists the passcode sources in the order they are tried, an
// argument or --passcode-file, then Z810_PASSCODE; fleet write's help and PrepareFleetWrite refer
// to the same rules.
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

// Returned by DiffHelpText. The two forms are told apart by whether connection options are given.
// The exit statuses listed here, including 4 for an indicator that could not be read, are the diff
// command's own, next to the general table in ExitHelp.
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

// Returned by ReportHelpText. The note on QT_QPA_PLATFORM describes drawing PDF pages on Qt's
// offscreen platform, so a headless machine can produce them.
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

} // namespace

// The short text printed with a usage error: the synopsis line, every command squeezed onto a few
// lines, and a pointer to the full help. fleet appears on two lines because write takes a
// different set of arguments from the other actions.
QString CtlUsageSynopsis()
{
    return QString::fromLatin1(Synopsis) +
            QStringLiteral("Commands: identify, send TEXT [--stx], read -o FILE.ris, "
                           "write FILE.ris [--passcode N] [--dry-run], diff [A.ris] B.ris,\n"
                           "report [FILE.ris] [-o OUTPUT], "
                           "cal-backup, cal-restore, zero, span, direct, lin, log -o FILE.log|FILE.csv,\n"
                           "history [--serial SN] [--since DATE] [--csv],\n"
                           "fleet check|backup --dir DIR|diff REF.ris (--hosts FILE | --from-find),\n"
                           "fleet write FILE.ris --hosts FILE (--yes | --dry-run)\n"
                           "Try 'z810ctl --help' for more information.\n");
}

// A blank line, the connection help, another blank line, then the exit table. It begins with a
// newline so it can follow text that already ends with one.
QString CtlHelpTail()
{
    return QStringLiteral("\n") + QString::fromLatin1(ConnectionHelp) + QStringLiteral("\n") +
            QString::fromLatin1(ExitHelp);
}

// Each accessor turns one constant into a QString with fromLatin1; the constants hold ASCII only,
// so no character is changed.
QString IdentifyHelpText() { return QString::fromLatin1(IdentifyHelp); }
QString SendHelpText() { return QString::fromLatin1(SendHelp); }
QString ReadHelpText() { return QString::fromLatin1(ReadHelp); }
QString WriteHelpText() { return QString::fromLatin1(WriteHelp); }
QString DiffHelpText() { return QString::fromLatin1(DiffHelp); }
QString ReportHelpText() { return QString::fromLatin1(ReportHelp); }

// The full help: synopsis, description, connection help, the command list, examples and the exit
// table. The summaries of the calibration, log, history and fleet commands fill %1 to %4 in that
// order. The single multi-argument arg call replaces all four markers in one pass, so a percent
// sign inside a summary is never taken for a marker.
QString CtlGeneralHelp()
{
    return QString::fromLatin1(Synopsis) +
            QStringLiteral("\n"
                           "Reads, writes and queries the settings of a Tarvento Z810 weighing indicator\n"
                           "over a serial port or TCP, as the Z810 Viewer does. No configuration file is\n"
                           "read or written; the commands that change an indicator record what they did\n"
                           "in the change history. Messages the viewer shows in a box (\"Instrument Not\n"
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
                    "%3"
                    "%4"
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
                    "  z810ctl history --serial 81000417 --since 2026-03-01\n"
                    "  z810ctl fleet backup --dir backups --hosts plant.txt\n"
                    "  z810ctl fleet write line.ris --hosts plant.txt --dry-run\n"
                    "\n")
                    .arg(QString::fromLatin1(CalCommandsSummary), QString::fromLatin1(LogCommandSummary),
                         QString::fromLatin1(HistoryCommandSummary), QString::fromLatin1(FleetCommandSummary)) +
            QString::fromLatin1(ExitHelp);
}
