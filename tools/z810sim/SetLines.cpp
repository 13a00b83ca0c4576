/*
 * Describes each settings command as a line form in one table, built once on first use, listing
 * its fields with their kinds and ranges and whether field 1 is an element index. parseSet looks
 * up the form, splits the argument text with splitFields, checks each field with checkField and
 * builds both the storage key and the canonical line. queryKey uses the same table to turn a query
 * into that storage key and the head its reply leaves off. BDX lines take their fields from
 * bdxFields by port, with portExists deciding which ports exist, and allKeys lists every key in
 * display order.
 */
#include "SetLines.h"

#include <QHash>

namespace setlines {

namespace {

// Skip marks a field the indicator does not read: any text is accepted there and the canonical
// line leaves it empty.
enum class Kind { Int, Text, Skip };

struct Field
{
    Kind kind;
    // For Int the accepted value range, for Text the accepted length in bytes.
    qint64 lo;
    qint64 hi;
};

constexpr Field I(qint64 lo, qint64 hi) { return {Kind::Int, lo, hi}; }
constexpr Field T(qint64 lo, qint64 hi) { return {Kind::Text, lo, hi}; }
constexpr Field Skip{Kind::Skip, 0, 0};

// Kinds of lines: a plain line, or one whose field 1 is an index that selects
// the element (a range, a key, a port ...).
struct LineForm
{
    bool indexed = false;
    qint64 indexLo = 0, indexHi = 0;
    bool indexInHead = false;  // the query's reply head carries the index (LBT0, ...)
    QList<Field> fields;       // fields after the index, from field 1 (or 2 when indexed)
};

const QHash<QByteArray, LineForm> &lineForms()
{
    // A function-local static, so the table is built once, on the first call, and shared by every
    // later lookup.
    static const QHash<QByteArray, LineForm> table = [] {
        QHash<QByteArray, LineForm> t;
        const auto plain = [&](const char *m, QList<Field> f) { t.insert(m, LineForm{false, 0, 0, false, f}); };
        const auto indexed = [&](const char *m, qint64 lo, qint64 hi, bool inHead, QList<Field> f) {
            t.insert(m, LineForm{true, lo, hi, inHead, f});
        };
        plain("IDN", {T(0, 10)});
        plain("ADR", {I(0, 31)});
        // IAD holds ranges 1 and 2; field 1 is the range, fields 2 to 7 follow.
        indexed("IAD", 1, 2, false, {I(0, 999999), I(0, 5), I(1, 7), I(0, 1), I(0, 999999), I(0, 1)});
        plain("CWT", {I(0, 999999)});
        plain("WMD", {I(1, 3), I(0, 2)});
        plain("ENU", {I(0, 6)});
        plain("ICR", {I(10, 100)});
        plain("ASF", {I(0, 14), I(0, 2)});
        indexed("LBT", 0, 5, true, {I(0, 2)});
        plain("MTD", {I(0, 15)});
        plain("PFT", {T(0, 100)});
        plain("AFT", {T(0, 20)});
        indexed("PST", 1, 6, true, {T(0, 30)});
        // PRS field 1 is skipped: its set line keeps it empty whatever was sent.
        plain("PRS", {Skip, I(1, 8), I(1, 6), I(0, 20), I(0, 10), I(1, 4), I(0, 2), I(0, 255), I(0, 255), I(0, 255)});
        plain("ZST", {I(0, 1), I(0, 15), I(1, 4), I(0, 999999)});
        indexed("FBT", 1, 3, true, {I(0, 14)});
        indexed("RBT", 1, 8, true, {I(0, 22)});
        plain("BUZ", {I(0, 1)});
        plain("ETH", {I(0, 1), T(7, 15), T(7, 15), T(7, 15), T(7, 15), T(7, 15), T(7, 23), T(0, 64), T(0, 255),
                      T(7, 15)});
        indexed("BDX", 0, 17, false, {});  // fields depend on the port, see bdxFields
        indexed("LIV", 1, 8, false,
                {I(0, 11), I(1, 2), Skip, I(-99999, 999999), I(0, 999999), I(0, 999999), I(1, 2), I(0, 1), I(0, 4),
                 I(0, 3), I(0, 2)});
        plain("LIW", {I(100, 60000), I(100, 60000), I(1, 20), I(0, 20), I(0, 1), I(0, 60000)});
        plain("MBS", {I(0, 1), I(502, 65535)});
        plain("AOC", {I(0, 1), I(0, 3), I(0, 65535), I(0, 65535), I(0, 2), I(0, 1), I(0, 1)});
        plain("CLK", {I(0, 23), I(0, 59), I(0, 59), I(0, 31), I(1, 12), I(0, 99)});
        plain("CFM", {I(0, 1), I(0, 5)});
        plain("QAF", {I(0, 1), I(0, 2097), I(1, 12), I(1, 31)});
        plain("BRT", {I(0, 100)});
        plain("UNT", {I(0, 6), I(0, 5), I(1, 999999), I(0, 1)});
        return t;
    }();
    return table;
}

bool portExists(qint64 p, bool serialPorts)
{
    // Ports 0 to 17 with four gaps; 10 and 17 exist only with the extra serial ports, so a unit
    // without them has 12 ports.
    if (p < 0 || p > 17 || p == 8 || p == 9 || p == 15 || p == 16)
        return false;
    if ((p == 10 || p == 17) && !serialPorts)
        return false;
    return true;
}

// Fields 2.. of a BDX line for port p.
QList<Field> bdxFields(qint64 p)
{
    const QList<Field> unused(7, Skip);  // fields 3 to 9 of the network ports
    switch (p) {
    case 4:  // TCP input: port number and time-out
        // Port 4 reads only fields 10 and 11; fields 2 to 9 stay empty in its set line.
        return QList<Field>(8, Skip) << I(0, 65535) << I(0, 86400);
    case 5:  // TCP input with its type
        return QList<Field>{I(0, 5)} << unused << I(0, 65535) << I(0, 86400);
    case 11:
    case 12:  // outgoing UDP: type, port number, destination address
        // Fields 10 to 12: port number, an unread field, then the destination address of 7 to 15
        // characters.
        return QList<Field>{I(0, 5)} << unused << I(0, 65535) << Skip << T(7, 15);
    case 13:
    case 14:  // incoming UDP: type and port number
        return QList<Field>{I(0, 5)} << unused << I(0, 65535);
    default:  // serial ports, full form
        // Serial ports take eight fields, numbered 2 to 9.
        return {I(0, 9), I(1, 10), I(0, 2), I(7, 8), I(1, 2), I(0, 1), I(0, 1), I(0, 1)};
    }
}

bool checkField(const Field &f, const RawField &raw, int number, QByteArray &canonical, qint64 &value,
                QByteArray &why)
{
    value = 0;
    switch (f.kind) {
    case Kind::Skip:
        canonical.clear();
        return true;
    case Kind::Int:
        // A quoted number is refused, so a number in quotes never passes as an Int.
        if (raw.quoted || !readInt(raw.text, value)) {
            why = "field " + QByteArray::number(number) + " is not a number";
            return false;
        }
        if (value < f.lo || value > f.hi) {
            why = "field " + QByteArray::number(number) + " out of range " + QByteArray::number(f.lo) + ".."
                  + QByteArray::number(f.hi);
            return false;
        }
        // Reprinted in decimal, so "+007" is stored as 7.
        canonical = QByteArray::number(value);
        return true;
    case Kind::Text:
        // Text is checked by length only; quotes are optional on input but always present in the
        // canonical line.
        if (raw.text.size() < f.lo || raw.text.size() > f.hi) {
            why = "field " + QByteArray::number(number) + " length out of range " + QByteArray::number(f.lo) + ".."
                  + QByteArray::number(f.hi);
            return false;
        }
        canonical = '"' + raw.text + '"';
        return true;
    }
    return false;
}

}  // namespace

bool splitFields(const QByteArray &args, QList<RawField> &fields)
{
    fields.clear();
    RawField current;
    bool inQuotes = false;
    // Quote marks are dropped and only switch the comma rule; one quote anywhere marks the field
    // quoted: a,"b,c" gives a and a quoted b,c.
    for (char c : args) {
        if (c == '"') {
            inQuotes = !inQuotes;
            current.quoted = true;
        } else if (c == ',' && !inQuotes) {
            fields.append(current);
            current = RawField();
        } else {
            current.text += c;
        }
    }
    // The last field is always appended, so an empty text gives one empty field and a trailing
    // comma adds an empty field.
    fields.append(current);
    return !inQuotes;
}

bool readInt(const QByteArray &text, qint64 &value)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // An empty text or a sign alone fails; at most 10 digits, so the value stays far below the
    // qint64 limit.
    if (i >= text.size() || text.size() - i > 10)
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool isSettingsMnemonic(const QByteArray &mnemonic) { return lineForms().contains(mnemonic); }

bool isProtected(const QByteArray &mnemonic)
{
    static const QList<QByteArray> list = {"CWT", "ENU", "IAD", "ICR", "LBT", "MTD", "WMD", "ZST"};
    return list.contains(mnemonic);
}

bool hasSerialPorts(qint64 optionCode)
{
    // Compares against three fixed option codes; any other code means no extra serial ports.
    return optionCode == 0x01FE0000 || optionCode == 0x02080001 || optionCode == 0x083F0000;
}

bool parseSet(const QByteArray &mnemonic, const QByteArray &args, bool serialPorts, SetLine &out, QByteArray &why)
{
    const auto it = lineForms().constFind(mnemonic);
    if (it == lineForms().constEnd()) {
        why = "unknown setting";
        return false;
    }
    const LineForm &form = *it;
    QList<RawField> raw;
    if (!splitFields(args, raw)) {
        why = "unbalanced quotes";
        return false;
    }

    QList<Field> fields = form.fields;
    QList<QByteArray> canonical;
    out.ints.clear();
    // The key starts as the bare mnemonic and gains the index below for indexed lines.
    out.key = mnemonic;
    int first = 0;  // raw index of the first value field
    if (form.indexed) {
        qint64 index = 0;
        // The index must be an unquoted number in the form's range; for BDX the port must also
        // exist on this hardware.
        if (raw.isEmpty() || raw[0].quoted || !readInt(raw[0].text, index) || index < form.indexLo
            || index > form.indexHi || (mnemonic == "BDX" && !portExists(index, serialPorts))) {
            why = "no such element";
            return false;
        }
        if (mnemonic == "BDX")
            fields = bdxFields(index);
        if (mnemonic == "IAD" && index == 2) {
            // Decimal point, high resolution, additive tare and sense check are
            // shared by both ranges and taken from range 1 only.
            for (int i : {1, 3, 4, 5})
                fields[i] = Skip;
        }
        canonical.append(QByteArray::number(index));
        // The index is field 1, so ints keeps the field numbering that SetLine promises.
        out.ints.append(index);
        out.key += QByteArray::number(index);
        first = 1;
    }
    for (int i = 0; i < fields.size(); ++i) {
        const int number = first + i + 1;
        // Skipped fields may be absent; raw fields beyond the form's list are ignored.
        if (fields[i].kind != Kind::Skip && first + i >= raw.size()) {
            why = "field " + QByteArray::number(number) + " missing";
            return false;
        }
        QByteArray text;
        qint64 value = 0;
        if (!checkField(fields[i], first + i < raw.size() ? raw[first + i] : RawField(), number, text, value, why))
            return false;
        canonical.append(text);
        out.ints.append(value);
    }
    // Example: IAD with 2,20000,9,5,1,0,1 gives key IAD2 and line IAD2,20000,,5,,, because range 2
    // skips four fields.
    out.line = mnemonic + canonical.join(',');
    return true;
}

bool queryKey(const QByteArray &mnemonic, const QByteArray &args, bool serialPorts, QByteArray &key,
              QByteArray &head)
{
    const auto it = lineForms().constFind(mnemonic);
    // IDN is in the table but has no stored line to answer from here.
    if (it == lineForms().constEnd() || mnemonic == "IDN")
        return false;
    if (!it->indexed) {
        // Plain lines take no argument, and their head is the mnemonic alone.
        if (!args.isEmpty())
            return false;
        key = head = mnemonic;
        return true;
    }
    qint64 index = 0;
    // Unlike a set, the whole argument must be one number: LBT?3 passes, LBT?3,1 does not.
    if (!readInt(args, index) || index < it->indexLo || index > it->indexHi
        || (mnemonic == "BDX" && !portExists(index, serialPorts)))
        return false;
    key = mnemonic + QByteArray::number(index);
    // With the index in the head, LBT?3 gets head LBT3, and the stored LBT3,1 answers 1; IAD keeps
    // head IAD, so its answer starts with the index.
    head = it->indexInHead ? key + ',' : mnemonic;
    return true;
}

QList<QByteArray> allKeys(bool serialPorts)
{
    // The order follows the settings listing, not the table, with each element of an indexed line
    // listed on its own.
    QList<QByteArray> keys = {"IDN", "ADR", "IAD1", "IAD2", "CWT", "WMD", "ENU", "ICR", "ASF"};
    for (int n = 0; n <= 5; ++n)
        keys << "LBT" + QByteArray::number(n);
    keys << "MTD" << "PFT" << "AFT";
    for (int n = 1; n <= 6; ++n)
        keys << "PST" + QByteArray::number(n);
    keys << "PRS" << "ZST";
    for (int n = 1; n <= 3; ++n)
        keys << "FBT" + QByteArray::number(n);
    for (int n = 1; n <= 8; ++n)
        keys << "RBT" + QByteArray::number(n);
    keys << "BUZ" << "ETH";
    // BDX keys appear only for ports that portExists allows on this hardware.
    for (int p = 0; p <= 17; ++p) {
        if (portExists(p, serialPorts))
            keys << "BDX" + QByteArray::number(p);
    }
    for (int n = 1; n <= 8; ++n)
        keys << "LIV" + QByteArray::number(n);
    keys << "LIW" << "MBS" << "AOC" << "CLK" << "CFM" << "QAF" << "BRT" << "UNT";
    return keys;
}

}  // namespace setlines
