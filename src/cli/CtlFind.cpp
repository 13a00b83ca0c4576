/*
 * Runs "z810ctl find". It parses the finder's own options and starts a DeviceFinder on the
 * broadcast address, or on a local address plus the broadcast. A header row goes to stdout first,
 * and then one row per deviceFound signal while a local event loop runs for the wait time. After
 * the loop it reports dropped and ignored datagrams and the answer count on stderr. The exit
 * status depends on whether any row was printed.
 */
#include "cli/CtlFind.h"

#include "cli/CtlOptions.h"
#include "finder/DeviceFinder.h"

#include <QHostAddress>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

const char *const FindHelp =
    "Usage: z810ctl find [--broadcast ADDR] [--interface ADDR] [--wait SECONDS] [--port N]\n"
    "\n"
    "Finds the indicators on a network as the viewer's Device Finder does: sends the\n"
    "finder's request to ADDR, port 2244, and prints one tab-separated row per answer\n"
    "under a header row (IP Address, Device Class, Device, Serial Number, Software\n"
    "Version, Custom Identifier, MAC Address, TCP Port, Hostname). Datagrams that are\n"
    "no indicator's answer are counted on stderr, not listed; control characters of\n"
    "an answer are not printed.\n"
    "\n"
    "  --broadcast ADDR   where the request goes (a broadcast address, a host name or\n"
    "                     an indicator's address); default 192.168.1.255\n"
    "  --interface ADDR   the local address to send from; by default the address of\n"
    "                     the first interface on the same network as --broadcast\n"
    "  --wait SECONDS     how long to listen for answers, default 2\n"
    "  --port N           the indicators' discovery port, default 2244\n"
    "  --quiet            no count of answers on stderr\n"
    "\n"
    "Exit status: 0 when at least one indicator answered, 1 when none did, 2 for a\n"
    "usage error.\n";

void Write(FILE *To, const QString &Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), To);
    std::fflush(To);
}

int Usage(const QString &Error)
{
    // Only the help's first line, the "Usage:" line, is repeated after the error.
    Write(stderr, QStringLiteral("z810ctl: ") + Error + QStringLiteral("\n") +
                      QString::fromLatin1(FindHelp).section(QLatin1Char('\n'), 0, 0) +
                      QStringLiteral("\nTry 'z810ctl find --help' for more information.\n"));
    return ExitUsage;
}

// A row of tab-separated fields; tabs and line ends inside an answer's
// fields become spaces, so one answer is always one line.
QString Row(const QStringList &Fields)
{
    QStringList clean;
    // Each field is a copy, so the caller's list is left unchanged.
    for (QString f : Fields) {
        for (QChar &c : f)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        clean << f;
    }
    return clean.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString FindHelpText()
{
    return QString::fromLatin1(FindHelp);
}

bool IsFindCommand(const QStringList &Args)
{
    // Only the finder's own options may stand before the word.
    for (const QString &a : Args) {
        // The first argument not starting with '-' decides: {"--quiet","find"} gives true, and
        // {"diff","a","b"} gives false.
        if (!a.startsWith(QLatin1Char('-')))
            return a == QLatin1String("find");
    }
    return false;
}

int RunFind(const QStringList &Args)
{
    QString broadcast = QStringLiteral("192.168.1.255");
    QString local;
    double waitSeconds = 2.0;
    int port = DeviceFinder::DiscoveryPort;
    bool quiet = false;
    for (int i = 0; i < Args.size(); ++i) {
        const QString a = Args.at(i);
        // Takes the next argument as the option's value and moves i past it; this gives false when
        // the option is the last argument.
        const auto value = [&](QString &Out) {
            if (i + 1 >= Args.size())
                return false;
            Out = Args.at(++i);
            return true;
        };
        QString v;
        // The command word is skipped wherever it stands among the options.
        if (a == QLatin1String("find"))
            continue;
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            // Help ends the command at once, even after other options.
            Write(stdout, FindHelpText());
            return ExitOk;
        }
        if (a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a == QLatin1String("--broadcast")) {
            // An empty value such as "--broadcast ''" is refused like a missing one.
            if (!value(broadcast) || broadcast.isEmpty())
                return Usage(QStringLiteral("--broadcast needs an address"));
        } else if (a == QLatin1String("--interface")) {
            QHostAddress address;
            if (!value(local) || !address.setAddress(local) ||
                address.protocol() != QAbstractSocket::IPv4Protocol)
                return Usage(QStringLiteral("--interface needs a local IPv4 address"));
        } else if (a == QLatin1String("--wait")) {
            bool ok = false;
            // A missing value leaves ok false, so "--wait" at the end is a usage error.
            if (value(v))
                waitSeconds = v.toDouble(&ok);
            // The range keeps the milliseconds within int: 3600 s gives 3,600,000 ms.
            if (!ok || waitSeconds < 0 || waitSeconds > 3600)
                return Usage(QStringLiteral("--wait needs a number of seconds from 0 to 3600"));
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            if (value(v))
                port = v.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return Usage(QStringLiteral("--port needs a port number from 1 to 65535"));
        } else {
            return Usage(QStringLiteral("unknown argument for find: ") + a);
        }
    }

    DeviceFinder finder;
    finder.SetRemotePort(port);
    Write(stdout, Row(DeviceColumnTitles()));
    int printed = 0;
    // Rows are printed as answers arrive, not after the wait, and printed counts them for the exit
    // status.
    QObject::connect(&finder, &DeviceFinder::deviceFound, [&](int Index) {
        Write(stdout, Row(finder.Devices().at(Index).Columns()));
        ++printed;
    });
    try {
        // Without --interface only the broadcast is passed; otherwise e.g. "LOCAL / BROADCAST".
        const QString text = local.isEmpty() ? broadcast : local + QStringLiteral(" / ") + broadcast;
        finder.Find(text, SystemInterfaces());
    } catch (const std::exception &e) {
        Write(stderr, QString::fromStdString(e.what()) + QLatin1Char('\n'));
        return ExitInstrument;
    }
    QEventLoop loop;
    // Answers are only delivered while this loop runs; for example, --wait 0.5 listens for 500 ms.
    QTimer::singleShot(int(waitSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Printed even with --quiet, because these answers are missing from the list.
    if (finder.Dropped() > 0)
        Write(stderr, QStringLiteral("%1 more answers were not listed (at most %2 are)\n")
                          .arg(finder.Dropped())
                          .arg(DeviceFinder::MaxDevices));
    if (!quiet && finder.Ignored() > 0)
        Write(stderr, QStringLiteral("%1 datagram(s) that were no indicator's answer were ignored\n")
                          .arg(finder.Ignored()));
    if (!quiet)
        Write(stderr, QStringLiteral("%1 indicator(s) answered\n").arg(printed));
    // The header row does not count; only answers printed during the wait do.
    return printed > 0 ? ExitOk : ExitInstrument;
}
