// z810ctl fleet: the command line, the list of indicators, and the run.
//
// The session logic waits for an answer by running a nested event loop, so
// two links in one thread would wait inside each other: the outer one could
// not end before the inner one. Each link therefore runs in a thread of a
// bounded pool (--jobs), which takes the next indicator of the list when its
// link has ended; every thread makes its own session, channel and link. The
// main thread waits for the pool and catches the terminating signals.
#include "cli/CtlFleet.h"

#include "cli/CtlConsole.h"
#include "fleet/FleetLink.h"
#include "cli/CtlOptionTable.h"
#include "cli/CtlSignals.h"
#include "config/FileIo.h"
#include "finder/DeviceFinder.h"
#include "settings/IndicatorSettings.h"
#include "settings/SettingsFile.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A hosts file is a list of addresses: 1 MiB is far more than a plant has.
constexpr qint64 HostsFileMaxBytes = 1024 * 1024;
constexpr int DefaultTcpPort = 2222;
constexpr int MaxJobs = 1000;

const char *const FleetHelp =
        "z810ctl fleet check (--hosts FILE | --from-find) [--jobs N]\n"
        "z810ctl fleet backup --dir DIR (--hosts FILE | --from-find) [--jobs N]\n"
        "z810ctl fleet diff REFERENCE.ris (--hosts FILE | --from-find) [--jobs N] [--clock]\n"
        "\n"
        "Works on many indicators at once, each over a TCP link of its own, up to N\n"
        "links at a time. Nothing is written to an indicator.\n"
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
        "\n"
        "Standard output: a tab-separated table with a header row, one row per\n"
        "indicator in the order of the list: Host (host:port), Serial Number, Version,\n"
        "ID (the unit id), then for check Version Advice and Passcode (yes, no, or\n"
        "unknown when \"PCD?\" got no answer), for diff Differences (the settings that\n"
        "differ), and last Result: ok (diff: same or differs), failed: REASON,\n"
        "interrupted, or not started. A summary line follows the table. Progress and\n"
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
        "  --timeout TICKS              time-out of every link in 10 ms ticks (70)\n"
        "  --quiet                      no progress lines; problems are still printed\n"
        "\n"
        "Ctrl+C (or SIGHUP, SIGQUIT, SIGTERM, SIGPIPE) starts no further link; each\n"
        "running one waits for the answer to the command in flight (at most one\n"
        "time-out) and closes; the rows are printed and z810ctl exits with 128 plus the\n"
        "signal's number.\n"
        "\n"
        "Exit status: 0 when every indicator succeeded (for diff: was read and\n"
        "compared, whether or not it differs), 1 when any failed or the finder found\n"
        "none, 2 usage error or a bad hosts file, 3 file error (the hosts file, the\n"
        "reference, DIR).\n";

void Out(const QString &Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// A field of a row: tabs and line ends become spaces, so that a row is one
// line and its fields stay apart.
QString Field(QString Text)
{
    for (QChar &c : Text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return Text;
}

CtlFleetOptions &Fleet(CtlParse &Parse) { return Parse.Options.FleetSetup; }

QString TakeHosts(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--hosts needs a file name");
    Fleet(Parse).HostsFile = Value;
    return QString();
}

QString TakeFromFind(CtlParse &Parse, const QString &)
{
    Fleet(Parse).FromFind = true;
    return QString();
}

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

QString TakeBroadcast(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--broadcast needs an address");
    Fleet(Parse).Broadcast = Value;
    Fleet(Parse).FinderOption = QStringLiteral("--broadcast");
    return QString();
}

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

constexpr CtlCommandSet FleetOnly = CommandBit(CtlOptions::Fleet);

const CtlOptionRow FleetOptions[] = {
        {nullptr, "--hosts", CtlValue::Required, FleetOnly, TakeHosts},
        {nullptr, "--from-find", CtlValue::Flag, FleetOnly, TakeFromFind},
        {nullptr, "--jobs", CtlValue::Required, FleetOnly, TakeJobs},
        {nullptr, "--dir", CtlValue::Required, FleetOnly, TakeDir},
        {nullptr, "--broadcast", CtlValue::Required, FleetOnly, TakeBroadcast},
        {nullptr, "--interface", CtlValue::Required, FleetOnly, TakeInterface},
        {nullptr, "--wait", CtlValue::Required, FleetOnly, TakeWait},
        {nullptr, "--port", CtlValue::Required, FleetOnly, TakePort},
};

// One HOST[:PORT]; false with Why set when Text is none.
bool ParseHost(const QString &Text, FleetTarget &Target, QString &Why)
{
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]*)\\](?::(.*))?$"));
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9.])?$"));
    QString host = Text;
    QString port;
    bool hasPort = false;
    if (const QRegularExpressionMatch m = bracketed.match(Text); m.hasMatch()) {
        host = m.captured(1);
        hasPort = m.capturedStart(2) >= 0;
        port = m.captured(2);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            Why = QStringLiteral("\"%1\": only an IPv6 address goes in brackets").arg(Text);
            return false;
        }
    } else if (Text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = Text.indexOf(QLatin1Char(':'));
        host = Text.left(colon);
        port = Text.mid(colon + 1);
        hasPort = true;
    } else if (Text.count(QLatin1Char(':')) > 1) {
        // A bare IPv6 address, without a port.
        QHostAddress address;
        if (!address.setAddress(Text) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            Why = QStringLiteral("\"%1\" is not HOST[:PORT] (an IPv6 address with a port goes in brackets)")
                          .arg(Text);
            return false;
        }
    }
    if (host.isEmpty() || (!host.contains(QLatin1Char(':')) && !hostName.match(host).hasMatch())) {
        Why = QStringLiteral("\"%1\" is not HOST[:PORT]").arg(Text);
        return false;
    }
    int number = DefaultTcpPort;
    if (hasPort) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        bool ok = digits.match(port).hasMatch();
        number = ok ? port.toInt(&ok) : 0;
        if (!ok || number < 1 || number > 65535) {
            Why = QStringLiteral("\"%1\": the port must be a number from 1 to 65535").arg(Text);
            return false;
        }
    }
    Target.Host = host;
    Target.Port = number;
    return true;
}

// The indicators that answer the finder's request within the wait; false
// (Interrupted set) when a signal ended the wait.
bool FindTargets(const CtlFleetOptions &F, QList<FleetTarget> &Targets, CtlConsole &Console,
                 const int &Interrupted, QEventLoop *&WaitLoop)
{
    DeviceFinder finder;
    finder.RemotePort = F.FinderPort;
    try {
        const QString text =
                F.Interface.isEmpty() ? F.Broadcast : F.Interface + QStringLiteral(" / ") + F.Broadcast;
        finder.Find(text, SystemInterfaces());
    } catch (const std::exception &e) {
        Console.Line(QString::fromStdString(e.what()));
        return true;
    }
    QEventLoop loop;
    WaitLoop = &loop;
    QTimer::singleShot(int(F.WaitSeconds * 1000), &loop, &QEventLoop::quit);
    if (!Interrupted)
        loop.exec();
    WaitLoop = nullptr;
    if (Interrupted)
        return false;
    if (finder.Dropped() > 0)
        Console.Line(QStringLiteral("%1 more answers were not taken (at most %2 are)")
                             .arg(finder.Dropped())
                             .arg(DeviceFinder::MaxDevices));
    QHash<QString, QString> seen;
    for (const FoundIndicator &d : finder.Devices()) {
        FleetTarget t;
        t.Host = d.IPAddress;
        bool ok = false;
        const int port = d.TCPPort.toInt(&ok);
        t.Port = ok && port >= 1 && port <= 65535 ? port : DefaultTcpPort;
        if (t.Port != port)
            Console.Line(QStringLiteral("%1 (serial number %2) announces no TCP port; %3 is taken")
                                 .arg(d.IPAddress, d.SerialNumber)
                                 .arg(DefaultTcpPort));
        if (seen.contains(t.Label())) {
            Console.Line(QStringLiteral("%1 answered more than once; taken once").arg(t.Label()));
            continue;
        }
        seen.insert(t.Label(), d.SerialNumber);
        Targets << t;
    }
    return true;
}

QString ActionWord(CtlFleetOptions::Action Action)
{
    switch (Action) {
    case CtlFleetOptions::Check: return QStringLiteral("check");
    case CtlFleetOptions::Backup: return QStringLiteral("backup");
    case CtlFleetOptions::Diff: return QStringLiteral("diff");
    case CtlFleetOptions::None: break;
    }
    return QString();
}

QStringList Header(CtlFleetOptions::Action Action)
{
    QStringList h {QStringLiteral("Host"), QStringLiteral("Serial Number"), QStringLiteral("Version"),
                   QStringLiteral("ID")};
    if (Action == CtlFleetOptions::Check)
        h << QStringLiteral("Version Advice") << QStringLiteral("Passcode");
    if (Action == CtlFleetOptions::Diff)
        h << QStringLiteral("Differences");
    return h << QStringLiteral("Result");
}

QString ResultText(const FleetRow &Row, CtlFleetOptions::Action Action)
{
    switch (Row.Outcome) {
    case FleetOutcome::Succeeded:
        if (Action == CtlFleetOptions::Diff)
            return Row.Differences == 0 ? QStringLiteral("same") : QStringLiteral("differs");
        return QStringLiteral("ok");
    case FleetOutcome::Failed: return QStringLiteral("failed: ") + Row.Reason;
    case FleetOutcome::Interrupted: return QStringLiteral("interrupted");
    case FleetOutcome::NotStarted: break;
    }
    return QStringLiteral("not started");
}

QStringList RowFields(const FleetRow &Row, CtlFleetOptions::Action Action)
{
    QStringList f {Row.Target, Row.Serial, Row.Version, Row.UnitId};
    if (Action == CtlFleetOptions::Check)
        f << Row.Advice << Row.Passcode;
    if (Action == CtlFleetOptions::Diff)
        f << (Row.Differences >= 0 ? QString::number(Row.Differences) : QString());
    return f << ResultText(Row, Action);
}

// The pool of links: threads that each take the next indicator of the list
// until none is left or the run stops.
class FleetPool
{
public:
    FleetPool(const QList<FleetTarget> &Targets, FleetJob &Job)
        : m_targets(Targets), m_job(Job), m_rows(Targets.size())
    {
        for (qsizetype i = 0; i < Targets.size(); ++i)
            m_rows[i].Target = Targets[i].Label();
    }

    // Runs the links, Jobs at a time, until all have ended; OnSignal is
    // where the caller's signal handler reaches Stop.
    void Run(int Jobs)
    {
        const qsizetype threads = qMin<qsizetype>(Jobs, m_targets.size());
        QEventLoop loop;
        qsizetype alive = threads;
        std::vector<std::unique_ptr<QThread>> pool;
        for (qsizetype i = 0; i < threads; ++i) {
            pool.emplace_back(QThread::create([this] { Work(); }));
            QObject::connect(pool.back().get(), &QThread::finished, &loop, [&] {
                if (--alive == 0)
                    loop.quit();
            });
        }
        for (auto &t : pool)
            t->start();
        if (threads > 0)
            loop.exec();
        for (auto &t : pool)
            t->wait();
    }

    // On the main thread: no link starts any more; each running link is
    // asked, on its own thread, to end.
    void Stop()
    {
        QMutexLocker locker(&m_lock);
        m_job.Stopping = true;
        for (FleetLink *link : std::as_const(m_running))
            QMetaObject::invokeMethod(
                    link->Context(), [link] { link->Interrupt(); }, Qt::QueuedConnection);
    }

    const std::vector<FleetRow> &Rows() const { return m_rows; }

private:
    void Work()
    {
        for (;;) {
            qsizetype index = 0;
            {
                QMutexLocker locker(&m_lock);
                if (m_job.Stopping || m_next >= m_targets.size())
                    return;
                index = m_next++;
            }
            const FleetTarget &target = m_targets[index];
            FleetLink link(target, m_job);
            {
                QMutexLocker locker(&m_lock);
                if (m_job.Stopping)
                    return;
                m_running.insert(&link);
            }
            if (!m_job.Quiet)
                m_job.Say(QStringLiteral("%1: connecting").arg(target.Label()));
            FleetRow row = link.Run();
            int done = 0;
            {
                QMutexLocker locker(&m_lock);
                m_running.remove(&link);
                m_rows[index] = row;
                done = ++m_done;
            }
            const QString count = QStringLiteral("[%1/%2] ").arg(done).arg(m_targets.size());
            if (row.Outcome == FleetOutcome::Failed)
                m_job.Say(count + target.Label() + QStringLiteral(": failed: ") + row.Reason);
            else if (!m_job.Quiet && row.Outcome == FleetOutcome::Succeeded)
                m_job.Say(count + target.Label() +
                          QStringLiteral(": done (serial number %1)").arg(row.Serial));
            else if (!m_job.Quiet)
                m_job.Say(count + target.Label() + QStringLiteral(": interrupted"));
        }
    }

    const QList<FleetTarget> &m_targets;
    FleetJob &m_job;
    QMutex m_lock;
    qsizetype m_next = 0;
    int m_done = 0;
    QSet<FleetLink *> m_running;
    std::vector<FleetRow> m_rows;
};

} // namespace

const char *const FleetCommandSummary =
        "  fleet check|backup --dir DIR|diff REF.ris (--hosts FILE | --from-find) [--jobs N]\n"
        "                               many indicators at once, over TCP, N links at a\n"
        "                               time: identify each (and its passcode state),\n"
        "                               back up its settings and calibration into\n"
        "                               DIR/SERIAL/, or compare it with REF; one row each\n"
        "                               on stdout (see 'z810ctl fleet --help')\n";

QString FleetTarget::Label() const
{
    const QString host = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    return host + QLatin1Char(':') + QString::number(Port);
}

HostsList ParseHostsText(const QByteArray &Text, const QString &FileName)
{
    HostsList list;
    QHash<QString, int> seen;
    const QByteArrayList lines = Text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        const int number = int(i + 1);
        FleetTarget target;
        QString why;
        if (!ParseHost(text, target, why)) {
            list.Errors << QStringLiteral("%1:%2: %3").arg(FileName).arg(number).arg(why);
            continue;
        }
        target.Line = number;
        const QString key = target.Label().toLower();
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            list.Notes << QStringLiteral("%1:%2: %3 is listed on line %4 already; taken once")
                                  .arg(FileName)
                                  .arg(number)
                                  .arg(target.Label())
                                  .arg(*it);
            continue;
        }
        seen.insert(key, number);
        list.Targets << target;
    }
    return list;
}

std::span<const CtlOptionRow> FleetOptionRows() { return FleetOptions; }

QString FleetHelpText() { return QString::fromLatin1(FleetHelp); }

bool RefuseFleetConnection(CtlOptions &, const QStringList &, QString &Error)
{
    Error = QStringLiteral("fleet takes its indicators from --hosts FILE or --from-find, "
                           "not from --tcp or --serial");
    return false;
}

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
    else {
        Error = action.isEmpty()
                ? QStringLiteral("fleet needs an action: check, backup or diff")
                : QStringLiteral("fleet: unknown action '%1' (check, backup or diff)").arg(action);
        return false;
    }
    const qsizetype words = f.Verb == CtlFleetOptions::Diff ? 2 : 1;
    if (Positional.size() != words || (words == 2 && Positional[1].isEmpty())) {
        Error = f.Verb == CtlFleetOptions::Diff ? QStringLiteral("fleet diff needs one REFERENCE.ris")
                                                : QStringLiteral("fleet %1 takes no file").arg(action);
        return false;
    }
    if (words == 2)
        f.Reference = Positional[1];
    if (f.FromFind == !f.HostsFile.isEmpty()) {
        Error = f.FromFind ? QStringLiteral("give either --hosts FILE or --from-find, not both")
                           : QStringLiteral("fleet needs its indicators: --hosts FILE or --from-find");
        return false;
    }
    if (!f.FromFind && !f.FinderOption.isEmpty()) {
        Error = QStringLiteral("%1 belongs to --from-find").arg(f.FinderOption);
        return false;
    }
    if ((f.Verb == CtlFleetOptions::Backup) != !f.Dir.isEmpty()) {
        Error = f.Dir.isEmpty() ? QStringLiteral("fleet backup needs --dir DIR")
                                : QStringLiteral("--dir belongs to fleet backup");
        return false;
    }
    if (Options.DiffClock && f.Verb != CtlFleetOptions::Diff) {
        Error = QStringLiteral("--clock belongs to fleet diff");
        return false;
    }
    return true;
}

int RunFleetCommand(const CtlOptions &Options, CtlConsole &Console)
{
    const CtlFleetOptions &f = Options.FleetSetup;
    FleetJob job;
    job.Action = f.Verb;
    job.TimeoutTicks = Options.TimeoutTicks;
    job.WithClock = Options.DiffClock;
    job.Quiet = Options.Quiet;
    job.Date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // Everything read from files is read before anything is touched.
    QList<FleetTarget> targets;
    if (!f.HostsFile.isEmpty()) {
        QByteArray text;
        QString error;
        if (!ReadWholeFile(f.HostsFile, text, &error, HostsFileMaxBytes, FileSource::RegularOrPipe)) {
            Console.Line(error);
            return ExitFile;
        }
        const HostsList list = ParseHostsText(text, f.HostsFile);
        for (const QString &note : list.Notes)
            Console.Line(note);
        for (const QString &e : list.Errors)
            Console.Line(e);
        if (!list.Errors.isEmpty())
            return ExitUsage;
        if (list.Targets.isEmpty()) {
            Console.Line(QStringLiteral("%1 lists no indicator").arg(f.HostsFile));
            return ExitUsage;
        }
        targets = list.Targets;
    }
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
    if (f.Verb == CtlFleetOptions::Backup) {
        job.Dir = f.Dir;
        if (!QDir().mkpath(f.Dir)) {
            Console.Line(QStringLiteral("Cannot make the folder \"%1\"").arg(f.Dir));
            return ExitFile;
        }
    }

    // From here on a terminating signal stops the run through the event loop.
    int interrupted = 0;
    FleetPool *running = nullptr;
    QEventLoop *findLoop = nullptr;
    CtlSignals interrupts;
    interrupts.OnSignal = [&](int Signal) {
        if (interrupted)
            return;
        interrupted = Signal;
        if (findLoop)
            findLoop->quit();
        if (running)
            running->Stop();
    };
    if (f.FromFind) {
        if (!FindTargets(f, targets, Console, interrupted, findLoop))
            return 128 + interrupted;
        if (targets.isEmpty()) {
            Console.Line(QStringLiteral("No indicator answered the finder's request"));
            return ExitInstrument;
        }
        if (!Options.Quiet)
            Console.Line(QStringLiteral("%1 indicator(s) answered the finder's request").arg(targets.size()));
    }

    FleetPool pool(targets, job);
    running = &pool;
    pool.Run(f.Jobs);
    running = nullptr;

    const std::vector<FleetRow> &rows = pool.Rows();
    Out(Header(f.Verb).join(QLatin1Char('\t')) + QLatin1Char('\n'));
    int succeeded = 0, failed = 0, stopped = 0, notStarted = 0, differ = 0;
    for (const FleetRow &row : rows) {
        QStringList fields = RowFields(row, f.Verb);
        for (QString &field : fields)
            field = Field(field);
        Out(fields.join(QLatin1Char('\t')) + QLatin1Char('\n'));
        switch (row.Outcome) {
        case FleetOutcome::Succeeded:
            ++succeeded;
            differ += row.Differences > 0 ? 1 : 0;
            break;
        case FleetOutcome::Failed: ++failed; break;
        case FleetOutcome::Interrupted: ++stopped; break;
        case FleetOutcome::NotStarted: ++notStarted; break;
        }
    }
    QString summary = QStringLiteral("fleet %1: %2 indicator(s), %3 succeeded")
                              .arg(ActionWord(f.Verb))
                              .arg(rows.size())
                              .arg(succeeded);
    if (f.Verb == CtlFleetOptions::Diff)
        summary += QStringLiteral(" (%1 differ from %2)").arg(differ).arg(f.Reference);
    summary += QStringLiteral(", %1 failed").arg(failed);
    if (stopped)
        summary += QStringLiteral(", %1 interrupted").arg(stopped);
    if (notStarted)
        summary += QStringLiteral(", %1 not started").arg(notStarted);
    Out(summary + QLatin1Char('\n'));
    std::fflush(stdout);
    if (interrupted)
        return 128 + interrupted;
    return failed > 0 ? ExitInstrument : ExitOk;
}
