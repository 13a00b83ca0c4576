// The simulated indicator's settings and the dispatch of commands: the set
// lines and their fields, queries and sets of settings, identity, passcode,
// save and the finder's answer. The calibration answers lie in
// IndicatorCalibration.cpp, the weight, display and keys in IndicatorWeight.cpp.
#include "Indicator.h"

#include "SimLog.h"

#include <QDateTime>
#include <QFile>
#include <QHostInfo>

namespace {

// The bytes are read as Latin-1, escaped with QString's HTML escaping and written back as Latin-1.
// The escapes are plain ASCII, so every other byte comes out unchanged.
QByteArray xmlEscaped(const QByteArray &text) { return QString::fromLatin1(text).toHtmlEscaped().toLatin1(); }

}  // namespace

Indicator::Indicator(const SimOptions &options, SimLog &log)
    : m_options(options), m_log(log)
{
    // m_clock times the simulated load and the front panel. m_clockSet is restarted by each CLK
    // set, so the running clock can add the time since then.
    m_clock.start();
    m_clockSet.start();
    // The unit starts locked only when a passcode was configured; an empty passcode means it never
    // locks.
    m_locked = !options.passcode.isEmpty();
    // A nonzero calError makes the next calibration run that finishes report that code once, in
    // place of its real result.
    m_calErrorPending = options.calError != 0;
    // The five calibration blocks, numbered 0 to 4, are derived from the serial number, so a given
    // serial always starts with the same blocks.
    for (int n = 0; n < 5; ++n)
        m_blocks[n] = makeBlock(options.serial, n);
    installDefaults();
}

void Indicator::installDefaults()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Storing IAD1 before IAD2 exists makes syncSecondRange return early. The sync then takes
    // effect once IAD2 is stored, so the second range picks up the first range's shared fields.
    const QList<QByteArray> defaults = {
        "IDN\"" + m_options.unitId + "\"",
        "ADR" + QByteArray::number(m_options.address),
        "IAD1,30000,2,3,0,0,0",
        "IAD2,60000,2,4,0,0,0",
        "CWT20000",
        "WMD1,1",
        "ENU2",
        "ICR50",
        "ASF4,1",
        "LBT0,1", "LBT1,1", "LBT2,1", "LBT3,1", "LBT4,1", "LBT5,1",
        "MTD2",
        "PFT\"\"",
        "AFT\"\"",
        "PST1,\"TARVENTO WEIGHING\"", "PST2,\"LINE 1\"", "PST3,\"\"", "PST4,\"\"", "PST5,\"\"", "PST6,\"\"",
        "PRS,3,1,0,1,1,1,2,3,0",
        "ZST1,2,4,0",
        "FBT1,1", "FBT2,3", "FBT3,0",
        "RBT1,1", "RBT2,2", "RBT3,0", "RBT4,0", "RBT5,0", "RBT6,0", "RBT7,0", "RBT8,0",
        "BUZ1",
        "ETH1,\"192.168.1.70\",\"255.255.255.0\",\"192.168.1.1\",\"192.168.1.1\",\"0.0.0.0\",\"0.28.42.21.16.4\","
        "\"z810-" + m_options.serial.toLower() + "\",\"\",\"0.0.0.0\"",
        "BDX0,3,6,0,8,1,0,0,1",
        "BDX1,0,6,0,8,1,0,0,1",
        "BDX2,7,10,0,8,1,1,0,0",
        "BDX3,0,6,0,8,1,0,0,0",
        "BDX4,,,,,,,,,2222,0",
        "BDX5,5,,,,,,,,2223,60",
        "BDX6,0,6,0,8,1,0,0,1",
        "BDX7,0,10,0,8,1,0,0,1",
        "BDX10,0,6,0,8,1,0,0,1",
        "BDX11,0,,,,,,,,5001,,\"192.168.1.255\"",
        "BDX12,0,,,,,,,,5002,,\"0.0.0.0\"",
        "BDX13,0,,,,,,,,5003",
        "BDX14,0,,,,,,,,5004",
        "BDX17,0,6,0,8,1,0,0,1",
        "LIV1,2,1,,25000,150,20,1,0,0,0,0",
        "LIV2,3,1,,500,0,20,1,0,0,0,0",
        "LIV3,0,1,,0,0,0,1,0,0,0,0", "LIV4,0,1,,0,0,0,1,0,0,0,0", "LIV5,0,1,,0,0,0,1,0,0,0,0",
        "LIV6,0,1,,0,0,0,1,0,0,0,0", "LIV7,0,1,,0,0,0,1,0,0,0,0", "LIV8,0,1,,0,0,0,1,0,0,0,0",
        "LIW500,500,1,0,0,0",
        "MBS0,502",
        "AOC0,0,1000,64000,0,0,1",
        "CLK" + QByteArray::number(now.time().hour()) + ',' + QByteArray::number(now.time().minute()) + ','
            + QByteArray::number(now.time().second()) + ',' + QByteArray::number(now.date().day()) + ','
            + QByteArray::number(now.date().month()) + ',' + QByteArray::number(now.date().year() % 100),
        "CFM0,0",
        "QAF0,1,1,27",
        "BRT80",
        "UNT0,0,1000,0",
    };
    // The defaults go through the same parser as a settings file. A default that the parser
    // refuses is only warned about and left unset; start-up continues.
    for (const QByteArray &line : defaults) {
        QByteArray why;
        if (!applySetLine(line, &why))
            qWarning("z810sim: default line %s refused: %s", line.constData(), why.constData());
    }
    // The load cell matches the calibration the unit starts with.
    m_cellZero = m_directZero / 10000.0;
    // The direct values hold mV/V times 10000, so the starting 500 and 20500 become 0.05 and 2.05
    // mV/V.
    m_cellSpan = m_directSpan / 10000.0;
    // IAD1's field 2 is the full scale in counts (30000 when absent), and dividing by unitScale
    // turns it into display units.
    m_cellFullScale = field("IAD1", 2, 30000) / unitScale();
}

// The load fails only when the file cannot be opened; refused lines never fail it. Warnings number
// lines from 1 and count blank lines too.
bool Indicator::loadSettingsFile(const QString &path, QStringList &warnings, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray all = f.readAll();
    // CRLF must become LF before lone CRs are converted, or each CRLF would turn into two line
    // breaks and shift the numbering in the warnings.
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        QByteArray why;
        if (!line.isEmpty() && !applySetLine(line, &why)) {
            warnings << QStringLiteral("line %1 (%2) skipped: %3")
                            .arg(i + 1)
                            .arg(QString::fromLatin1(line), QString::fromLatin1(why));
        }
    }
    // The load cell keeps showing the load as it did, whatever capacity the file sets.
    const double fullScale = field("IAD1", 2, 30000) / unitScale();
    // Only m_cellFullScale follows the file; m_cellZero and m_cellSpan stay as they were at start.
    // A result that is not positive, such as one from a zero capacity, keeps the previous full
    // scale.
    if (fullScale > 0)
        m_cellFullScale = fullScale;
    return true;
}

// The first three characters are the mnemonic and the rest is the argument text. When the line is
// refused, the parser's reason goes to why if one is given, and nothing is stored.
bool Indicator::applySetLine(const QByteArray &line, QByteArray *why)
{
    setlines::SetLine parsed;
    QByteArray reason;
    // The extra serial ports' lines are kept whatever the hardware; they are
    // answered only on units that have those ports.
    if (!setlines::parseSet(line.left(3), line.mid(3), true, parsed, reason)) {
        if (why)
            *why = reason;
        return false;
    }
    store(parsed);
    return true;
}

// The address is ADR field 1, or 0 when the line is missing or the field is not an integer.
int Indicator::address() const { return int(field("ADR", 1)); }

bool Indicator::serialPorts() const { return setlines::hasSerialPorts(m_options.optionCode); }

// A parsed line replaces any earlier line under the same key. Storing either range line re-syncs
// the second range, and a CLK set restarts m_clockSet so the live clock counts from the new time.
void Indicator::store(const setlines::SetLine &line)
{
    m_lines.insert(line.key, line.line);
    if (line.key == "IAD1" || line.key == "IAD2")
        syncSecondRange();
    if (line.key == "CLK")
        m_clockSet.restart();
}

// The second range's line carries the shared fields of the first.
void Indicator::syncSecondRange()
{
    // Positions here are 0-based over the text after the mnemonic, so index 0 is the range number.
    // Both lines must exist and have at least seven fields; otherwise IAD2 stays as stored.
    if (!m_lines.contains("IAD1") || !m_lines.contains("IAD2"))
        return;
    QList<setlines::RawField> one, two;
    setlines::splitFields(m_lines["IAD1"].mid(3), one);
    setlines::splitFields(m_lines["IAD2"].mid(3), two);
    if (one.size() < 7 || two.size() < 7)
        return;
    // IAD2 takes indexes 2, 4, 5 and 6 from IAD1 and keeps its own indexes 0, 1 and 3. For
    // example, IAD1 "1,30000,2,3,0,0,0" turns IAD2 "2,60000,5,4,1,1,1" into "2,60000,2,4,0,0,0".
    for (int i : {2, 4, 5, 6})
        two[i] = one[i];
    QList<QByteArray> texts;
    for (const auto &f : two)
        texts << f.text;
    // The line is rebuilt from each field's text, joined by commas after "IAD". Index 0 already
    // holds the range digit, so the result reads "IAD2,...".
    m_lines["IAD2"] = "IAD" + texts.join(',');
}

// number counts from 1 over the fields after the three-letter mnemonic, so field("IAD1", 2) reads
// 30000 from "IAD1,30000,...". A missing key, an out-of-range number or a non-integer field gives
// the fallback.
qint64 Indicator::field(const QByteArray &key, int number, qint64 fallback) const
{
    const auto it = m_lines.constFind(key);
    if (it == m_lines.constEnd())
        return fallback;
    QList<setlines::RawField> fields;
    setlines::splitFields(it->mid(3), fields);
    qint64 v = 0;
    if (number < 1 || number > fields.size() || !setlines::readInt(fields[number - 1].text, v))
        return fallback;
    return v;
}

// This uses the same addressing as field() but returns the raw text. A missing key or field gives
// an empty array.
QByteArray Indicator::textField(const QByteArray &key, int number) const
{
    const auto it = m_lines.constFind(key);
    if (it == m_lines.constEnd())
        return {};
    QList<setlines::RawField> fields;
    setlines::splitFields(it->mid(3), fields);
    return number >= 1 && number <= fields.size() ? fields[number - 1].text : QByteArray();
}

// Each refusal is logged with its reason, but the session only ever receives "?".
QByteArray Indicator::refuse(const QByteArray &command, const QByteArray &why, const SessionContext &context)
{
    m_log.event(context.label, "refused " + command + ": " + why);
    return "?";
}

Outcome Indicator::execute(const QByteArray &command, const SessionContext &context)
{
    Outcome out;
    const QByteArray mnemonic = command.left(3);
    // The first three characters must be upper-case letters, and a command shorter than three
    // characters is rejected too.
    bool wellFormed = command.size() >= 3;
    for (char c : mnemonic)
        wellFormed = wellFormed && c >= 'A' && c <= 'Z';
    if (!wellFormed) {
        out.replies << refuse(command, "not a command", context);
        return out;
    }
    // The refuse option matches either the bare mnemonic, which refuses every form of that
    // command, or one exact command.
    if (m_options.refuse.contains(mnemonic) || m_options.refuse.contains(command)) {
        out.replies << refuse(command, "refused on request", context);
        return out;
    }
    // A '?' right after the mnemonic marks a query and is dropped from args. "MSV?,0" is a query
    // with args ",0", and "IDN?" is a query with empty args.
    const bool query = command.size() > 3 && command[3] == '?';
    const QByteArray args = command.mid(query ? 4 : 3);

    if (mnemonic == "IDN" && query) {
        out.replies << (args.isEmpty() ? identity() : refuse(command, "unexpected argument", context));
    } else if (setlines::isSettingsMnemonic(mnemonic)) {
        out.replies << (query ? querySetting(mnemonic, args, command, context)
                              : setSetting(mnemonic, args, command, context));
    } else if (mnemonic == "WFP" && query && args.isEmpty()) {
        // The answer is the port number the session reported, not any stored setting.
        out.replies << QByteArray::number(context.portNumber);
    } else if (mnemonic == "PCD") {
        out.replies << passcode(query, args, command, context);
    } else if (mnemonic == "TDD") {
        // Only "TDD1" counts as a save. It bumps the counter and logs it; the stored settings do
        // not change.
        if (!query && args == "1") {
            ++m_saves;
            m_log.event(context.label, "save " + QByteArray::number(m_saves));
            out.replies << "0";
        } else {
            out.replies << refuse(command, "unknown save command", context);
        }
    } else if (mnemonic == "MSV" && query && args.isEmpty()) {
        out.replies << weightReply();
    } else if (mnemonic == "MSV" && query && args == ",0") {
        // Start adds no reply of its own; the weights the session then streams are the answer.
        out.stream = Outcome::Stream::Start;  // the weights that follow are the answer
    } else if (mnemonic == "STP" && !query && args.isEmpty()) {
        out.stream = Outcome::Stream::Stop;
        out.replies << "0";
    } else if (mnemonic == "COF" && !query && (args == "11" || args == "12")) {
        if (args == "12" && m_options.noCof12) {
            out.replies << refuse(command, "long format not supported", context);
        } else {
            m_longFormat = args == "12";
            out.replies << "0";
        }
    } else if (mnemonic == "FPL") {
        // "FPL?" with no argument reads the panel; any FPL without '?' is a key press handled by
        // pressKey.
        out.replies << (query ? (args.isEmpty() ? panelReply() : refuse(command, "unexpected argument", context))
                              : pressKey(args, command, context));
    } else if (mnemonic == "LDN" || mnemonic == "LWN") {
        out.replies << calibration(mnemonic, query, args, command, context);
    } else if (mnemonic == "LIC") {
        out.replies << linearisation(query, args, command, context);
    } else if (mnemonic == "BCA") {
        out.replies << calibrationBlock(query, args, command, context);
    } else {
        out.replies << refuse(command, "unknown command", context);
    }
    return out;
}

QByteArray Indicator::setSetting(const QByteArray &mnemonic, const QByteArray &args, const QByteArray &command,
                                 const SessionContext &context)
{
    // While locked, only mnemonics that setlines marks as protected are blocked. Unlike
    // applySetLine, parseSet here is told whether this unit's option code includes the extra
    // serial ports.
    if (m_locked && setlines::isProtected(mnemonic))
        return refuse(command, "locked by passcode", context);
    setlines::SetLine parsed;
    QByteArray why;
    if (!setlines::parseSet(mnemonic, args, serialPorts(), parsed, why))
        return refuse(command, why, context);
    store(parsed);
    return "0";
}

QByteArray Indicator::querySetting(const QByteArray &mnemonic, const QByteArray &args, const QByteArray &command,
                                   const SessionContext &context)
{
    QByteArray key, head;
    // queryKey maps the query to a storage key and a head. The answer is the stored line with the
    // head's length cut from its start; a head of "ADR" would turn "ADR5" into "5".
    if (!setlines::queryKey(mnemonic, args, serialPorts(), key, head) || !m_lines.contains(key))
        return refuse(command, "no such setting", context);
    // With liveClock, the stored CLK fields (year taken as 2000 plus field 6) plus the time since
    // the last CLK set give a running time. If the stored date or time is invalid, the stored line
    // is answered as it is.
    if (key == "CLK" && m_options.liveClock) {
        // The clock runs on from the time last set.
        const QDate date(2000 + int(field("CLK", 6)), int(field("CLK", 5)), int(field("CLK", 4)));
        const QTime time(int(field("CLK", 1)), int(field("CLK", 2)), int(field("CLK", 3)));
        if (date.isValid() && time.isValid()) {
            const QDateTime t = QDateTime(date, time).addMSecs(m_clockSet.elapsed());
            return QByteArray::number(t.time().hour()) + ',' + QByteArray::number(t.time().minute()) + ','
                   + QByteArray::number(t.time().second()) + ',' + QByteArray::number(t.date().day()) + ','
                   + QByteArray::number(t.date().month()) + ',' + QByteArray::number(t.date().year() % 100);
        }
    }
    return m_lines.value(key).mid(head.size());
}

QByteArray Indicator::identity() const
{
    // The identity is the quoted IDN text, then the serial, version, a fixed model text and the
    // option code, separated by commas.
    return '"' + textField("IDN", 1) + "\"," + m_options.serial + ',' + m_options.version + ",Z810-A,"
           + QByteArray::number(m_options.optionCode);
}

QByteArray Indicator::passcode(bool query, const QByteArray &args, const QByteArray &command,
                               const SessionContext &context)
{
    // A query answers "1" when locked. An empty set locks again if a passcode exists. With no
    // passcode configured, any argument is answered "0"; otherwise only an exact match unlocks.
    if (query)
        return args.isEmpty() ? QByteArray(m_locked ? "1" : "0") : refuse(command, "unexpected argument", context);
    if (args.isEmpty()) {
        m_locked = !m_options.passcode.isEmpty();
        m_log.event(context.label, m_locked ? "locked" : "no passcode to lock");
        return "0";
    }
    if (m_options.passcode.isEmpty())
        return "0";  // nothing to unlock
    if (args != m_options.passcode)
        return refuse(command, "wrong passcode", context);
    m_locked = false;
    m_log.event(context.label, "unlocked");
    return "0";
}

QByteArray Indicator::discoveryAnswer() const
{
    // The MAC address as six hex pairs from its dotted decimal setting.
    QByteArray mac;
    // Each dotted part of ETH field 7 is masked to one byte and written as two upper-case hex
    // digits, so "1.2.171" gives "01:02:AB". A non-numeric part reads as 0, giving "00".
    for (const QByteArray &part : textField("ETH", 7).split('.')) {
        if (!mac.isEmpty())
            mac += ':';
        mac += QByteArray::number(part.toInt() & 0xFF, 16).rightJustified(2, '0').toUpper();
    }
    // The host name comes from ETH field 8, or this machine's name when that field is empty.
    QByteArray host = textField("ETH", 8);
    if (host.isEmpty())
        host = QHostInfo::localHostName().toLatin1();
    // Each element's value is XML-escaped; element names are inserted literally.
    const auto element = [](const char *name, const QByteArray &value) {
        return QByteArray("<") + name + '>' + xmlEscaped(value) + "</" + name + '>';
    };
    return QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tarvento><device>")
           + element("class", "Indicator") + element("name", "Z810") + element("serialnumber", m_options.serial)
           + element("version", m_options.version) + element("customid", textField("IDN", 1))
           + element("macaddress", mac) + element("tcpport", QByteArray::number(m_tcpPort))
           + element("hostname", host) + "</device></tarvento>\n";
}
