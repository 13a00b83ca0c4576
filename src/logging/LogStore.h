// Sample storage of a weight log: the rows (time and weight) as two flat
// vectors with the weights' min/max envelopes, and per digital channel a step
// trace that keeps only the rows where its state changes.
#pragma once

#include "logging/RowColumn.h"
#include "logging/WeightEnvelope.h"

#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// One digital trace: (row, state) at each change. State is 0 (off), 1 (on) or
// NoPoint (the channel has no point at that row: kind "None", or a loaded
// line without the item). Before the first change every row is NoPoint.
class StepTrace
{
public:
    static constexpr int8_t NoPoint = -1;

    // The state at Row; Row is never below a row set before.
    void Set(uint32_t Row, int8_t State);
    int8_t StateAt(uint32_t Row) const;
    // Index of the change in force at Row, -1 when none.
    qsizetype ChangeIndexAt(uint32_t Row) const;

    qsizetype ChangeCount() const { return qsizetype(m_rows.size()); }
    const RowColumn<uint32_t> &ChangeRows() const { return m_rows; }
    const RowColumn<int8_t> &ChangeStates() const { return m_states; }
    // Rows that hold a point of this channel.
    qsizetype PointCount(uint32_t RowCount) const;
    bool Empty() const { return m_rows.empty(); }
    void Clear();
    void Reserve(qsizetype Changes);

private:
    RowColumn<uint32_t> m_rows;
    RowColumn<int8_t> m_states;
};

// The rows of the log: time in seconds from the start, and weight in display
// units (NaN for a row without a weight: a loaded line with a time only).
// Times never decrease.
//
// A week at 50 Hz is 30 M rows, so the rows are kept compact where that is
// exact: a time as whole milliseconds (uint32: up to 49 days), a weight as an
// integer count of 10^-d units (the indicator's own integer on the wire, d up
// to 6), 8 bytes a row. A log longer than memory holds has its columns in
// mapped files (RowColumn). The first time or weight that the compact form cannot
// give back exactly turns that column into doubles for good (a loaded file
// with odd values); Time and Weight always return exactly what was stored.
class LogStore
{
public:
    static constexpr double NoWeight = std::numeric_limits<double>::quiet_NaN();

    // Appends a row and returns its index. With Spread, when T is later than
    // the last row and the rows at the end share one time b after a row at
    // time f, the ones before the last of them are spread evenly between f
    // and b, to the millisecond (the clock can give several replies one
    // time); FirstChanged says from which row on times changed.
    struct AppendResult
    {
        uint32_t Row;
        uint32_t FirstChanged;
    };
    AppendResult Append(double T, double Weight, bool Spread = true);

    qsizetype RowCount() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    double Time(qsizetype Row) const { return Rows().Time(Row); }
    double Weight(qsizetype Row) const { return Rows().Weight(Row); }
    static bool HasWeight(double W) { return !std::isnan(W); }
    // A view of every row, valid until the next change.
    LogRows Rows() const;
    // The weights' min/max envelopes, kept up to date with every row.
    const WeightEnvelope &Envelope() const { return m_envelope; }

    // First row with time >= T, and first row with time > T.
    qsizetype LowerRow(double T) const { return Rows().LowerRow(T); }
    qsizetype UpperRow(double T) const { return Rows().UpperRow(T); }
    // Smallest and largest weight of rows [First, Last) (rows without a
    // weight skipped); false when there is none.
    bool WeightRange(qsizetype First, qsizetype Last, double &Min, double &Max) const;
    // Largest time, 0 when empty.
    double LastTime() const { return m_size == 0 ? 0 : Time(m_size - 1); }

    // Whether each column is still in its compact form, and the bytes the
    // rows and envelopes take (capacity, not size).
    bool CompactTimes() const { return !m_wideTimes; }
    bool CompactWeights() const { return !m_wideWeights; }
    qsizetype MemoryBytes() const;

    void Clear();
    void Reserve(qsizetype Rows);

private:
    void PutTime(size_t Row, double T);
    void PushWeight(double W);
    void WidenTimes();
    void WidenWeights();

    qsizetype m_size = 0;
    bool m_wideTimes = false;
    bool m_wideWeights = false;
    RowColumn<uint32_t> m_timeMs;
    RowColumn<double> m_times;
    // Weights: count / 10^m_decimals; m_maxCount bounds |count| for a rescale.
    RowColumn<int32_t> m_counts;
    int m_decimals = 0;
    int64_t m_maxCount = 0;
    RowColumn<double> m_weights;
    WeightEnvelope m_envelope;
};
