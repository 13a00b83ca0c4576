// SimProcess: runs build/bin/z810sim for one test, on a free loopback TCP
// port, on a pty, or both, and stops it when the test is done.
//
//   SimProcess sim({"--passcode", "1234"});            // TCP on 127.0.0.1, free port
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   socket.connectToHost(QHostAddress::LocalHost, sim.port());
//
//   SimProcess serial({}, SimProcess::Pty);             // a pty; open sim.ptyPath()
//   SimProcess both({}, SimProcess::Tcp | SimProcess::Pty);
//
// The constructor starts the simulator with the extra arguments given (any
// option of "z810sim --help" except --log, which SimProcess sets;
// --listen 127.0.0.1:PORT replaces the free port and --pty PATH the pty link
// of the test's folder, e.g. to start a simulator again where one stopped) and returns once the simulator is ready: it has printed its
// TCP port (with --count N: every member's), its pty link exists, and its
// discovery port is known when the arguments hold --discovery ADDR:0. If it fails to start, ok() is false and
// error() says why.
//
// The simulator always logs into a file of the test's own temporary folder
// (logPath()): one line per command received ("<"), reply sent (">") and
// event ("!"), each "yyyy-MM-dd hh:mm:ss.zzz SESSION DIR TEXT".
// logLines() reads it; waitForLog() waits until a line containing a text
// appears (for example "save 1" after "TDD1;", or "< IDN?").
//
// The destructor stops the simulator (SIGTERM, then SIGKILL) and removes the
// temporary folder with the log and the pty link.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimProcess
{
public:
    enum Transport { Tcp = 1, Pty = 2 };

    explicit SimProcess(const QStringList &extraArgs = {}, int transports = Tcp);
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }                    // TCP port on 127.0.0.1; 0 without Tcp
    // With --count N: the TCP port of every member, member 0 first.
    QList<quint16> ports() const { return m_ports; }
    QString ptyPath() const { return m_ptyPath; }              // the pty link; empty without Pty
    quint16 discoveryPort() const { return m_discoveryPort; }  // 0 without --discovery
    QString logPath() const { return m_logPath; }

    QList<QByteArray> logLines() const;
    // Processes events until a log line contains text, at most timeoutMs; true when one does.
    bool waitForLog(const QByteArray &text, int timeoutMs = 5000) const;

    // What the simulator printed so far on stdout and stderr.
    QByteArray output();

    // Stops the simulator now (the destructor does it otherwise).
    void stop();

    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    bool m_ok = false;
    QString m_error;
    quint16 m_port = 0;
    QList<quint16> m_ports;
    quint16 m_discoveryPort = 0;
    QString m_ptyPath;
    QString m_logPath;
};
