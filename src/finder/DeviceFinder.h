// The device finder's protocol and logic, free of widgets: the request sent to
// every indicator of a network, the XML answer each one sends back, the choice
// of the local interface, and the list of answers. The finder window and
// "z810ctl find" both use DeviceFinder, so they show the same rows.
#pragma once

#include "finder/FinderSocket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// One answer: the sender's address and what the XML says of the indicator.
struct FoundIndicator
{
    QString IPAddress;
    QString DeviceClass;
    QString DeviceName;
    QString SerialNumber;
    QString SoftwareVersion;
    QString CustomIdentifier;
    QString MACAddress;
    QString TCPPort;
    QString HostName;

    // The fields in the grid's column order.
    QStringList Columns() const;
};

// The grid's nine column headings.
QStringList DeviceColumnTitles();

// Fills a device from an answer's bytes (one byte per character) and its
// sender's address. Elements below a "device" element below a "tarvento"
// element fill the fields by name; a later element of the same name wins.
// Only an indicator's answer gives a device: an XML document with at least one
// of those elements (an empty datagram, "hello", other XML give nothing). The
// fields hold no control characters (see PrintableText). No DTD is read and
// no entity is expanded.
std::optional<FoundIndicator> ParseDeviceAnswer(const QByteArray &Answer, const QString &FromIP);

// A network interface as the finder sees it (IPv4, host byte order).
struct FinderInterface
{
    quint32 Address = 0;
    quint32 Netmask = 0;
    bool Up = true;
    bool Loopback = false;
};

// (address AND netmask) OR NOT netmask.
quint32 BroadcastAddress(quint32 Address, quint32 Netmask);
QString DottedAddress(quint32 Address);
// The interface list's item for an interface: "address / broadcast".
QString InterfaceItem(const FinderInterface &Interface);
// The machine's IPv4 interfaces.
QList<FinderInterface> SystemInterfaces();
// The items of the interface list: interfaces up and not loopback.
QStringList InterfaceItems(const QList<FinderInterface> &Interfaces);

// The local and remote addresses for the interface text: "local / remote",
// or a remote address alone, whose local address is that of the first
// interface up on the same network ("0.0.0.0" if none).
struct FinderAddresses
{
    QString Local;
    QString Remote;
};
FinderAddresses ChooseAddresses(const QString &Text, const QList<FinderInterface> &Interfaces);

class DeviceFinder : public QObject
{
    Q_OBJECT
public:
    static constexpr int DiscoveryPort = 2244;
    // The request every indicator answers.
    static constexpr char Request[] = "BlahBlah";
    // Bytes of an answer read; a longer answer is cut there.
    static constexpr int AnswerLimit = 1024;
    // Answers kept from one search; more are counted, not listed, so that a
    // flood on a shared network cannot grow the list without bound.
    static constexpr int MaxDevices = 500;

    // LocalPort 0 picks a random port from 1024 to 65534 once.
    explicit DeviceFinder(int LocalPort = 0, QObject *Parent = nullptr);

    FinderSocket &Socket() { return m_socket; }
    int LocalPort() const { return m_localPort; }
    // The port the request goes to (DiscoveryPort unless changed).
    int RemotePort() const { return m_remotePort; }
    void SetRemotePort(int Port) { m_remotePort = Port; }

    // Clears the list, binds to the local address the text names or implies,
    // and sends the request to the remote address. Throws UDPSockError (or
    // std::runtime_error) as the socket does.
    void Find(const QString &InterfaceText, const QList<FinderInterface> &Interfaces);

    const QList<FoundIndicator> &Devices() const { return m_devices; }
    // Answers of this search that were not listed (over MaxDevices).
    int Dropped() const { return m_dropped; }
    // Datagrams of this search that were no indicator's answer (not listed).
    int Ignored() const { return m_ignored; }
    void Clear();

signals:
    // A device was added to the list (its index).
    void deviceFound(int Index);
    // An answer came but the list is full.
    void deviceDropped();

private:
    int m_remotePort = DiscoveryPort;
    void DataReceived(int NumberBytes, const QString &FromIP, int Port);

    FinderSocket m_socket;
    int m_localPort = 0;
    QList<FoundIndicator> m_devices;
    int m_dropped = 0;
    int m_ignored = 0;
};
