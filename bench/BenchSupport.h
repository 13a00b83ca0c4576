// What the benchmarks that talk to z810sim share: the simulator on a free
// loopback port, a session connected to it, and a main that runs the
// benchmarks with a Qt event loop available.
#pragma once

#include "session/ViewerSession.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>

// This process's resident memory in KiB (-1 where it cannot be read).
inline long RssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The channel's 10 ms tick counted per wall-clock second: the mean and the
// slowest second since the last Restart.
class TickRate
{
public:
    explicit TickRate(CommandChannel &Channel)
    {
        FSecond.start();
        QObject::connect(&Channel, &CommandChannel::Ticked, [this] {
            ++FTicks;
            if (FSecond.elapsed() >= 1000) {
                FPerSecond << FTicks;
                FTicks = 0;
                FSecond.restart();
            }
        });
    }
    void Restart()
    {
        FPerSecond.clear();
        FTicks = 0;
        FSecond.restart();
    }
    double Mean() const
    {
        double sum = 0;
        for (int t : FPerSecond)
            sum += t;
        return FPerSecond.isEmpty() ? 0 : sum / FPerSecond.size();
    }
    int Slowest() const
    {
        return FPerSecond.isEmpty() ? 0 : *std::min_element(FPerSecond.begin(), FPerSecond.end());
    }

private:
    QList<int> FPerSecond;
    int FTicks = 0;
    QElapsedTimer FSecond;
};

// Runs the event loop for Ms milliseconds.
inline void RunFor(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// z810sim for the life of the object.

class Simulator
{
public:
    bool Start(const QStringList &Extra = {})
    {
        FProcess.setProgram(QStringLiteral(Z810_BIN_DIR "/z810sim"));
        FProcess.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                              Extra);
        FProcess.start();
        if (!FProcess.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && FProcess.waitForReadyRead(10000))
            out += FProcess.readAllStandardOutput();
        if (!out.startsWith("listening on "))
            return false;
        Port = quint16(out.mid(13).trimmed().toUInt());
        return Port != 0;
    }
    ~Simulator()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    quint16 Port = 0;

private:
    QProcess FProcess;
};

// Connects Session to the simulator on Port over TCP; true once the
// indicator has been identified.
inline bool ConnectToSimulator(ViewerSession &Session, quint16 Port)
{
    LinkSettings link;
    link.ConnectionType = 1;
    link.TcpHostname = QStringLiteral("127.0.0.1");
    link.TcpPort = Port;
    QEventLoop connected;
    QObject::connect(&Session, &ViewerSession::ConnectionChanged, &connected, &QEventLoop::quit);
    QObject::connect(&Session, &ViewerSession::LinkError, &connected, &QEventLoop::quit);
    QTimer::singleShot(10000, &connected, &QEventLoop::quit);
    Session.ConnectWith(link);
    if (!Session.Connected())
        connected.exec();
    return Session.Connected() && Session.IdentifyAnswered();
}

inline int RunQtBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
