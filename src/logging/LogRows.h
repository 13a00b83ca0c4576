// A read-only view of a log's rows (time in seconds from the start, weight in
// display units, NaN for a row without a weight), over either of the forms a
// log keeps them in: compact (times as whole milliseconds, weights as integer
// counts of a power-of-ten divisor: 8 bytes a row) or wide (two doubles a
// row, for values the compact form cannot hold exactly). Both give back
// exactly the doubles that were stored. Valid until the rows change.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

class LogRows
{
public:
    // The count of a row without a weight.
    static constexpr int32_t NoCount = std::numeric_limits<int32_t>::min();

    LogRows() = default;
    // Wide rows; the shorter span bounds the rows.
    LogRows(std::span<const double> Times, std::span<const double> Weights)
        : m_times(Times.data()), m_weights(Weights.data()),
          m_size(qsizetype(std::min(Times.size(), Weights.size())))
    {
    }
    // Any mix of the two forms (null where the other form is given).
    LogRows(const double *Times, const uint32_t *TimeMs, const double *Weights, const int32_t *Counts,
            double Divisor, qsizetype Size)
        : m_times(Times), m_timeMs(TimeMs), m_weights(Weights), m_counts(Counts), m_divisor(Divisor),
          m_size(Size)
    {
    }

    qsizetype Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    double Time(qsizetype Row) const { return m_timeMs ? m_timeMs[Row] / 1000.0 : m_times[Row]; }
    double Weight(qsizetype Row) const
    {
        if (!m_counts)
            return m_weights[Row];
        const int32_t c = m_counts[Row];
        return c == NoCount ? std::numeric_limits<double>::quiet_NaN() : c / m_divisor;
    }
    bool HasWeight(qsizetype Row) const
    {
        return m_counts ? m_counts[Row] != NoCount : m_weights[Row] == m_weights[Row];
    }
    // Whether row A's weight is below / above row B's (both have one).
    bool WeightBelow(qsizetype A, qsizetype B) const
    {
        return m_counts ? m_counts[A] < m_counts[B] : m_weights[A] < m_weights[B];
    }
    bool WeightAbove(qsizetype A, qsizetype B) const { return WeightBelow(B, A); }

    // First row with time >= T, and first row with time > T (times never
    // decrease).
    qsizetype LowerRow(double T) const
    {
        return Bisect([T](double Time) { return Time < T; });
    }
    qsizetype UpperRow(double T) const
    {
        return Bisect([T](double Time) { return Time <= T; });
    }

private:
    template <typename Before>
    qsizetype Bisect(Before IsBefore) const
    {
        qsizetype lo = 0, n = m_size;
        while (n > 0) {
            const qsizetype half = n / 2;
            if (IsBefore(Time(lo + half))) {
                lo += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return lo;
    }

    const double *m_times = nullptr;
    const uint32_t *m_timeMs = nullptr;
    const double *m_weights = nullptr;
    const int32_t *m_counts = nullptr;
    double m_divisor = 1;
    qsizetype m_size = 0;
};
