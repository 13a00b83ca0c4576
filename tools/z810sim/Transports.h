// The simulator's three ways in: a TCP listener, a pty that a serial link can
// open through a symbolic link, and a UDP port that answers discovery requests.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

class Indicator;
class QTcpServer;
class QUdpSocket;
class Session;
class SimLog;
struct SimOptions;

// Parses "ADDR:PORT" (the address may be a name such as localhost).
bool parseEndpoint(const QString &text, QHostAddress &address, quint16 &port, QString *error);

class TcpTransport : public QObject
{
    Q_OBJECT
public:
    TcpTransport(Indicator &indicator, const SimOptions &options, SimLog &log, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    // Put before each session's label in the log ("m3." for member 3 of a
    // plant), so that the members' sessions are told apart.
    void setLabelPrefix(const QByteArray &prefix) { m_labelPrefix = prefix; }

private:
    void accept();

    Indicator &m_indicator;
    const SimOptions &m_options;
    SimLog &m_log;
    QTcpServer *m_server = nullptr;
    int m_clients = 0;
    QByteArray m_labelPrefix;
};

// A pty pair whose device the symbolic link names. A client may open and
// close the device as often as it likes; while none has it open the
// simulator polls for the next one. A hang-up replaces the pty by a new one
// behind the same link, as unplugging a serial adapter would.
class PtyTransport : public QObject
{
    Q_OBJECT
public:
    PtyTransport(Indicator &indicator, const SimOptions &options, SimLog &log, QObject *parent = nullptr);
    ~PtyTransport() override;
    bool open(const QString &link, QString *error);
    QString devicePath() const { return m_device; }

private:
    bool openPair(QString *error);
    void closePair();
    void readable();
    void poll();
    void write(const QByteArray &bytes);
    void clientGone();
    void hangUp();

    Indicator &m_indicator;
    const SimOptions &m_options;
    SimLog &m_log;
    Session *m_session = nullptr;
    QString m_link;
    QString m_device;
    int m_master = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_poll;  // looks for a client while none has the device open
    bool m_clientOpen = false;
};

// Every request is answered once per indicator: a plant's members each
// answer with their own identity and TCP port.
class DiscoveryTransport : public QObject
{
    Q_OBJECT
public:
    DiscoveryTransport(QList<Indicator *> indicators, SimLog &log, QObject *parent = nullptr);
    bool bind(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

private:
    void readable();

    QList<Indicator *> m_indicators;
    SimLog &m_log;
    QUdpSocket *m_socket = nullptr;
};
