// A small raw client for the simulator tests: TCP or the pty device, bytes
// in, reply lines out. It frames replies itself (CR, LF and ETX end a line,
// STX starts one) so that the tests do not depend on the viewer's codec.
#pragma once

#include "common/SimProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class RawClient
{
public:
    virtual ~RawClient() = default;
    virtual bool isOpen() const = 0;
    virtual void send(const QByteArray &bytes) = 0;
    // Whatever arrives within timeoutMs (empty when nothing does or the peer is gone).
    virtual QByteArray receive(int timeoutMs) = 0;
    // True once the peer has hung up.
    virtual bool peerGone() = 0;

    // The next non-empty reply line, or false when none comes within timeoutMs.
    bool line(QByteArray &out, int timeoutMs = 3000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (!m_buffer.isEmpty()) {
                const char c = m_buffer.front();
                m_buffer.remove(0, 1);
                if (c == '\r' || c == '\n' || c == 0x03) {
                    if (!m_line.isEmpty()) {
                        out = m_line;
                        m_line.clear();
                        return true;
                    }
                } else if (c == 0x02) {
                    m_line.clear();
                } else {
                    m_line += c;
                }
            }
            if (deadline.hasExpired() || peerGone())
                return false;
            m_buffer += receive(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Sends "command;" and returns the next reply line ("<none>" when none comes).
    QByteArray ask(const QByteArray &command, int timeoutMs = 3000)
    {
        send(command + ';');
        QByteArray reply;
        return line(reply, timeoutMs) ? reply : QByteArray("<none>");
    }

private:
    QByteArray m_buffer;
    QByteArray m_line;
};

class TcpClient : public RawClient
{
public:
    explicit TcpClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(3000);
    }
    bool isOpen() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes) override
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(1000);
    }
    QByteArray receive(int timeoutMs) override
    {
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(timeoutMs);
        return m_socket.readAll();
    }
    bool peerGone() override
    {
        return m_socket.bytesAvailable() == 0 && m_socket.state() != QAbstractSocket::ConnectedState;
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

class PtyClient : public RawClient
{
public:
    explicit PtyClient(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios tio{};
            tcgetattr(m_fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~PtyClient() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const override { return m_fd >= 0; }
    void send(const QByteArray &bytes) override
    {
        if (m_fd >= 0)
            [[maybe_unused]] const ssize_t n = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
    }
    QByteArray receive(int timeoutMs) override
    {
        if (m_fd < 0 || m_gone)
            return {};
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
            return QByteArray(buffer, int(n));
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || (p.revents & POLLHUP))
            m_gone = true;
        return {};
    }
    bool peerGone() override { return m_gone; }

private:
    int m_fd = -1;
    bool m_gone = false;
};

inline std::unique_ptr<RawClient> connectTo(const SimProcess &sim, SimProcess::Transport transport)
{
    if (transport == SimProcess::Pty)
        return std::make_unique<PtyClient>(sim.ptyPath());
    return std::make_unique<TcpClient>(sim.port());
}
