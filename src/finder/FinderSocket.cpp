/*
 * Wraps one QUdpSocket for the finder. Changing the local host or port replaces the socket and
 * binds the new one. SendDatagram resolves the remote host and sends, and Readable drains the
 * datagrams that have arrived and reports each one through datagramReceived. Two optional handlers
 * give the caller a say before an error is thrown: one for a host that cannot be looked up, and
 * one for an empty buffer. Status texts are emitted only for levels not above the report level.
 */
#include "finder/FinderSocket.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

FinderSocket::FinderSocket(QObject *Parent) : QObject(Parent)
{
    ReportStatus(8, QStringLiteral("Initializing Winsock"));
    NewSocket();
}

FinderSocket::~FinderSocket() = default;

void FinderSocket::NewSocket()
{
    // Deleting the old socket drops its binding and any unread datagrams, and the new socket stays
    // unbound until BindSocket.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &FinderSocket::Readable);
}

void FinderSocket::SetLocalHost(const QString &Host)
{
    NewSocket();
    m_localHost = Host;
    BindSocket();
}

void FinderSocket::SetLocalPort(int Port)
{
    NewSocket();
    m_localPort = Port;
    BindSocket();
}

void FinderSocket::BindSocket()
{
    // As on the indicator's side, a bind that fails is not an error: nothing
    // is received then. Qt's UDP sockets may send to broadcast addresses.
    QHostAddress address(m_localHost);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        address = QHostAddress(QHostAddress::AnyIPv4);
    // The result of bind is not checked here, and BoundPort shows whether it worked.
    m_socket->bind(address, quint16(m_localPort), QUdpSocket::DefaultForPlatform);
}

int FinderSocket::BoundPort() const
{
    return m_socket->state() == QAbstractSocket::BoundState ? m_socket->localPort() : 0;
}

void FinderSocket::ReportStatus(int Level, const QString &Text)
{
    if (m_reportLevel < Level)
        return;
    m_lastStatus = Text;
    emit statusChanged(Text);
}

bool FinderSocket::LookUp(const QString &Name, quint32 &Address)
{
    QEventLoop loop;
    bool done = false;
    QHostInfo result;
    // A nested event loop waits for the lookup's callback, which fills result and quits the loop.
    // The done flag covers a callback that has already run before exec.
    const int id = QHostInfo::lookupHost(Name, this, [&](const QHostInfo &Info) {
        result = Info;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec(QEventLoop::AllEvents);
    Q_UNUSED(id);
    if (result.error() != QHostInfo::NoError)
        return false;
    // The first IPv4 address of the result is taken, so a name with only IPv6 addresses fails.
    for (const QHostAddress &a : result.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            Address = a.toIPv4Address();
            return true;
        }
    }
    return false;
}

quint32 FinderSocket::ResolveRemoteHost()
{
    QHostAddress dotted;
    if (dotted.setAddress(m_remoteHost) && dotted.protocol() == QAbstractSocket::IPv4Protocol)
        return dotted.toIPv4Address();
    const QString name = m_remoteHost;
    quint32 address = 0;
    if (LookUp(name, address))
        return address;
    bool handled = false;
    if (m_onInvalidHost)
        m_onInvalidHost(handled);
    // Only a handler that sets handled gets one more lookup of the name copied above. Without it,
    // or if that lookup fails, the send ends with an exception.
    if (handled && LookUp(name, address))
        return address;
    throw UDPSockError(QStringLiteral("Host Lookup Canceled"));
}

int FinderSocket::SendDatagram(const QByteArray &Buff)
{
    QByteArray bytes = Buff;
    if (bytes.isEmpty()) {
        bool handled = false;
        if (m_onBufferInvalid)
            m_onBufferInvalid(handled, bytes);
        // A handler may fill bytes and set handled to have them sent instead, and the buffer is
        // not checked again.
        if (!handled)
            throw std::runtime_error("Invalid buffer");
    }
    const quint32 remote = ResolveRemoteHost();
    if (remote == 0)
        throw UDPSockError(QStringLiteral("Null Remote Address"));
    ReportStatus(2, QStringLiteral("Sending Data"));
    const qint64 sent = m_socket->writeDatagram(bytes, QHostAddress(remote), quint16(m_remotePort));
    emit datagramSent();
    // datagramSent is emitted whatever writeDatagram returns, and the count returned is -1 when
    // the write failed.
    return int(sent);
}

void FinderSocket::Readable()
{
    // Everything pending is read now (the socket stops notifying while a
    // datagram is left unread); the system's receive buffer bounds how much
    // that can be.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // A datagram longer than ReceiveBufferSize is cut to that size.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(ReceiveBufferSize);
        if (!datagram.isValid())
            break;
        // m_received holds only the datagram being reported, and the next one in the loop replaces
        // it.
        m_received = datagram.data();
        const quint32 from = datagram.senderAddress().toIPv4Address();
        const QString fromIp = QStringLiteral("%1.%2.%3.%4")
                                   .arg((from >> 24) & 0xFF)
                                   .arg((from >> 16) & 0xFF)
                                   .arg((from >> 8) & 0xFF)
                                   .arg(from & 0xFF);
        emit datagramReceived(int(m_received.size()), fromIp, datagram.senderPort());
    }
}
