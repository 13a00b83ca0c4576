// z810ctl fleet: the command line, the list of indicators, and the run.
//
// The links run in the fleet library's pool (--jobs threads at a time); the
// main thread waits for the pool and catches the terminating signals.
#include "cli/CtlFleet.h"

#include "cli/CtlConsole.h"
#include "cli/CtlFleetWrite.h"
#include "cli/CtlOptionTable.h"
#include "cli/CtlSignals.h"
#include "config/FileIo.h"
#include "finder/DeviceFinder.h"
#include "fleet/FleetPool.h"
#include "fleet/FleetTable.h"
#include "settings/IndicatorSettings.h"
#include "settings/SettingsFile.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

namespace {

// A hosts file is a list of addresses: 1 MiB is far more than a plant has.
constexpr qint64 HostsFileMaxBytes = 1024 * 1024;
// The highest --jobs value TakeJobs accepts; its error message is built from it, but the help text
// spells the bound out on its own, so both need changing together.
constexpr int MaxJobs = 1000;

// The full help of the fleet command, returned by FleetHelpText. The exit statuses and option
// rules it lists are prose only: RunFleetCommand and CheckFleetArguments enforce them, and this
// text must follow any change there.
const char *const FleetHelp =
        "z810ctl fleet check (--hosts FILE | --from-find) [--jobs N]\n"
        "z810ctl fleet backup --dir DIR (--hosts FILE | --from-find) [--jobs N]\n"
        "z810ctl fleet diff REFERENCE.ris (--hosts FILE | --from-find) [--jobs N] [--clock]\n"
        "z810ctl fleet write FILE.ris --hosts FILE (--yes | --dry-run) [--jobs N]\n"
        "                  [--passcode-file F] [--history PATH | --no-history]\n"
        "\n"
        "Works on many indicators at once, each over a TCP link of its own, up to N\n"
        "links at a time. Only write changes an indicator.\n"
        "\n"
        "  check    identifies each indicator as the connection does (S98;STP; IDN?\n"
        "           ENU?) and asks whether it is locked by a passcode (\"PCD?\", a query)\n"
        "  backup   reads each indicator's settings and calibration blocks into\n"
        "           DIR/SERIAL/settings-DATE.ris and DIR/SERIAL/calibration-DATE.cal\n"
        "           (DATE the day the run started, yyyy-MM-dd), the same files\n"
        "           'read -o' and 'cal-backup -o' write; each file is written whole,\n"
        "           the calibration file only when all five blocks were read\n"
        "  diff     reads each indicator's settings and compares them with REFERENCE\n"
        "           opened over them, as 'diff FILE.ris' with a connection does; the\n"
        "           clock is left out unless --clock is given\n"
        "  write    reads each indicator's settings, opens FILE over them and writes\n"
        "           what changed exactly as 'write FILE.ris' does (pre-read, PCD?,\n"
        "           passcode, changed lines, PCD, TDD1), recording each indicator's\n"
        "           write into the change history; only with --yes and an explicit\n"
        "           --hosts list (never --from-find). A value an indicator would not\n"
        "           take fails that indicator with nothing sent. --dry-run prints\n"
        "           each indicator's changes first (a block headed by its host:port\n"
        "           and serial number, one line per change as 'write --dry-run'\n"
        "           prints them) and writes nothing\n"
        "\n"
        "Standard output: a tab-separated table with a header row, one row per\n"
        "indicator in the order of the list: Host (host:port), Serial Number, Version,\n"
        "ID (the unit id), then for check Version Advice and Passcode (yes, no, or\n"
        "unknown when \"PCD?\" got no answer), for diff Differences (the settings that\n"
        "differ), for write Changes (what FILE changes there) and Written (what the\n"
        "indicator took), and last Result: ok (diff: same or differs), failed: REASON,\n"
        "interrupted (write: and what the indicator took and saved), or not started.\n"
        "A summary line follows the table. Progress and\n"
        "what the indicators' sessions report go to stderr, one line each, with the\n"
        "indicator's host:port in front.\n"
        "\n"
        "  --hosts FILE                 the indicators: one HOST[:PORT] a line (PORT\n"
        "                               2222 when left out; [IPv6]:PORT), \"#\" starts a\n"
        "                               comment, blank lines are skipped; a host:port\n"
        "                               listed again is taken once (a note on stderr);\n"
        "                               a line that is no HOST[:PORT] is an error that\n"
        "                               names its line (exit status 2)\n"
        "  --from-find                  the indicators that answer the device finder's\n"
        "                               request, at the TCP port each announces; with\n"
        "                               --broadcast ADDR, --interface ADDR, --wait SECONDS\n"
        "                               and --port N as 'find' takes them\n"
        "  --jobs N                     links at a time, 1 to 1000 (default 16)\n"
        "  --dir DIR                    backup: the folder the backups go into (made\n"
        "                               when missing)\n"
        "  --clock                      diff: compare the clock's settings too\n"
        "  --yes                        write: write to every indicator listed\n"
        "  --dry-run                    write: print each indicator's changes only\n"
        "  --passcode-file F            write: the passcode (first line of F), else\n"
        "                               Z810_PASSCODE (or --passcode N), as 'write'\n"
        "                               takes it; never shown\n"
        "  --history PATH, --no-history write: the change history, as for 'write'\n"
        "  --timeout TICKS              time-out of every link in 10 ms ticks (70)\n"
        "  --quiet                      no progress lines; problems are still printed\n"
        "\n"
        "Ctrl+C (or SIGHUP, SIGQUIT, SIGTERM, SIGPIPE) starts no further link; each\n"
        "running one waits for the answer to the command in flight (at most one\n"
        "time-out) and closes (a write sends no further line, locks an indicator it\n"
        "unlocked again, and its row says what the indicator took); the rows are\n"
        "printed and z810ctl exits with 128 plus the signal's number.\n"
        "\n"
        "Exit status: 0 when every indicator succeeded (for diff: was read and\n"
        "compared, whether or not it differs), 1 when any failed or the finder found\n"
        "none, 2 usage error or a bad hosts file, 3 file error (the hosts file, the\n"
        "reference, DIR, FILE, the passcode file, a change history that cannot be\n"
        "written).\n";

// Writes Text to standard output in the local 8-bit encoding exactly as given: no newline is
// added, so callers end their text with one. Nothing is flushed here; RunFleetCommand flushes
// stdout once the table and summary are out.
void Out(const QString &Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Shorthand for the fleet part of the parsed options, which every Take handler below fills.
CtlFleetOptions &Fleet(CtlParse &Parse) { return Parse.Options.FleetSetup; }

// Each Take handler gets the option's value (empty for a flag), stores it in the fleet options and
// returns an empty string on success or the error text to show. Here only an empty value is
// refused; whether the file can be read is found out when RunFleetCommand reads it.
QString TakeHosts(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--hosts needs a file name");
    Fleet(Parse).HostsFile = Value;
    return QString();
}

// Only records that --yes was given; CheckFleetWriteOptions decides whether it fits the action.
QString TakeYes(CtlParse &Parse, const QString &)
{
    Fleet(Parse).Yes = true;
    return QString();
}

// Only sets the flag; CheckFleetArguments refuses it together with --hosts, and
// CheckFleetWriteOptions refuses it for write.
QString TakeFromFind(CtlParse &Parse, const QString &)
{
    Fleet(Parse).FromFind = true;
    return QString();
}

// toInt fails on text such as "8x" or "", which leaves ok false. "0" and "1001" parse but lie
// outside 1 to MaxJobs. All three get the same message.
QString TakeJobs(CtlParse &Parse, const QString &Value)
{
    bool ok = false;
    const int jobs = Value.toInt(&ok);
    if (!ok || jobs < 1 || jobs > MaxJobs)
        return QStringLiteral("--jobs needs a number from 1 to %1").arg(MaxJobs);
    Fleet(Parse).Jobs = jobs;
    return QString();
}

QString TakeDir(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--dir needs a folder");
    Fleet(Parse).Dir = Value;
    return QString();
}

// Every finder option also records its own name in FinderOption. That way the last one given is
// the one CheckFleetArguments names when a finder option comes without --from-find.
QString TakeBroadcast(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--broadcast needs an address");
    Fleet(Parse).Broadcast = Value;
    Fleet(Parse).FinderOption = QStringLiteral("--broadcast");
    return QString();
}

// Only an IPv4 literal passes: a host name fails setAddress and an IPv6 address fails the protocol
// test. The text is stored as typed, not in the parsed form.
QString TakeInterface(CtlParse &Parse, const QString &Value)
{
    QHostAddress address;
    if (!address.setAddress(Value) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QStringLiteral("--interface needs a local IPv4 address");
    Fleet(Parse).Interface = Value;
    Fleet(Parse).FinderOption = QStringLiteral("--interface");
    return QString();
}

QString TakeWait(CtlParse &Parse, const QString &Value)
{
    bool ok = false;
    const double seconds = Value.toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 3600)
        return QStringLiteral("--wait needs a number of seconds from 0 to 3600");
    Fleet(Parse).WaitSeconds = seconds;
    Fleet(Parse).FinderOption = QStringLiteral("--wait");
    return QString();
}

// The port the finder's request goes to, set on the DeviceFinder in FindTargets. It is not the TCP
// port of the links, which comes from each answer.
QString TakePort(CtlParse &Parse, const QString &Value)
{
    bool ok = false;
    const int port = Value.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("--port needs a port number from 1 to 65535");
    Fleet(Parse).FinderPort = port;
    Fleet(Parse).FinderOption = QStringLiteral("--port");
    return QString();
}

// The command mask given to every row below, so none of these options is accepted by any other
// command.
constexpr CtlCommandSet FleetOnly = CommandBit(CtlOptions::Fleet);

// Each row gives the long option, whether it takes a value or is a flag, the commands it belongs
// to, and its handler. --clock, --dry-run, the passcode and history options, --timeout and --quiet
// are not in this table, yet the checks and the run read them from CtlOptions.
const CtlOptionRow FleetOptions[] = {
        {nullptr, "--hosts", CtlValue::Required, FleetOnly, TakeHosts},
        {nullptr, "--from-find", CtlValue::Flag, FleetOnly, TakeFromFind},
        {nullptr, "--jobs", CtlValue::Required, FleetOnly, TakeJobs},
        {nullptr, "--dir", CtlValue::Required, FleetOnly, TakeDir},
        {nullptr, "--broadcast", CtlValue::Required, FleetOnly, TakeBroadcast},
        {nullptr, "--interface", CtlValue::Required, FleetOnly, TakeInterface},
        {nullptr, "--wait", CtlValue::Required, FleetOnly, TakeWait},
        {nullptr, "--port", CtlValue::Required, FleetOnly, TakePort},
        {nullptr, "--yes", CtlValue::Flag, FleetOnly, TakeYes},
};

// The indicators that answer the finder's request within the wait; false
// (Interrupted set) when a signal ended the wait.
bool FindTargets(const CtlFleetOptions &F, QList<FleetTarget> &Targets, CtlConsole &Console,
                 const int &Interrupted, QEventLoop *&WaitLoop)
{
    // The finder lives only for this call: Devices() is read after the wait below, and only the
    // FleetTarget copies made from it outlive the function.
    DeviceFinder finder;
    finder.SetRemotePort(F.FinderPort);
    try {
        // Find gets the broadcast alone, or the interface, " / " and the broadcast: interface A
        // with broadcast B gives "A / B". An empty Broadcast is passed on empty.
        const QString text =
                F.Interface.isEmpty() ? F.Broadcast : F.Interface + QStringLiteral(" / ") + F.Broadcast;
        finder.Find(text, SystemInterfaces());
    } catch (const std::exception &e) {
        Console.Line(QString::fromStdString(e.what()));
        return true;
    }
    // WaitLoop is published so the signal handler can quit this loop. It is cleared before the
    // loop leaves scope, so the handler, which checks it for null, never reaches a destroyed loop.
    QEventLoop loop;
    WaitLoop = &loop;
    // The timer is parented to the loop and dies with it; WaitSeconds 2.5 gives 2500 ms.
    QTimer::singleShot(int(F.WaitSeconds * 1000), &loop, &QEventLoop::quit);
    // A signal taken before exec already set Interrupted, and a quit issued before exec is lost,
    // so skipping exec here avoids sitting out the whole wait.
    if (!Interrupted)
        loop.exec();
    WaitLoop = nullptr;
    // Interrupted refers to the handler's variable in RunFleetCommand, so this test sees a signal
    // that arrived during the wait.
    if (Interrupted)
        return false;
    // Answers beyond DeviceFinder::MaxDevices are only counted; they get no row, and this line
    // says how many were left out.
    if (finder.Dropped() > 0)
        Console.Line(QStringLiteral("%1 more answers were not taken (at most %2 are)")
                             .arg(finder.Dropped())
                             .arg(DeviceFinder::MaxDevices));
    // Keyed by the host:port label, so two answers with one address and port give a single target.
    // The first answer's serial number is the one stored.
    QHash<QString, QString> seen;
    for (const FoundIndicator &d : finder.Devices()) {
        FleetTarget t;
        t.Host = d.IPAddress;
        bool ok = false;
        // A failed toInt yields 0, so an empty or non-numeric TCPPort, like one outside 1 to
        // 65535, differs from the port taken and gets the note. An indicator that announces
        // exactly FleetDefaultTcpPort gets none.
        const int port = d.TCPPort.toInt(&ok);
        t.Port = ok && port >= 1 && port <= 65535 ? port : FleetDefaultTcpPort;
        if (t.Port != port)
            Console.Line(QStringLiteral("%1 (serial number %2) announces no TCP port; %3 is taken")
                                 .arg(d.IPAddress, d.SerialNumber)
                                 .arg(FleetDefaultTcpPort));
        // The duplicate check runs after the port fallback. Two portless answers from one address
        // both become host:default and collapse into one target.
        if (seen.contains(t.Label())) {
            Console.Line(QStringLiteral("%1 answered more than once; taken once").arg(t.Label()));
            continue;
        }
        seen.insert(t.Label(), d.SerialNumber);
        Targets << t;
    }
    return true;
}

} // namespace

const char *const FleetCommandSummary =
        "  fleet check|backup --dir DIR|diff REF.ris (--hosts FILE | --from-find) [--jobs N]\n"
        "                               many indicators at once, over TCP, N links at a\n"
        "                               time: identify each (and its passcode state),\n"
        "                               back up its settings and calibration into\n"
        "                               DIR/SERIAL/, or compare it with REF; one row each\n"
        "                               on stdout (see 'z810ctl fleet --help')\n"
        "  fleet write FILE.ris --hosts FILE (--yes | --dry-run) [--passcode-file F]\n"
        "                               write FILE's changes to every indicator listed, as\n"
        "                               'write' does, or print each one's changes only\n";

std::span<const CtlOptionRow> FleetOptionRows() { return FleetOptions; }

QString FleetHelpText() { return QString::fromLatin1(FleetHelp); }

bool RefuseFleetConnection(CtlOptions &, const QStringList &, QString &Error)
{
    Error = QStringLiteral("fleet takes its indicators from --hosts FILE or --from-find, "
                           "not from --tcp or --serial");
    return false;
}

// Positional holds the words after "fleet". This sets the action, keeps the file word for diff and
// write, then checks the options against each other; the first rule broken fills Error and returns
// false.
bool CheckFleetArguments(CtlOptions &Options, const QStringList &Positional, QString &Error)
{
    CtlFleetOptions &f = Options.FleetSetup;
    const QString action = Positional.value(0);
    if (action == QLatin1String("check"))
        f.Verb = CtlFleetOptions::Check;
    else if (action == QLatin1String("backup"))
        f.Verb = CtlFleetOptions::Backup;
    else if (action == QLatin1String("diff"))
        f.Verb = CtlFleetOptions::Diff;
    else if (action == QLatin1String("write"))
        f.Verb = CtlFleetOptions::Write;
    else {
        Error = action.isEmpty()
                ? QStringLiteral("fleet needs an action: check, backup, diff or write")
                : QStringLiteral("fleet: unknown action '%1' (check, backup, diff or write)").arg(action);
        return false;
    }
    // diff and write take the action plus one file, check and backup the action alone. "check
    // a.ris" has two words where one is wanted and gets "fleet check takes no file"; an empty file
    // word for diff or write is refused like a missing one.
    const qsizetype words = f.Verb == CtlFleetOptions::Diff || f.Verb == CtlFleetOptions::Write ? 2 : 1;
    if (Positional.size() != words || (words == 2 && Positional[1].isEmpty())) {
        Error = f.Verb == CtlFleetOptions::Diff    ? QStringLiteral("fleet diff needs one REFERENCE.ris")
                : f.Verb == CtlFleetOptions::Write ? QStringLiteral("fleet write needs one settings file")
                                                   : QStringLiteral("fleet %1 takes no file").arg(action);
        return false;
    }
    // Reference holds the reference for diff and the settings file for write; RunFleetCommand and
    // PrepareFleetWrite read it from here.
    if (words == 2)
        f.Reference = Positional[1];
    // The write's rules run before the source checks, so "fleet write --from-find" gets the
    // write's own refusal.
    if (!CheckFleetWriteOptions(Options, Error))
        return false;
    // True when both sources or neither were given. FromFind with a hosts file is true == true,
    // and no source at all is false == false; FromFind tells the two cases apart for the message.
    if (f.FromFind == !f.HostsFile.isEmpty()) {
        Error = f.FromFind ? QStringLiteral("give either --hosts FILE or --from-find, not both")
                           : QStringLiteral("fleet needs its indicators: --hosts FILE or --from-find");
        return false;
    }
    // Without --from-find any finder option is refused; FinderOption holds the last one given, so
    // one option is named.
    if (!f.FromFind && !f.FinderOption.isEmpty()) {
        Error = QStringLiteral("%1 belongs to --from-find").arg(f.FinderOption);
        return false;
    }
    // Another exclusive test: backup without --dir and --dir with any other action both fail, and
    // Dir being empty picks the message.
    if ((f.Verb == CtlFleetOptions::Backup) != !f.Dir.isEmpty()) {
        Error = f.Dir.isEmpty() ? QStringLiteral("fleet backup needs --dir DIR")
                                : QStringLiteral("--dir belongs to fleet backup");
        return false;
    }
    // --clock is stored in the common DiffClock, and only fleet diff may use it here.
    if (Options.DiffClock && f.Verb != CtlFleetOptions::Diff) {
        Error = QStringLiteral("--clock belongs to fleet diff");
        return false;
    }
    return true;
}

// Runs in a fixed order: read and check every file, arm the signal handler, find the targets when
// asked, then run the pool and print. A failure in the first stage returns before the finder sends
// or any link opens.
int RunFleetCommand(const CtlOptions &Options, CtlConsole &Console)
{
    const CtlFleetOptions &f = Options.FleetSetup;
    FleetJob job;
    job.Action = f.Verb;
    job.TimeoutTicks = Options.TimeoutTicks;
    job.WithClock = Options.DiffClock;
    job.Quiet = Options.Quiet;
    // One date for the whole run, so every backup file of a run carries the same day even when the
    // run passes midnight.
    job.Date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Session lines go to stderr, each flushed at once, which keeps stdout for the table and
    // summary.
    job.Output = [](const QString &Line) {
        const QByteArray bytes = (Line + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    };

    // Everything read from files is read before anything is touched.
    QList<FleetTarget> targets;
    if (!f.HostsFile.isEmpty()) {
        QByteArray text;
        QString error;
        // The hosts file is read whole, bounded by HostsFileMaxBytes; any failure to read it is a
        // file error, status 3.
        if (!ReadWholeFile(f.HostsFile, text, &error, HostsFileMaxBytes, FileSource::RegularOrPipe)) {
            Console.Line(error);
            return ExitFile;
        }
        // Notes, such as a host:port listed twice, are printed and allowed. Any error line makes
        // the whole file unusable, status 2, after all errors have been printed.
        const HostsList list = ParseHostsText(text, f.HostsFile);
        for (const QString &note : list.Notes)
            Console.Line(note);
        for (const QString &e : list.Errors)
            Console.Line(e);
        if (!list.Errors.isEmpty())
            return ExitUsage;
        // A file of only comments and blank lines parses without errors but is still refused.
        if (list.Targets.isEmpty()) {
            Console.Line(QStringLiteral("%1 lists no indicator").arg(f.HostsFile));
            return ExitUsage;
        }
        targets = list.Targets;
    }
    // The reference is applied to a scratch IndicatorSettings only to find lines it would not
    // take. Those are reported and the run goes on; they are not an error.
    if (f.Verb == CtlFleetOptions::Diff) {
        QString error;
        if (!ReadSettingsFile(f.Reference, job.Reference, &error, FileSource::RegularOrPipe)) {
            Console.Line(error);
            return ExitFile;
        }
        IndicatorSettings scratch;
        const QStringList notTaken = NotTakenLines(job.Reference, scratch.ApplyLines(job.Reference));
        if (!notTaken.isEmpty())
            Console.Line(NotTakenMessage(f.Reference, notTaken));
    }
    if (f.Verb == CtlFleetOptions::Write) {
        // Any status other than ExitOk from PrepareFleetWrite is returned unchanged.
        if (const int status = PrepareFleetWrite(Options, job.Write, Console); status != ExitOk)
            return status;
    }
    if (f.Verb == CtlFleetOptions::Backup) {
        job.Dir = f.Dir;
        // mkpath also succeeds for a folder that already exists, so only a folder that cannot be
        // made stops the run.
        if (!QDir().mkpath(f.Dir)) {
            Console.Line(QStringLiteral("Cannot make the folder \"%1\"").arg(f.Dir));
            return ExitFile;
        }
    }

    // From here on a terminating signal stops the run through the event loop.
    int interrupted = 0;
    // running and findLoop are the only objects the handler touches. Each is set only while what
    // it points to is in use and is cleared afterwards.
    FleetPool *running = nullptr;
    QEventLoop *findLoop = nullptr;
    CtlSignals interrupts;
    // Only the first signal counts: its number is kept for the exit status, and later ones change
    // nothing.
    interrupts.SetHandler([&](int Signal) {
        if (interrupted)
            return;
        interrupted = Signal;
        if (findLoop)
            findLoop->quit();
        if (running)
            running->Stop();
    });
    if (f.FromFind) {
        // A signal ended the finder's wait: no link was started, and the status is 128 plus the
        // signal's number, 130 for Ctrl+C.
        if (!FindTargets(f, targets, Console, interrupted, findLoop))
            return 128 + interrupted;
        // Reached also when the finder could not send, since FindTargets then returns with no
        // targets.
        if (targets.isEmpty()) {
            Console.Line(QStringLiteral("No indicator answered the finder's request"));
            return ExitInstrument;
        }
        if (!Options.Quiet)
            Console.Line(QStringLiteral("%1 indicator(s) answered the finder's request").arg(targets.size()));
    }

    // Run(f.Jobs) blocks this thread until the pool is done. While it runs, the handler may call
    // Stop on it through running.
    FleetPool pool(targets, job);
    running = &pool;
    pool.Run(f.Jobs);
    running = nullptr;

    // The rows are printed even after a signal, so each indicator's outcome is still reported
    // before the 128 + N status.
    const std::vector<FleetRow> rows = pool.Rows();
    // In a dry run the per-indicator reviews come first, then the table, then the summary line.
    if (f.Verb == CtlFleetOptions::Write && job.Write.DryRun)
        Out(FleetReviewText(rows));
    Out(FleetTableText(rows, f.Verb));
    Out(FleetSummary(rows, f.Verb, f.Reference, job.Write.DryRun) + QLatin1Char('\n'));
    std::fflush(stdout);
    // A signal outranks the tally: the status is 128 plus its number even when every row
    // succeeded.
    if (interrupted)
        return 128 + interrupted;
    // Otherwise a single failed row makes the status ExitInstrument.
    return TallyFleetRows(rows).Failed > 0 ? ExitInstrument : ExitOk;
}
