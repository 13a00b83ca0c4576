/*
 * SerialLink and TcpLink, the two concrete IndicatorLink kinds, run over a QSerialPort and a
 * QTcpSocket that are created as Qt children of the link. Each maps its device's Qt signals to the
 * IndicatorLink signals: dataReceived with each batch of bytes, connected and disconnected with
 * the link as sender, and errorOccurred with a message for the person. A serial link is either
 * open or has failed when Open returns; a TCP link connects later and announces it from the
 * socket's connected signal. The TCP setters only store host, address and port for Open, while the
 * serial setters act directly on the port.
 */
#include "link/Link.h"

#include <QSerialPort>
#include <QTcpSocket>

// ---------------------------------------------------------------- serial

SerialLink::SerialLink(QObject *Parent) : IndicatorLink(Parent), m_port(new QSerialPort(this))
{
    // The defaults are 9600 baud, 8 data bits, one stop bit, no parity and no flow control; the
    // four setters below change all but flow control.
    m_port->setBaudRate(9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::PortReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError Error) { PortError(int(Error)); });
    // Sets m_portName and the QSerialPort's name to COM1, port number 1, before any outside
    // SetPort.
    SetPort(QStringLiteral("COM1"));
}

void SerialLink::PortError(int Error)
{
    // Errors while opening are Open()'s to report; after closing there is
    // nothing left to report.
    if (Error == QSerialPort::NoError || !m_port->isOpen())
        return;
    switch (Error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // The device went away (a USB adapter unplugged, the far end of a
        // pty closed; reading fails again at every turn): the link is
        // closed, as a dropped TCP connection is.
        m_port->clearError();
        Close();
        break;
    // A failed write keeps the port open and only raises errorOccurred.
    case QSerialPort::WriteError:
        m_port->clearError();
        emit errorOccurred(QStringLiteral("Serial port %1: writing failed: %2")
                         .arg(m_portName, m_port->errorString()));
        break;
    // Any other error code, such as a timeout, is left alone.
    default:
        break;
    }
}

SerialLink::~SerialLink()
{
    // The port is closed directly, not through Close, so no disconnected signal is emitted during
    // destruction.
    if (m_port->isOpen())
        m_port->close();
}

// Accepts COM in any case followed by one or more characters, each a digit: COM4 and com12 pass,
// while COM, COMA and COM2b do not.
bool SerialLink::IsComName(const QString &Name)
{
    if (Name.size() < 4 || !Name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return false;
    for (int i = 3; i < Name.size(); ++i)
        if (!Name.at(i).isDigit())
            return false;
    return true;
}

// Every character from the fourth on counts as a decimal digit, so COM27 gives 2*10+7 = 27; COM0,
// COM and an empty name all give port 1.
int SerialLink::ComPortNumber(const QString &Name)
{
    int value = 0;
    if (Name.size() >= 4)
        for (int i = 3; i < Name.size(); ++i)
            value = value * 10 + (Name.at(i).unicode() - '0');
    return value == 0 ? 1 : value;
}

void SerialLink::SetPort(const QString &Name)
{
    // Empty and short names fall under the COM rule too (they give port 1).
    m_comName = Name.size() < 4 || IsComName(Name);
    // A COM name is normalised: com05 gives 0*10+5 = 5 and becomes COM5.
    if (m_comName) {
        m_portNumber = ComPortNumber(Name);
        m_portName = QStringLiteral("COM%1").arg(m_portNumber);
    } else {
        // Names outside the COM rule, such as /dev/ttyACM0, are kept verbatim and carry port
        // number 0.
        m_portNumber = 0;
        m_portName = Name;
    }
    m_port->setPortName(m_portName);
}

void SerialLink::SetBaud(int Baud) { m_port->setBaudRate(Baud); }

// The int is cast directly to QSerialPort::DataBits, whose values equal the bit counts 5 to 8.
void SerialLink::SetDataBits(int Bits) { m_port->setDataBits(QSerialPort::DataBits(Bits)); }

void SerialLink::SetStopBits(int Bits)
{
    // Only 2 gives two stop bits; every other value gives one.
    m_port->setStopBits(Bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

void SerialLink::SetParity(int Parity)
{
    // 0 and unknown values give no parity.
    switch (Parity) {
    case 1: m_port->setParity(QSerialPort::OddParity); break;
    case 2: m_port->setParity(QSerialPort::EvenParity); break;
    default: m_port->setParity(QSerialPort::NoParity); break;
    }
    // After any SetParity call, each Open drives RTS low and DTR high; without one, the modem
    // lines are not touched.
    m_setLines = true;
}

bool SerialLink::IsOpen() const { return m_port->isOpen(); }

void SerialLink::Open()
{
    if (m_port->isOpen())
        return;
    // A failed open leaves the port closed and emits errorOccurred in place of connected.
    if (!m_port->open(QIODevice::ReadWrite)) {
        QString text = QStringLiteral("Serial port %1 cannot be opened: %2")
                           .arg(m_portName, m_port->errorString());
        if (m_port->error() == QSerialPort::PermissionError)
            text += QStringLiteral(
                ".\nOn Linux, add your user to the group that owns the port (usually "
                "'dialout': sudo usermod -aG dialout $USER), then log out and in again. "
                "A modem manager may also hold new USB serial devices.");
        emit errorOccurred(text);
        return;
    }
    if (m_setLines) {
        m_port->setRequestToSend(false);
        m_port->setDataTerminalReady(true);
    }
    emit connected(this);
}

void SerialLink::Close()
{
    if (m_port->isOpen())
        m_port->close();
    // disconnected is emitted even when nothing was open, so each Close, including the one from
    // PortError, is announced.
    emit disconnected(this);
}

void SerialLink::Send(const QByteArray &Text)
{
    // write gives the number of bytes it accepted, or -1; anything below Text.size() is reported.
    // A closed port drops the bytes without a message.
    if (m_port->isOpen() && m_port->write(Text) != Text.size())
        emit errorOccurred(QStringLiteral("Serial port %1: writing failed: %2")
                         .arg(m_portName, m_port->errorString()));
}

QString SerialLink::Description() const { return m_portName; }

void SerialLink::PortReadyRead()
{
    // Everything buffered is taken at once; a chunk need not match a reply, so framing belongs to
    // the receiver.
    const QByteArray data = m_port->readAll();
    if (!data.isEmpty())
        emit dataReceived(data);
}

// ---------------------------------------------------------------- socket

TcpLink::TcpLink(QObject *Parent) : IndicatorLink(Parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // m_wasConnected records that a connection was made, so the disconnected and error
        // handlers can separate a drop from a failed attempt.
        m_wasConnected = true;
        // LowDelayOption switches off Nagle batching, so short commands go out immediately.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected(this);
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // A disconnected signal that follows a failed attempt is swallowed, since connected never
        // fired.
        if (!m_wasConnected)
            return;
        m_wasConnected = false;
        emit disconnected(this);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray data = m_socket->readAll();
        if (!data.isEmpty())
            emit dataReceived(data);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A connection that ends after it was made is reported by OnDisconnect;
        // only a failed attempt is an error for the person.
        if (m_wasConnected)
            return;
        emit errorOccurred(QStringLiteral("Cannot connect to %1: %2")
                         .arg(Description(), m_socket->errorString()));
    });
}

TcpLink::~TcpLink()
{
    // Every m_socket signal is detached from this object before abort, so its disconnected signal
    // cannot reach the handlers of an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TcpLink::IsOpen() const
{
    // Lookup and connecting states are not open, so Send discards bytes until connected has fired.
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpLink::Open()
{
    // Open is ignored while a lookup, an attempt or a connection is active.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    // The quint16 cast would turn 65537 into 1; zero and negative ports are refused too.
    if (m_port < 1 || m_port > 65535) {
        // A port number outside the TCP range would silently wrap to another port.
        emit errorOccurred(QStringLiteral("Cannot connect to %1: the TCP port must be from 1 to 65535")
                         .arg(Description()));
        return;
    }
    // Reset so that an error raised during this attempt is reported.
    m_wasConnected = false;
    // m_host wins when set; m_address is used otherwise, and SetAddress clears m_host for that.
    m_socket->connectToHost(m_host.isEmpty() ? m_address : m_host, quint16(m_port));
}

void TcpLink::Close()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->abort(); // emits disconnected, and with it OnDisconnect
        // When the disconnected handler has already run, m_wasConnected is false and nothing is
        // repeated; otherwise disconnected is emitted here, so it comes at most once.
        if (m_wasConnected) {
            m_wasConnected = false;
            emit disconnected(this);
        }
    } else {
        // A pending attempt is dropped silently, as no connection existed.
        m_socket->abort();
    }
}

void TcpLink::Send(const QByteArray &Text)
{
    // The bytes are only queued in the socket; no short write is reported here.
    if (IsOpen())
        m_socket->write(Text);
}

QString TcpLink::Description() const
{
    return QStringLiteral("%1:%2").arg(m_host.isEmpty() ? m_address : m_host).arg(m_port);
}

void TcpLink::SetHost(const QString &Host) { m_host = Host; }

void TcpLink::SetAddress(const QString &Address)
{
    m_address = Address;
    // Clearing m_host makes the numeric address take effect in Open and Description.
    m_host.clear();
}

void TcpLink::SetPort(int Port) { m_port = Port; }

// ---------------------------------------------------------------- helpers

bool IsNumericAddress(const QString &Text)
{
    const QStringList parts = Text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v > 255 || v < 0)
            return false;
    }
    return true;
}
