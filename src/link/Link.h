// The link to the indicator: a serial port or a TCP client connection behind
// one abstract interface. A link moves bytes only; framing and replies belong
// to the command channel.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;
class QTcpSocket;

class IndicatorLink : public QObject
{
    Q_OBJECT
public:
    explicit IndicatorLink(QObject *Parent = nullptr) : QObject(Parent) {}
    ~IndicatorLink() override = default;

    virtual bool IsOpen() const = 0;
    // Starts opening the link. Serial links are open when this returns (or have
    // reported an error); TCP links report OnConnect when the connection is made.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Sends the bytes as they are: no terminator or framing is added.
    virtual void Send(const QByteArray &Text) = 0;
    // Short text naming the link for the status bar.
    virtual QString Description() const = 0;
    // True for a TCP link (selects the TCP time-out).
    virtual bool IsTcp() const { return false; }

signals:
    void dataReceived(const QByteArray &Text);
    void connected(IndicatorLink *Sender);
    void disconnected(IndicatorLink *Sender);
    // The link could not be opened, or a connection attempt failed. The text is
    // meant for the person at the program.
    void errorOccurred(const QString &Text);
};

// A link that is never open; in place before the first connection.
class ClosedLink : public IndicatorLink
{
    Q_OBJECT
public:
    using IndicatorLink::IndicatorLink;
    bool IsOpen() const override { return false; }
    void Open() override { emit connected(this); }
    void Close() override { emit disconnected(this); }
    void Send(const QByteArray &) override {}
    QString Description() const override { return QString(); }
};

class SerialLink : public IndicatorLink
{
    Q_OBJECT
public:
    explicit SerialLink(QObject *Parent = nullptr);
    ~SerialLink() override;

    bool IsOpen() const override;
    void Open() override;
    void Close() override;
    void Send(const QByteArray &Text) override;
    QString Description() const override;

    // A name of the form COM<n> selects port n by the COM number rule; any
    // other name (ttyUSB0, /dev/ttyACM0, a pty path) is opened as given.
    void SetPort(const QString &Name);
    void SetBaud(int Baud);
    void SetDataBits(int Bits);
    void SetStopBits(int Bits);
    // 0 none, 1 odd, 2 even; the port also opens with RTS off and DTR on.
    void SetParity(int Parity);

    int PortNumber() const { return m_portNumber; }
    QString PortName() const { return m_portName; }

    // The COM number rule: every character from the 4th on is read as a decimal
    // digit; 0, or a name shorter than 4 characters, gives port 1.
    static int ComPortNumber(const QString &Name);
    static bool IsComName(const QString &Name);

private:
    void PortReadyRead();
    // QSerialPort::errorOccurred after opening.
    void PortError(int Error);

    QSerialPort *m_port;
    QString m_portName;
    int m_portNumber = 1;
    bool m_comName = true;
    bool m_setLines = false;
};

class TcpLink : public IndicatorLink
{
    Q_OBJECT
public:
    explicit TcpLink(QObject *Parent = nullptr);
    ~TcpLink() override;

    bool IsOpen() const override;
    void Open() override;
    void Close() override;
    void Send(const QByteArray &Text) override;
    QString Description() const override;
    bool IsTcp() const override { return true; }

    void SetHost(const QString &Host);
    void SetAddress(const QString &Address);
    void SetPort(int Port);

private:
    QTcpSocket *m_socket;
    QString m_host;
    QString m_address;
    int m_port = 0;
    bool m_wasConnected = false;
};

// True for exactly four "."-separated parts, each an integer no greater than 255.
bool IsNumericAddress(const QString &Text);
