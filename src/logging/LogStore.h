// Sample storage of a weight log: the rows (time and weight) as two flat
// vectors with the weights' min/max envelopes, and per digital channel a step
// trace that keeps only the rows where its state changes.
#pragma once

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
    const std::vector<uint32_t> &ChangeRows() const { return m_rows; }
    const std::vector<int8_t> &ChangeStates() const { return m_states; }
    // Rows that hold a point of this channel.
    qsizetype PointCount(uint32_t RowCount) const;
    bool Empty() const { return m_rows.empty(); }
    void Clear();
    void Reserve(qsizetype Changes);

private:
    std::vector<uint32_t> m_rows;
    std::vector<int8_t> m_states;
};

// The rows of the log: time in seconds from the start, and weight in display
// units (NaN for a row without a weight: a loaded line with a time only).
// Times never decrease.
class LogStore
{
public:
    static constexpr double NoWeight = std::numeric_limits<double>::quiet_NaN();

    // Appends a row and returns its index. With Spread, when T is later than
    // the last row and the rows at the end share one time b after a row at
    // time f, the ones before the last of them are spread evenly between f
    // and b (the clock can give several replies one time); FirstChanged says
    // from which row on times changed.
    struct AppendResult
    {
        uint32_t Row;
        uint32_t FirstChanged;
    };
    AppendResult Append(double T, double Weight, bool Spread = true);

    qsizetype RowCount() const { return qsizetype(m_times.size()); }
    bool Empty() const { return m_times.empty(); }
    double Time(qsizetype Row) const { return m_times[size_t(Row)]; }
    double Weight(qsizetype Row) const { return m_weights[size_t(Row)]; }
    static bool HasWeight(double W) { return !std::isnan(W); }
    const std::vector<double> &Times() const { return m_times; }
    const std::vector<double> &Weights() const { return m_weights; }
    // The weights' min/max envelopes, kept up to date with every row.
    const WeightEnvelope &Envelope() const { return m_envelope; }

    // First row with time >= T, and first row with time > T.
    qsizetype LowerRow(double T) const;
    qsizetype UpperRow(double T) const;
    // Smallest and largest weight of rows [First, Last) (rows without a
    // weight skipped); false when there is none.
    bool WeightRange(qsizetype First, qsizetype Last, double &Min, double &Max) const;
    // Largest time, 0 when empty.
    double LastTime() const { return m_times.empty() ? 0 : m_times.back(); }

    void Clear();
    void Reserve(qsizetype Rows);

private:
    std::vector<double> m_times;
    std::vector<double> m_weights;
    WeightEnvelope m_envelope;
};
