// A log's rows as plain vectors, and plain vectors as a log's rows, for
// comparing and for feeding the chart and the envelopes in tests.
#pragma once

#include "logging/LogStore.h"

#include <vector>

inline std::vector<double> TimesOf(const LogStore &Store)
{
    std::vector<double> out(size_t(Store.RowCount()));
    for (qsizetype r = 0; r < Store.RowCount(); ++r)
        out[size_t(r)] = Store.Time(r);
    return out;
}

inline std::vector<double> WeightsOf(const LogStore &Store)
{
    std::vector<double> out(size_t(Store.RowCount()));
    for (qsizetype r = 0; r < Store.RowCount(); ++r)
        out[size_t(r)] = Store.Weight(r);
    return out;
}

// Weights alone, as the envelopes read them (the times are not looked at).
inline LogRows WeightRows(std::span<const double> Weights)
{
    return LogRows(Weights, Weights);
}
