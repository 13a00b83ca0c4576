// The journal of a running log: the cost of appending a sample (alone, and
// with the reply parsed and stored as the log does), the longest time an
// append or a flush holds the caller while the writer thread writes and
// syncs, the time a block takes to reach the disk, the bytes a sample takes,
// and finding and loading a day at 50 Hz after a crash.
#include "logging/LogJournal.h"
#include "logging/WeightLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

qint64 NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

JournalHeader BenchHeader()
{
    JournalHeader h;
    h.Origin.SerialNumber = "81000417";
    h.Origin.UnitsName = QStringLiteral("kg");
    h.Origin.StartMs = 1797487325123;
    h.Kinds = {1, 2, 3, 4, 5, 6, 9, 10};
    h.WeightDivisor = 100;
    return h;
}

// A 50 Hz sample I: a creeping weight with noise, states that change every
// 25 samples.
struct Sample
{
    double T;
    qint32 Count;
    quint8 States;
};
Sample At(qint64 I) { return {0.02 * double(I), qint32(100000 + (I * 37) % 5000), quint8((I / 25) * 37)}; }

void BM_JournalAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    LogJournal j;
    QString error;
    if (!j.Open(dir.path(), BenchHeader(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qint64 i = 0;
    for (auto _ : state) {
        const Sample s = At(i++);
        j.Append(s.T, s.Count, s.States);
    }
    j.WaitWritten();
    state.counters["bytes_per_sample"] = double(QFileInfo(j.Path()).size()) / double(std::max<qint64>(i, 1));
    j.Finish();
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kNanosecond);

// A weight reply through the log as the Log page feeds it (parsed, stored,
// eight channels), without (0) and with (1) the journal: the sample's cost
// with the journal included.
void BM_LogSampleWithJournal(benchmark::State &state)
{
    const bool journal = state.range(0) != 0;
    QTemporaryDir dir;
    double clock = 0;
    WeightLog log([&clock] { return clock; });
    LogSettings setup;
    setup.Kinds = {1, 2, 3, 4, 5, 6, 9, 10};
    ChartConfig config;
    config.WeightDivisor = 100;
    log.SetCof12(true);
    log.ApplyConfig(config, setup);
    log.Begin(1);
    LogJournal j;
    QString error;
    if (journal && !j.Open(dir.path(), BenchHeader(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QByteArrayList replies;
    std::vector<int> status1, status2;
    for (int i = 0; i < 4096; ++i) {
        status1.push_back((i / 25 * 5) % 1000);
        status2.push_back((i / 25 * 3) % 256);
        replies << QByteArray::number(At(i).Count) + ",0," + QByteArray::number(status1.back()) + "," +
                        QByteArray::number(status2.back());
    }
    qint64 i = 0;
    for (auto _ : state) {
        clock += 0.02;
        log.LogReply(replies[i & 4095]);
        if (journal) {
            // What the log would hand the journal: the time, the count and
            // the eight states of the row it adds.
            quint8 states = 0;
            for (int c = 1; c <= LogChannelCount; ++c)
                states |= quint8(StateFromStatus(setup.Kinds[size_t(c - 1)], true, status1[size_t(i & 4095)],
                                                 status2[size_t(i & 4095)]))
                        << (c - 1);
            j.Append(clock, At(i & 4095).Count, states);
        }
        ++i;
    }
    if (journal)
        j.Finish();
}
BENCHMARK(BM_LogSampleWithJournal)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The longest time one Append or Flush holds the caller while the writer
// thread writes and syncs: Arg 0 appends as fast as it can (blocks end by
// size), Arg 1 flushes every 50 samples (a second at 50 Hz, a sync each). On
// a loaded machine a wall-clock hold also counts the times the scheduler ran
// something else: the same loop without the journal gives that baseline, and
// each hold over a millisecond is told apart by the thread's context
// switches: waited (a voluntary switch: the caller blocked on something) or
// preempted (an involuntary one).
void BM_JournalLongestHold(benchmark::State &state)
{
    const bool flushEach = state.range(0) != 0;
    QTemporaryDir dir;
    for (auto _ : state) {
        LogJournal j;
        QString error;
        if (!j.Open(dir.path(), BenchHeader(), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const qint64 samples = flushEach ? 50 * 400 : 1000000;
        std::vector<qint64> flushes;
        qint64 longest = 0, overMs = 0, baseLongest = 0, baseOverMs = 0, waited = 0, preempted = 0;
        rusage before {}, after {};
        volatile qint64 sink = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool journal = pass == 0;
            for (qint64 i = 0; i < samples; ++i) {
                const Sample s = At(i);
                getrusage(RUSAGE_THREAD, &before);
                const qint64 t0 = NowNs();
                const bool flush = flushEach && i % 50 == 49;
                if (journal) {
                    j.Append(s.T, s.Count, s.States);
                    if (flush)
                        j.Flush();
                } else {
                    sink = sink + s.Count;
                }
                const qint64 hold = NowNs() - t0;
                getrusage(RUSAGE_THREAD, &after);
                (journal ? longest : baseLongest) = std::max(journal ? longest : baseLongest, hold);
                (journal ? overMs : baseOverMs) += hold > 1000000;
                if (journal && hold > 1000000) {
                    waited += after.ru_nvcsw > before.ru_nvcsw;
                    preempted += after.ru_nivcsw > before.ru_nivcsw;
                }
                if (flush) {
                    if (journal)
                        flushes.push_back(hold);
                    // Paced a little, so that syncs and flushes overlap.
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            }
            if (journal)
                j.WaitWritten();
        }
        state.counters["longest_hold_us"] = double(longest) / 1e3;
        state.counters["holds_over_1ms"] = double(overMs);
        state.counters["of_which_waited"] = double(waited);
        state.counters["of_which_preempted"] = double(preempted);
        state.counters["baseline_longest_us"] = double(baseLongest) / 1e3;
        state.counters["baseline_over_1ms"] = double(baseOverMs);
        if (!flushes.empty()) {
            std::sort(flushes.begin(), flushes.end());
            state.counters["median_flush_us"] = double(flushes[flushes.size() / 2]) / 1e3;
            state.counters["p999_flush_us"] = double(flushes[flushes.size() * 999 / 1000]) / 1e3;
        }
        j.Finish();
    }
}
BENCHMARK(BM_JournalLongestHold)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A second of samples at 50 Hz from hand-over to synced on the disk (the
// writer thread's time, never the caller's).
void BM_JournalWriteOut(benchmark::State &state)
{
    QTemporaryDir dir;
    LogJournal j;
    QString error;
    if (!j.Open(dir.path(), BenchHeader(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qint64 i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 50; ++k, ++i) {
            const Sample s = At(i);
            j.Append(s.T, s.Count, s.States);
        }
        j.WaitWritten();
    }
    j.Finish();
}
BENCHMARK(BM_JournalWriteOut)->Unit(benchmark::kMicrosecond);

// A journal left by a day at 50 Hz (4.32 million samples): finding it with
// its summary, and loading it into a log.
struct DayJournal
{
    QTemporaryDir Dir;
    QString Path;
    DayJournal()
    {
        LogJournal j;
        QString error;
        j.Open(Dir.path(), BenchHeader(), &error);
        for (qint64 i = 0; i < 4320000; ++i) {
            const Sample s = At(i);
            j.Append(s.T, s.Count, s.States);
        }
        j.WaitWritten();
        Path = j.Path();
    } // left unfinished
};

void BM_FindDayJournal(benchmark::State &state)
{
    DayJournal d;
    qint64 samples = 0;
    for (auto _ : state) {
        const QList<UnfinishedJournal> found = FindUnfinishedJournals(d.Dir.path());
        samples = found.isEmpty() ? 0 : found[0].SampleCount;
    }
    state.counters["samples"] = double(samples);
    state.counters["file_MB"] = double(QFileInfo(d.Path).size()) / 1e6;
}
BENCHMARK(BM_FindDayJournal)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_LoadDayJournal(benchmark::State &state)
{
    DayJournal d;
    qsizetype rows = 0;
    for (auto _ : state) {
        // A log of its own each time: a log that loads another file gives
        // up the journal it had loaded, which is this one.
        WeightLog log;
        QString error;
        if (!log.LoadJournalFile(d.Path, &error))
            state.SkipWithError(qPrintable(error));
        rows = log.Store().RowCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LoadDayJournal)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
