/*
 * Holds the settings model's static helpers and the free number-text helpers that the editor and
 * the compare code share. ExtractPart, JoinDotted and MacAddressHex take apart and rebuild dotted
 * or delimited address texts. DigitsToInt, FormatScaled and NormaliseDecimal move between edited
 * text and scaled integers. FormatScaled's output is what ShownValue and the out-of-range messages
 * display. Each helper is a pure function of its arguments and keeps no state.
 */
#include "settings/IndicatorSettings.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <limits>

const std::array<const char *, PortCount> SerialPortNames = {
    "SER.M.1A", "SER.M.1B", "SER.M.2A", "SER.M.2B", "TCP.IN.1", "TCP.IN.2",
    "SER.SLV",  "SER.HST",  "Unused",   "Unused",   "SER.1",    "UDP.O.1",
    "UDP.O.2",  "UDP.IN.1", "UDP.IN.2", "Unused",   "Unused",   "SER.2",
};

bool IndicatorSettings::HasSerialPorts(int OptionCode)
{
    // Only these three option codes count as variants with the extra serial ports; any other code,
    // 0 included, gives false.
    return OptionCode == 0x01FE0000 || OptionCode == 0x02080001 || OptionCode == 0x083F0000;
}

QByteArray IndicatorSettings::ExtractPart(const QByteArray &Text, int Index, char Delimiter)
{
    if (Index < 0)
        Index = 0;
    qsizetype start = 0;
    // Skips Index delimiters. For example, "a,b,c" with Index 1 gives "b", and Index 3 runs out of
    // delimiters and gives an empty text; "a," with Index 1 also gives an empty text, the part
    // after the last delimiter.
    for (int part = 0; part < Index; ++part) {
        const qsizetype next = Text.indexOf(Delimiter, start);
        if (next < 0)
            return QByteArray();
        start = next + 1;
    }
    qsizetype end = Text.indexOf(Delimiter, start);
    if (end < 0)
        end = Text.size();
    return Text.mid(start, end - start);
}

QByteArray IndicatorSettings::JoinDotted(const QByteArrayList &Parts)
{
    QByteArray result;
    for (qsizetype i = 0; i < Parts.size(); ++i) {
        const QByteArray digits = KeepDigits(Parts.at(i));
        // A part without digits voids the whole result, so ["192", "168 ", "x1"] gives "192.168.1"
        // but ["192", "", "1"] gives an empty text; an empty list also gives an empty text.
        if (digits.isEmpty())
            return QByteArray();
        if (i > 0)
            result.append('.');
        result.append(digits);
    }
    return result;
}

QByteArray IndicatorSettings::MacAddressHex(const QByteArray &Text)
{
    const bool dotted = Text.contains('.');
    // A dot anywhere selects decimal parts; otherwise ':' is used when present, else '-'.
    // Splitting uses the trimmed text, but every refusal returns the text as passed in.
    const char delimiter = dotted ? '.' : (Text.contains(':') ? ':' : '-');
    const QByteArrayList parts = Text.trimmed().split(delimiter);
    if (parts.size() != 6)
        return Text;
    QByteArrayList hex;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const int v = part.toInt(&ok, dotted ? 10 : 16);
        // Decimal parts may have up to three digits and hex parts up to two, each 0 to 255. For
        // example, "0.28.42.21.16.4" gives "00:1C:2A:15:10:04".
        if (!ok || part.isEmpty() || part.size() > (dotted ? 3 : 2) || v < 0 || v > 255)
            return Text;
        hex << QByteArray::number(v, 16).rightJustified(2, '0').toUpper();
    }
    return hex.join(':');
}

int DigitsToInt(const QByteArray &Text)
{
    // The limit is 2^31, one past INT32_MAX, so that a negative result can reach INT32_MIN.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    bool negative = false;
    for (const char c : Text) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            // Once past the 32-bit range the result is clamped anyway; stopping
            // here keeps the 64-bit sum from overflowing on long digit runs.
            if (value > limit)
                value = limit;
        }
    }
    // For example, "-1.5" gives -15. "9999999999" clamps to 2^31 and returns INT32_MAX; with a '-'
    // anywhere it returns INT32_MIN.
    if (negative)
        return int(-value); // -2^31 at most, which fits
    return value >= limit ? std::numeric_limits<int32_t>::max() : int(value);
}

QByteArray FormatScaled(int Value, int Decimals, char Separator)
{
    if (Decimals == 0)
        return QByteArray::number(Value);
    if (Decimals < 1 || Decimals > 5)
        return QByteArray();
    const bool negative = Value < 0;
    // Taking the magnitude in 64 bits lets INT32_MIN be negated without overflow.
    const int64_t magnitude = negative ? -int64_t(Value) : int64_t(Value);
    QByteArray digits = QByteArray::number(magnitude);
    // Pads with zeros so that at least one digit is left before the separator. For example, 5 with
    // 2 decimals becomes "005" and then "0.05"; -1234 with 2 decimals gives "-12.34".
    if (digits.size() <= Decimals)
        digits.prepend(QByteArray(Decimals + 1 - digits.size(), '0'));
    QByteArray result;
    result.reserve(digits.size() + 2);
    if (negative)
        result.append('-');
    result.append(digits.left(digits.size() - Decimals));
    result.append(Separator);
    result.append(digits.right(Decimals));
    return result;
}

QByteArray NormaliseDecimal(const QByteArray &Text, int Decimals, char Separator)
{
    qsizetype point = -1;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // The first '.' or ',' is the point whatever Separator is, so "12,3456" with 2 decimals
        // and '.' gives "12.34", and ".5" gives "0.50".
        if (Text.at(i) == '.' || Text.at(i) == ',') {
            point = i;
            break;
        }
    }
    QByteArray result = point < 0 ? Text : Text.left(point);
    if (result.isEmpty())
        result = "0";
    if (Decimals <= 0)
        return result;
    result.append(Separator);
    const QByteArray fraction = point < 0 ? QByteArray() : Text.mid(point + 1, Decimals);
    result.append(fraction);
    if (fraction.size() < Decimals)
        result.append(QByteArray(Decimals - fraction.size(), '0'));
    return result;
}

double DecimalTextToFloat(const QByteArray &Text)
{
    double value = 0;
    double divisor = 0;
    bool negative = false;
    for (const char c : Text) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            divisor = 1;
        else if (c >= '0' && c <= '9') {
            // The divisor stays 0 until a '.' is seen and then gains a factor of 10 per digit. For
            // example, "12.5" gives 125 / 10, and "12" ends with divisor 0, which becomes 1.
            divisor *= 10;
            value = value * 10 + (c - '0');
        }
    }
    if (divisor == 0)
        divisor = 1;
    return (negative ? -value : value) / divisor;
}

void RemoveCommonLines(QByteArrayList &Lines, const QByteArrayList &Others)
{
    if (Lines.size() < 2 || Others.isEmpty())
        return;
    // Case folding of the Latin-1 text compares without regard to letter case,
    // accented letters included.
    QSet<QString> folded;
    // Others is folded once into a set, so each line of Lines costs one lookup.
    folded.reserve(Others.size());
    for (const QByteArray &line : Others)
        folded.insert(QString::fromLatin1(line).toCaseFolded());
    Lines.removeIf([&](const QByteArray &line) {
        return folded.contains(QString::fromLatin1(line).toCaseFolded());
    });
}

QByteArray KeepDigits(const QByteArray &Text)
{
    QByteArray result;
    result.reserve(Text.size());
    for (const char c : Text)
        if (c >= '0' && c <= '9')
            result.append(c);
    return result;
}
