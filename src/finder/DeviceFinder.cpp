/*
 * Implements discovery. Find picks the local and remote addresses from the interface text, rebinds
 * the socket and sends the request. Each datagram that arrives goes through ParseDeviceAnswer and
 * then either joins the device list, counts as dropped when the list is full, or counts as
 * ignored. The helpers turn interface addresses into the dotted "address / broadcast" items of the
 * interface list, and ChooseAddresses reads such an item back. The list and both counters are
 * reset at the start of every search.
 */
#include "finder/DeviceFinder.h"

#include "settings/IndicatorSettings.h"
#include "link/PrintableText.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QRandomGenerator>

#include <pugixml.hpp>

#include <cstring>
#include <string>

QStringList FoundIndicator::Columns() const
{
    // The order must match DeviceColumnTitles heading for heading.
    return {IPAddress,        DeviceClass, DeviceName, SerialNumber, SoftwareVersion,
            CustomIdentifier, MACAddress,  TCPPort,    HostName};
}

QStringList DeviceColumnTitles()
{
    return {QStringLiteral("IP Address"),        QStringLiteral("Device Class"),
            QStringLiteral("Device"),            QStringLiteral("Serial Number"),
            QStringLiteral("Software Version"),  QStringLiteral("Custom Identifier"),
            QStringLiteral("MAC Address"),       QStringLiteral("TCP Port"),
            QStringLiteral("Hostname")};
}

namespace {

// All the text inside an element, at any depth (at most a few hundred levels
// fit in an answer of 1024 bytes).
void AppendText(const pugi::xml_node &Node, std::string &Out)
{
    // The text of nested elements is joined in document order with nothing between, so
    // <a>1<b>2</b>3</a> gives "123". Comments and processing instructions add nothing.
    for (const pugi::xml_node &child : Node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            Out += child.value();
        else if (child.type() == pugi::node_element)
            AppendText(child, Out);
    }
}

} // namespace

std::optional<FoundIndicator> ParseDeviceAnswer(const QByteArray &Answer, const QString &FromIP)
{
    FoundIndicator device;
    device.IPAddress = FromIP;
    // The answer's bytes are characters of one byte each; pugixml reads UTF-8,
    // so they are handed over as Latin-1 converted to UTF-8.
    const QByteArray text = QString::fromLatin1(Answer).toUtf8();
    pugi::xml_document doc;
    // parse_default reads no DOCTYPE (it is skipped, never processed) and
    // expands only the five predefined entities and character references.
    const pugi::xml_parse_result ok =
        doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default,
                        pugi::encoding_utf8);
    // Malformed XML gives no device.
    if (!ok)
        return std::nullopt;
    const struct
    {
        const char *Name;
        QString FoundIndicator::*Field;
    } fields[] = {
        {"class", &FoundIndicator::DeviceClass},
        {"name", &FoundIndicator::DeviceName},
        {"serialnumber", &FoundIndicator::SerialNumber},
        {"version", &FoundIndicator::SoftwareVersion},
        {"customid", &FoundIndicator::CustomIdentifier},
        {"macaddress", &FoundIndicator::MACAddress},
        {"tcpport", &FoundIndicator::TCPPort},
        {"hostname", &FoundIndicator::HostName},
    };
    bool found = false;
    // The XPath selects every element at any depth below a device element. An element whose name
    // is not a field is passed over, and a field name repeated later in document order overwrites
    // the earlier value.
    for (const pugi::xpath_node &node : doc.select_nodes("//tarvento//device//*")) {
        const pugi::xml_node element = node.node();
        for (const auto &f : fields) {
            if (std::strcmp(element.name(), f.Name) == 0) {
                std::string all;
                AppendText(element, all);
                // Any host of the network may send an answer: no escape
                // sequence of it reaches a terminal or the grid.
                device.*(f.Field) = PrintableText(QString::fromUtf8(all.data(), qsizetype(all.size())));
                // This is set even when the element's text is empty, so an empty name element
                // alone makes a device.
                found = true;
            }
        }
    }
    if (!found)
        return std::nullopt;
    // Two hex digits per byte, as the settings editor shows it.
    const QByteArray mac = device.MACAddress.toLatin1();
    // The normalised text replaces the field only when it differs from what was sent.
    if (const QByteArray hex = IndicatorSettings::MacAddressHex(mac); hex != mac)
        device.MACAddress = QString::fromLatin1(hex);
    return device;
}

quint32 BroadcastAddress(quint32 Address, quint32 Netmask)
{
    return (Address & Netmask) | ~Netmask;
}

QString DottedAddress(quint32 Address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((Address >> 24) & 0xFF)
        .arg((Address >> 16) & 0xFF)
        .arg((Address >> 8) & 0xFF)
        .arg(Address & 0xFF);
}

QString InterfaceItem(const FinderInterface &Interface)
{
    return DottedAddress(Interface.Address) + QStringLiteral(" / ") +
           DottedAddress(BroadcastAddress(Interface.Address, Interface.Netmask));
}

QList<FinderInterface> SystemInterfaces()
{
    QList<FinderInterface> list;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        // Each IPv4 address of an interface becomes its own entry, and all of them share that
        // interface's flags. IPv6 entries are skipped.
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            FinderInterface f;
            f.Address = e.ip().toIPv4Address();
            f.Netmask = e.netmask().toIPv4Address();
            f.Up = flags.testFlag(QNetworkInterface::IsUp);
            f.Loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
            list.append(f);
        }
    }
    return list;
}

QStringList InterfaceItems(const QList<FinderInterface> &Interfaces)
{
    QStringList items;
    for (const FinderInterface &i : Interfaces)
        if (i.Up && !i.Loopback)
            items << InterfaceItem(i);
    return items;
}

FinderAddresses ChooseAddresses(const QString &Text, const QList<FinderInterface> &Interfaces)
{
    const QString separator = QStringLiteral(" / ");
    const int at = int(Text.indexOf(separator));
    if (at >= 0)
        return {Text.left(at), Text.mid(at + separator.size())};
    FinderAddresses a{QStringLiteral("0.0.0.0"), Text};
    QHostAddress remote;
    if (!remote.setAddress(Text) || remote.protocol() != QAbstractSocket::IPv4Protocol)
        return a;
    const quint32 r = remote.toIPv4Address();
    for (const FinderInterface &i : Interfaces) {
        // The first interface that is up and whose network holds the remote address wins. Loopback
        // is not excluded here, and a netmask of 0 matches any address.
        if (i.Up && (i.Address & i.Netmask) == (r & i.Netmask)) {
            a.Local = DottedAddress(i.Address);
            break;
        }
    }
    return a;
}

DeviceFinder::DeviceFinder(int LocalPort, QObject *Parent) : QObject(Parent)
{
    // bounded(64511) gives 0 to 64510, so the port is 1024 to 65534. A negative LocalPort is
    // treated like 0.
    m_localPort = LocalPort > 0 ? LocalPort : 1024 + int(QRandomGenerator::global()->bounded(64511));
    m_socket.SetLocalHost(QStringLiteral("0.0.0.0"));
    m_socket.SetLocalPort(m_localPort);
    connect(&m_socket, &FinderSocket::datagramReceived, this, &DeviceFinder::DataReceived);
}

void DeviceFinder::Clear()
{
    m_devices.clear();
    m_dropped = 0;
    m_ignored = 0;
}

void DeviceFinder::Find(const QString &InterfaceText, const QList<FinderInterface> &Interfaces)
{
    Clear();
    const FinderAddresses a = ChooseAddresses(InterfaceText, Interfaces);
    // SetLocalHost rebinds to the chosen local address, keeping the port set at construction.
    m_socket.SetLocalHost(a.Local);
    m_socket.SetRemoteHost(a.Remote);
    m_socket.SetRemotePort(m_remotePort);
    // Sends the eight characters of Request without its terminating null.
    m_socket.SendDatagram(QByteArray(Request, 8));
}

void DeviceFinder::DataReceived(int NumberBytes, const QString &FromIP, int Port)
{
    Q_UNUSED(NumberBytes);
    Q_UNUSED(Port);
    std::optional<FoundIndicator> device =
        ParseDeviceAnswer(m_socket.ReadDatagram().left(AnswerLimit), FromIP);
    if (!device) {
        ++m_ignored;
        return;
    }
    // Parsing comes first, so datagrams that are not answers count as ignored even while the list
    // is full.
    if (m_devices.size() >= MaxDevices) {
        ++m_dropped;
        emit deviceDropped();
        return;
    }
    m_devices.append(std::move(*device));
    // The index is that of the new last entry, counted from 0.
    emit deviceFound(int(m_devices.size()) - 1);
}
