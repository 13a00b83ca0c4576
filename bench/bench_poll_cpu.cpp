// The viewer's CPU time while connected to z810sim over TCP on loopback, in
// each communication mode the pages set, with the poll thread running as the
// window runs it. Each case runs the event loop for a few seconds and prints
// the process's CPU time as a share of the wall time, the replies dispatched
// a second (the poll rate, which must not change) and, where the channel
// counts them, the poll thread's wake-ups a second.
//
// Written against the channel's public operations only, so that the same
// file also builds against older channels that had public flags (the figures
// before and after a change come from one benchmark).
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "session/SettingsTransfer.h"
#include "session/ViewerSession.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

class NoHooks : public ViewerHooks
{
public:
    bool RunTransfer(SettingsTransfer &) override { return false; }
};

template <class C> void SetMode(C &Ch, ChannelMode Mode)
{
    if constexpr (requires { Ch.SetMode(Mode); })
        Ch.SetMode(Mode);
    else
        Ch.m_commsMode = Mode;
}

template <class C> void SetLogMode(C &Ch, int Mode)
{
    if constexpr (requires { Ch.SetLogMode(Mode); })
        Ch.SetLogMode(Mode);
    else
        Ch.m_logMode = Mode;
}

// Holds the link as a settings transfer does, until the result is dropped.
template <class C> std::shared_ptr<void> HoldForTransfer(C &Ch)
{
    if constexpr (requires { typename C::BusyScope; }) {
        return std::make_shared<typename C::BusyScope>(Ch, C::BusyScope::Transfer);
    } else {
        Ch.m_transferBusy = true;
        Ch.WaitTicks(Ch.m_timeoutTicks);
        return std::shared_ptr<void>(nullptr, [&Ch](void *) { Ch.m_transferBusy = false; });
    }
}

template <class C> qint64 Wakeups(const C &Ch)
{
    if constexpr (requires { Ch.PollWakeups(); })
        return Ch.PollWakeups();
    else
        return -1;
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunEvents(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Connection
{
    Simulator Sim;
    ConfigStore Store{QString()};
    SilentInteraction Ui;
    NoHooks Hooks;
    std::unique_ptr<ViewerSession> Session;

    bool Open()
    {
        if (!Sim.Start())
            return false;
        Session = std::make_unique<ViewerSession>(Store, Ui, Hooks);
        return ConnectToSimulator(*Session, Sim.Port);
    }
    ~Connection()
    {
        if (Session) {
            SetMode(Session->Channel(), cmIdle);
            Session->Channel().StopPolling();
            if (Session->Connected())
                Session->Channel().Link()->Close();
        }
    }
};

enum Case { Idle, Display, LogPageNotLogging, LogTimed, DisplayTransferHeld };

void BM_ConnectedCpu(benchmark::State &state)
{
    Connection c;
    if (!c.Open()) {
        state.SkipWithError("no connection to z810sim (build the z810sim target)");
        return;
    }
    CommandChannel &ch = c.Session->Channel();
    std::shared_ptr<void> held;
    switch (Case(state.range(0))) {
    case Idle: SetMode(ch, cmIdle); break;
    case Display: SetMode(ch, cmDisplay); break;
    case LogPageNotLogging: SetMode(ch, cmLog); break;
    case LogTimed:
        SetMode(ch, cmLog);
        SetLogMode(ch, 2);
        break;
    case DisplayTransferHeld:
        SetMode(ch, cmDisplay);
        held = HoldForTransfer(ch);
        break;
    }
    ch.StartPolling();
    RunEvents(500); // settle

    int replies = 0;
    const auto counter = QObject::connect(&ch, &CommandChannel::replyDispatched,
                                          [&replies](const QByteArray &) { ++replies; });
    constexpr int WindowMs = 3000;
    double cpu = 0, wall = 0;
    qint64 wakes = 0;
    for (auto _ : state) {
        const qint64 w0 = Wakeups(ch);
        const double c0 = CpuSeconds();
        QElapsedTimer t;
        t.start();
        RunEvents(WindowMs);
        wall = double(t.nsecsElapsed()) / 1e9;
        cpu = CpuSeconds() - c0;
        wakes = w0 < 0 ? -1 : Wakeups(ch) - w0;
        state.SetIterationTime(wall);
    }
    QObject::disconnect(counter);
    held.reset();
    SetLogMode(ch, 0);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["replies_per_s"] = double(replies) / wall;
    if (wakes >= 0)
        state.counters["poll_wakeups_per_s"] = double(wakes) / wall;
}
BENCHMARK(BM_ConnectedCpu)
    ->ArgName("case")
    ->Arg(Idle)
    ->Arg(Display)
    ->Arg(LogPageNotLogging)
    ->Arg(LogTimed)
    ->Arg(DisplayTransferHeld)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunQtBenchmarks(argc, argv); }
