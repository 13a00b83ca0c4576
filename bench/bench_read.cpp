// A full settings read from z810sim over TCP on loopback, no added latency,
// through the viewer session and the 20 ms transfer timer as z810ctl runs it.
//
// The transfer cannot be faster than its timer: two start steps, one step per
// query (the next query goes out on the step after each answer) and one step
// to see the end, (2 + 80 + 1) x 20 ms = 1660 ms. The figures: the transfer's
// wall time (the benchmark's time), its ratio to that floor, and the whole
// read including the pause of one time-out before it.
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "session/ViewerSession.h"
#include "session/SettingsTransfer.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

class TimedHooks : public ViewerHooks
{
public:
    bool RunTransfer(SettingsTransfer &T) override
    {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(SettingsTransfer::TimerIntervalMs);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            T.Step();
            if (T.Finished())
                loop.quit();
        });
        timer.start();
        loop.exec();
        LastTransferNs = clock.nsecsElapsed();
        Steps = int(T.Maximum());
        return T.GetResult() == SettingsTransfer::Ok;
    }
    qint64 LastTransferNs = 0;
    int Steps = 0;
};

void BM_FullReadOverTcp(benchmark::State &state)
{
    Simulator sim;
    if (!sim.Start()) {
        state.SkipWithError("z810sim did not start (build the z810sim target)");
        return;
    }
    ConfigStore store{QString()};
    SilentInteraction ui;
    TimedHooks hooks;
    ViewerSession session(store, ui, hooks);

    if (!ConnectToSimulator(session, sim.Port)) {
        state.SkipWithError("no connection to z810sim");
        return;
    }

    double transferMs = 0, wholeMs = 0;
    int reads = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        const bool ok = session.ReadSettings();
        const qint64 wholeNs = whole.nsecsElapsed();
        if (!ok) {
            state.SkipWithError("the read did not complete");
            break;
        }
        state.SetIterationTime(double(hooks.LastTransferNs) / 1e9);
        transferMs += double(hooks.LastTransferNs) / 1e6;
        wholeMs += double(wholeNs) / 1e6;
        ++reads;
    }
    if (reads == 0)
        return;
    const double floorMs = double(hooks.Steps + 3) * SettingsTransfer::TimerIntervalMs;
    const double meanTransfer = transferMs / reads;
    state.counters["queries"] = hooks.Steps;
    state.counters["floor_ms"] = floorMs;
    state.counters["transfer_ms"] = meanTransfer;
    state.counters["ratio_to_floor"] = meanTransfer / floorMs;
    state.counters["whole_read_ms"] = wholeMs / reads;
    state.counters["timeout_pause_ms"] =
        double(session.Channel().TimeoutTicks()) * CommandChannel::TickIntervalMs;
    session.Channel().Link()->Close();
}
BENCHMARK(BM_FullReadOverTcp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunQtBenchmarks(argc, argv); }
