// Encoding and decoding of a full settings model.
#include "settings/IndicatorSettings.h"
#include "SettingsSamples.h"

#include <benchmark/benchmark.h>

namespace {

// Every encoded field away from its default (the tests' distinct model), with
// the two extra serial ports on.
IndicatorSettings FullModel()
{
    IndicatorSettings m = settings_test::DistinctModel();
    m.OptionCode = 34078721;
    return m;
}

void BM_BuildSetCommands(benchmark::State &state)
{
    const IndicatorSettings m = FullModel();
    QByteArrayList lines;
    for (auto _ : state) {
        m.BuildSetCommands(lines);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_BuildSetCommands)->Unit(benchmark::kMicrosecond);

void BM_ApplyLines(benchmark::State &state)
{
    QByteArrayList lines;
    FullModel().BuildSetCommands(lines);
    IndicatorSettings m;
    for (auto _ : state) {
        m.ApplyLines(lines);
        benchmark::DoNotOptimize(m);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_ApplyLines)->Unit(benchmark::kMicrosecond);

// The comparison that decides which lines a write sends.
void BM_ChangedLines(benchmark::State &state)
{
    const IndicatorSettings working = FullModel();
    IndicatorSettings baseline = working;
    baseline.HeaderLines[2] = "changed";
    QByteArrayList a, b;
    for (auto _ : state) {
        working.BuildSetCommands(a);
        baseline.BuildSetCommands(b);
        RemoveCommonLines(a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ChangedLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
