// The weight log's data side: the cost of one sample (reply parsed, weight
// and eight channels stored), the resident memory of a day at 50 Hz,
// saving and loading a log file of a million samples, and a week at 50 Hz
// kept, saved, exported and opened.
#include "logging/RowColumn.h"
#include "logging/WeightLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident set size in bytes.
double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// A streaming log on a clock that moves 20 ms per reply, every channel in
// use, the long format on.
struct Day
{
    double Clock = 0;
    WeightLog Log{[this] { return Clock; }};
    Day()
    {
        LogSettings setup;
        setup.Kinds = {1, 2, 3, 4, 5, 6, 9, 10};
        ChartConfig config;
        config.WeightDivisor = 100;
        Log.SetCof12(true);
        Log.ApplyConfig(config, setup);
        Log.Begin(1);
    }
    // Replies whose status words change every Period samples (channel n at
    // its own phase); Period 1 changes every channel at every sample.
    static QByteArrayList Replies(int Period)
    {
        QByteArrayList out;
        for (int i = 0; i < 4096; ++i) {
            const int s = i / Period;
            const int w1 = (s & 1 ? 2 : 0) | (s & 2 ? 256 : 0) | ((s * 5 & 0xF) << 4);
            const int w2 = (s * 3) & 0xFF;
            out << QByteArray::number(100000 + (i * 37) % 5000) + ",0," +
                       QByteArray::number(w1 % 1000) + "," + QByteArray::number(w2 % 1000);
        }
        return out;
    }
    void Feed(const QByteArray &Reply)
    {
        Clock += 0.02;
        Log.LogReply(Reply);
    }
};

void BM_LogReplySample(benchmark::State &state)
{
    Day day;
    const QByteArrayList replies = Day::Replies(int(state.range(0)));
    qsizetype i = 0;
    for (auto _ : state)
        day.Feed(replies[i++ & 4095]);
    state.counters["rows"] = double(day.Log.Store().RowCount());
}
BENCHMARK(BM_LogReplySample)->Arg(1)->Arg(25)->Unit(benchmark::kNanosecond);

// A day at 50 Hz: 4.32 million samples into one log; the figure is the growth
// of the resident set.
void BM_DayAt50HzResident(benchmark::State &state)
{
    for (auto _ : state) {
        const double before = ResidentBytes();
        auto day = std::make_unique<Day>();
        const QByteArrayList replies = Day::Replies(int(state.range(0)));
        for (qsizetype i = 0; i < 4320000; ++i)
            day->Feed(replies[i & 4095]);
        state.counters["resident_MB"] = (ResidentBytes() - before) / 1e6;
        qsizetype changes = 0;
        for (int c = 1; c <= 8; ++c)
            changes += day->Log.Channel(c).Trace().ChangeCount();
        state.counters["changes"] = double(changes);
        state.counters["rows"] = double(day->Log.Store().RowCount());
    }
}
BENCHMARK(BM_DayAt50HzResident)->Arg(1)->Arg(25)->Iterations(1)->Unit(benchmark::kMillisecond);

struct MillionLog
{
    Day D;
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("million.log"));
    MillionLog()
    {
        D.Log.SetComment("benchmark");
        const QByteArrayList replies = Day::Replies(25);
        for (qsizetype i = 0; i < 1000000; ++i)
            D.Feed(replies[i & 4095]);
    }
};

void BM_SaveMillion(benchmark::State &state)
{
    MillionLog m;
    for (auto _ : state) {
        QString error;
        if (!m.D.Log.SaveLogFile(m.Path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["file_MB"] = double(QFileInfo(m.Path).size()) / 1e6;
}
BENCHMARK(BM_SaveMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMillion(benchmark::State &state)
{
    MillionLog m;
    QString error;
    m.D.Log.SaveLogFile(m.Path, &error);
    WeightLog loaded;
    for (auto _ : state) {
        if (!loaded.LoadLogFile(m.Path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["rows"] = double(loaded.Store().RowCount());
}
BENCHMARK(BM_LoadMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCsvMillion(benchmark::State &state)
{
    MillionLog m;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.D.Log.ExportCsv());
}
BENCHMARK(BM_ExportCsvMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// Anonymous resident memory (the heap's; not the pages of mapped files,
// which the system can drop and read back), from /proc/self/status.
double AnonymousBytes()
{
    double kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "RssAnon: %lf", &kb) == 1)
                break;
        }
        std::fclose(f);
    }
    return kb * 1024;
}

// A week at 50 Hz (30.24 M samples, every channel changing every 25): the
// resident growth of the log, then saving it, exporting it as CSV and
// opening the saved file, each timed once (seconds in the counters). With
// argument 1, under a memory budget of nothing, so that the log's columns
// are in mapped files, as those of a log longer than memory holds are.
void BM_WeekAt50Hz(benchmark::State &state)
{
    ColumnStorage::SetMemoryBudget(state.range(0) ? 0 : -1);
    for (auto _ : state) {
        const double before = ResidentBytes();
        const double anonBefore = AnonymousBytes();
        auto week = std::make_unique<Day>();
        week->Log.SetComment("a week");
        const QByteArrayList replies = Day::Replies(25);
        const qsizetype n = qsizetype(7) * 24 * 3600 * 50;
        for (qsizetype i = 0; i < n; ++i)
            week->Feed(replies[i & 4095]);
        state.counters["resident_MB"] = (ResidentBytes() - before) / 1e6;
        state.counters["bytes_per_sample"] = (ResidentBytes() - before) / double(n);
        state.counters["store_MB"] = double(week->Log.Store().MemoryBytes()) / 1e6;
        state.counters["anon_MB"] = (AnonymousBytes() - anonBefore) / 1e6;
        state.counters["mapped_MB"] = double(ColumnStorage::MappedBytes()) / 1e6;

        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("week.log")), csv = dir.filePath(QStringLiteral("week.csv"));
        QString error;
        QElapsedTimer t;
        t.start();
        if (!week->Log.SaveLogFile(log, &error))
            state.SkipWithError(qPrintable(error));
        state.counters["save_s"] = double(t.restart()) / 1000;
        if (!week->Log.ExportCsvFile(csv, &error))
            state.SkipWithError(qPrintable(error));
        state.counters["export_s"] = double(t.restart()) / 1000;
        QFile::remove(csv);
        week.reset();
        WeightLog opened;
        t.restart();
        if (!opened.LoadLogFile(log, &error))
            state.SkipWithError(qPrintable(error));
        state.counters["open_s"] = double(t.elapsed()) / 1000;
        state.counters["file_MB"] = double(QFileInfo(log).size()) / 1e6;
        state.counters["rows"] = double(opened.Store().RowCount());
    }
    ColumnStorage::SetMemoryBudget(-1);
}
BENCHMARK(BM_WeekAt50Hz)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
