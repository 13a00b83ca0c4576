/*
 * Starts z810sim from the build's bin folder inside a temporary folder, with arguments built from
 * the requested transports and the caller's options. The constructor then reads the simulator's
 * stdout line by line until every requested transport has announced itself, recording the TCP
 * ports, the discovery port and the pty link along the way. output() adds whatever stdout and
 * stderr remain to what the constructor already collected. logLines() and waitForLog() read the
 * log file the simulator writes. stop() ends the process, politely first.
 */
#include "SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// Used twice: as the limit for the process to start, and again as the limit for every transport to
// become ready.
constexpr int StartTimeoutMs = 15000;

}  // namespace

SimProcess::SimProcess(const QStringList &extraArgs, int transports)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_logPath = m_dir.filePath(QStringLiteral("z810sim.log"));
    QStringList args;
    // Port 0 lets the system pick a free port, which the simulator then prints. A caller's own
    // --listen takes its place.
    if ((transports & Tcp) && !extraArgs.contains(QStringLiteral("--listen")))
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    const qsizetype ptyArg = extraArgs.indexOf(QStringLiteral("--pty"));
    // A caller's --pty PATH is only recorded here, because it already sits in extraArgs. The
    // folder's own link is added only when Pty is requested and no path was given.
    if (ptyArg >= 0 && ptyArg + 1 < extraArgs.size()) {
        m_ptyPath = extraArgs[ptyArg + 1];
    } else if (transports & Pty) {
        m_ptyPath = m_dir.filePath(QStringLiteral("ttyZ810"));
        args << QStringLiteral("--pty") << m_ptyPath;
    }
    args << QStringLiteral("--log") << m_logPath << extraArgs;
    const bool wantDiscovery = extraArgs.contains(QStringLiteral("--discovery"));
    // A plant prints one TCP port per member.
    const qsizetype countArg = extraArgs.indexOf(QStringLiteral("--count"));
    // "--count 3" gives 3. A missing or non-numeric value converts to 0, and qMax raises that to
    // 1.
    const int members = countArg >= 0 ? qMax(1, extraArgs.value(countArg + 1).toInt()) : 1;

    m_process.setProgram(QStringLiteral(Z810_BIN_DIR "/z810sim"));
    m_process.setArguments(args);
    m_process.start();
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("z810sim did not start: ") + m_process.errorString();
        return;
    }

    // Ready when every transport asked for has announced itself.
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Transports that were not requested start out as ready, so the loop waits only for the
    // requested ones.
    bool tcpReady = !(transports & Tcp), ptyReady = !(transports & Pty), udpReady = !wantDiscovery;
    QByteArray pending;
    while (!(tcpReady && ptyReady && udpReady)) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("z810sim ended: ") + QString::fromLocal8Bit(output());
            return;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("z810sim did not get ready: ") + QString::fromLocal8Bit(output());
            return;
        }
        // Waits at most 100 ms, so the process state and the deadline are checked at least that
        // often.
        m_process.waitForReadyRead(100);
        const QByteArray out = m_process.readAllStandardOutput();
        m_output += out;
        // pending holds a partial line from one read until its newline arrives in a later read.
        pending += out;
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            // mid(13) skips the 13 characters of "listening on ", so "listening on 40123" gives
            // 40123. With --count 3, TCP counts as ready at the third port, and port() stays the
            // first one.
            if (line.startsWith("listening on ") && !tcpReady) {
                m_ports << quint16(line.mid(13).toUInt());
                m_port = m_ports.constFirst();
                tcpReady = m_ports.size() >= members;
            } else if (line.startsWith("discovery on ")) {
                m_discoveryPort = quint16(line.mid(13).toUInt());
                udpReady = true;
            } else if (line.startsWith("pty ")) {
                // The link is checked only when a "pty " line is read.
                ptyReady = QFileInfo::exists(m_ptyPath);
            }
        }
    }
    m_ok = true;
}

SimProcess::~SimProcess() { stop(); }

void SimProcess::stop()
{
    // Returns at once when the process is not running, so a second call, or the destructor after a
    // failed start, does nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Allows 3 s to exit after terminate, then kills the process and waits up to 3 s more.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QByteArray SimProcess::output()
{
    // Appends stdout before stderr, after the stdout lines the constructor already kept.
    m_output += m_process.readAllStandardOutput();
    m_output += m_process.readAllStandardError();
    return m_output;
}

QList<QByteArray> SimProcess::logLines() const
{
    QFile f(m_logPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // A log that ends with a newline splits into a trailing empty element, which is dropped here.
    // A log that cannot be opened gives an empty list.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool SimProcess::waitForLog(const QByteArray &text, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Rereads the whole log on each pass, so a matching line written before the call also
        // counts.
        for (const QByteArray &line : logLines()) {
            if (line.contains(text))
                return true;
        }
        // The check comes after the scan, so even a timeout of 0 reads the log once.
        if (deadline.hasExpired())
            return false;
        // Keeps the test's own sockets and timers running between polls, about every 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}
