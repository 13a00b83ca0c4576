// Text of a log's numbers and the channels' states row by row, shared by
// the log file and the CSV export.
#pragma once

#include "logging/LogStore.h"

#include <QByteArray>
#include <charconv>
#include <cstdint>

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
