// The simulated load cell and what shows it: the load on the platform, the
// readings and the weight reply ("MSV?"), the display ("FPL?") and the
// front-panel keys.
#include "Indicator.h"

#include "SimLog.h"
#include "face_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Count-by steps picked by field 4 of IAD1 or IAD2, which is clamped to 1..7 and used one-based: a
// setting of 3 picks 5 counts per displayed step.
constexpr int CountBy[] = {1, 2, 5, 10, 20, 50, 100};

// Integer power of ten by repeated multiplication; zero or negative n gives 1.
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
        // Pads with leading zeros so at least one digit stays before the point: 7 with 3 decimals
        // becomes "0007", then "0.007".
        if (digits.size() < decimals + 1)
            digits.prepend(QByteArray(decimals + 1 - digits.size(), '0'));
        digits.insert(digits.size() - decimals, '.');
    }
    return counts < 0 ? '-' + digits : digits;
}

// Deterministic noise in [-0.5, 0.5) for a time slot.
double noiseOf(quint32 seed, qint64 slot)
{
    // Mixes slot and seed into 64 bits, so the same seed and the same 100 ms slot give the same
    // noise on every run; the low 24 bits become the fraction.
    quint64 x = (quint64(slot) + 0x9E3779B97F4A7C15ull) * (quint64(seed) * 2 + 1);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return double(x & 0xFFFFFF) / double(0x1000000) - 0.5;
}

constexpr double Pi = 3.14159265358979323846;

}  // namespace

QByteArray Indicator::pressKey(const QByteArray &args, const QByteArray &command, const SessionContext &context)
{
    QList<setlines::RawField> fields;
    setlines::splitFields(args, fields);
    qint64 n = 0, longPress = 0;
    // Accepts one or two fields: a key number from 1 to face::KeyCount and, optionally, a 1 that
    // marks a long press; anything else, a second field of 0 included, is refused.
    if (fields.isEmpty() || fields.size() > 2 || !setlines::readInt(fields[0].text, n) || n < 1
        || n > face::KeyCount
        || (fields.size() == 2 && (!setlines::readInt(fields[1].text, longPress) || longPress != 1)))
        return refuse(command, "no such key", context);
    // The key map is zero-based, so the key sent as 1 is key 0.
    const int key = int(n) - 1;
    const QByteArray name = face::keyLabel(key);
    // Keys 0 to 5 of the key map are the keys that the LBT settings lock.
    if (key != face::KeyPower && field("LBT" + QByteArray::number(key), 2, 1) == 0) {
        m_log.event(context.label, "key " + name + " locked");
        return "0";
    }
    // In standby only the power key acts; it is also the one key the lock check above spares.
    if (m_standby && key != face::KeyPower) {
        m_log.event(context.label, "key " + name + " ignored in standby");
        return "0";
    }
    const qint64 now = nowMs();
    switch (key) {
    case face::KeyZero:
        // Zeroing stores the current signal above the calibrated zero, so grossUnitsAt gives 0 at
        // this instant.
        m_zeroOffset = signalAt(now) - m_directZero / 10000.0;
        break;
    case face::KeyTare:
        if (longPress) {
            m_tare = 0;
            m_net = false;
        } else {
            // The tare is kept as signal above the zero offset, not in units; readAt converts it
            // with signalToUnits each time.
            m_tare = signalAt(now) - m_directZero / 10000.0 - m_zeroOffset;
            m_net = true;
        }
        break;
    case face::KeyGrossNet:
        m_net = !m_net;
        break;
    case face::KeyF1:
        m_hold = !m_hold;
        // A reading is captured on every press, but segments shows it only while m_hold is set.
        m_held = readAt(now);
        break;
    case face::KeyF2:
        // segments lights every segment until two seconds from now.
        m_testUntil = now + 2000;
        break;
    case face::KeyF3:
        break;
    case face::KeyPower:
        // Only a long press toggles standby; a short press of power just logs.
        if (longPress)
            m_standby = !m_standby;
        break;
    }
    m_log.event(context.label, "key " + name + (longPress ? " long" : ""));
    return "0";
}


// Counts per unit: ten to the power of the decimals in IAD1 field 3, e.g. 100 for two decimals.
double Indicator::unitScale() const { return double(pow10(int(field("IAD1", 3)))); }

double Indicator::loadAt(qint64 ms) const
{
    const double base = m_options.weight;
    if (m_options.steady)
        return base;
    // One display step in units: with count-by setting 3 (5 counts) and two decimals, e is 0.05.
    const double e = CountBy[qBound(qint64(1), field("IAD1", 4, 1), qint64(7)) - 1] / unitScale();
    // The noise is at most 0.35 e either way and changes every 100 ms slot.
    const double noise = noiseOf(m_options.seed, ms / 100) * 0.7 * e;
    // Every 20 s something happens: first the load is lifted off for a few
    // seconds and put back, the next two times it is only disturbed.
    const qint64 cycle = ms / 20000;
    // p is the second within the 20 s cycle; cycles 0, 3, 6 and so on lift the load, the others
    // ring.
    const double p = (ms % 20000) / 1000.0;
    double load = base;
    if (cycle % 3 == 0) {
        // Lift: falls linearly to 0 over 12 to 13 s, stays off until 17 s, returns over 17 to 18 s
        // with a 3 Hz wobble of 5% of the load that fades out by 18 s.
        if (p >= 12 && p < 13)
            load = base * (13 - p);
        else if (p >= 13 && p < 17)
            load = 0;
        else if (p >= 17 && p < 18)
            load = base * (p - 17) + base * 0.05 * std::sin(2 * Pi * 3 * (p - 17)) * (18 - p);
    } else if (p >= 12 && p < 13.5) {
        // Disturbance: a 3 Hz swing decaying as exp(-2t), sized at 20 steps or 3% of the load,
        // whichever is larger; for 1000 units and e 0.05 that is 30 units.
        const double amplitude = std::max(std::abs(base) * 0.03, 20 * e);
        load = base + amplitude * std::sin(2 * Pi * 3 * (p - 12)) * std::exp(-(p - 12) * 2);
    }
    return load + noise;
}

double Indicator::signalAt(qint64 ms) const
{
    // Linear cell model: no load gives m_cellZero, m_cellFullScale of load gives m_cellSpan.
    return m_cellZero + loadAt(ms) / m_cellFullScale * (m_cellSpan - m_cellZero);
}

double Indicator::grossUnitsAt(qint64 ms) const
{
    return signalToUnits(signalAt(ms) - m_directZero / 10000.0 - m_zeroOffset);
}

double Indicator::signalToUnits(double signal) const
{
    // Calibration points are stored in ten-thousandths of signal; equal points would divide by
    // zero, so 0 is returned.
    const double z = m_directZero / 10000.0, s = m_directSpan / 10000.0;
    if (std::abs(s - z) < 1e-9)
        return 0;
    // A signal of span minus zero maps to the full scale of IAD1 field 2 in units: 10000 counts at
    // two decimals gives 100 units.
    return signal / (s - z) * (field("IAD1", 2) / unitScale());
}

Indicator::Reading Indicator::readAt(qint64 ms) const
{
    Reading r;
    r.decimals = int(field("IAD1", 3));
    const double scale = unitScale();
    const double gross = grossUnitsAt(ms);
    // Weigh mode from WMD field 1 made zero-based; in mode 0 range 2 is never chosen.
    const int weighMode = int(field("WMD", 1, 1)) - 1;
    const qint64 fs1 = field("IAD1", 2), fs2 = field("IAD2", 2);
    const qint64 e1 = CountBy[qBound(qint64(1), field("IAD1", 4, 1), qint64(7)) - 1];
    const qint64 e2 = CountBy[qBound(qint64(1), field("IAD2", 4, 1), qint64(7)) - 1];
    const qint64 rawCounts = qRound64(gross * scale);
    r.range = weighMode != 0 && rawCounts > fs1 ? 2 : 1;
    const qint64 e = r.range == 2 ? e2 : e1;
    // Rounds to the step: 12.347 units at scale 100 and e 5 gives 1234.7 / 5, rounded to 247,
    // times 5 is 1235 counts.
    r.grossCounts = qRound64(gross * scale / e) * e;
    const double tare = signalToUnits(m_tare);
    const qint64 net = qRound64((gross - tare) * scale / e) * e;
    r.shownCounts = m_net ? net : r.grossCounts;
    // Not rounded to the step but kept in tenths of a count, for the extra decimal of the
    // high-resolution reply.
    r.fineCounts = qRound64(((m_net ? gross - tare : gross)) * scale * 10);
    const qint64 capacity = weighMode == 0 ? fs1 : fs2;
    // Out of range above capacity plus nine steps or below minus capacity; capacity is the full
    // scale of the top range in use.
    r.outOfRange = r.grossCounts > capacity + 9 * e || r.grossCounts < -capacity;
    r.centreZero = r.grossCounts == 0;
    if (!m_options.steady) {
        // Motion means a change of more than one step against the load 300 ms earlier; a steady
        // load never reports motion.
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
        // Bit n flips every (n+2)*700 ms: bit 0 every 1.4 s, bit 7 every 6.3 s.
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
    // Status word: inputs 0 to 3 in bits 4 to 7, bit 0 net, bit 1 stable, bit 2 out of range, bit
    // 8 centre of zero.
    int status1 = (io & 0x0F) << 4;
    if (m_net)
        status1 |= 1;
    if (!r.motion)
        status1 |= 2;
    if (r.outOfRange)
        status1 |= 4;
    if (r.centreZero)
        status1 |= 256;
    // High resolution (IAD1 field 5 set to 1) sends the tenth-count value with one decimal more
    // than the display.
    QByteArray reply = highResolution ? withDecimals(r.fineCounts, r.decimals + 1) : withDecimals(r.shownCounts, r.decimals);
    reply += ',' + QByteArray::number(r.range) + ',' + QByteArray::number(status1);
    // Long format appends all eight I/O bits as one decimal number.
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
    // While held, the display shows the reading captured by F1 instead of the live one.
    const Reading r = m_hold ? m_held : readAt(now);
    QByteArray text;
    int pointCell = -1;
    if (r.outOfRange) {
        text = r.grossCounts < 0 ? " -UL- " : " -OL- ";
    } else {
        const QByteArray shown = withDecimals(r.shownCounts, r.decimals);
        QByteArray chars = shown;
        chars.replace(".", "");
        // Digits that do not fit the cells, the minus sign included, show as overload or
        // underload, as a true out-of-range does.
        if (chars.size() > face::Cells) {
            text = r.shownCounts < 0 ? " -UL- " : " -OL- ";
        } else {
            text = chars.rightJustified(face::Cells, ' ');
            if (r.decimals > 0)
                pointCell = face::Cells - 1 - r.decimals;
        }
    }
    for (int cell = 0; cell < face::Cells; ++cell) {
        // Each bit of the glyph mask lights one slot of the cell, bit 0 for slot 0.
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
    // The range annunciator shows only in the multi-range weigh modes, where WMD field 1 is not 1.
    if (field("WMD", 1, 1) != 1)
        on[r.range == 2 ? face::AnnRange2 : face::AnnRange1] = true;
    return on;
}

QByteArray Indicator::panelReply()
{
    const QVector<bool> on = segments();
    QByteArray hex(face::HexDigits, '0');
    // Each lit segment ORs its bit into its hex digit, so face::HexDigits hex characters carry
    // every lit segment.
    for (int s = 0; s < on.size(); ++s) {
        if (on[s]) {
            const int k = face::hexDigitOf(s);
            const int v = QByteArray(1, hex[k]).toInt(nullptr, 16) | face::bitValueOf(s);
            hex[k] = face::hexChar(v);
        }
    }
    return hex + ",0";
}
