#include "logging/LogStore.h"

#include <algorithm>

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

LogStore::AppendResult LogStore::Append(double T, double Weight, bool Spread)
{
    const uint32_t row = uint32_t(m_times.size());
    uint32_t first = row;
    if (Spread && !m_times.empty() && T > m_times.back()) {
        // Rows at the end that share one time b, after a row at time f: the
        // ones before the last are spread evenly between f and b.
        const double b = m_times.back();
        size_t start = m_times.size() - 1;
        while (start > 0 && m_times[start - 1] == b)
            --start;
        const size_t k = m_times.size() - 1 - start;
        if (k > 0 && start > 0) {
            const double f = m_times[start - 1];
            for (size_t m = 1; m <= k; ++m)
                m_times[m_times.size() - 1 - m] = b - double(m) * (b - f) / double(k + 1);
            first = uint32_t(start);
        }
    }
    m_times.push_back(T);
    m_weights.push_back(Weight);
    m_envelope.Extend(m_weights);
    return {row, first};
}

qsizetype LogStore::LowerRow(double T) const
{
    return qsizetype(std::lower_bound(m_times.begin(), m_times.end(), T) - m_times.begin());
}

qsizetype LogStore::UpperRow(double T) const
{
    return qsizetype(std::upper_bound(m_times.begin(), m_times.end(), T) - m_times.begin());
}

bool LogStore::WeightRange(qsizetype First, qsizetype Last, double &Min, double &Max) const
{
    return m_envelope.WeightRange(m_weights, First, Last, Min, Max);
}

void LogStore::Clear()
{
    m_times.clear();
    m_weights.clear();
    m_envelope.Clear();
}

void LogStore::Reserve(qsizetype Rows)
{
    m_times.reserve(size_t(Rows));
    m_weights.reserve(size_t(Rows));
}
