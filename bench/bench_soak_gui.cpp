// Soak of the window: the real main window (offscreen unless a display is
// chosen) connected to z810sim streaming at its fastest rate, a log started
// from the Log page with every digital channel in use, for a number of
// seconds (first argument, default 120). Every minute (and at the end) it
// prints the samples logged, resident memory, the 10 ms tick's rate (mean and
// slowest second) and the latest a 10 ms timer fired (how long the window
// could not answer). At the end: replies the simulator sent against samples
// logged (none may be lost) and memory per sample.
// A benchmark that prints figures, never a pass/fail test.
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "logging/ui/LogStartDialog.h"
#include "logging/ui/LogPage.h"
#include "mainwindow/MainWindow.h"
#include "session/ViewerSession.h"

#include "BenchSupport.h"
#include "WindowPart.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Replies ("tcp1 > ") in the simulator's log, read on from where the last
// call stopped (the log of an hour at 1000 Hz is large).
class SentCounter
{
public:
    explicit SentCounter(const QString &Path) : m_file(Path) {}
    qint64 Count()
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return -1;
        while (true) {
            const QByteArray line = m_file.readLine();
            if (line.isEmpty())
                break;
            if (!line.endsWith('\n')) { // half written: read it again next time
                m_file.seek(m_file.pos() - line.size());
                break;
            }
            if (line.contains(" tcp1 > "))
                ++m_count;
        }
        return m_count;
    }

private:
    QFile m_file;
    qint64 m_count = 0;
};

// Prints what the window would show the person, and counts it.
class CountingInteraction : public SilentInteraction
{
public:
    void ShowMessage(const QString &Text) override { Note(Text); }
    void ShowError(const QString &Text) override { Note(Text); }
    void ShowWarning(const QString &Text) override { Note(Text); }
    int Count = 0;

private:
    void Note(const QString &Text)
    {
        ++Count;
        std::fprintf(stderr, "message: %s\n", qPrintable(Text));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 120;

    QTemporaryDir dir;
    const QString simLog = dir.filePath(QStringLiteral("sim.log"));
    Simulator sim;
    if (!sim.Start({QStringLiteral("--stream-hz"), QStringLiteral("1000"), QStringLiteral("--log"), simLog})) {
        std::fprintf(stderr, "z810sim did not start (build the z810sim target)\n");
        return 1;
    }
    // The face picture and maps beside the program, as installed.
    for (const char *name : {"Z810Viewer.jpg", "Z810Viewerlcd.MB2", "Z810Viewerkey.MB2"})
        QFile::copy(QStringLiteral(Z810_BIN_DIR "/") + QLatin1String(name), dir.filePath(QLatin1String(name)));
    const QString ini = dir.filePath(QStringLiteral("Z810Viewer.ini"));
    {
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write("[General]\r\nBackgroundImage=Z810Viewer.jpg\r\n[Options]\r\nFirstRun=0\r\n");
    }
    ConfigStore store(ini);
    CountingInteraction ui;
    MainWindow w(store, &ui, dir.filePath(QStringLiteral("Z810Viewer")));
    w.show();
    if (!ConnectToSimulator(w.Session(), sim.Port)) {
        std::fprintf(stderr, "no connection to z810sim\n");
        return 1;
    }
    CommandChannel &channel = w.Channel();
    const WeightLog &log = w.Session().Log();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    RunFor(500);

    // Start through the dialog: the rate "Auto" (the stream), every channel
    // recording something.
    QTimer dialogWatch;
    dialogWatch.setInterval(5);
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<LogStartDialog *>(QApplication::activeModalWidget())) {
            dialogWatch.stop();
            WindowPart<QComboBox>(*d, "rateCombo")->setCurrentIndex(0);
            for (int i = 0; i < LogChannelCount; ++i) {
                auto *c = d->findChild<QComboBox *>(QStringLiteral("channelCombo%1").arg(i + 1));
                c->setCurrentIndex(1 + i % (c->count() - 1));
            }
            WindowPart<QPushButton>(*d, "okButton")->click();
        }
    });
    dialogWatch.start();
    SentCounter sent(simLog);
    const long rssStart = RssKiB();
    WindowPart<QPushButton>(w, "BtnStart")->click();
    if (log.LogMode() != 1) {
        std::fprintf(stderr, "the log did not start streaming\n");
        return 1;
    }
    // Replies before the log's first one are not the log's.
    RunFor(300);
    const qint64 sentBefore = sent.Count();
    const qsizetype rowsBefore = log.Store().RowCount();
    // Replies the channel handed on while the log ran.
    qint64 dispatched = 0;
    bool counting = true;
    QObject::connect(&channel, &CommandChannel::replyDispatched, [&](const QByteArray &) {
        if (counting)
            ++dispatched;
    });

    // Ticks per wall-clock second, and the lateness of a 10 ms timer.
    TickRate ticks(channel);
    qint64 worstLateMs = 0;
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, sinceBeat.elapsed() - 10);
        sinceBeat.restart();
    });
    beat.start();

    QElapsedTimer clock;
    clock.start();
    const auto report = [&](const char *What) {
        const qsizetype rows = log.Store().RowCount() - rowsBefore;
        const double s = clock.elapsed() / 1000.0;
        std::printf("%-5s %7.1f s  samples %9lld (%6.1f/s)  replies sent %9lld  RSS %ld KiB  "
                    "ticks/s mean %5.1f slowest %3d  latest timer %lld ms late\n",
                    What, s, (long long)rows, rows / s, (long long)(sent.Count() - sentBefore), RssKiB(), ticks.Mean(),
                    ticks.Slowest(), (long long)worstLateMs);
        std::fflush(stdout);
        ticks.Restart();
        worstLateMs = 0;
    };
    while (clock.elapsed() < qint64(seconds) * 1000) {
        RunFor(int(std::min<qint64>(60000, qint64(seconds) * 1000 - clock.elapsed())));
        report("soak");
    }
    counting = false;
    const qint64 dispatchedWhileLogging = dispatched;
    counting = true;
    WindowPart<QPushButton>(w, "BtnStop")->click();
    RunFor(1500); // the replies in flight arrive, the stream stops
    report("end");

    // The channel must hand on every reply sent (those in flight after Stop
    // included); the log must take every one handed on while it ran.
    const qint64 replies = sent.Count() - sentBefore;
    const qsizetype rows = log.Store().RowCount() - rowsBefore;
    const long rssEnd = RssKiB();
    std::printf("replies sent by the simulator %lld, handed on by the channel %lld (lost %lld)\n",
                (long long)replies, (long long)dispatched, (long long)(replies - dispatched));
    std::printf("handed on while logging %lld, samples logged %lld (not logged %lld)\n",
                (long long)dispatchedWhileLogging, (long long)rows, (long long)(dispatchedWhileLogging - rows));
    std::printf("RSS %ld -> %ld KiB: %.1f bytes a sample\n", rssStart, rssEnd,
                rows > 0 ? (rssEnd - rssStart) * 1024.0 / double(rows) : 0.0);
    std::printf("messages shown: %lld\n", (long long)ui.Count);
    return replies == dispatched && rows == dispatchedWhileLogging ? 0 : 2;
}
