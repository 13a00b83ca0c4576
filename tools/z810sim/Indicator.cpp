#include "Indicator.h"

#include "SimLog.h"
#include "face_layout.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CountBy[] = {1, 2, 5, 10, 20, 50, 100};

qint64 pow10(int n)
{
    qint64 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// A whole number of counts as text with the given decimals: -5 with 2 gives -0.05.
QByteArray withDecimals(qint64 counts, int decimals)
{
    QByteArray digits = QByteArray::number(counts < 0 ? -counts : counts);
    if (decimals > 0) {
        if (digits.size() < decimals + 1)
            digits.prepend(QByteArray(decimals + 1 - digits.size(), '0'));
        digits.insert(digits.size() - decimals, '.');
    }
    return counts < 0 ? '-' + digits : digits;
}

// Deterministic noise in [-0.5, 0.5) for a time slot.
double noiseOf(quint32 seed, qint64 slot)
{
    quint64 x = (quint64(slot) + 0x9E3779B97F4A7C15ull) * (quint64(seed) * 2 + 1);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return double(x & 0xFFFFFF) / double(0x1000000) - 0.5;
}

QByteArray xmlEscaped(const QByteArray &text) { return QString::fromLatin1(text).toHtmlEscaped().toLatin1(); }

constexpr double Pi = 3.14159265358979323846;

// The least signal change (mV/V) that a span calibration accepts.
constexpr double MinSpanSignal = 0.001;

// A calibration block: its number, 32 hex digits derived from the serial
// number, and a two-digit checksum (sum of the preceding bytes, modulo 256).
QByteArray blockChecksum(const QByteArray &body)
{
    int sum = 0;
    for (char c : body)
        sum += uchar(c);
    return QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray makeBlock(const QByteArray &serial, int n)
{
    const QByteArray hash =
        QCryptographicHash::hash(serial + ":cal:" + QByteArray::number(n), QCryptographicHash::Sha1).toHex().toUpper();
    const QByteArray body = QByteArray::number(n) + hash.left(32);
    return body + blockChecksum(body);
}

bool validBlock(const QByteArray &text)
{
    if (text.size() != 35 || text[0] < '0' || text[0] > '4')
        return false;
    for (int i = 1; i < text.size(); ++i) {
        if (!QByteArray("0123456789ABCDEFabcdef").contains(text[i]))
            return false;
    }
    return blockChecksum(text.left(33)) == text.mid(33).toUpper();
}

}  // namespace

Indicator::Indicator(const SimOptions &options, SimLog &log)
    : m_options(options), m_log(log)
{
    m_clock.start();
    m_clockSet.start();
    m_locked = !options.passcode.isEmpty();
    m_calErrorPending = options.calError != 0;
    for (int n = 0; n < 5; ++n)
        m_blocks[n] = makeBlock(options.serial, n);
    installDefaults();
}

void Indicator::installDefaults()
{
    const QDateTime now = QDateTime::currentDateTime();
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
    for (const QByteArray &line : defaults) {
        QByteArray why;
        if (!applySetLine(line, &why))
            qWarning("z810sim: default line %s refused: %s", line.constData(), why.constData());
    }
    // The load cell matches the calibration the unit starts with.
    m_cellZero = m_directZero / 10000.0;
    m_cellSpan = m_directSpan / 10000.0;
    m_cellFullScale = field("IAD1", 2, 30000) / double(pow10(int(field("IAD1", 3))));
}

bool Indicator::loadSettingsFile(const QString &path, QStringList &warnings, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray all = f.readAll();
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
    const double fullScale = field("IAD1", 2, 30000) / double(pow10(int(field("IAD1", 3))));
    if (fullScale > 0)
        m_cellFullScale = fullScale;
    return true;
}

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

int Indicator::address() const { return int(field("ADR", 1)); }

bool Indicator::serialPorts() const { return setlines::hasSerialPorts(m_options.optionCode); }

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
    if (!m_lines.contains("IAD1") || !m_lines.contains("IAD2"))
        return;
    QList<setlines::RawField> one, two;
    setlines::splitFields(m_lines["IAD1"].mid(3), one);
    setlines::splitFields(m_lines["IAD2"].mid(3), two);
    if (one.size() < 7 || two.size() < 7)
        return;
    for (int i : {2, 4, 5, 6})
        two[i] = one[i];
    QList<QByteArray> texts;
    for (const auto &f : two)
        texts << f.text;
    m_lines["IAD2"] = "IAD" + texts.join(',');
}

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

QByteArray Indicator::textField(const QByteArray &key, int number) const
{
    const auto it = m_lines.constFind(key);
    if (it == m_lines.constEnd())
        return {};
    QList<setlines::RawField> fields;
    setlines::splitFields(it->mid(3), fields);
    return number >= 1 && number <= fields.size() ? fields[number - 1].text : QByteArray();
}

QByteArray Indicator::refuse(const QByteArray &command, const QByteArray &why, const SessionContext &context)
{
    m_log.event(context.label, "refused " + command + ": " + why);
    return "?";
}

Outcome Indicator::execute(const QByteArray &command, const SessionContext &context)
{
    Outcome out;
    const QByteArray mnemonic = command.left(3);
    bool wellFormed = command.size() >= 3;
    for (char c : mnemonic)
        wellFormed = wellFormed && c >= 'A' && c <= 'Z';
    if (!wellFormed) {
        out.replies << refuse(command, "not a command", context);
        return out;
    }
    if (m_options.refuse.contains(mnemonic) || m_options.refuse.contains(command)) {
        out.replies << refuse(command, "refused on request", context);
        return out;
    }
    const bool query = command.size() > 3 && command[3] == '?';
    const QByteArray args = command.mid(query ? 4 : 3);

    if (mnemonic == "IDN" && query) {
        out.replies << (args.isEmpty() ? identity() : refuse(command, "unexpected argument", context));
    } else if (setlines::isSettingsMnemonic(mnemonic)) {
        out.replies << (query ? querySetting(mnemonic, args, command, context)
                              : setSetting(mnemonic, args, command, context));
    } else if (mnemonic == "WFP" && query && args.isEmpty()) {
        out.replies << QByteArray::number(context.portNumber);
    } else if (mnemonic == "PCD") {
        out.replies << passcode(query, args, command, context);
    } else if (mnemonic == "TDD") {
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
    if (!setlines::queryKey(mnemonic, args, serialPorts(), key, head) || !m_lines.contains(key))
        return refuse(command, "no such setting", context);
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
    return '"' + textField("IDN", 1) + "\"," + m_options.serial + ',' + m_options.version + ",Z810-A,"
           + QByteArray::number(m_options.optionCode);
}

QByteArray Indicator::passcode(bool query, const QByteArray &args, const QByteArray &command,
                               const SessionContext &context)
{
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

void Indicator::startCalibration(CalibrationRun &run, std::function<int()> finish)
{
    run.active = true;
    run.pollsLeft = m_options.calSteps;
    run.finish = std::move(finish);
}

QByteArray Indicator::calibration(const QByteArray &mnemonic, bool query, const QByteArray &args,
                                  const QByteArray &command, const SessionContext &context)
{
    const bool zero = mnemonic == "LDN";
    CalibrationRun &run = zero ? m_zeroRun : m_spanRun;
    int &value = zero ? m_directZero : m_directSpan;
    if (query) {
        if (!args.isEmpty())
            return refuse(command, "unexpected argument", context);
        int status = 0;
        if (run.active) {
            if (run.pollsLeft > 0) {
                --run.pollsLeft;
                status = 1;
            } else {
                run.active = false;
                if (m_calErrorPending) {
                    m_calErrorPending = false;
                    status = m_options.calError;
                } else {
                    status = run.finish();
                }
                m_log.event(context.label, mnemonic + " calibration ended with " + QByteArray::number(status));
            }
        }
        return QByteArray::number(value) + ',' + QByteArray::number(status);
    }
    if (args.isEmpty()) {
        if (zero) {
            startCalibration(run, [this] {
                const qint64 z = qRound64(signalAt(nowMs()) * 10000);
                if (z > 32000 || z < -32000)
                    return 101;
                m_directZero = int(z);
                m_zeroOffset = 0;
                m_tare = 0;
                return 0;
            });
        } else {
            startCalibration(run, [this] {
                const double weight = field("CWT", 1) / unitScale();
                const double z = m_directZero / 10000.0;
                const double s = signalAt(nowMs());
                const double fullScale = field("IAD1", 2) / unitScale();
                if (weight <= 0 || std::abs(s - z) < MinSpanSignal)
                    return 104;
                const qint64 span = qRound64((z + (s - z) * fullScale / weight) * 10000);
                if (span > 32000 || span < -32000 || span == m_directZero)
                    return 104;
                m_directSpan = int(span);
                m_zeroOffset = 0;
                m_tare = 0;
                return 0;
            });
        }
        m_log.event(context.label, mnemonic + " calibration started");
        return "0";
    }
    qint64 direct = 0;
    if (!setlines::readInt(args, direct) || direct < -32000 || direct > 32000)
        return refuse(command, "direct value out of range -32000..32000", context);
    value = int(direct);
    startCalibration(run, [] { return 0; });
    return "0";
}

QByteArray Indicator::linearisation(bool query, const QByteArray &args, const QByteArray &command,
                                    const SessionContext &context)
{
    QList<setlines::RawField> fields;
    setlines::splitFields(args, fields);
    qint64 n = 0;
    if (fields.isEmpty() || !setlines::readInt(fields[0].text, n) || n < 1 || n > 10)
        return refuse(command, "no such linearisation point", context);
    const int i = int(n) - 1;
    if (query) {
        if (fields.size() != 1)
            return refuse(command, "unexpected argument", context);
        return QByteArray::number(m_linError[i]) + ',' + QByteArray::number(m_linWeight[i]);
    }
    if (fields.size() == 1) {  // "LIC<n>": clear the point
        m_linError[i] = 0;
        m_linWeight[i] = 0;
        return "0";
    }
    qint64 w = 0;
    if (fields.size() != 2 || !setlines::readInt(fields[1].text, w) || w == 0 || w * 16 < -99999
        || w * 16 > 999999)
        return refuse(command, "linearisation weight out of range", context);
    // The correction in percent that makes the present reading show w; a set
    // point never reports 0, which would read as "not set".
    const Reading r = readAt(nowMs());
    int error = int(qBound(qint64(-150), qRound64((w - r.grossCounts) * 100.0 / double(w)), qint64(150)));
    if (error == 0)
        error = w >= r.grossCounts ? 1 : -1;
    m_linError[i] = error;
    m_linWeight[i] = int(w * 16);
    return "0";
}

QByteArray Indicator::calibrationBlock(bool query, const QByteArray &args, const QByteArray &command,
                                       const SessionContext &context)
{
    if (query) {
        qint64 n = 0;
        if (!setlines::readInt(args, n) || n < 0 || n > 4)
            return refuse(command, "no such calibration block", context);
        if (n == m_options.wrongCalBlock
            && (m_options.wrongCalBlockTimes == 0 || m_wrongCalBlockAnswers < m_options.wrongCalBlockTimes)) {
            ++m_wrongCalBlockAnswers;
            m_log.event(context.label, "calibration block " + QByteArray::number(n) + " answered with block "
                                           + QByteArray::number((n + 1) % 5));
            return m_blocks[(n + 1) % 5];
        }
        return m_blocks[n];
    }
    if (!validBlock(args))
        return refuse(command, "calibration block damaged", context);
    m_blocks[args[0] - '0'] = args.toUpper();
    m_log.event(context.label, "calibration block " + args.left(1) + " restored");
    return "0";
}

QByteArray Indicator::pressKey(const QByteArray &args, const QByteArray &command, const SessionContext &context)
{
    QList<setlines::RawField> fields;
    setlines::splitFields(args, fields);
    qint64 n = 0, longPress = 0;
    if (fields.isEmpty() || fields.size() > 2 || !setlines::readInt(fields[0].text, n) || n < 1
        || n > face::KeyCount
        || (fields.size() == 2 && (!setlines::readInt(fields[1].text, longPress) || longPress != 1)))
        return refuse(command, "no such key", context);
    const int key = int(n) - 1;
    const QByteArray name = face::keyLabel(key);
    // Keys 0 to 5 of the key map are the keys that the LBT settings lock.
    if (key != face::KeyPower && field("LBT" + QByteArray::number(key), 2, 1) == 0) {
        m_log.event(context.label, "key " + name + " locked");
        return "0";
    }
    if (m_standby && key != face::KeyPower) {
        m_log.event(context.label, "key " + name + " ignored in standby");
        return "0";
    }
    const qint64 now = nowMs();
    switch (key) {
    case face::KeyZero:
        m_zeroOffset = signalAt(now) - m_directZero / 10000.0;
        break;
    case face::KeyTare:
        if (longPress) {
            m_tare = 0;
            m_net = false;
        } else {
            m_tare = signalAt(now) - m_directZero / 10000.0 - m_zeroOffset;
            m_net = true;
        }
        break;
    case face::KeyGrossNet:
        m_net = !m_net;
        break;
    case face::KeyF1:
        m_hold = !m_hold;
        m_held = readAt(now);
        break;
    case face::KeyF2:
        m_testUntil = now + 2000;
        break;
    case face::KeyF3:
        break;
    case face::KeyPower:
        if (longPress)
            m_standby = !m_standby;
        break;
    }
    m_log.event(context.label, "key " + name + (longPress ? " long" : ""));
    return "0";
}

// ---- Weight -----------------------------------------------------------------

double Indicator::unitScale() const { return double(pow10(int(field("IAD1", 3)))); }

double Indicator::loadAt(qint64 ms) const
{
    const double base = m_options.weight;
    if (m_options.steady)
        return base;
    const double e = CountBy[qBound(qint64(1), field("IAD1", 4, 1), qint64(7)) - 1] / unitScale();
    const double noise = noiseOf(m_options.seed, ms / 100) * 0.7 * e;
    // Every 20 s something happens: first the load is lifted off for a few
    // seconds and put back, the next two times it is only disturbed.
    const qint64 cycle = ms / 20000;
    const double p = (ms % 20000) / 1000.0;
    double load = base;
    if (cycle % 3 == 0) {
        if (p >= 12 && p < 13)
            load = base * (13 - p);
        else if (p >= 13 && p < 17)
            load = 0;
        else if (p >= 17 && p < 18)
            load = base * (p - 17) + base * 0.05 * std::sin(2 * Pi * 3 * (p - 17)) * (18 - p);
    } else if (p >= 12 && p < 13.5) {
        const double amplitude = std::max(std::abs(base) * 0.03, 20 * e);
        load = base + amplitude * std::sin(2 * Pi * 3 * (p - 12)) * std::exp(-(p - 12) * 2);
    }
    return load + noise;
}

double Indicator::signalAt(qint64 ms) const
{
    return m_cellZero + loadAt(ms) / m_cellFullScale * (m_cellSpan - m_cellZero);
}

double Indicator::grossUnitsAt(qint64 ms) const
{
    return signalToUnits(signalAt(ms) - m_directZero / 10000.0 - m_zeroOffset);
}

double Indicator::signalToUnits(double signal) const
{
    const double z = m_directZero / 10000.0, s = m_directSpan / 10000.0;
    if (std::abs(s - z) < 1e-9)
        return 0;
    return signal / (s - z) * (field("IAD1", 2) / unitScale());
}

Indicator::Reading Indicator::readAt(qint64 ms) const
{
    Reading r;
    r.decimals = int(field("IAD1", 3));
    const double scale = unitScale();
    const double gross = grossUnitsAt(ms);
    const int weighMode = int(field("WMD", 1, 1)) - 1;
    const qint64 fs1 = field("IAD1", 2), fs2 = field("IAD2", 2);
    const qint64 e1 = CountBy[qBound(qint64(1), field("IAD1", 4, 1), qint64(7)) - 1];
    const qint64 e2 = CountBy[qBound(qint64(1), field("IAD2", 4, 1), qint64(7)) - 1];
    const qint64 rawCounts = qRound64(gross * scale);
    r.range = weighMode != 0 && rawCounts > fs1 ? 2 : 1;
    const qint64 e = r.range == 2 ? e2 : e1;
    r.grossCounts = qRound64(gross * scale / e) * e;
    const double tare = signalToUnits(m_tare);
    const qint64 net = qRound64((gross - tare) * scale / e) * e;
    r.shownCounts = m_net ? net : r.grossCounts;
    r.fineCounts = qRound64(((m_net ? gross - tare : gross)) * scale * 10);
    const qint64 capacity = weighMode == 0 ? fs1 : fs2;
    r.outOfRange = r.grossCounts > capacity + 9 * e || r.grossCounts < -capacity;
    r.centreZero = r.grossCounts == 0;
    if (!m_options.steady) {
        const double before = grossUnitsAt(ms - 300) * scale;
        r.motion = std::abs(gross * scale - before) > e;
    }
    return r;
}

int Indicator::ioBits(qint64 ms) const
{
    // Each of the eight inputs and outputs toggles at its own slow pace.
    int bits = 0;
    for (int n = 0; n < 8; ++n) {
        if ((ms / ((n + 2) * 700)) & 1)
            bits |= 1 << n;
    }
    return bits;
}

QByteArray Indicator::weightReply()
{
    const qint64 now = nowMs();
    const Reading r = readAt(now);
    const bool highResolution = field("IAD1", 5) == 1;
    const int io = ioBits(now);
    int status1 = (io & 0x0F) << 4;
    if (m_net)
        status1 |= 1;
    if (!r.motion)
        status1 |= 2;
    if (r.outOfRange)
        status1 |= 4;
    if (r.centreZero)
        status1 |= 256;
    QByteArray reply = highResolution ? withDecimals(r.fineCounts, r.decimals + 1) : withDecimals(r.shownCounts, r.decimals);
    reply += ',' + QByteArray::number(r.range) + ',' + QByteArray::number(status1);
    if (m_longFormat)
        reply += ',' + QByteArray::number(io);
    return reply;
}

QVector<bool> Indicator::segments()
{
    QVector<bool> on(face::SegmentCount, false);
    const qint64 now = nowMs();
    if (m_standby)
        return on;
    if (now < m_testUntil) {
        on.fill(true);
        return on;
    }
    const Reading r = m_hold ? m_held : readAt(now);
    QByteArray text;
    int pointCell = -1;
    if (r.outOfRange) {
        text = r.grossCounts < 0 ? " -UL- " : " -OL- ";
    } else {
        const QByteArray shown = withDecimals(r.shownCounts, r.decimals);
        QByteArray chars = shown;
        chars.replace(".", "");
        if (chars.size() > face::Cells) {
            text = r.shownCounts < 0 ? " -UL- " : " -OL- ";
        } else {
            text = chars.rightJustified(face::Cells, ' ');
            if (r.decimals > 0)
                pointCell = face::Cells - 1 - r.decimals;
        }
    }
    for (int cell = 0; cell < face::Cells; ++cell) {
        const uint16_t mask = face::glyph(text[cell]);
        for (int slot = 0; slot < face::SlotsPerCell; ++slot)
            on[face::segmentOf(cell, slot)] = (mask >> slot) & 1;
    }
    if (pointCell >= 0)
        on[face::decimalPointOf(pointCell)] = true;
    const int unit = face::unitAnnunciator(int(field("ENU", 1)));
    if (unit >= 0)
        on[unit] = true;
    on[m_net ? face::AnnNet : face::AnnGross] = true;
    on[face::AnnZero] = r.centreZero;
    on[face::AnnMotion] = r.motion;
    on[face::AnnHold] = m_hold;
    if (field("WMD", 1, 1) != 1)
        on[r.range == 2 ? face::AnnRange2 : face::AnnRange1] = true;
    return on;
}

QByteArray Indicator::panelReply()
{
    const QVector<bool> on = segments();
    QByteArray hex(face::HexDigits, '0');
    for (int s = 0; s < on.size(); ++s) {
        if (on[s]) {
            const int k = face::hexDigitOf(s);
            const int v = QByteArray(1, hex[k]).toInt(nullptr, 16) | face::bitValueOf(s);
            hex[k] = face::hexChar(v);
        }
    }
    return hex + ",0";
}

QByteArray Indicator::discoveryAnswer() const
{
    // The MAC address as six hex pairs from its dotted decimal setting.
    QByteArray mac;
    for (const QByteArray &part : textField("ETH", 7).split('.')) {
        if (!mac.isEmpty())
            mac += ':';
        mac += QByteArray::number(part.toInt() & 0xFF, 16).rightJustified(2, '0').toUpper();
    }
    QByteArray host = textField("ETH", 8);
    if (host.isEmpty())
        host = QHostInfo::localHostName().toLatin1();
    const auto element = [](const char *name, const QByteArray &value) {
        return QByteArray("<") + name + '>' + xmlEscaped(value) + "</" + name + '>';
    };
    return QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tarvento><device>")
           + element("class", "Indicator") + element("name", "Z810") + element("serialnumber", m_options.serial)
           + element("version", m_options.version) + element("customid", textField("IDN", 1))
           + element("macaddress", mac) + element("tcpport", QByteArray::number(m_tcpPort))
           + element("hostname", host) + "</device></tarvento>\n";
}
