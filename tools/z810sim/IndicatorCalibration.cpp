// The simulated indicator's calibration: zero and span calibration and the
// direct mV/V values ("LDN", "LWN"), linearisation points ("LIC") and the
// calibration blocks ("BCA").
#include "Indicator.h"

#include "SimLog.h"

#include <QCryptographicHash>

#include <cmath>

namespace {

// The least signal change (mV/V) that a span calibration accepts.
constexpr double MinSpanSignal = 0.001;

// A calibration block: its number, 32 hex digits derived from the serial
// number, and a two-digit checksum (sum of the preceding bytes, modulo 256).
QByteArray blockChecksum(const QByteArray &body)
{
    // Each byte is added as unsigned, the low eight bits are kept, and they are formatted as two
    // upper-case hex digits, so a sum of 0x1A3 gives "A3".
    int sum = 0;
    for (char c : body)
        sum += uchar(c);
    return QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper();
}

bool validBlock(const QByteArray &text)
{
    // A block must be exactly 35 characters: a block number '0' to '4', then 34 hex digits. The
    // checksum is computed over the first 33 characters as given and compared without regard to
    // case.
    if (text.size() != 35 || text[0] < '0' || text[0] > '4')
        return false;
    for (int i = 1; i < text.size(); ++i) {
        if (!QByteArray("0123456789ABCDEFabcdef").contains(text[i]))
            return false;
    }
    return blockChecksum(text.left(33)) == text.mid(33).toUpper();
}

}  // namespace

QByteArray Indicator::makeBlock(const QByteArray &serial, int n)
{
    // The upper-cased SHA-1 hex of serial, ":cal:" and n supplies the 32 digits, so a block
    // depends only on the serial and n, and its checksum matches validBlock.
    const QByteArray hash =
        QCryptographicHash::hash(serial + ":cal:" + QByteArray::number(n), QCryptographicHash::Sha1).toHex().toUpper();
    const QByteArray body = QByteArray::number(n) + hash.left(32);
    return body + blockChecksum(body);
}

void Indicator::startCalibration(CalibrationRun &run, std::function<int()> finish)
{
    // Each start replaces any run in progress, including its remaining polls and its finish step.
    run.active = true;
    // calSteps is the number of polls that answer status 1 before the run finishes.
    run.pollsLeft = m_options.calSteps;
    run.finish = std::move(finish);
}

QByteArray Indicator::calibration(const QByteArray &mnemonic, bool query, const QByteArray &args,
                                  const QByteArray &command, const SessionContext &context)
{
    const bool zero = mnemonic == "LDN";
    CalibrationRun &run = zero ? m_zeroRun : m_spanRun;
    int &value = zero ? m_directZero : m_directSpan;
    // A query answers "value,status". Status is 0 when idle, 1 while polls remain, and then the
    // finish code once; the run is then inactive and answers 0 again. With calSteps 2, the polls
    // read 1, 1, then the result.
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
                // A pending calError takes the place of the first finishing run's result. The
                // finish step then never runs, so the stored values stay as they were.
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
                // The new zero is the present signal times 10000. A value outside ±32000 returns
                // 101 and keeps the old zero. Success clears the zero offset and tare, which are
                // held as signal.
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
                // This scales the measured rise to full scale. With zero 0.05, signal 1.05 and a
                // calibration weight of half the full scale, it gives 0.05 + 1.0 × 2 = 2.05 mV/V,
                // stored as 20500. A span equal to the zero returns 104.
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
    // A direct value is stored at once, but a run whose finish returns 0 still starts, so polls
    // report 1 for calSteps polls before reporting 0.
    startCalibration(run, [] { return 0; });
    return "0";
}

QByteArray Indicator::linearisation(bool query, const QByteArray &args, const QByteArray &command,
                                    const SessionContext &context)
{
    QList<setlines::RawField> fields;
    setlines::splitFields(args, fields);
    qint64 n = 0;
    // Points are numbered 1 to 10 and stored at index n − 1.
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
    // If w is 1000 and the reading is 950 counts, the correction is (1000 − 950) × 100 / 1000 = 5,
    // clamped to ±150. A reading of 999 rounds to 0, which then becomes 1.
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
        // The chosen block's query answers with the next block, and block 4 wraps to block 0. This
        // happens for wrongCalBlockTimes answers, or every time when that count is 0.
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
    // A valid block is stored, upper-cased, under the number in its first character.
    m_blocks[args[0] - '0'] = args.toUpper();
    m_log.event(context.label, "calibration block " + args.left(1) + " restored");
    return "0";
}
