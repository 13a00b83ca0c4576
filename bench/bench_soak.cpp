// Soak: the weight stream at z810sim's fastest rate through a connected
// session on the Log page, for a number of seconds (first argument, default
// 120), then the timed weight poll (the poll thread asking without pause) for
// as long again. Prints, per phase and overall:
//   - replies the simulator sent (its log) against replies the channel
//     dispatched: none may be lost;
//   - the 10 ms tick's rate (ticks per second: mean and the slowest second);
//   - resident memory at the start and the end of each phase.
// A benchmark that prints figures, never a pass/fail test.
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "session/ViewerSession.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Replies ("tcp1 > ") in the simulator's log.
qint64 RepliesSent(const QString &LogPath)
{
    QFile f(LogPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 n = 0;
    while (!f.atEnd())
        if (f.readLine().contains(" tcp1 > "))
            ++n;
    return n;
}

// No settings transfer runs in the soak.
class NoHooks : public ViewerHooks
{
public:
    bool RunTransfer(SettingsTransfer &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 120;

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    Simulator sim;
    if (!sim.Start({QStringLiteral("--stream-hz"), QStringLiteral("1000"), QStringLiteral("--log"), log})) {
        std::fprintf(stderr, "z810sim did not start (build the z810sim target)\n");
        return 1;
    }
    ConfigStore store{QString()};
    SilentInteraction ui;
    NoHooks hooks;
    ViewerSession session(store, ui, hooks);
    if (!ConnectToSimulator(session, sim.Port)) {
        std::fprintf(stderr, "no connection to z810sim\n");
        return 1;
    }
    CommandChannel &channel = session.Channel();
    // The identification's replies came before the count starts.
    RunFor(200);
    const qint64 sentBefore = RepliesSent(log);

    qint64 dispatched = 0, logged = 0;
    QObject::connect(&channel, &CommandChannel::replyDispatched, [&](const QByteArray &) { ++dispatched; });
    QObject::connect(&channel, &CommandChannel::logReplyReceived, [&] { ++logged; });

    TickRate ticks(channel);

    const auto phase = [&](const char *Name, const std::function<void()> &Start,
                           const std::function<void()> &Stop) {
        const long rssBefore = RssKiB();
        const qint64 loggedBefore = logged;
        ticks.Restart();
        QElapsedTimer clock;
        clock.start();
        Start();
        RunFor(seconds * 1000);
        Stop();
        RunFor(1000); // the replies in flight arrive
        const double s = clock.elapsed() / 1000.0;
        std::printf("%-8s %6.1f s  weights logged %8lld (%7.1f/s)  ticks/s mean %5.1f slowest %3d  "
                    "RSS %ld -> %ld KiB\n",
                    Name, s, (long long)(logged - loggedBefore), (logged - loggedBefore) / s, ticks.Mean(), ticks.Slowest(),
                    rssBefore, RssKiB());
        std::fflush(stdout);
    };

    const long rssStart = RssKiB();
    session.EnterPage(ViewerPage::Log);
    phase(
        "stream", [&] { channel.SendCommand("MSV?,0"); }, [&] { channel.SendCommand("STP"); });
    phase(
        "poll",
        [&] {
            channel.SetLogMode(2);
            channel.StartPolling();
        },
        [&] { channel.SetLogMode(0); });
    session.EnterPage(ViewerPage::None);
    RunFor(500);

    const qint64 sent = RepliesSent(log) - sentBefore;
    std::printf("replies sent by the simulator %lld, dispatched by the channel %lld, lost %lld\n",
                (long long)sent, (long long)dispatched, (long long)(sent - dispatched));
    std::printf("RSS %ld -> %ld KiB over the run\n", rssStart, RssKiB());
    return sent == dispatched ? 0 : 2;
}
