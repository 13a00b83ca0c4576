// "z810ctl find" against the simulator's discovery answers on loopback.
#include "CtlRig.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Nine tab-separated column names on one line. find prints this line even when no indicator
// answers, as the last test shows.
const QByteArray Header =
    "IP Address\tDevice Class\tDevice\tSerial Number\tSoftware Version\tCustom Identifier\t"
    "MAC Address\tTCP Port\tHostname\n";

TEST(CtlFind, PrintsTheSimulatorsRowUnderTheHeader)
{
    // Discovery on loopback port 0 lets the simulator choose a port, read back with
    // discoveryPort(). The serial and unit id are set so they can be found in the row.
    SimProcess sim({"--discovery", "127.0.0.1:0", "--serial", "77", "--unit-id", "LINE 3"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    CtlProcess ctl;
    ctl.Start({"find", "--broadcast", "127.0.0.1", "--port", QString::number(sim.discoveryPort()),
               "--wait", "1"});
    const CtlResult r = ctl.Finish();
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    const QList<QByteArray> lines = r.Out.split('\n');
    // The header, one row and a final '\n' split into three pieces.
    ASSERT_EQ(lines.size(), 3) << r.Out.constData(); // header, one row, the empty tail
    EXPECT_EQ(lines.at(0) + '\n', Header);
    const QList<QByteArray> row = lines.at(1).split('\t');
    ASSERT_EQ(row.size(), 9) << lines.at(1).constData();
    // Only columns 0, 1, 3, 4, 5 and 7 are checked. Column 7 must be the simulator's TCP port,
    // which is not the discovery port.
    EXPECT_EQ(row.at(0), "127.0.0.1");
    EXPECT_EQ(row.at(1), "Indicator");
    EXPECT_EQ(row.at(3), "77");
    EXPECT_EQ(row.at(4), "1.5.3");
    EXPECT_EQ(row.at(5), "LINE 3");
    EXPECT_EQ(row.at(7), QByteArray::number(sim.port()));
    EXPECT_TRUE(r.Err.contains("1 indicator(s) answered"));
}

// Any host of the network may answer the request. Only an indicator's answer
// is a row, and it reaches the terminal without its control characters.
struct FindCase
{
    // The datagrams the fake host sends back for each request, in this order.
    const char *name;
    QList<QByteArray> answers;
    // The expected exit code: 1 when no indicator answered, 0 otherwise.
    int code;
    // The exact output expected after the header line.
    QByteArray rows;
    // The exact expected standard error, counts included.
    QByteArray err;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const FindCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

// No simulator is started; a UDP socket in this process plays the network host.
class CtlFindHostile : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(CtlFindHostile, ListsOnlyIndicatorsAndNoControlCharacter)
{
    // Answers every request it receives with all the case's datagrams, sent to the requester's
    // address and port.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const QList<QByteArray> answers = GetParam().answers;
    QObject::connect(&peer, &QUdpSocket::readyRead, [&peer, answers] {
        while (peer.hasPendingDatagrams()) {
            const QNetworkDatagram request = peer.receiveDatagram();
            for (const QByteArray &a : answers)
                peer.writeDatagram(a, request.senderAddress(), quint16(request.senderPort()));
        }
    });
    CtlProcess ctl;
    ctl.Start({"find", "--broadcast", "127.0.0.1", "--port", QString::number(peer.localPort()), "--wait", "1"});
    const QDeadlineTimer deadline(30000);
    // The peer runs in this process, so its readyRead fires only while events are processed here.
    // Waiting on the child alone would leave the request unanswered.
    while (ctl.Process().state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ctl.Process().waitForFinished(20);
    }
    // The child has already ended or the deadline has passed; this only collects its results.
    const CtlResult r = ctl.Finish(1000);
    EXPECT_EQ(r.Code, GetParam().code) << r.Err.constData();
    EXPECT_EQ(r.Out, Header + GetParam().rows);
    EXPECT_EQ(r.Err, GetParam().err);
}

// NothingButNoise: an empty datagram, plain text, foreign XML and a device element with no fields
// are all ignored, so there is no row and exit 1. EscapesInAnAnswer: control bytes in the name and
// serial are dropped, the name's line end becomes one space, and the hostname's character
// reference is dropped once decoded.
INSTANTIATE_TEST_SUITE_P(
    Table, CtlFindHostile,
    ::testing::Values(
        FindCase{"NothingButNoise", {"", "hello", "<other/>", "<tarvento><device/></tarvento>"}, 1, "",
                 "4 datagram(s) that were no indicator's answer were ignored\n0 indicator(s) answered\n"},
        FindCase{"EscapesInAnAnswer",
                 {"", "<tarvento><device><name>\x1b]0;owned\x07Line\x1b[2J 3\r\n</name>"
                      "<serialnumber>7\x9b\x7f</serialnumber><hostname>&#27;[1Ah</hostname></device></tarvento>"},
                 0, "127.0.0.1\t\t]0;ownedLine[2J 3 \t7\t\t\t\t\t[1Ah\n",
                 "1 datagram(s) that were no indicator's answer were ignored\n1 indicator(s) answered\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CtlFind, NoAnswerExitsOneAndBadOptionsTwo)
{
    // A port nobody listens on (a freshly closed one).
    quint16 silent = 0;
    {
        QUdpSocket s;
        ASSERT_TRUE(s.bind(QHostAddress::LocalHost, 0));
        silent = s.localPort();
    }
    CtlProcess ctl;
    ctl.Start({"find", "--broadcast", "127.0.0.1", "--port", QString::number(silent), "--wait", "0.3"});
    CtlResult r = ctl.Finish();
    // No answer within 0.3 s exits 1, with only the header printed.
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Out, Header);

    // A non-numeric wait, port 0, --interface eth0 and an unknown option each exit 2 with a
    // message starting "z810ctl: ".
    for (const QStringList &args : {QStringList{"find", "--wait", "soon"}, QStringList{"find", "--port", "0"},
                                    QStringList{"find", "--interface", "eth0"}, QStringList{"find", "--bogus"}}) {
        CtlProcess bad;
        bad.Start(args);
        r = bad.Finish();
        EXPECT_EQ(r.Code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith("z810ctl: ")) << r.Err.constData();
    }
}

} // namespace
