// The change history's speed: recording one event (each a transaction made
// durable on the disk), and listing from a database of 100 000 events with
// a filter. The database lies in a temporary folder (Z810_BENCH_DIR, else the
// system's), which should be on the disk the per-user data folder is on.
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int ListedEvents = 100000;
constexpr int SerialCount = 40;

QString BenchFolder()
{
    const QString dir = qEnvironmentVariable("Z810_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

// A Write Settings event with Changes changed settings, or a span
// calibration's event with its values when Changes is 0.
HistoryEvent SampleEvent(int Number, int Changes)
{
    const QList<HistoryOperation> operations = AllHistoryOperations();
    HistoryEvent e = NewHistoryEvent(Changes > 0 ? HistoryOperation::SettingsWrite
                                                 : operations[Number % operations.size()]);
    // One event an hour, going back from now.
    e.TimeUtc = e.TimeUtc.addSecs(-3600LL * (ListedEvents - Number));
    e.Serial = QStringLiteral("8100%1").arg(Number % SerialCount, 2, 10, QLatin1Char('0'));
    e.Version = QStringLiteral("1.23");
    e.IndicatorId = QStringLiteral("LINE %1").arg(Number % 7);
    e.Link = QStringLiteral("/dev/ttyUSB0");
    e.Detail = QStringLiteral("Settings written and read back.");
    for (int i = 0; i < Changes; ++i)
        e.Changes << HistoryChange {QStringLiteral("CAP%1").arg(i), QString::number(3000 + i),
                                    QString::number(6000 + i)};
    if (Changes == 0) {
        e.CalibrationValues = {{QStringLiteral("Weight"), QStringLiteral("150.00 kg")},
                               {QStringLiteral("Counts"), QStringLiteral("15000")}};
        e.ChecksumBefore = 4711;
        e.ChecksumAfter = 4712;
    }
    return e;
}

void BM_RecordEvent(benchmark::State &state)
{
    QTemporaryDir dir(BenchFolder() + QStringLiteral("/bench_history-XXXXXX"));
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    if (std::optional<QString> error = store.Open()) {
        state.SkipWithError(error->toStdString().c_str());
        return;
    }
    const HistoryEvent event = SampleEvent(1, int(state.range(0)));
    for (auto _ : state)
        if (std::optional<QString> error = store.Record(event)) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
}
BENCHMARK(BM_RecordEvent)->ArgName("changes")->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

// One database of ListedEvents events, a third of them Write Settings with
// five changes, the others calibrations with their values, spread over
// SerialCount indicators and the hours before now; made once.
struct ListedDatabase
{
    QTemporaryDir Dir {BenchFolder() + QStringLiteral("/bench_history-XXXXXX")};
    QString Path = Dir.filePath(QStringLiteral("history.sqlite"));
    QString Error;

    ListedDatabase()
    {
        HistoryStore store(Path);
        QList<HistoryEvent> batch;
        for (int i = 0; i < ListedEvents && Error.isEmpty(); ++i) {
            batch << SampleEvent(i, i % 3 == 0 ? 5 : 0);
            if (batch.size() == 10000 || i == ListedEvents - 1) {
                Error = store.Record(batch).value_or(QString());
                batch.clear();
            }
        }
    }
};

ListedDatabase &Listed()
{
    static ListedDatabase db;
    return db;
}

enum Filter { BySerial, ByOperation, ByMonth, MatchingAll };

void BM_ListFiltered(benchmark::State &state)
{
    ListedDatabase &db = Listed();
    if (!db.Error.isEmpty()) {
        state.SkipWithError(db.Error.toStdString().c_str());
        return;
    }
    HistoryFilter filter;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (Filter(state.range(0))) {
    case BySerial: filter.Serial = QStringLiteral("810007"); break;
    case ByOperation: filter.Operation = HistoryOperation::Span; break;
    case ByMonth:
        filter.From = now.addDays(-400);
        filter.To = now.addDays(-370);
        break;
    case MatchingAll: filter.From = now.addYears(-20); break;
    }
    HistoryStore store(db.Path);
    qsizetype listed = 0;
    for (auto _ : state) {
        QString error;
        const QList<HistoryEvent> events = store.Events(filter, &error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        listed = events.size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_ListFiltered)
        ->ArgName("serial0_operation1_month2_all3")
        ->DenseRange(BySerial, MatchingAll)
        ->Unit(benchmark::kMillisecond);

// Opening the database of ListedEvents events: what a z810ctl command pays
// before it records (with the integrity check).
void BM_OpenListedDatabase(benchmark::State &state)
{
    ListedDatabase &db = Listed();
    if (!db.Error.isEmpty()) {
        state.SkipWithError(db.Error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        HistoryStore store(db.Path);
        if (std::optional<QString> error = store.Open()) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
    }
    state.counters["file_MiB"] = double(QFileInfo(db.Path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenListedDatabase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
