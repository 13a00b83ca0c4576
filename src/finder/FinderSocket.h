// FinderSocket: one UDP socket on the user-interface thread. It binds to a local
// address and port, sends a datagram to a remote host and port, and hands each
// datagram it receives to its owner with the sender's address and port.
//
// Host names are looked up with QHostInfo; the look-up waits in a nested event
// loop, so the window stays alive (and datagrams keep arriving) meanwhile.
// Broadcast addresses may be sent to.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

class QUdpSocket;

// The component's own error, carrying a message text.
class UDPSockError : public std::runtime_error
{
public:
    explicit UDPSockError(const QString &Message)
        : std::runtime_error(Message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

class FinderSocket : public QObject
{
    Q_OBJECT
public:
    // The largest datagram received whole; a longer one is cut there.
    static constexpr int ReceiveBufferSize = 2048;

    explicit FinderSocket(QObject *Parent = nullptr);
    ~FinderSocket() override;

    // Where SendDatagram sends to: a dotted address or a host name.
    const QString &RemoteHost() const { return m_remoteHost; }
    void SetRemoteHost(const QString &Host) { m_remoteHost = Host; }
    int RemotePort() const { return m_remotePort; }
    void SetRemotePort(int Port) { m_remotePort = Port; }
    // Status texts up to this level are emitted (statusChanged).
    int ReportLevel() const { return m_reportLevel; }
    void SetReportLevel(int Level) { m_reportLevel = Level; }

    QString LocalHost() const { return m_localHost; }
    int LocalPort() const { return m_localPort; }
    // Each setter replaces the socket with a new one bound to the new value.
    void SetLocalHost(const QString &Host);
    void SetLocalPort(int Port);

    // Sends Buff to RemoteHost:RemotePort; returns the bytes the socket took
    // (-1 when it took none). Throws UDPSockError ("Null Remote Address",
    // "Host Lookup Canceled") or std::runtime_error ("Invalid buffer").
    int SendDatagram(const QByteArray &Buff);
    // The last datagram received.
    QByteArray ReadDatagram() const { return m_received; }
    // Turns RemoteHost into an IPv4 address; 0 when it has none.
    quint32 ResolveRemoteHost();

    QString LastStatus() const { return m_lastStatus; }
    // The port the socket is bound to (the one asked for, or the system's
    // choice for port 0); 0 while unbound.
    int BoundPort() const;

    // Called when the look-up of the remote host failed: it sets Handled to
    // try once more.
    void SetInvalidHostHandler(std::function<void(bool &Handled)> Handler) { m_onInvalidHost = std::move(Handler); }
    // Called when SendDatagram was given no bytes: it sets Handled (and gives
    // a new buffer) to go on with it.
    void SetInvalidBufferHandler(std::function<void(bool &Handled, QByteArray &Buff)> Handler)
    {
        m_onBufferInvalid = std::move(Handler);
    }

signals:
    void datagramReceived(int NumberBytes, const QString &FromIP, int Port);
    void datagramSent();
    void statusChanged(const QString &Status);

private:
    QString m_remoteHost;
    int m_remotePort = 0;
    int m_reportLevel = 1;
    std::function<void(bool &Handled)> m_onInvalidHost;
    std::function<void(bool &Handled, QByteArray &Buff)> m_onBufferInvalid;
    void NewSocket();
    void BindSocket();
    void Readable();
    void ReportStatus(int Level, const QString &Text);
    bool LookUp(const QString &Name, quint32 &Address);

    QUdpSocket *m_socket = nullptr;
    QString m_localHost = QStringLiteral("0.0.0.0");
    int m_localPort = 0;
    QByteArray m_received;
    QString m_lastStatus;
};
