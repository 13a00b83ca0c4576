#include "logging/LogStore.h"

#include <algorithm>
#include <cmath>

void StepTrace::Set(uint32_t Row, int8_t State)
{
    const int8_t last = m_states.empty() ? NoPoint : m_states.back();
    if (State == last)
        return;
    if (!m_rows.empty() && m_rows.back() == Row) {
        // A second value for the same row replaces the first.
        m_states.back() = State;
        const int8_t before = m_states.size() > 1 ? m_states[m_states.size() - 2] : NoPoint;
        if (State == before) {
            m_rows.pop_back();
            m_states.pop_back();
        }
        return;
    }
    m_rows.push_back(Row);
    m_states.push_back(State);
}

qsizetype StepTrace::ChangeIndexAt(uint32_t Row) const
{
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), Row);
    return qsizetype(it - m_rows.begin()) - 1;
}

int8_t StepTrace::StateAt(uint32_t Row) const
{
    const qsizetype i = ChangeIndexAt(Row);
    return i < 0 ? NoPoint : m_states[size_t(i)];
}

qsizetype StepTrace::PointCount(uint32_t RowCount) const
{
    qsizetype n = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_states[i] == NoPoint)
            continue;
        const uint32_t end = i + 1 < m_rows.size() ? m_rows[i + 1] : RowCount;
        if (end > m_rows[i])
            n += end - m_rows[i];
    }
    return n;
}

void StepTrace::Clear()
{
    m_rows.clear();
    m_states.clear();
}

void StepTrace::Reserve(qsizetype Changes)
{
    m_rows.reserve(size_t(Changes));
    m_states.reserve(size_t(Changes));
}

namespace {

constexpr int MaxDecimals = 6;
constexpr double Pow10[MaxDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// T as whole milliseconds, when they give T back exactly. A negative zero
// ("-0.00" in a file) has none: it is kept as a double, so the file saves
// again as it was.
bool ExactMs(double T, uint32_t &Ms)
{
    if (!(T >= 0) || std::signbit(T))
        return false;
    const double ms = std::round(T * 1000);
    if (ms > double(UINT32_MAX) || ms / 1000.0 != T)
        return false;
    Ms = uint32_t(ms);
    return true;
}

} // namespace

LogRows LogStore::Rows() const
{
    return LogRows(m_wideTimes ? m_times.data() : nullptr, m_wideTimes ? nullptr : m_timeMs.data(),
                   m_wideWeights ? m_weights.data() : nullptr, m_wideWeights ? nullptr : m_counts.data(),
                   Pow10[m_decimals], m_size);
}

void LogStore::PutTime(size_t Row, double T)
{
    if (!m_wideTimes) {
        uint32_t ms = 0;
        if (ExactMs(T, ms)) {
            if (Row == m_timeMs.size())
                m_timeMs.push_back(ms);
            else
                m_timeMs[Row] = ms;
            return;
        }
        WidenTimes();
    }
    if (Row == m_times.size())
        m_times.push_back(T);
    else
        m_times[Row] = T;
}

void LogStore::PushWeight(double W)
{
    if (!m_wideWeights) {
        if (std::isnan(W)) {
            m_counts.push_back(LogRows::NoCount);
            return;
        }
        // The fewest decimals, no fewer than the rows' so far, at which W is
        // a count that gives it back exactly. A negative zero ("-0.00" in a
        // file) has no count: it is kept, as a double, so the file saves
        // again as it was.
        for (int d = m_decimals; d <= MaxDecimals && !(W == 0 && std::signbit(W)); ++d) {
            const double scaled = std::round(W * Pow10[d]);
            if (!(std::fabs(scaled) <= double(INT32_MAX)))
                break;
            if (scaled / Pow10[d] != W)
                continue;
            if (d > m_decimals) {
                // More decimals than before: the counts so far are scaled up,
                // when they all still fit.
                const int64_t factor = int64_t(Pow10[d - m_decimals]);
                if (m_maxCount * factor > INT32_MAX)
                    break;
                for (int32_t &c : m_counts) {
                    if (c != LogRows::NoCount)
                        c = int32_t(c * factor);
                }
                m_maxCount *= factor;
                m_decimals = d;
            }
            const int32_t c = int32_t(scaled);
            m_maxCount = std::max<int64_t>(m_maxCount, c < 0 ? -int64_t(c) : int64_t(c));
            m_counts.push_back(c);
            return;
        }
        WidenWeights();
    }
    m_weights.push_back(W);
}

void LogStore::WidenTimes()
{
    m_times.reserve(std::max(m_timeMs.capacity(), m_timeMs.size() + 1));
    for (uint32_t ms : m_timeMs)
        m_times.push_back(ms / 1000.0);
    m_timeMs.Release();
    m_wideTimes = true;
}

void LogStore::WidenWeights()
{
    const LogRows rows = Rows();
    m_weights.reserve(std::max(m_counts.capacity(), m_counts.size() + 1));
    for (qsizetype r = 0; r < qsizetype(m_counts.size()); ++r)
        m_weights.push_back(rows.Weight(r));
    m_counts.Release();
    m_wideWeights = true;
}

LogStore::AppendResult LogStore::Append(double T, double Weight, bool Spread)
{
    const uint32_t row = uint32_t(m_size);
    uint32_t first = row;
    if (Spread && m_size > 0 && T > LastTime()) {
        // Rows at the end that share one time b, after a row at time f: the
        // ones before the last are spread evenly between f and b.
        const LogRows rows = Rows();
        const double b = rows.Time(m_size - 1);
        qsizetype start = m_size - 1;
        while (start > 0 && rows.Time(start - 1) == b)
            --start;
        const qsizetype k = m_size - 1 - start;
        if (k > 0 && start > 0) {
            const double f = rows.Time(start - 1);
            for (qsizetype m = 1; m <= k; ++m) {
                double t = b - double(m) * (b - f) / double(k + 1);
                // Whole milliseconds keep the times compact; they stay
                // between f and b and in order.
                if (!m_wideTimes)
                    t = std::round(t * 1000) / 1000;
                PutTime(size_t(m_size - 1 - m), t);
            }
            first = uint32_t(start);
        }
    }
    PutTime(size_t(m_size), T);
    PushWeight(Weight);
    ++m_size;
    m_envelope.Extend(Rows());
    return {row, first};
}

bool LogStore::WeightRange(qsizetype First, qsizetype Last, double &Min, double &Max) const
{
    return m_envelope.WeightRange(Rows(), First, Last, Min, Max);
}

qsizetype LogStore::MemoryBytes() const
{
    return m_timeMs.MemoryBytes() + m_times.MemoryBytes() + m_counts.MemoryBytes() + m_weights.MemoryBytes()
           + m_envelope.MemoryBytes();
}

void LogStore::Clear()
{
    m_size = 0;
    m_timeMs.clear();
    m_counts.clear();
    // The wide columns go back to compact ones, their memory with them.
    m_times.Release();
    m_weights.Release();
    m_wideTimes = m_wideWeights = false;
    m_decimals = 0;
    m_maxCount = 0;
    m_envelope.Clear();
}

void LogStore::Reserve(qsizetype Rows)
{
    if (m_wideTimes)
        m_times.reserve(size_t(Rows));
    else
        m_timeMs.reserve(size_t(Rows));
    if (m_wideWeights)
        m_weights.reserve(size_t(Rows));
    else
        m_counts.reserve(size_t(Rows));
}
