/*
 * Connects clients to the simulated indicator. Each TCP connection gets its own Session, and the
 * pty has one Session that serves one client after another. Each session is given two callbacks,
 * writeBytes and hangUp, through which it answers and ends the link. The pty transport switches
 * between polling for a client and reading through a socket notifier, and its hang-up closes the
 * pty pair and, after a short delay, opens a fresh one behind the same symbolic link. The
 * discovery transport uses no session and answers each datagram with every indicator's discovery
 * answer. Connection events, discovery requests and discovery answers go to the shared SimLog.
 */
#include "Transports.h"

#include "Indicator.h"
#include "Session.h"
#include "SimLog.h"
#include "SimOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Only PtyTransport::hangUp waits on this; a TCP hang-up calls disconnectFromHost straight away.
constexpr int HangUpDelayMs = 200;  // lets the client read the last reply before the pty goes

}  // namespace

// The text is split at the last colon, so an IPv6 literal such as "::1:2222" keeps its inner
// colons in the host part. A literal address is used as it is; any other host is looked up with
// the blocking QHostInfo::fromName, and the first address found is used.
bool parseEndpoint(const QString &text, QHostAddress &address, quint16 &port, QString *error)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint p = colon >= 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    // colon <= 0 rejects both a text without a colon and an empty host such as ":2222"; a port
    // above 65535 would not fit the quint16.
    if (colon <= 0 || !ok || p > 65535) {
        *error = QStringLiteral("'%1' is not ADDR:PORT").arg(text);
        return false;
    }
    const QString host = text.left(colon);
    if (!address.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty()) {
            *error = QStringLiteral("unknown host '%1'").arg(host);
            return false;
        }
        address = info.addresses().constFirst();
    }
    port = quint16(p);
    return true;
}

// ---- TCP --------------------------------------------------------------------

TcpTransport::TcpTransport(Indicator &indicator, const SimOptions &options, SimLog &log, QObject *parent)
    : QObject(parent), m_indicator(indicator), m_options(options), m_log(log), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpTransport::accept);
}

bool TcpTransport::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!m_server->listen(address, port)) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 TcpTransport::port() const { return m_server->serverPort(); }

void TcpTransport::accept()
{
    // Takes every pending connection, since one newConnection signal can stand for several.
    // LowDelayOption turns off Nagle's algorithm, so short replies leave at once instead of being
    // held back to be sent together.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        SessionContext context;
        // The counter only grows, so labels are never reused: a transport's first client is
        // "tcp1", and the third client of member 3 in a plant is "m3.tcp3".
        context.label = m_labelPrefix + "tcp" + QByteArray::number(++m_clients);
        context.portNumber = 4;  // TCP.IN.1
        auto *session = new Session(m_indicator, m_options, m_log, context, socket);
        // flush hands the bytes to the operating system at once rather than waiting for the event
        // loop to write them.
        session->writeBytes = [socket](const QByteArray &bytes) {
            socket->write(bytes);
            socket->flush();
        };
        session->hangUp = [socket] { socket->disconnectFromHost(); };
        m_log.event(context.label, "connected from " + socket->peerAddress().toString().toLatin1() + ':'
                                       + QByteArray::number(socket->peerPort()));
        // Bytes are fed exactly as they arrive, with no regard for line boundaries.
        connect(socket, &QTcpSocket::readyRead, session, [socket, session] { session->feed(socket->readAll()); });
        // The label is captured by value for the log line, and the socket is deleted later because
        // it is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, label = context.label] {
            m_log.event(label, "disconnected");
            socket->deleteLater();
        });
    }
}

// ---- pty --------------------------------------------------------------------

PtyTransport::PtyTransport(Indicator &indicator, const SimOptions &options, SimLog &log, QObject *parent)
    : QObject(parent), m_indicator(indicator), m_options(options), m_log(log)
{
    // While no client has the device open, the master is tried every 20 ms.
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &PtyTransport::poll);
}

PtyTransport::~PtyTransport()
{
    // The link is removed only if it is still a symbolic link, so a file that has since been put
    // at that path is left alone.
    closePair();
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
}

bool PtyTransport::open(const QString &link, QString *error)
{
    // The path is made absolute once, so the destructor and every reopen after a hang-up remove
    // and recreate the same path even if the working directory changes.
    m_link = QFileInfo(link).absoluteFilePath();
    const QFileInfo existing(m_link);
    // A regular file or directory at the link path is refused rather than deleted; an existing
    // symbolic link is replaced later, in openPair.
    if (existing.exists() && !existing.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link").arg(m_link);
        return false;
    }
    SessionContext context;
    context.label = "pty";
    context.portNumber = 0;  // SER.M.1A
    // This one session lives as long as the transport; clientGone and hangUp reset it between
    // clients.
    m_session = new Session(m_indicator, m_options, m_log, context, this);
    m_session->writeBytes = [this](const QByteArray &bytes) { write(bytes); };
    m_session->hangUp = [this] { hangUp(); };
    return openPair(error);
}

#ifdef Q_OS_UNIX

bool PtyTransport::openPair(QString *error)
{
    // O_NONBLOCK lets readable drain the master until EAGAIN and keeps write from blocking the
    // event loop; O_NOCTTY keeps the master from becoming the process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        *error = QStringLiteral("cannot open a pty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const char *name = ptsname(m_master);
    if (!name) {
        *error = QStringLiteral("cannot name the pty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_device = QString::fromLocal8Bit(name);
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    if (tcgetattr(m_master, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
    }
    // FD_CLOEXEC keeps the master from being inherited by any program this process starts.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);

    // QFile::link does not overwrite, so the old link, for example one left before a hang-up, is
    // removed first.
    QFile::remove(m_link);
    if (!QFile::link(m_device, m_link)) {
        *error = QStringLiteral("cannot link %1 to %2").arg(m_link, m_device);
        return false;
    }
    // The notifier stays disabled until poll sees a client, so only one of the two paths reads the
    // master at any time.
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyTransport::readable);
    // Until a client opens the device, reading the master fails: poll for one.
    m_clientOpen = false;
    m_poll.start();
    return true;
}

void PtyTransport::closePair()
{
    m_poll.stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();  // this may run inside its own signal
    }
    m_notifier = nullptr;
    // m_master is set to -1 so that write ignores output and a second closePair does not close the
    // descriptor again.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PtyTransport::readable()
{
    char buffer[4096];
    const QSocketNotifier *notifier = m_notifier;
    // Reads until EAGAIN, so one activation consumes all the input that is waiting.
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_session->feed(QByteArray(buffer, int(n)));
            if (m_notifier != notifier)
                return;  // the session hung up and the pty was replaced
            continue;
        }
        // EINTR retries the read. Any other error, or n == 0, counts as the client having gone.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        clientGone();  // EIO: no client has the device open any more
        return;
    }
}

void PtyTransport::poll()
{
    char buffer[4096];
    // Any result other than EIO, whether data, zero or EAGAIN, means a client has the device open.
    // Bytes read here must be fed, because the notifier will not report them again.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n < 0 && errno == EIO)
        return;  // still nobody there
    m_poll.stop();
    m_clientOpen = true;
    m_log.event("pty", "opened");
    m_notifier->setEnabled(true);
    if (n > 0)
        m_session->feed(QByteArray(buffer, int(n)));
}

void PtyTransport::clientGone()
{
    // This guard makes only the first call after an open take effect. The reset gives the next
    // client fresh session state, and polling resumes to find that client.
    if (!m_clientOpen)
        return;
    m_clientOpen = false;
    m_notifier->setEnabled(false);
    m_session->reset();
    m_log.event("pty", "closed");
    m_poll.start();
}

void PtyTransport::write(const QByteArray &bytes)
{
    // Replies made while no client is there are dropped rather than left in the pty, where a later
    // client would read them.
    if (m_master < 0 || !m_clientOpen)
        return;
    qsizetype done = 0;
    // Loops over partial writes, and EINTR retries the same write.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Because the master is non-blocking, a full pty buffer returns EAGAIN here, and the rest
        // of this reply is dropped, not retried.
        if (n <= 0) {
            m_log.event("pty", "output overflow, bytes dropped");  // the client is not reading
            return;
        }
        done += n;
    }
}

#else  // no ptys here

// Without ptys, open always fails with this message, so the stubs below never run on a live pty.
bool PtyTransport::openPair(QString *error)
{
    *error = QStringLiteral("--pty needs a POSIX system");
    return false;
}
void PtyTransport::closePair() {}
void PtyTransport::readable() {}
void PtyTransport::poll() {}
void PtyTransport::write(const QByteArray &) {}
void PtyTransport::clientGone() {}

#endif

void PtyTransport::hangUp()
{
    // Closing the master discards what the client has not read yet, so the
    // device disappears a moment after the last reply; then a fresh one takes
    // its place behind the same link.
    m_log.event("pty", "hanging up");
    // Input and output stop at once: the poll timer and the notifier are off, and m_clientOpen is
    // false, so write drops any reply made during the delay.
    m_poll.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_clientOpen = false;
    // After the delay, the session is reset, the old pair is closed and a new one is opened. The
    // new device is printed in the same "pty LINK -> DEVICE" form as at start, so a test watching
    // stdout can follow it.
    QTimer::singleShot(HangUpDelayMs, this, [this] {
        m_session->reset();
        closePair();
        m_log.event("pty", "hung up");
        QString error;
        // If reopening fails, nothing retries, and the transport stays without a pty until it is
        // destroyed.
        if (!openPair(&error)) {
            m_log.event("pty", "cannot reopen: " + error.toLocal8Bit());
            std::fprintf(stderr, "z810sim: %s\n", qPrintable(error));
            return;
        }
        m_log.event("pty", "reopened as " + m_device.toLocal8Bit());
        std::printf("pty %s -> %s\n", qPrintable(m_link), qPrintable(m_device));
        std::fflush(stdout);
    });
}

// ---- discovery ----------------------------------------------------------------

DiscoveryTransport::DiscoveryTransport(QList<Indicator *> indicators, SimLog &log, QObject *parent)
    : QObject(parent), m_indicators(std::move(indicators)), m_log(log), m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryTransport::readable);
}

bool DiscoveryTransport::bind(const QHostAddress &address, quint16 port, QString *error)
{
    // ShareAddress with ReuseAddressHint lets other sockets bind the same discovery port as well.
    if (!m_socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = m_socket->errorString();
        return false;
    }
    return true;
}

quint16 DiscoveryTransport::port() const { return m_socket->localPort(); }

void DiscoveryTransport::readable()
{
    // A datagram's content is only logged, never checked, so any datagram gets answers. In a plant
    // of three members, each request brings three datagrams back to the sender's address and port,
    // in member order.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket->receiveDatagram();
        const QByteArray label = "udp";
        m_log.received(label, request.data());
        for (const Indicator *indicator : m_indicators) {
            const QByteArray answer = indicator->discoveryAnswer();
            m_socket->writeDatagram(answer, request.senderAddress(), quint16(request.senderPort()));
            m_log.sent(label, answer);
        }
    }
}
