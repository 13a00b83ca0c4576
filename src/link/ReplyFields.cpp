#include "link/ReplyFields.h"

#include <QString>

namespace {

// Digits stop adding to a value once it is past this (far outside the
// 32-bit range, far inside the 64-bit one).
constexpr uint64_t Saturated = uint64_t(1) << 40;

} // namespace

bool ReplyFields::FitsInt32(uint64_t Magnitude, bool Negative)
{
    return Magnitude <= (Negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX));
}

bool ReplyFields::Parse(const QByteArray &Text, bool SkipMnemonic)
{
    m_texts.clear();
    m_values.fill(0);
    m_numeric.fill(false);

    enum class State { Empty, Numeric, NotNumeric };

    QByteArray field;
    State state = State::Empty;
    // Held wider than the 32-bit value it becomes; once past that range it
    // stops growing (a long digit run cannot overflow it) and the field is
    // out of range.
    uint64_t value = 0;
    bool negative = false;
    bool quoted = false;
    bool full = false;

    auto endField = [&]() {
        if (quoted || full)
            return;
        const int n = int(m_texts.size());
        m_texts.append(field);
        // A number beyond the 32-bit range is refused, never wrapped: the
        // field is then not numeric.
        const bool numeric = state == State::Numeric && FitsInt32(value, negative);
        const int64_t v = numeric && negative ? -int64_t(value) : int64_t(value);
        m_values[n] = numeric ? int32_t(v) : 0;
        m_numeric[n] = numeric;
        if (m_texts.size() == MaxFields)
            full = true;
        field.clear();
        state = State::Empty;
        value = 0;
        negative = false;
    };

    const int start = SkipMnemonic ? 3 : 0;
    for (int i = start; i < Text.size() && !full; ++i) {
        const char c = Text.at(i);
        if (c >= '0' && c <= '9') {
            if (value <= Saturated)
                value = value * 10u + uint64_t(c - '0');
            state = State::Numeric;
            field.append(c);
        } else if (c == ' ' || c == '+' || c == '.') {
            field.append(c);
        } else if (c == '-') {
            negative = true;
            field.append(c);
        } else if (c == '"') {
            quoted = !quoted;
            if (quoted)
                field.clear();
        } else if (c == ',' && !quoted) {
            endField();
        } else if (c == ',') {
            field.append(c);
        } else {
            value = 0;
            state = State::NotNumeric;
            field.append(c);
        }
    }
    const bool balanced = !quoted;
    endField();
    return balanced;
}

bool ReplyFields::GetInt(int n, int Min, int Max, int &Value) const
{
    if (n < 1 || n > MaxFields || !m_numeric[n - 1])
        return false;
    const int v = m_values[n - 1];
    if (v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

bool ReplyFields::GetText(int n, int MinLen, int MaxLen, QByteArray &Value) const
{
    if (n < 1 || n > MaxFields || n > m_texts.size())
        return false;
    const QByteArray &t = m_texts.at(n - 1);
    if (t.size() < MinLen || t.size() > MaxLen)
        return false;
    Value = t;
    return true;
}

bool ReplyFields::GetText(int n, int MinLen, int MaxLen, QString &Value) const
{
    QByteArray bytes;
    if (!GetText(n, MinLen, MaxLen, bytes))
        return false;
    Value = QString::fromLatin1(bytes);
    return true;
}
