// The weight chart with a whole day of samples at 50 Hz (4.32 M rows, eight
// digital channels changing all day), drawn offscreen at 1600 x 900: a replot
// of the whole day, of an hour and of ten seconds, a step of moving the view;
// the same for a week at 50 Hz (30.24 M rows), with the weights' envelopes and
// without them (every visible row read, as the chart did before them);
// and a live log of 1000 samples a second (replots coalesced to one per
// ReplotIntervalMs). With Z810_SCREENSHOT_DIR set, the whole-day chart is
// saved there as chart_day.png.
#include "logging/LogChannels.h"
#include "logging/LogStore.h"
#include "logging/RowColumn.h"
#include "logging/WeightLog.h"
#include "logging/ui/WeightChart.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 50;
constexpr int DaySeconds = 24 * 3600;

// Rows and channel changes as a log holds them: weights in hundredths, as an
// indicator with two decimals sends them, so the rows are compact.
struct DayLog
{
    LogStore Store;
    std::array<std::vector<uint32_t>, ChartChannelCount> Rows;
    std::array<std::vector<int8_t>, ChartChannelCount> States;
    bool UseEnvelope = true;

    explicit DayLog(int Seconds, int Hz)
    {
        const size_t n = size_t(Seconds) * size_t(Hz);
        Store.Reserve(qsizetype(n));
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 0.05);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / Hz;
            // Fill and discharge cycles of 90 s, slowly growing batches.
            const double phase = std::fmod(t, 90.0);
            const double batch = 20 + 5 * std::sin(t / 3600);
            const double w = phase < 40 ? batch * phase / 40 : phase < 70 ? batch : batch * (1 - (phase - 70) / 20);
            // + 0.0: a rounded -0.00 is the indicator's 0.
            Store.Append(t, std::round((w + noise(random)) * 100) / 100 + 0.0, false);
        }
        // Each channel toggles at its own pace: every 0.5 s to every 60 s.
        const double periods[ChartChannelCount] = {0.5, 2, 5, 10, 15, 30, 45, 60};
        for (int c = 0; c < ChartChannelCount; ++c) {
            const size_t every = size_t(periods[c] * Hz);
            int8_t state = 0;
            for (size_t row = 0; row < n; row += every) {
                Rows[size_t(c)].push_back(uint32_t(row));
                States[size_t(c)].push_back(state);
                state = int8_t(1 - state);
            }
        }
    }

    // The bytes of the rows, envelopes and channel changes.
    double MemoryBytes() const
    {
        double bytes = double(Store.MemoryBytes());
        for (int c = 0; c < ChartChannelCount; ++c)
            bytes += double(Rows[size_t(c)].capacity() * 5);
        return bytes;
    }

    ChartView View() const
    {
        ChartView v;
        v.Rows = Store.Rows();
        v.Envelope = UseEnvelope ? &Store.Envelope() : nullptr;
        for (int c = 0; c < ChartChannelCount; ++c) {
            ChartChannelView &ch = v.Channels[size_t(c)];
            ch.Kind = c + 1;
            ch.Title = ChannelKindName(c + 1);
            ch.Base = ChannelBase(c + 1);
            ch.Rows = Rows[size_t(c)];
            ch.States = States[size_t(c)];
        }
        return v;
    }
};

const DayLog &Day()
{
    static const DayLog day(DaySeconds, Rate);
    return day;
}

// A chart over Log at 1600 x 900.
struct ChartOver
{
    WeightChart Chart;
    explicit ChartOver(const DayLog &Log)
    {
        Chart.SetTickStep(NiceStep);
        Chart.SetSource([&Log] { return Log.View(); });
        Chart.resize(1600, 900);
        Chart.SetWeightRange(-40, 40);
        Chart.UpdateSteps();
        Chart.UpdateChannels();
        Chart.ShowWeightInLegend();
        Chart.show();
        QApplication::processEvents();
    }
};

void ReplotSpan(benchmark::State &State, double Seconds)
{
    ChartOver c(Day());
    const double end = DaySeconds / 2 + Seconds / 2;
    c.Chart.SetTimeRange(end - Seconds, end);
    c.Chart.UpdateSteps();
    for (auto _ : State)
        c.Chart.replot(QCustomPlot::rpImmediateRefresh);
    State.counters["rows_visible"] = Seconds * Rate;
}

void BM_ReplotWholeDay(benchmark::State &State)
{
    ChartOver c(Day());
    c.Chart.ChartDblClick();
    c.Chart.UpdateSteps();
    for (auto _ : State)
        c.Chart.replot(QCustomPlot::rpImmediateRefresh);
    State.counters["rows"] = double(Day().Store.RowCount());
    const QString dir = qEnvironmentVariable("Z810_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        c.Chart.grab().save(QDir(dir).filePath(QStringLiteral("chart_day.png")));
    }
}
BENCHMARK(BM_ReplotWholeDay)->Unit(benchmark::kMillisecond);

void BM_ReplotOneHour(benchmark::State &State) { ReplotSpan(State, 3600); }
BENCHMARK(BM_ReplotOneHour)->Unit(benchmark::kMillisecond);

void BM_ReplotTenSeconds(benchmark::State &State) { ReplotSpan(State, 10); }
BENCHMARK(BM_ReplotTenSeconds)->Unit(benchmark::kMillisecond);

// Moving the whole-day view by a hundredth, as a drag does per mouse move.
void BM_MoveWholeDayView(benchmark::State &State)
{
    ChartOver c(Day());
    c.Chart.SetTimeRange(0, DaySeconds);
    double shift = DaySeconds / 100.0;
    for (auto _ : State) {
        c.Chart.MoveTimeAxis(shift);
        shift = -shift;
        c.Chart.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_MoveWholeDayView)->Unit(benchmark::kMillisecond);

constexpr int WeekSeconds = 7 * DaySeconds;

DayLog &Week()
{
    static DayLog week(WeekSeconds, Rate);
    return week;
}

// The same week with its columns in mapped files, as a log longer than the
// memory budget keeps them.
DayLog &MappedWeek()
{
    static DayLog *week = [] {
        ColumnStorage::SetMemoryBudget(0);
        auto *w = new DayLog(WeekSeconds, Rate);
        ColumnStorage::SetMemoryBudget(-1);
        return w;
    }();
    return *week;
}

// A replot of Seconds around the middle of the week (the whole week when
// Seconds is 0), with or without the envelopes, of the week in memory or in
// mapped files.
void ReplotWeek(benchmark::State &State, double Seconds, bool UseEnvelope, bool Mapped = false)
{
    DayLog &week = Mapped ? MappedWeek() : Week();
    week.UseEnvelope = UseEnvelope;
    ChartOver c(week);
    if (Seconds == 0) {
        c.Chart.ChartDblClick();
    } else {
        const double end = WeekSeconds / 2 + Seconds / 2;
        c.Chart.SetTimeRange(end - Seconds, end);
    }
    c.Chart.UpdateSteps();
    for (auto _ : State)
        c.Chart.replot(QCustomPlot::rpImmediateRefresh);
    State.counters["rows"] = double(week.Store.RowCount());
    State.counters["MB"] = week.MemoryBytes() / 1e6;
    State.counters["bytes_per_row"] = week.MemoryBytes() / double(week.Store.RowCount());
    const QString dir = qEnvironmentVariable("Z810_SCREENSHOT_DIR");
    if (!dir.isEmpty() && UseEnvelope) {
        QDir().mkpath(dir);
        c.Chart.grab().save(QDir(dir).filePath(QStringLiteral("chart_week_%1s.png").arg(Seconds)));
    }
    week.UseEnvelope = true;
}

void BM_ReplotWeekWhole(benchmark::State &State) { ReplotWeek(State, 0, true); }
BENCHMARK(BM_ReplotWeekWhole)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekOneHour(benchmark::State &State) { ReplotWeek(State, 3600, true); }
BENCHMARK(BM_ReplotWeekOneHour)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekTenSeconds(benchmark::State &State) { ReplotWeek(State, 10, true); }
BENCHMARK(BM_ReplotWeekTenSeconds)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekWholeMapped(benchmark::State &State) { ReplotWeek(State, 0, true, true); }
BENCHMARK(BM_ReplotWeekWholeMapped)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekOneHourMapped(benchmark::State &State) { ReplotWeek(State, 3600, true, true); }
BENCHMARK(BM_ReplotWeekOneHourMapped)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekWholeWithoutEnvelopes(benchmark::State &State) { ReplotWeek(State, 0, false); }
BENCHMARK(BM_ReplotWeekWholeWithoutEnvelopes)->Unit(benchmark::kMillisecond);
void BM_ReplotWeekOneHourWithoutEnvelopes(benchmark::State &State) { ReplotWeek(State, 3600, false); }
BENCHMARK(BM_ReplotWeekOneHourWithoutEnvelopes)->Unit(benchmark::kMillisecond);

// A live log at 1000 samples a second: each iteration appends one second of
// samples one by one, telling the chart each time, as the log does (the
// interval timer's replots are made in place, without waiting for the
// clock). The time of one iteration is the work of one logged second: over
// 1000 ms it is the share of one core the live chart takes.
void BM_LiveLogThousandPerSecond(benchmark::State &State)
{
    // An hour already logged, the time axis showing the last ten seconds.
    DayLog log(3600, 1000);
    ChartOver c(log);
    qint64 ms = 3600 * 1000;
    c.Chart.SetTimeRange(3590, 3600);
    c.Chart.UpdateSteps();
    int replots = 0;
    for (auto _ : State) {
        const int before = c.Chart.ReplotCount();
        for (int i = 0; i < 1000; ++i) {
            const double t = double(++ms) / 1000;
            log.Store.Append(t, std::round((20 + std::sin(t)) * 100) / 100, false);
            if (t > c.Chart.TimeRange().upper)
                c.Chart.MoveTimeAxis(5);
            c.Chart.DataAppended();
            if (i % WeightChart::ReplotIntervalMs == WeightChart::ReplotIntervalMs - 1)
                c.Chart.ReplotNow();
        }
        replots += c.Chart.ReplotCount() - before;
    }
    State.counters["replots_per_s"] = benchmark::Counter(double(replots) / double(State.iterations()));
}
BENCHMARK(BM_LiveLogThousandPerSecond)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
