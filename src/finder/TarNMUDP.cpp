/*
 * Wraps one QUdpSocket that the object owns. The constructor and each local-address setter build
 * and bind a fresh socket. SendDatagram resolves RemoteHost and writes the bytes there: a dotted
 * IPv4 text is used directly, anything else goes through a QHostInfo look-up in a nested event
 * loop. Readable drains every pending datagram into FReceived and emits OnDataReceived with the
 * sender as dotted text. Failures reach the caller as exceptions unless OnBufferInvalid or
 * OnInvalidHost lets the send go on.
 */
#include "finder/TarNMUDP.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

TTarNMUDP::TTarNMUDP(QObject *Parent) : QObject(Parent)
{
    ReportStatus(8, QStringLiteral("Initializing Winsock"));
    NewSocket();
}

TTarNMUDP::~TTarNMUDP() = default;

void TTarNMUDP::NewSocket()
{
    // The old socket is deleted before its replacement is made; readyRead is connected again
    // because that connection went away with the old socket.
    delete FSocket;
    FSocket = new QUdpSocket(this);
    connect(FSocket, &QUdpSocket::readyRead, this, &TTarNMUDP::Readable);
}

void TTarNMUDP::SetLocalHost(const QString &Host)
{
    NewSocket();
    // The field is set between NewSocket and BindSocket so that the bind uses the new value.
    FLocalHost = Host;
    BindSocket();
}

void TTarNMUDP::SetLocalPort(int Port)
{
    NewSocket();
    FLocalPort = Port;
    BindSocket();
}

void TTarNMUDP::BindSocket()
{
    // As on the indicator's side, a bind that fails is not an error: nothing
    // is received then. Qt's UDP sockets may send to broadcast addresses.
    QHostAddress address(FLocalHost);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        address = QHostAddress(QHostAddress::AnyIPv4);
    FSocket->bind(address, quint16(FLocalPort), QUdpSocket::DefaultForPlatform);
}

int TTarNMUDP::BoundPort() const
{
    return FSocket->state() == QAbstractSocket::BoundState ? FSocket->localPort() : 0;
}

void TTarNMUDP::ReportStatus(int Level, const QString &Text)
{
    // Only texts with Level at most ReportLevel go out: with ReportLevel 2, "Sending Data" (2) is
    // emitted and "Initializing Winsock" (8) is not.
    if (ReportLevel < Level)
        return;
    FLastStatus = Text;
    emit OnStatus(Text);
}

bool TTarNMUDP::LookUp(const QString &Name, quint32 &Address)
{
    QEventLoop loop;
    bool done = false;
    QHostInfo result;
    const int id = QHostInfo::lookupHost(Name, this, [&](const QHostInfo &Info) {
        result = Info;
        done = true;
        loop.quit();
    });
    // The callback may already have run inside lookupHost; entering the loop then would wait for a
    // quit that never comes.
    if (!done)
        loop.exec(QEventLoop::AllEvents);
    Q_UNUSED(id);
    if (result.error() != QHostInfo::NoError)
        return false;
    // The first IPv4 address wins, so a name with only IPv6 addresses counts as a failed look-up.
    for (const QHostAddress &a : result.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            Address = a.toIPv4Address();
            return true;
        }
    }
    return false;
}

quint32 TTarNMUDP::ResolveRemoteHost()
{
    QHostAddress dotted;
    if (dotted.setAddress(RemoteHost) && dotted.protocol() == QAbstractSocket::IPv4Protocol)
        return dotted.toIPv4Address();
    const QString name = RemoteHost;
    quint32 address = 0;
    if (LookUp(name, address))
        return address;
    bool handled = false;
    if (OnInvalidHost)
        OnInvalidHost(handled);
    if (handled && LookUp(name, address))
        return address;
    throw UDPSockError(QStringLiteral("Host Lookup Canceled"));
}

int TTarNMUDP::SendDatagram(const QByteArray &Buff)
{
    // A copy, so that OnBufferInvalid can hand back a replacement buffer.
    QByteArray bytes = Buff;
    if (bytes.isEmpty()) {
        bool handled = false;
        if (OnBufferInvalid)
            OnBufferInvalid(handled, bytes);
        if (!handled)
            throw std::runtime_error("Invalid buffer");
    }
    const quint32 remote = ResolveRemoteHost();
    if (remote == 0)
        throw UDPSockError(QStringLiteral("Null Remote Address"));
    ReportStatus(2, QStringLiteral("Sending Data"));
    const qint64 sent = FSocket->writeDatagram(bytes, QHostAddress(remote), quint16(RemotePort));
    emit OnDataSend();
    return int(sent);
}

void TTarNMUDP::Readable()
{
    // Everything pending is read now (the socket stops notifying while a
    // datagram is left unread); the system's receive buffer bounds how much
    // that can be.
    while (FSocket && FSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = FSocket->receiveDatagram(ReceiveBufferSize);
        if (!datagram.isValid())
            break;
        FReceived = datagram.data();
        const quint32 from = datagram.senderAddress().toIPv4Address();
        const QString fromIp = QStringLiteral("%1.%2.%3.%4")
                                   .arg((from >> 24) & 0xFF)
                                   .arg((from >> 16) & 0xFF)
                                   .arg((from >> 8) & 0xFF)
                                   .arg(from & 0xFF);
        emit OnDataReceived(int(FReceived.size()), fromIp, datagram.senderPort());
    }
}
