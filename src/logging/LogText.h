// Text of a log's numbers and the channels' states row by row, shared by
// the log file and the CSV export.
#pragma once

#include "logging/LogStore.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace logtext {

// Shortest text that reads back as Value.
inline void AppendShortest(QByteArray &Out, double Value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    if (r.ec == std::errc())
        Out.append(buf, r.ptr - buf);
}

// Fixed-point text, point separator whatever the locale. The buffer holds
// every finite double with a few decimals (a hand-edited file can hold a
// hundred-digit time); should it not, the shortest form is written.
inline void AppendFixed(QByteArray &Out, double Value, int Decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
    if (r.ec == std::errc())
        Out.append(buf, r.ptr - buf);
    else
        AppendShortest(Out, Value);
}

// One line of a file, built in place and appended to its file's bytes at
// once: appending to a QByteArray a byte at a time costs a call and a
// capacity check each, and a week's log has 30 M lines. The longest line
// (two hundred-digit numbers, a local time, eight items) takes well under
// Capacity; should one not fit, what does not is left out rather than
// written past the buffer.
class LineText
{
public:
    static constexpr qsizetype Capacity = 1024;

    void Add(char C)
    {
        if (m_size < Capacity)
            m_data[m_size++] = C;
    }
    void Add(const char *Text, qsizetype Size)
    {
        const qsizetype n = std::min(Size, Capacity - m_size);
        std::memcpy(m_data + m_size, Text, size_t(n));
        m_size += n;
    }
    void Add(const QByteArray &Text) { Add(Text.constData(), Text.size()); }
    // Two decimal digits of V (0..99).
    void AddTwoDigits(int V)
    {
        Add(char('0' + V / 10 % 10));
        Add(char('0' + V % 10));
    }
    // As AppendShortest and AppendFixed.
    void AddShortest(double Value)
    {
        const auto r = std::to_chars(m_data + m_size, m_data + Capacity, Value);
        if (r.ec == std::errc())
            m_size = r.ptr - m_data;
    }
    void AddFixed(double Value, int Decimals)
    {
        const auto r = std::to_chars(m_data + m_size, m_data + Capacity, Value, std::chars_format::fixed, Decimals);
        if (r.ec == std::errc())
            m_size = r.ptr - m_data;
        else
            AddShortest(Value);
    }
    void AppendTo(QByteArray &Out)
    {
        Out.append(m_data, m_size);
        m_size = 0;
    }

private:
    char m_data[Capacity];
    qsizetype m_size = 0;
};

// Walks a channel's changes in row order.
class StateCursor
{
public:
    explicit StateCursor(const StepTrace &Trace) : m_trace(Trace) {}
    int8_t At(uint32_t Row)
    {
        const auto &rows = m_trace.ChangeRows();
        while (m_next < rows.size() && rows[m_next] <= Row)
            m_state = m_trace.ChangeStates()[m_next++];
        return m_state;
    }

private:
    const StepTrace &m_trace;
    size_t m_next = 0;
    int8_t m_state = StepTrace::NoPoint;
};

} // namespace logtext
