/*
 * Two byte links over Qt I/O devices: TIOIfaceSerial wraps a QSerialPort and TIOIfaceSocket a
 * QTcpSocket, each created as a Qt child of its link. Each link turns its device's Qt signals into
 * the same four: OnData with whatever bytes arrived, OnConnect and OnDisconnect with the link
 * itself as sender, and OnError with a message for the person. A serial port is either open or has
 * failed by the time Open returns, while a socket reports OnConnect later, from its connected
 * signal. The socket's setters only store values that Open and Description read. IsNumericAddress
 * tests text for a dotted four-part number.
 */
#include "link/IOIface.h"

#include <QSerialPort>
#include <QTcpSocket>

// ---------------------------------------------------------------- serial

TIOIfaceSerial::TIOIfaceSerial(QObject *Parent) : TIOIface(Parent), FPort(new QSerialPort(this))
{
    // The port starts at 9600 baud, 8 data bits, one stop bit, no parity and no flow control;
    // SetBaud, SetDataBits, SetStopBits and SetParity change the first four.
    FPort->setBaudRate(9600);
    FPort->setDataBits(QSerialPort::Data8);
    FPort->setStopBits(QSerialPort::OneStop);
    FPort->setParity(QSerialPort::NoParity);
    FPort->setFlowControl(QSerialPort::NoFlowControl);
    connect(FPort, &QSerialPort::readyRead, this, &TIOIfaceSerial::PortReadyRead);
    connect(FPort, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError Error) { PortError(int(Error)); });
    // Gives FPortName and the QSerialPort's port name a value before any outside SetPort: COM1,
    // port number 1.
    SetPort(QStringLiteral("COM1"));
}

void TIOIfaceSerial::PortError(int Error)
{
    // Errors while opening are Open()'s to report; after closing there is
    // nothing left to report.
    if (Error == QSerialPort::NoError || !FPort->isOpen())
        return;
    switch (Error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // The device went away (a USB adapter unplugged, the far end of a
        // pty closed; reading fails again at every turn): the link is
        // closed, as a dropped TCP connection is.
        FPort->clearError();
        Close();
        break;
    // A failed write leaves the port open; it is only reported through OnError.
    case QSerialPort::WriteError:
        FPort->clearError();
        emit OnError(QStringLiteral("Serial port %1: writing failed: %2")
                         .arg(FPortName, FPort->errorString()));
        break;
    // Other errors, such as a timeout, are ignored here.
    default:
        break;
    }
}

TIOIfaceSerial::~TIOIfaceSerial()
{
    // Closes the port directly rather than through Close, so destruction emits no OnDisconnect.
    if (FPort->isOpen())
        FPort->close();
}

// True for COM in any letter case followed by at least one character, each a digit: com7 and COM12
// pass, while COM, COMX and COM1a fail.
bool TIOIfaceSerial::IsComName(const QString &Name)
{
    if (Name.size() < 4 || !Name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return false;
    for (int i = 3; i < Name.size(); ++i)
        if (!Name.at(i).isDigit())
            return false;
    return true;
}

// Reads every character from the fourth on as a decimal digit, so COM12 gives 1*10+2 = 12; COM0
// and names shorter than four characters, such as COM or an empty name, give 1.
int TIOIfaceSerial::ComPortNumber(const QString &Name)
{
    int value = 0;
    if (Name.size() >= 4)
        for (int i = 3; i < Name.size(); ++i)
            value = value * 10 + (Name.at(i).unicode() - '0');
    return value == 0 ? 1 : value;
}

void TIOIfaceSerial::SetPort(const QString &Name)
{
    // Empty and short names fall under the COM rule too (they give port 1).
    FComName = Name.size() < 4 || IsComName(Name);
    // A COM name is rewritten in upper case with its number: com03 reads as 0*10+3 = 3 and becomes
    // COM3.
    if (FComName) {
        FPortNumber = ComPortNumber(Name);
        FPortName = QStringLiteral("COM%1").arg(FPortNumber);
    } else {
        // Any other name, such as /dev/ttyUSB0, is kept exactly as given and has no port number
        // (0).
        FPortNumber = 0;
        FPortName = Name;
    }
    FPort->setPortName(FPortName);
}

void TIOIfaceSerial::SetBaud(int Baud) { FPort->setBaudRate(Baud); }

// Bits is cast straight to the QSerialPort enum, whose values are the bit counts 5 to 8.
void TIOIfaceSerial::SetDataBits(int Bits) { FPort->setDataBits(QSerialPort::DataBits(Bits)); }

void TIOIfaceSerial::SetStopBits(int Bits)
{
    // Any value other than 2, including 0, gives one stop bit.
    FPort->setStopBits(Bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

void TIOIfaceSerial::SetParity(int Parity)
{
    // 0 and any unknown value give no parity.
    switch (Parity) {
    case 1: FPort->setParity(QSerialPort::OddParity); break;
    case 2: FPort->setParity(QSerialPort::EvenParity); break;
    default: FPort->setParity(QSerialPort::NoParity); break;
    }
    // Once SetParity has run, every later Open sets RTS off and DTR on; a link whose parity was
    // never set leaves both lines untouched.
    FSetLines = true;
}

bool TIOIfaceSerial::IsOpen() const { return FPort->isOpen(); }

void TIOIfaceSerial::Open()
{
    if (FPort->isOpen())
        return;
    // On failure the port stays closed, and only OnError follows, never OnConnect.
    if (!FPort->open(QIODevice::ReadWrite)) {
        QString text = QStringLiteral("Serial port %1 cannot be opened: %2")
                           .arg(FPortName, FPort->errorString());
        if (FPort->error() == QSerialPort::PermissionError)
            text += QStringLiteral(
                ".\nOn Linux, add your user to the group that owns the port (usually "
                "'dialout': sudo usermod -aG dialout $USER), then log out and in again. "
                "A modem manager may also hold new USB serial devices.");
        emit OnError(text);
        return;
    }
    if (FSetLines) {
        FPort->setRequestToSend(false);
        FPort->setDataTerminalReady(true);
    }
    emit OnConnect(this);
}

void TIOIfaceSerial::Close()
{
    if (FPort->isOpen())
        FPort->close();
    // OnDisconnect is emitted even when the port was already closed, so each Close, including the
    // one from PortError, is announced.
    emit OnDisconnect(this);
}

void TIOIfaceSerial::Send(const QByteArray &Text)
{
    // write returns the count it accepted, or -1; anything short of Text.size() is reported. On a
    // closed port Text is dropped without a message.
    if (FPort->isOpen() && FPort->write(Text) != Text.size())
        emit OnError(QStringLiteral("Serial port %1: writing failed: %2")
                         .arg(FPortName, FPort->errorString()));
}

QString TIOIfaceSerial::Description() const { return FPortName; }

void TIOIfaceSerial::PortReadyRead()
{
    // readAll takes every byte buffered so far; one readyRead can carry part of a reply or several
    // replies, so framing is left to the receiver.
    const QByteArray data = FPort->readAll();
    if (!data.isEmpty())
        emit OnData(data);
}

// ---------------------------------------------------------------- socket

TIOIfaceSocket::TIOIfaceSocket(QObject *Parent) : TIOIface(Parent), FSocket(new QTcpSocket(this))
{
    // FWasConnected marks an established connection; the disconnected and errorOccurred handlers
    // use it to tell a dropped connection from a failed attempt.
    connect(FSocket, &QTcpSocket::connected, this, [this] {
        FWasConnected = true;
        // LowDelayOption disables Nagle batching, so short commands go out at once.
        FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit OnConnect(this);
    });
    connect(FSocket, &QTcpSocket::disconnected, this, [this] {
        // A disconnected signal with no connection before it, as after a failed attempt, is not
        // passed on.
        if (!FWasConnected)
            return;
        FWasConnected = false;
        emit OnDisconnect(this);
    });
    connect(FSocket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray data = FSocket->readAll();
        if (!data.isEmpty())
            emit OnData(data);
    });
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A connection that ends after it was made is reported by OnDisconnect;
        // only a failed attempt is an error for the person.
        if (FWasConnected)
            return;
        emit OnError(QStringLiteral("Cannot connect to %1: %2")
                         .arg(Description(), FSocket->errorString()));
    });
}

TIOIfaceSocket::~TIOIfaceSocket()
{
    // Every FSocket signal is detached from this object first, so a disconnected signal raised by
    // abort cannot reach the handlers of an object being destroyed.
    FSocket->disconnect(this);
    FSocket->abort();
}

bool TIOIfaceSocket::IsOpen() const
{
    // HostLookup and Connecting count as not open, so Send drops data until connected has fired.
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

void TIOIfaceSocket::Open()
{
    // A second Open while a lookup, an attempt or a connection is under way is ignored.
    if (FSocket->state() != QAbstractSocket::UnconnectedState)
        return;
    // Port 70000, for example, would become 70000 - 65536 = 4464 after the quint16 cast; 0 and
    // negative values are refused as well.
    if (FPort < 1 || FPort > 65535) {
        // A port number outside the TCP range would silently wrap to another port.
        emit OnError(QStringLiteral("Cannot connect to %1: the TCP port must be from 1 to 65535")
                         .arg(Description()));
        return;
    }
    // Cleared before each attempt so that errorOccurred reports a failure of this attempt.
    FWasConnected = false;
    // A host name takes precedence; the address is used only while FHost is empty, which
    // SetAddress ensures.
    FSocket->connectToHost(FHost.isEmpty() ? FAddress : FHost, quint16(FPort));
}

void TIOIfaceSocket::Close()
{
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        FSocket->abort(); // emits disconnected, and with it OnDisconnect
        // If the disconnected handler has already run, FWasConnected is false and nothing more is
        // emitted; otherwise OnDisconnect is emitted here, so it comes at most once.
        if (FWasConnected) {
            FWasConnected = false;
            emit OnDisconnect(this);
        }
    } else {
        // An attempt still under way is cancelled without OnDisconnect, since nothing had
        // connected.
        FSocket->abort();
    }
}

void TIOIfaceSocket::Send(const QByteArray &Text)
{
    // The bytes are queued in the socket's buffer; unlike the serial Send, no short write is
    // reported.
    if (IsOpen())
        FSocket->write(Text);
}

QString TIOIfaceSocket::Description() const
{
    // Host indicator.local with port 2222 gives indicator.local:2222; with no host the address is
    // shown instead.
    return QStringLiteral("%1:%2").arg(FHost.isEmpty() ? FAddress : FHost).arg(FPort);
}

void TIOIfaceSocket::SetHost(const QString &Host) { FHost = Host; }

void TIOIfaceSocket::SetAddress(const QString &Address)
{
    FAddress = Address;
    // Clearing the host lets the address win in Open and Description.
    FHost.clear();
}

void TIOIfaceSocket::SetPort(int Port) { FPort = Port; }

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
