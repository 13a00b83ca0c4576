// z810sim: a simulated Z810 weighing indicator on TCP, on a pty and on UDP
// discovery, with faults to order.
#include "Indicator.h"
#include "SetLines.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "Transports.h"

#include "version_info.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop, so that the pty link is removed.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}
#else
void quitOnSignals(QCoreApplication &) {}
#endif

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "z810sim: %s\n", qPrintable(message));
    std::exit(2);
}

int intValue(const QCommandLineParser &parser, const QCommandLineOption &option, int lo, int hi)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < lo || v > hi)
        fail(QStringLiteral("--%1 needs a number from %2 to %3").arg(option.names().constFirst()).arg(lo).arg(hi));
    return v;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("z810sim"));
    // The program's own version; --version sets the simulated indicator's
    // software version, so the program's is printed by --program-version.
    QCoreApplication::setApplicationVersion(QStringLiteral(Z810_FILE_VERSION));
    if (app.arguments().contains(QStringLiteral("--program-version"))) {
        std::printf("z810sim %s\n", Z810_FILE_VERSION);
        return 0;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated Tarvento Z810 weighing indicator. It speaks the indicator's command protocol on TCP "
        "and on a pty, answers discovery datagrams, keeps its settings as set lines, simulates a load, "
        "its display and keys, calibration and weight streaming, and injects faults on request.\n"
        "Without --listen, --pty or --discovery it listens on TCP 127.0.0.1:2222."));
    parser.addHelpOption();
    QList<QCommandLineOption> all;
    const auto opt = [&all](const QString &name, const QString &help, const QString &value = QString(),
                            const QString &def = QString()) {
        QCommandLineOption o(name, def.isEmpty() ? help : help + QStringLiteral(" Default: %1.").arg(def), value, def);
        all << o;
        return o;
    };
    // Transports.
    const auto listen = opt("listen", "Listen on TCP ADDR:PORT (port 0 picks a free one). Prints \"listening on PORT\".", "ADDR:PORT");
    const auto pty = opt("pty", "Open a pty and make LINK a symbolic link to its device, for a serial link to open. Prints \"pty LINK -> DEVICE\".", "LINK");
    const auto discovery = opt("discovery", "Answer each UDP datagram on ADDR:PORT with the unit's XML description. Prints \"discovery on PORT\".", "ADDR:PORT");
    // Identity and settings.
    const auto settings = opt("settings", "Load the settings lines of a settings file (.ris) at start.", "FILE");
    const auto serial = opt("serial", "Serial number (1 to 10 characters).", "TEXT", "81000417");
    const auto version = opt("version", "Software version (1 to 6 characters).", "TEXT", "1.5.3");
    const auto unitId = opt("unit-id", "Unit identifier, the IDN setting (up to 10 characters).", "TEXT", "SCALE1");
    const auto optionCode = opt("option-code", "Hardware option code; 33423360, 34078721 and 138346496 have the extra serial ports 10 and 17.", "N", "0");
    const auto address = opt("address", "Unit address, the ADR setting (0 to 31).", "N", "1");
    const auto passcode = opt("passcode", "Passcode: the settings CWT ENU IAD ICR LBT MTD WMD ZST refuse sets until \"PCD<N>\".", "N");
    const auto liveClock = opt("live-clock", "Let the clock run on from the time last set (otherwise CLK? answers the time as set).");
    // Weight.
    const auto weight = opt("weight", "Gross weight on the platform, in display units.", "W", "125.40");
    const auto steady = opt("steady", "Hold the weight exactly: no noise and no motion.");
    const auto seed = opt("seed", "Seed of the noise and of garbage lines.", "N", "1");
    const auto noCof12 = opt("no-cof12", "Refuse the long weight format COF12 (no status word 2).");
    const auto streamHz = opt("stream-hz", "Rate of the weight stream that \"MSV?,0\" starts.", "HZ", "50");
    // Calibration.
    const auto calSteps = opt("cal-steps", "Polls of \"LDN?\"/\"LWN?\" that report a calibration running.", "N", "3");
    const auto calError = opt("cal-error", "Report this status code once, at the end of the first calibration.", "CODE");
    const auto wrongCalBlock = opt("wrong-cal-block", "Answer \"BCA?N\" with the next block's text, as a late reply would: the first TIMES queries, or all without :TIMES.", "N[:TIMES]");
    // Faults.
    const auto latency = opt("latency-ms", "Delay every reply by MS milliseconds.", "MS", "0");
    const auto chunk = opt("chunk-bytes", "Write replies N bytes at a time.", "N", "0");
    const auto eol = opt("eol", "Reply line end: crlf, cr, lf or etx (STX before, ETX after).", "END", "crlf");
    const auto refuse = opt("refuse", "Answer \"?\" to every command of these mnemonics (or to these whole commands, e.g. BRT60).", "MNEMONIC,...");
    const auto dropEvery = opt("drop-every", "Leave every Nth reply unsent.", "N", "0");
    const auto garbageEvery = opt("garbage-every", "Send a line of random bytes before every Nth reply.", "N", "0");
    const auto disconnectAfter = opt("disconnect-after", "Hang up on a client after answering N commands.", "N", "0");
    const auto streamHangUpAfter = opt("stream-hang-up-after", "Hang up on a client once the weight stream has sent it N replies.", "N", "0");
    const auto hangUpOn = opt("hang-up-on", "Hang up on a client, unanswered, when a command of these mnemonics (or one of these whole commands, e.g. PCD?) arrives.", "MNEMONIC,...");
    const auto spikeEvery = opt("spike-every", "Delay every Nth reply by --spike-ms on top of --latency-ms.", "N", "0");
    const auto spikeMs = opt("spike-ms", "Length of a latency spike.", "MS", "500");
    const auto log = opt("log", "Write one time-stamped line per command received, reply sent and event to FILE.", "FILE");
    parser.addOptions(all);
    parser.process(app);

    SimOptions o;
    o.listen = parser.values(listen);
    o.ptyLinks = parser.values(pty);
    o.discovery = parser.values(discovery);
    if (o.listen.isEmpty() && o.ptyLinks.isEmpty() && o.discovery.isEmpty())
        o.listen << QStringLiteral("127.0.0.1:2222");
    o.settingsFile = parser.value(settings);
    o.serial = parser.value(serial).toLatin1();
    o.version = parser.value(version).toLatin1();
    o.unitId = parser.value(unitId).toLatin1();
    if (o.serial.isEmpty() || o.serial.size() > 10 || o.serial.contains(','))
        fail(QStringLiteral("--serial needs 1 to 10 characters without a comma"));
    if (o.version.isEmpty() || o.version.size() > 6 || o.version.contains(','))
        fail(QStringLiteral("--version needs 1 to 6 characters without a comma"));
    if (o.unitId.size() > 10 || o.unitId.contains('"'))
        fail(QStringLiteral("--unit-id needs up to 10 characters without a double quote"));
    bool ok = false;
    o.optionCode = parser.value(optionCode).toLongLong(&ok);
    if (!ok || o.optionCode < 0 || o.optionCode > 2147483647)
        fail(QStringLiteral("--option-code needs a number from 0 to 2147483647"));
    o.address = intValue(parser, address, 0, 31);
    if (parser.isSet(passcode)) {
        o.passcode = parser.value(passcode).toLatin1();
        qint64 v = 0;
        if (o.passcode.size() > 6 || !setlines::readInt(o.passcode, v) || v < 0 || o.passcode.startsWith('+'))
            fail(QStringLiteral("--passcode needs up to six digits"));
    }
    o.liveClock = parser.isSet(liveClock);
    o.weight = parser.value(weight).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("--weight needs a number"));
    o.steady = parser.isSet(steady);
    o.seed = quint32(intValue(parser, seed, 0, 2147483647));
    o.noCof12 = parser.isSet(noCof12);
    o.streamHz = intValue(parser, streamHz, 1, 1000);
    o.calSteps = intValue(parser, calSteps, 0, 100000);
    if (parser.isSet(calError))
        o.calError = intValue(parser, calError, -99999, 999999);
    if (parser.isSet(wrongCalBlock)) {
        const QStringList parts = parser.value(wrongCalBlock).split(QLatin1Char(':'));
        bool okBlock = false, okTimes = true;
        o.wrongCalBlock = parts.value(0).toInt(&okBlock);
        if (parts.size() == 2)
            o.wrongCalBlockTimes = parts[1].toInt(&okTimes);
        if (!okBlock || !okTimes || parts.size() > 2 || o.wrongCalBlock < 0 || o.wrongCalBlock > 4
            || o.wrongCalBlockTimes < 0 || (parts.size() == 2 && o.wrongCalBlockTimes == 0))
            fail(QStringLiteral("--wrong-cal-block needs a block 0 to 4, optionally :TIMES (1 or more)"));
    }
    o.latencyMs = intValue(parser, latency, 0, 600000);
    o.chunkBytes = intValue(parser, chunk, 0, 1 << 20);
    const QString end = parser.value(eol).toLower();
    if (end == QLatin1String("crlf"))
        o.eol = "\r\n";
    else if (end == QLatin1String("cr"))
        o.eol = "\r";
    else if (end == QLatin1String("lf"))
        o.eol = "\n";
    else if (end == QLatin1String("etx"))
        o.eolEtx = true;
    else
        fail(QStringLiteral("--eol takes crlf, cr, lf or etx"));
    for (const QString &m : parser.values(refuse).join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts))
        o.refuse.insert(m.trimmed().toUpper().toLatin1());
    o.dropEvery = intValue(parser, dropEvery, 0, 1 << 30);
    o.garbageEvery = intValue(parser, garbageEvery, 0, 1 << 30);
    o.disconnectAfter = intValue(parser, disconnectAfter, 0, 1 << 30);
    o.streamHangUpAfter = intValue(parser, streamHangUpAfter, 0, 1 << 30);
    for (const QString &m : parser.values(hangUpOn).join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts))
        o.hangUpOn.insert(m.trimmed().toUpper().toLatin1());
    o.spikeEvery = intValue(parser, spikeEvery, 0, 1 << 30);
    o.spikeMs = intValue(parser, spikeMs, 0, 600000);
    o.logFile = parser.value(log);

    SimLog simLog;
    QString error;
    if (!o.logFile.isEmpty() && !simLog.open(o.logFile, &error))
        fail(QStringLiteral("cannot open the log %1: %2").arg(o.logFile, error));

    Indicator indicator(o, simLog);
    if (!o.settingsFile.isEmpty()) {
        QStringList warnings;
        if (!indicator.loadSettingsFile(o.settingsFile, warnings, &error))
            fail(QStringLiteral("cannot read %1: %2").arg(o.settingsFile, error));
        for (const QString &w : warnings)
            std::fprintf(stderr, "z810sim: %s: %s\n", qPrintable(o.settingsFile), qPrintable(w));
        // Identity given on the command line wins over the file's.
        if (parser.isSet(unitId))
            indicator.applySetLine("IDN\"" + o.unitId + "\"");
        if (parser.isSet(address))
            indicator.applySetLine("ADR" + QByteArray::number(o.address));
    }
    quitOnSignals(app);

    QList<QObject *> transports;
    for (const QString &endpoint : o.listen) {
        QHostAddress host;
        quint16 port = 0;
        if (!parseEndpoint(endpoint, host, port, &error))
            fail(QStringLiteral("--listen: %1").arg(error));
        auto *tcp = new TcpTransport(indicator, o, simLog, &app);
        if (!tcp->listen(host, port, &error))
            fail(QStringLiteral("cannot listen on %1: %2").arg(endpoint, error));
        if (transports.isEmpty())
            indicator.setTcpPort(tcp->port());  // the port that discovery announces
        transports << tcp;
        std::printf("listening on %u\n", unsigned(tcp->port()));
    }
    for (const QString &link : o.ptyLinks) {
        auto *p = new PtyTransport(indicator, o, simLog, &app);
        if (!p->open(link, &error))
            fail(error);
        transports << p;
        std::printf("pty %s -> %s\n", qPrintable(link), qPrintable(p->devicePath()));
    }
    for (const QString &endpoint : o.discovery) {
        QHostAddress host;
        quint16 port = 0;
        if (!parseEndpoint(endpoint, host, port, &error))
            fail(QStringLiteral("--discovery: %1").arg(error));
        auto *udp = new DiscoveryTransport(indicator, simLog, &app);
        if (!udp->bind(host, port, &error))
            fail(QStringLiteral("cannot bind %1: %2").arg(endpoint, error));
        transports << udp;
        std::printf("discovery on %u\n", unsigned(udp->port()));
    }
    std::fflush(stdout);

    const int rc = app.exec();
    qDeleteAll(transports);  // removes the pty links
    return rc;
}
