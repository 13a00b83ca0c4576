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
        m_second.start();
        QObject::connect(&Channel, &CommandChannel::ticked, [this] {
            ++m_ticks;
            if (m_second.elapsed() >= 1000) {
                m_perSecond << m_ticks;
                m_ticks = 0;
                m_second.restart();
            }
        });
    }
    void Restart()
    {
        m_perSecond.clear();
        m_ticks = 0;
        m_second.restart();
    }
    double Mean() const
    {
        double sum = 0;
        for (int t : m_perSecond)
            sum += t;
        return m_perSecond.isEmpty() ? 0 : sum / m_perSecond.size();
    }
    int Slowest() const
    {
        return m_perSecond.isEmpty() ? 0 : *std::min_element(m_perSecond.begin(), m_perSecond.end());
    }

private:
    QList<int> m_perSecond;
    int m_ticks = 0;
    QElapsedTimer m_second;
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
        m_process.setProgram(QStringLiteral(Z810_BIN_DIR "/z810sim"));
        m_process.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                              Extra);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        if (!out.startsWith("listening on "))
            return false;
        Port = quint16(out.mid(13).trimmed().toUInt());
        return Port != 0;
    }
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    quint16 Port = 0;

private:
    QProcess m_process;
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
    QObject::connect(&Session, &ViewerSession::connectionChanged, &connected, &QEventLoop::quit);
    QObject::connect(&Session, &ViewerSession::linkError, &connected, &QEventLoop::quit);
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
