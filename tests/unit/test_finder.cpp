// The device finder's core: interface arithmetic, the choice of the local
// address, the XML answers, the UDP socket's errors, and a flood of answers.
#include "finder/DeviceFinder.h"
#include "finder/FinderSocket.h"

#include "common/Wait.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Tests the device finder's helpers and its UDP side: which interfaces are offered with their
// broadcast addresses, how a typed target picks the local address, how an XML answer becomes a row
// of columns, and how FinderSocket reports its errors. The loopback fixture binds a QUdpSocket
// that plays the indicator. Find makes the finder send its request there and records the sender
// port, and answers are written back to that port, so each answer test needs Find to run first. Ip
// turns dotted text into the 32-bit host-order value that FinderInterface entries hold.
quint32 Ip(const char *Dotted) { return QHostAddress(QString::fromLatin1(Dotted)).toIPv4Address(); }

TEST(FinderInterfaces, ListsUpInterfacesWithTheirBroadcast)
{
    const QList<FinderInterface> interfaces{
        {Ip("192.168.5.20"), Ip("255.255.255.0"), true, false},
        {Ip("127.0.0.1"), Ip("255.0.0.0"), true, true},      // loopback: not listed
        {Ip("10.9.0.3"), Ip("255.255.0.0"), false, false},   // down: not listed
        {Ip("172.16.33.4"), Ip("255.255.240.0"), true, false},
    };
    EXPECT_EQ(InterfaceItems(interfaces),
              (QStringList{"192.168.5.20 / 192.168.5.255", "172.16.33.4 / 172.16.47.255"}));
}

TEST(FinderInterfaces, ChoosesTheLocalAddressByNetwork)
{
    const QList<FinderInterface> interfaces{
        {Ip("192.168.5.20"), Ip("255.255.255.0"), true, false},
        {Ip("10.1.2.7"), Ip("255.255.255.0"), true, false},
    };
    const struct
    {
        const char *Text;
        const char *Local;
        const char *Remote;
    } cases[] = {
        {"192.168.5.20 / 192.168.5.255", "192.168.5.20", "192.168.5.255"},
        {"10.1.2.255", "10.1.2.7", "10.1.2.255"},
        {"10.1.3.255", "0.0.0.0", "10.1.3.255"},
        {"scale7.example", "0.0.0.0", "scale7.example"},
    };
    for (const auto &c : cases) {
        const FinderAddresses a = ChooseAddresses(QString::fromLatin1(c.Text), interfaces);
        EXPECT_EQ(a.Local, QString::fromLatin1(c.Local)) << c.Text;
        EXPECT_EQ(a.Remote, QString::fromLatin1(c.Remote)) << c.Text;
    }
    EXPECT_EQ(ChooseAddresses("10.1.2.255", {}).Local, "0.0.0.0");
}

struct AnswerCase
{
    const char *Name;
    QByteArray Xml;
    // As the Full case shows, the eight expected columns are class, name, serial number, version,
    // custom id, MAC address, TCP port and host name, in that order.
    QStringList Columns; // after the address column; none: no indicator's answer
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const AnswerCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class FinderAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

// The sender address given to the parser comes back as the first column, ahead of the answer's
// fields.
TEST_P(FinderAnswers, FillTheRow)
{
    const std::optional<FoundIndicator> d = ParseDeviceAnswer(GetParam().Xml, "10.0.0.9");
    if (GetParam().Columns.isEmpty()) {
        EXPECT_FALSE(d) << "not an indicator";
        return;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Columns(), QStringList{"10.0.0.9"} + GetParam().Columns);
}

const QStringList NoIndicator;

// Each case's Name becomes its test name through the last lambda. The cases expect several rules:
// a device element with an empty name still counts as an indicator, while an empty device element
// does not. Element names must match in case, and a name outside the device element is not read.
// In DeepAndLaterWins the later name replaces "first", and its text split by the inner b element
// is joined.
INSTANTIATE_TEST_SUITE_P(
    Xml, FinderAnswers,
    ::testing::Values(
        AnswerCase{"NameAndPortOnly",
                   "<tarvento><device><name>Line 3</name><tcpport>2222</tcpport></device></tarvento>",
                   {"", "Line 3", "", "", "", "", "2222", ""}},
        AnswerCase{"Full",
                   "<?xml version=\"1.0\"?><tarvento><device><class>Indicator</class><name>A</name>"
                   "<serialnumber>81000417</serialnumber><version>1.5.3</version><customid>LINE 3</customid>"
                   "<macaddress>00:11:22:33:44:55</macaddress><tcpport>2222</tcpport>"
                   "<hostname>scale1</hostname></device></tarvento>",
                   {"Indicator", "A", "81000417", "1.5.3", "LINE 3", "00:11:22:33:44:55", "2222", "scale1"}},
        AnswerCase{"DeepAndLaterWins",
                   "<x><tarvento><info><device><group><name>first</name></group><name>se<b>co</b>nd</name>"
                   "</device></info></tarvento></x>",
                   {"", "second", "", "", "", "", "", ""}},
        // Two hex digits per byte, as the settings editor shows it.
        AnswerCase{"MacAddressPadded",
                   "<tarvento><device><macaddress>0:1c:2a:15:10:4</macaddress></device></tarvento>",
                   {"", "", "", "", "", "00:1C:2A:15:10:04", "", ""}},
        AnswerCase{"MacAddressOtherwiseAsSent",
                   "<tarvento><device><macaddress>unknown</macaddress></device></tarvento>",
                   {"", "", "", "", "", "unknown", "", ""}},
        AnswerCase{"NamesAreCaseSensitive", "<tarvento><device><Name>A</Name></device></tarvento>",
                   NoIndicator},
        AnswerCase{"OutsideADevice", "<tarvento><name>A</name></tarvento><device><name>B</name></device>",
                   NoIndicator},
        AnswerCase{"NotXml", "BlahBlah", NoIndicator},
        AnswerCase{"Empty", "", NoIndicator},
        AnswerCase{"Hello", "hello", NoIndicator},
        AnswerCase{"EmptyDevice", "<tarvento><device/></tarvento>", NoIndicator},
        AnswerCase{"Truncated", "<tarvento><device><name>Line 3</name><tcpport>22", NoIndicator},
        AnswerCase{"EmptyName", "<tarvento><device><name/></device></tarvento>", {"", "", "", "", "", "", "", ""}},
        // Raw, as character references and as C1 bytes: none is kept; tab
        // and line ends become spaces.
        AnswerCase{"ControlCharacters",
                   "<tarvento><device><name>\x1b]0;owned\x07Line\t3</name><version>&#27;[2J1.5&#x9b;</version>"
                   "<hostname>h\x9b\x7f\x01&#10;x</hostname></device></tarvento>",
                   {"", "]0;ownedLine 3", "", "[2J1.5", "", "", "", "h x"}},
        AnswerCase{"EntityIsNotExpanded",
                   "<!DOCTYPE t [<!ENTITY big \"EXPANDED\">]><tarvento><device><name>&big;</name>"
                   "<hostname>a&amp;b</hostname></device></tarvento>",
                   {"", "&big;", "", "", "", "", "", "a&b"}},
        AnswerCase{"ExternalEntityIsNotRead",
                   "<!DOCTYPE t [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><tarvento><device>"
                   "<name>&x;</name></device></tarvento>",
                   {"", "&x;", "", "", "", "", "", ""}},
        AnswerCase{"BytesAboveAscii", "<tarvento><device><name>Wa\xe4ge</name></device></tarvento>",
                   {"", QString::fromLatin1("Wa\xe4ge"), "", "", "", "", "", ""}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// An empty buffer makes SendDatagram throw with the text Invalid buffer. Once a handler replaces
// the buffer and sets Handled, the send goes ahead, and the expected 1 matches the one-byte
// replacement.
TEST(FinderSocket, RefusesAnEmptyBufferUnlessTheHandlerGivesOne)
{
    FinderSocket udp;
    udp.SetRemoteHost("127.0.0.1");
    udp.SetRemotePort(9);
    try {
        udp.SendDatagram({});
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Invalid buffer");
    }
    udp.SetInvalidBufferHandler([](bool &Handled, QByteArray &Buff) {
        Buff = "x";
        Handled = true;
    });
    EXPECT_EQ(udp.SendDatagram({}), 1);
}

TEST(FinderSocket, AFailedLookUpAsksTheHandlerOnceThenGivesUp)
{
    FinderSocket udp;
    udp.SetRemoteHost(""); // no name to look up: fails without asking a server
    udp.SetRemotePort(9);
    int asked = 0;
    udp.SetInvalidHostHandler([&](bool &Handled) {
        ++asked;
        Handled = true;
    });
    try {
        udp.SendDatagram("x");
        FAIL() << "no error";
    } catch (const UDPSockError &e) {
        EXPECT_EQ(e.Message(), "Host Lookup Canceled");
    }
    EXPECT_EQ(asked, 1);
    udp.SetRemoteHost("0.0.0.0");
    try {
        udp.SendDatagram("x");
        FAIL() << "no error";
    } catch (const UDPSockError &e) {
        EXPECT_EQ(e.Message(), "Null Remote Address");
    }
}

// At the default report level a send emits no statusChanged. At level 2 each send emits Sending
// Data once, so two sends give two entries.
TEST(FinderSocket, ReportsSendingAtLevelTwoOnly)
{
    FinderSocket udp;
    udp.SetRemoteHost("127.0.0.1");
    udp.SetRemotePort(9);
    QStringList seen;
    QObject::connect(&udp, &FinderSocket::statusChanged, [&](const QString &S) { seen << S; });
    udp.SendDatagram("x");
    EXPECT_TRUE(seen.isEmpty());
    udp.SetReportLevel(2);
    udp.SendDatagram("x");
    udp.SendDatagram("x");
    EXPECT_EQ(seen, (QStringList{"Sending Data", "Sending Data"}));
}

// A fake indicator network on loopback: answers the finder's request with
// whatever the test gives.
class FinderOnLoopback : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which Find then gives the finder as its remote
    // port.
    void SetUp() override { ASSERT_TRUE(Peer.bind(QHostAddress::LocalHost, 0)); }
    // Sends the request and waits until the fake peer received it.
    void Find(DeviceFinder &Finder)
    {
        // Both halves of the target are the loopback address, so the request goes straight to
        // Peer.
        Finder.SetRemotePort(Peer.localPort());
        Finder.Find("127.0.0.1 / 127.0.0.1", {});
        // RunUntil runs the event loop until the peer holds the datagram; the assertion stops the
        // test if that never happens.
        ASSERT_TRUE(RunUntil([&] { return Peer.hasPendingDatagrams(); }));
        const QNetworkDatagram request = Peer.receiveDatagram();
        EXPECT_EQ(request.data(), QByteArray("BlahBlah"));
        // The request must leave from the port the finder listens on, since answers are sent back
        // to that port.
        EXPECT_EQ(request.senderPort(), Finder.LocalPort());
        From = request.senderPort();
    }
    QUdpSocket Peer;
    // The finder's port, where Peer writes its answers; it is set only by Find.
    int From = 0;
};

// The answer is over 1500 bytes. Ignored counts answers that were received but not used, so
// reaching 1 shows this one was read and refused.
TEST_F(FinderOnLoopback, ReadsAtMost1024BytesOfAnAnswer)
{
    DeviceFinder finder;
    Find(finder);
    // A valid document whose end lies past byte 1024: cut there, it is no
    // longer XML, so it is no indicator's answer.
    QByteArray answer = "<tarvento><device><name>Long</name><hostname>" + QByteArray(1500, 'h') +
                        "</hostname></device></tarvento>";
    ASSERT_GT(answer.size(), 1500);
    Peer.writeDatagram(answer, QHostAddress::LocalHost, quint16(From));
    ASSERT_TRUE(RunUntil([&] { return finder.Ignored() == 1; }));
    EXPECT_TRUE(finder.Devices().isEmpty());
    EXPECT_EQ(finder.Socket().ReadDatagram().size(), answer.size()); // received whole
}

TEST_F(FinderOnLoopback, AFloodIsCappedAndANewSearchStartsEmpty)
{
    DeviceFinder finder;
    Find(finder);
    const QByteArray answer = "<tarvento><device><name>x</name></device></tarvento>";
    const int total = DeviceFinder::MaxDevices + 40;
    int sent = 0;
    // Answers go out in batches of 50, and each batch waits up to 3000 ms until every answer so
    // far is either listed or dropped, so unread datagrams do not pile up. RunUntil's result is
    // not checked here; a shortfall shows in the counts below.
    while (sent < total) {
        for (int i = 0; i < 50 && sent < total; ++i, ++sent)
            Peer.writeDatagram(answer, QHostAddress::LocalHost, quint16(From));
        RunUntil([&] { return finder.Devices().size() + finder.Dropped() == sent; }, 3000);
    }
    // Past MaxDevices each further answer is counted in Dropped rather than listed, and a second
    // Find clears both the list and the count.
    EXPECT_EQ(finder.Devices().size(), DeviceFinder::MaxDevices);
    EXPECT_EQ(finder.Dropped(), 40);
    Find(finder);
    EXPECT_TRUE(finder.Devices().isEmpty());
    EXPECT_EQ(finder.Dropped(), 0);
}

} // namespace
