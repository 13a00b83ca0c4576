// z810sim: a simulated Z810 weighing indicator on TCP, on a pty and on UDP
// discovery, with faults to order.
#include "Indicator.h"
#include "SetLines.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "Transports.h"

#include "version_info.h"

#include <QCommandLineParser>
#include <QHash>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <vector>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// [0] is watched by the notifier and [1] is written by the handler; both stay -1 until
// quitOnSignals makes the pair.
int signalPipe[2] = {-1, -1};

// The handler does nothing but a one-byte write, one of the few calls allowed inside a signal
// handler; the actual quit happens in the event loop, so main goes on to delete the transports.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop, so that the pty link is removed.
void quitOnSignals(QCoreApplication &app)
{
    // If the pair cannot be made, no handlers are installed, and SIGINT and SIGTERM keep their
    // default action, which ends the process without removing the pty link.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a socket whose reader has gone returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}
#else
void quitOnSignals(QCoreApplication &) {}
#endif

// Every caller is in main, during startup; a bad option or an unusable resource ends the program
// with status 2.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "z810sim: %s\n", qPrintable(message));
    std::exit(2);
}

// Reads the option's value, or its default when the option is not given. A non-number or an
// out-of-range value ends the program with the option's first name in the message, for example
// "--stream-hz needs a number from 1 to 1000". An option without a default reads as empty and
// fails here.
int intValue(const QCommandLineParser &parser, const QCommandLineOption &option, int lo, int hi)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < lo || v > hi)
        fail(QStringLiteral("--%1 needs a number from %2 to %3").arg(option.names().constFirst()).arg(lo).arg(hi));
    return v;
}

// Comma-separated member indexes of a plant (0 to count - 1), each with an
// optional ":N" when withValue; the value is defaultValue without it.
QHash<int, int> memberIndexes(const QString &optionName, const QStringList &values, int count, bool withValue,
                              int defaultValue = 0)
{
    QHash<int, int> out;
    // Repeated options and comma lists are merged, and empty items from stray commas are skipped:
    // "--silent-index 1,3 --silent-index 4" gives indexes 1, 3 and 4.
    for (const QString &item : values.join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        bool okIndex = false, okValue = true;
        const int index = parts.value(0).toInt(&okIndex);
        int value = defaultValue;
        if (withValue && parts.size() == 2)
            value = parts[1].toInt(&okValue);
        // With withValue and a default of 20, "2:5,4" gives {2: 5, 4: 20}. "2:0", "2:x", "2:5:1",
        // "-1" or an index of count or more end the program, as does any ":N" when withValue is
        // false. A repeated index keeps its last value.
        if (!okIndex || !okValue || index < 0 || index >= count || parts.size() > (withValue ? 2 : 1) ||
            (withValue && value < 1))
            fail(QStringLiteral("--%1 needs member indexes from 0 to %2%3")
                         .arg(optionName)
                         .arg(count - 1)
                         .arg(withValue ? QStringLiteral(", each optionally :N (1 or more)") : QString()));
        out.insert(index, value);
    }
    return out;
}

// Member i's serial number: a number counts on at its width (81000417,
// 81000418, ...); any other text, or a number that would grow past 10
// digits, ends in "-i" (shortened to fit 10 characters).
QByteArray memberSerial(const QByteArray &serial, int i)
{
    // Member 0 keeps the serial exactly as given.
    if (i == 0)
        return serial;
    bool digits = true;
    for (char c : serial)
        digits = digits && c >= '0' && c <= '9';
    // "81000417" with i = 2 gives "81000419", and "00123" with i = 1 gives "00124", because the
    // sum is padded back to the original width. "9999999999" with i = 1 would need 11 digits, so
    // it falls through to the suffix.
    if (digits) {
        const QByteArray counted =
                QByteArray::number(serial.toULongLong() + qulonglong(i)).rightJustified(serial.size(), '0');
        if (counted.size() <= 10)
            return counted;
    }
    // The suffix replaces the tail: "ABC" with i = 3 gives "ABC-3", and "9999999999" with i = 1
    // gives "99999999-1".
    const QByteArray suffix = '-' + QByteArray::number(i);
    return serial.left(10 - suffix.size()) + suffix;
}

// Member i's unit id: a number at its end counts on (SCALE1, SCALE2, ...);
// without one, member i > 0 gets i + 1 put after it. At most 10 characters.
QByteArray memberUnitId(const QByteArray &unitId, int i)
{
    if (i == 0)
        return unitId;
    // Walks back over the trailing digits; digitsAt ends at the first of them, or at the size when
    // there are none.
    qsizetype digitsAt = unitId.size();
    while (digitsAt > 0 && unitId[digitsAt - 1] >= '0' && unitId[digitsAt - 1] <= '9')
        --digitsAt;
    const QByteArray digits = unitId.mid(digitsAt);
    // Without trailing digits the count starts from 1, so "PLANT" with i = 1 gives "PLANT2", and
    // "SCALE1" with i = 2 gives "SCALE3". The prefix is cut so the result fits 10 characters:
    // "ABCDEFGH99" with i = 1 gives "ABCDEFG100".
    const QByteArray number = QByteArray::number((digits.isEmpty() ? 1 : digits.toLongLong()) + i);
    return unitId.left(qMin(digitsAt, 10 - number.size())) + number;
}

// A dotted number ("192.168.1.70", "0.28.42.21.16.4") with Add added to it
// as one number of 8-bit parts, carried from the last part.
QByteArray dottedPlus(const QByteArray &dotted, int add)
{
    QList<QByteArray> parts = dotted.split('.');
    qint64 carry = add;
    for (qsizetype k = parts.size() - 1; k >= 0 && carry != 0; --k) {
        const qint64 v = parts[k].toLongLong() + carry;
        parts[k] = QByteArray::number(v & 0xFF);
        carry = v >> 8;
    }
    return parts.join('.');
}

// What sets member i of a plant apart from the others beyond its serial
// number: its unit id, a calibration weight 10 counts higher per index, and
// its network address and MAC address counted on by its index. Member 0
// keeps the values it starts with.
void varyMember(Indicator &indicator, const QByteArray &unitId, int i)
{
    // The unit id is written inside the quotes of an IDN set line, which is why main refuses a
    // double quote in --unit-id.
    indicator.applySetLine("IDN\"" + unitId + "\"");
    // The value is taken after the three-letter mnemonic, so "CWT5000" for member 2 becomes
    // "CWT5020"; the modulo keeps the value below 1000000.
    const QByteArray cwt = indicator.setLine("CWT");
    if (!cwt.isEmpty())
        indicator.applySetLine("CWT" + QByteArray::number((cwt.mid(3).toLongLong() + 10 * i) % 1000000));
    QList<setlines::RawField> fields;
    // Fields 1 and 6 are counted on by i, and every other field is written back unchanged, quoted
    // again if it was quoted. A line that cannot be split, or that has fewer than seven fields, is
    // left as it is.
    if (setlines::splitFields(indicator.setLine("ETH").mid(3), fields) && fields.size() >= 7) {
        fields[1].text = dottedPlus(fields[1].text, i);
        fields[6].text = dottedPlus(fields[6].text, i);
        QList<QByteArray> texts;
        for (const setlines::RawField &f : fields)
            texts << (f.quoted ? '"' + f.text + '"' : f.text);
        indicator.applySetLine("ETH" + texts.join(','));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("z810sim"));
    // The program's own version; --version sets the simulated indicator's
    // software version, so the program's is printed by --program-version.
    QCoreApplication::setApplicationVersion(QStringLiteral(Z810_FILE_VERSION));
    // Looked for in the raw arguments before the parser runs, because the parser has no such
    // option and would reject it; here --version is an ordinary option for the simulated
    // indicator.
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
    // Builds each option with its default appended to the help text (for example "Default: 50."),
    // collects it in all for the single addOptions call, and returns it so its value can be read
    // after process. An option without a value name is a flag, read with isSet.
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
    // A plant.
    const auto count = opt("count", "Run N indicators (members 0 to N-1) in one process: member I listens on PORT+I of --listen (each on a free port with port 0) with its own serial number, unit id, calibration weight and network address counted on from the options', and --discovery answers once per member. The other options apply to every member.", "N", "1");
    const auto silentIndex = opt("silent-index", "Members of --count that take every command and answer none.", "I,...");
    const auto hangUpIndex = opt("hang-up-index", "Members of --count that hang up on a client after answering N commands (20 without :N: in the middle of a settings read).", "I[:N],...");
    const auto passcodeIndex = opt("passcode-index", "With --passcode and --count: only these members have the passcode (without it, every member has).", "I,...");
    parser.addOptions(all);
    parser.process(app);

    SimOptions o;
    o.listen = parser.values(listen);
    o.ptyLinks = parser.values(pty);
    o.discovery = parser.values(discovery);
    // The default TCP listener is added only when no transport option is given, so giving only
    // --pty or only --discovery means there is no TCP listener.
    if (o.listen.isEmpty() && o.ptyLinks.isEmpty() && o.discovery.isEmpty())
        o.listen << QStringLiteral("127.0.0.1:2222");
    o.settingsFile = parser.value(settings);
    o.serial = parser.value(serial).toLatin1();
    o.version = parser.value(version).toLatin1();
    o.unitId = parser.value(unitId).toLatin1();
    // Serial and version need at least one character, but the unit id may be empty.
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
        // The passcode is checked only when given. setlines::readInt must accept it, "-5" fails
        // the sign test and "+5" the prefix test, and it may have at most six characters.
        if (o.passcode.size() > 6 || !setlines::readInt(o.passcode, v) || v < 0 || o.passcode.startsWith('+'))
            fail(QStringLiteral("--passcode needs up to six digits"));
    }
    o.liveClock = parser.isSet(liveClock);
    o.weight = parser.value(weight).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("--weight needs a number"));
    o.steady = parser.isSet(steady);
    // The seed is read as a non-negative int and then stored unsigned, so values above 2147483647
    // cannot be given.
    o.seed = quint32(intValue(parser, seed, 0, 2147483647));
    o.noCof12 = parser.isSet(noCof12);
    o.streamHz = intValue(parser, streamHz, 1, 1000);
    o.calSteps = intValue(parser, calSteps, 0, 100000);
    // --cal-error has no default, so it is read only when given; intValue would otherwise fail on
    // the empty value.
    if (parser.isSet(calError))
        o.calError = intValue(parser, calError, -99999, 999999);
    if (parser.isSet(wrongCalBlock)) {
        // "2" sets block 2 with times 0, which means every query; "2:3" means the first three
        // queries. "2:0", "5" and "2:3:1" end the program.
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
    // The choice is case-insensitive. "etx" leaves eol at its default "\r\n" and only sets eolEtx.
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
    // Values are merged from repeated options and comma lists, then trimmed and upper-cased, so
    // "brt60, msv" and "--refuse BRT60 --refuse MSV" give the same set; --hang-up-on below is read
    // the same way.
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
    o.count = intValue(parser, count, 1, 1000);
    // A plant needs exactly one --listen for its consecutive ports, and no pty, because every pty
    // transport serves only the first indicator.
    if (o.count > 1 && (o.listen.size() != 1 || !o.ptyLinks.isEmpty()))
        fail(QStringLiteral("--count needs one --listen ADDR:PORT and no --pty"));
    const QHash<int, int> silentMembers = memberIndexes(QStringLiteral("silent-index"), parser.values(silentIndex), o.count, false);
    // 20 is the number of answered commands used for a hang-up index given without ":N".
    const QHash<int, int> hangUpMembers = memberIndexes(QStringLiteral("hang-up-index"), parser.values(hangUpIndex), o.count, true, 20);
    const QHash<int, int> passcodeMembers = memberIndexes(QStringLiteral("passcode-index"), parser.values(passcodeIndex), o.count, false);
    // An empty passcodeMembers means every member keeps the passcode, so --passcode-index makes
    // sense only together with --passcode.
    if (parser.isSet(passcodeIndex) && o.passcode.isEmpty())
        fail(QStringLiteral("--passcode-index needs --passcode"));

    SimLog simLog;
    QString error;
    // The log is opened before any indicator exists, because indicators and transports are handed
    // simLog; without --log, open is never called.
    if (!o.logFile.isEmpty() && !simLog.open(o.logFile, &error))
        fail(QStringLiteral("cannot open the log %1: %2").arg(o.logFile, error));

    // One indicator, or the members of a plant, each on its own options.
    std::vector<std::unique_ptr<SimOptions>> memberOptions;
    // Options and indicators are kept behind unique_ptr so their addresses stay fixed as the
    // vectors grow; each TcpTransport keeps references to both.
    std::vector<std::unique_ptr<Indicator>> indicators;
    for (int i = 0; i < o.count; ++i) {
        // Each member starts as a copy of the parsed options; its identity and faults are varied
        // only when count is above 1.
        auto member = std::make_unique<SimOptions>(o);
        member->member = i;
        if (o.count > 1) {
            member->serial = memberSerial(o.serial, i);
            member->unitId = memberUnitId(o.unitId, i);
            member->silent = silentMembers.contains(i);
            // A hang-up member's count replaces --disconnect-after; the other members keep it.
            if (hangUpMembers.contains(i))
                member->disconnectAfter = hangUpMembers.value(i);
            if (!passcodeMembers.isEmpty() && !passcodeMembers.contains(i))
                member->passcode.clear();
        }
        auto indicator = std::make_unique<Indicator>(*member, simLog);
        // The file is read once per member. Its warnings are printed only for member 0, so they
        // are not repeated once for every member.
        if (!o.settingsFile.isEmpty()) {
            QStringList warnings;
            if (!indicator->loadSettingsFile(o.settingsFile, warnings, &error))
                fail(QStringLiteral("cannot read %1: %2").arg(o.settingsFile, error));
            if (i == 0)
                for (const QString &w : warnings)
                    std::fprintf(stderr, "z810sim: %s: %s\n", qPrintable(o.settingsFile), qPrintable(w));
            // Identity given on the command line wins over the file's.
            if (parser.isSet(unitId))
                indicator->applySetLine("IDN\"" + o.unitId + "\"");
            // The file may set its own IDN and ADR, so --unit-id and --address, when given
            // explicitly, are applied again after it.
            if (parser.isSet(address))
                indicator->applySetLine("ADR" + QByteArray::number(o.address));
        }
        // varyMember runs after the settings file, so it counts on the file's CWT and ETH values
        // and writes the member's own unit id over the one just applied.
        if (o.count > 1)
            varyMember(*indicator, member->unitId, i);
        memberOptions.push_back(std::move(member));
        indicators.push_back(std::move(indicator));
    }
    // Handlers are installed only after the indicators are built, so a signal before this point
    // still ends the process the default way.
    quitOnSignals(app);

    QList<QObject *> transports;
    for (const QString &endpoint : o.listen) {
        QHostAddress host;
        quint16 port = 0;
        if (!parseEndpoint(endpoint, host, port, &error))
            fail(QStringLiteral("--listen: %1").arg(error));
        // With a fixed port, the members use port to port + count - 1: 2222 with a count of 3 uses
        // 2222, 2223 and 2224, while 65535 with a count of 2 is refused. Port 0 gives each member
        // its own free port.
        if (port != 0 && int(port) + o.count - 1 > 65535)
            fail(QStringLiteral("--listen %1: %2 ports from %3 do not fit below 65536")
                         .arg(endpoint)
                         .arg(o.count)
                         .arg(port));
        for (int i = 0; i < o.count; ++i) {
            auto *tcp = new TcpTransport(*indicators[i], *memberOptions[i], simLog, &app);
            if (o.count > 1)
                tcp->setLabelPrefix("m" + QByteArray::number(i) + '.');
            const quint16 memberPort = port == 0 ? 0 : quint16(port + i);
            if (!tcp->listen(host, memberPort, &error))
                fail(QStringLiteral("cannot listen on %1: %2")
                             .arg(o.count > 1 ? QStringLiteral("%1 (member %2)").arg(host.toString()).arg(i)
                                              : endpoint,
                                  error));
            // For a single indicator, only the first TCP listener sets the port that discovery
            // announces; in a plant, each member announces its own.
            if (transports.isEmpty() || o.count > 1)
                indicators[i]->setTcpPort(tcp->port());  // the port that discovery announces
            transports << tcp;
            // The bound port is printed, which is how a caller learns a port picked for port 0.
            std::printf("listening on %u\n", unsigned(tcp->port()));
        }
    }
    for (const QString &link : o.ptyLinks) {
        // Each pty link gets its own transport on the first indicator, with the unvaried options
        // o.
        auto *p = new PtyTransport(*indicators[0], o, simLog, &app);
        if (!p->open(link, &error))
            fail(error);
        transports << p;
        std::printf("pty %s -> %s\n", qPrintable(link), qPrintable(p->devicePath()));
    }
    QList<Indicator *> everyIndicator;
    for (const auto &indicator : indicators)
        everyIndicator << indicator.get();
    for (const QString &endpoint : o.discovery) {
        QHostAddress host;
        quint16 port = 0;
        if (!parseEndpoint(endpoint, host, port, &error))
            fail(QStringLiteral("--discovery: %1").arg(error));
        // Every discovery endpoint answers for all indicators.
        auto *udp = new DiscoveryTransport(everyIndicator, simLog, &app);
        if (!udp->bind(host, port, &error))
            fail(QStringLiteral("cannot bind %1: %2").arg(endpoint, error));
        transports << udp;
        std::printf("discovery on %u\n", unsigned(udp->port()));
    }
    // stdout is fully buffered when it is a pipe, so this flush lets a test read the printed ports
    // and device names before the event loop starts.
    std::fflush(stdout);

    const int rc = app.exec();
    // This runs only once exec has returned, which includes a quit triggered by SIGINT or SIGTERM
    // through the notifier.
    qDeleteAll(transports);  // removes the pty links
    return rc;
}
