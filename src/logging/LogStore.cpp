#include "logging/LogStore.h"

#include <algorithm>

void TStepTrace::Set(uint32_t Row, int8_t State)
{
    const int8_t last = FStates.empty() ? NoPoint : FStates.back();
    if (State == last)
        return;
    if (!FRows.empty() && FRows.back() == Row) {
        // A second value for the same row replaces the first.
        FStates.back() = State;
        const int8_t before = FStates.size() > 1 ? FStates[FStates.size() - 2] : NoPoint;
        if (State == before) {
            FRows.pop_back();
            FStates.pop_back();
        }
        return;
    }
    FRows.push_back(Row);
    FStates.push_back(State);
}

qsizetype TStepTrace::ChangeIndexAt(uint32_t Row) const
{
    const auto it = std::upper_bound(FRows.begin(), FRows.end(), Row);
    return qsizetype(it - FRows.begin()) - 1;
}

int8_t TStepTrace::StateAt(uint32_t Row) const
{
    const qsizetype i = ChangeIndexAt(Row);
    return i < 0 ? NoPoint : FStates[size_t(i)];
}

qsizetype TStepTrace::PointCount(uint32_t RowCount) const
{
    qsizetype n = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FStates[i] == NoPoint)
            continue;
        const uint32_t end = i + 1 < FRows.size() ? FRows[i + 1] : RowCount;
        if (end > FRows[i])
            n += end - FRows[i];
    }
    return n;
}

void TStepTrace::Clear()
{
    FRows.clear();
    FStates.clear();
}

void TStepTrace::Reserve(qsizetype Changes)
{
    FRows.reserve(size_t(Changes));
    FStates.reserve(size_t(Changes));
}

TLogStore::TAppend TLogStore::Append(double T, double Weight, bool Spread)
{
    const uint32_t row = uint32_t(FTimes.size());
    uint32_t first = row;
    if (Spread && !FTimes.empty() && T > FTimes.back()) {
        // Rows at the end that share one time b, after a row at time f: the
        // ones before the last are spread evenly between f and b.
        const double b = FTimes.back();
        size_t start = FTimes.size() - 1;
        while (start > 0 && FTimes[start - 1] == b)
            --start;
        const size_t k = FTimes.size() - 1 - start;
        if (k > 0 && start > 0) {
            const double f = FTimes[start - 1];
            for (size_t m = 1; m <= k; ++m)
                FTimes[FTimes.size() - 1 - m] = b - double(m) * (b - f) / double(k + 1);
            first = uint32_t(start);
        }
    }
    FTimes.push_back(T);
    FWeights.push_back(Weight);
    return {row, first};
}

qsizetype TLogStore::LowerRow(double T) const
{
    return qsizetype(std::lower_bound(FTimes.begin(), FTimes.end(), T) - FTimes.begin());
}

qsizetype TLogStore::UpperRow(double T) const
{
    return qsizetype(std::upper_bound(FTimes.begin(), FTimes.end(), T) - FTimes.begin());
}

bool TLogStore::WeightRange(qsizetype First, qsizetype Last, double &Min, double &Max) const
{
    First = std::max<qsizetype>(First, 0);
    Last = std::min<qsizetype>(Last, RowCount());
    bool any = false;
    double lo = 0, hi = 0;
    for (qsizetype i = First; i < Last; ++i) {
        const double w = FWeights[size_t(i)];
        if (std::isnan(w))
            continue;
        if (!any) {
            lo = hi = w;
            any = true;
        } else {
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
    }
    if (any) {
        Min = lo;
        Max = hi;
    }
    return any;
}

void TLogStore::Clear()
{
    FTimes.clear();
    FWeights.clear();
}

void TLogStore::Reserve(qsizetype Rows)
{
    FTimes.reserve(size_t(Rows));
    FWeights.reserve(size_t(Rows));
}
