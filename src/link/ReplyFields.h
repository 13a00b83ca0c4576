// Reply field parser: splits a reply or a settings line into at most 20
// comma-separated fields, each with its text and, where it reads as a number,
// its integer value. A number outside the 32-bit range (99999999999) is not
// numeric: it is refused like any text, never wrapped into the range.
#pragma once

#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>

class ReplyFields
{
public:
    static constexpr int MaxFields = 20;

    // Splits Text into fields. With SkipMnemonic the first three characters are
    // not looked at. Returns true when the quotes are balanced.
    bool Parse(const QByteArray &Text, bool SkipMnemonic = false);

    // Field n (from 1) when it is numeric and lies in [Min, Max].
    bool GetInt(int n, int Min, int Max, int &Value) const;
    // Field n (from 1) when it exists and its length lies in [MinLen, MaxLen];
    // Value is left untouched otherwise.
    bool GetText(int n, int MinLen, int MaxLen, QByteArray &Value) const;
    bool GetText(int n, int MinLen, int MaxLen, QString &Value) const;

    int FieldCount() const { return int(m_texts.size()); }
    // True when a number of this magnitude and sign is a 32-bit integer.
    static bool FitsInt32(uint64_t Magnitude, bool Negative);

    // The fields as parsed: the texts, and at the same index whether each is
    // numeric and its value (0 when not numeric).
    const QList<QByteArray> &Texts() const { return m_texts; }
    const std::array<int32_t, MaxFields> &Values() const { return m_values; }
    const std::array<bool, MaxFields> &Numeric() const { return m_numeric; }

private:
    std::array<int32_t, MaxFields> m_values {};
    std::array<bool, MaxFields> m_numeric {};
    QList<QByteArray> m_texts;
};
