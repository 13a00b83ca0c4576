// The serial and TCP links against real peers: a loopback TCP server and a
// pty pair made by socat.
#include "link/Link.h"
#include "common/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

TEST(IsNumericAddress, Table)
{
    const QList<QPair<QString, bool>> table = {
        {"192.168.1.70", true}, {"0.0.0.0", true},      {"255.255.255.255", true},
        {"scale.local", false}, {"10.0.0", false},      {"10.0.0.300", false},
        {"1.2.3.4.5", false},   {"a.b.c.d", false},     {"", false},
        {"1..2.3", false}};
    for (const auto &[text, numeric] : table)
        EXPECT_EQ(IsNumericAddress(text), numeric) << text.toStdString();
}

TEST(SerialLink, ComNumberRuleAndDescription)
{
    // The expected descriptions keep any name as given, except a "COM" name with no number or with
    // 0, which reads as "COM1". So "", "CO", "COM" and "COM0" all map to "COM1", while "ttyUSB0"
    // and full device paths stay unchanged.
    const QList<QPair<QString, QString>> table = {
        {"COM3", "COM3"}, {"COM10", "COM10"}, {"", "COM1"}, {"COM", "COM1"},
        {"CO", "COM1"},   {"COM0", "COM1"},   {"ttyUSB0", "ttyUSB0"},
        {"/dev/ttyACM0", "/dev/ttyACM0"}};
    for (const auto &[name, description] : table) {
        // A fresh link for each row, so that no earlier SetPort carries over.
        SerialLink link;
        link.SetPort(name);
        EXPECT_EQ(link.Description(), description) << name.toStdString();
    }
    EXPECT_EQ(SerialLink::ComPortNumber("COM12"), 12);
    // A ClosedLink has an empty description and reports itself not open.
    ClosedLink null;
    EXPECT_TRUE(null.Description().isEmpty());
    EXPECT_FALSE(null.IsOpen());
}

TEST(SerialLink, MissingPortIsAnErrorWithoutConnect)
{
    SerialLink link;
    // A path that cannot exist, so that opening it fails.
    link.SetPort("/dev/z810-no-such-port");
    QSignalSpy connects(&link, &IndicatorLink::connected);
    QSignalSpy errors(&link, &IndicatorLink::errorOccurred);
    // The counts are checked right after Open, with no event loop run. So the failure must be
    // reported during the call: one error whose text names the port, and no connected signal.
    link.Open();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(connects.count(), 0);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors[0][0].toString().contains("/dev/z810-no-such-port"));
}

#ifdef Q_OS_UNIX
// Fixture: socat joins two ptys whose links A and B sit in a temporary folder. Tests open A as the
// serial port and drive B with raw reads and writes. Without socat, every test here is skipped.
class PtyPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("socat").isEmpty())
            GTEST_SKIP() << "socat is not installed";
        A = Dir.filePath("a");
        B = Dir.filePath("b");
        // raw and echo=0 pass bytes through unchanged and echo nothing back to the writer.
        Socat.start("socat", {"pty,raw,echo=0,link=" + A, "pty,raw,echo=0,link=" + B});
        // socat makes the links some time after it starts, so SetUp waits until both exist.
        ASSERT_TRUE(RunUntil([&] { return QFile::exists(A) && QFile::exists(B); }));
    }
    void TearDown() override
    {
        // Killed and waited for, so that no socat outlives the test.
        Socat.kill();
        Socat.waitForFinished();
    }
    QTemporaryDir Dir;
    QString A, B;
    QProcess Socat;
};

TEST_F(PtyPair, BytesArriveInTheChunksTheyWereSent)
{
    SerialLink link;
    link.SetPort(A);
    link.SetBaud(9600);
    link.SetDataBits(8);
    link.SetStopBits(1);
    link.SetParity(0);
    QSignalSpy connects(&link, &IndicatorLink::connected);
    QList<QByteArray> chunks;
    QObject::connect(&link, &IndicatorLink::dataReceived, [&](const QByteArray &d) { chunks << d; });
    link.Open();
    ASSERT_TRUE(link.IsOpen());
    EXPECT_EQ(connects.count(), 1);
    EXPECT_EQ(link.Description(), A);

    // The far end, non-blocking so that reading it never stalls the event loop.
    const int peer = ::open(QFile::encodeName(B).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(peer, "1", 1), 1);
    ASSERT_TRUE(RunUntil([&] { return chunks.size() == 1; }));
    // The second write goes out only after the first chunk has arrived. That keeps "1" and "23" as
    // two separate dataReceived chunks rather than one merged chunk.
    ASSERT_EQ(::write(peer, "23", 2), 2);
    ASSERT_TRUE(RunUntil([&] { return chunks.size() == 2; }));
    EXPECT_EQ(chunks, (QList<QByteArray>{"1", "23"}));

    link.Send("IDN?;");
    QByteArray got;
    // The peer is non-blocking: a read with nothing waiting returns at once, and bytes pile up in
    // got across polls.
    ASSERT_TRUE(RunUntil([&] {
        char buf[100];
        const ssize_t n = ::read(peer, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
        return got == "IDN?;";
    }));
    ::close(peer);

    // Made after Open, so it counts only what Close emits.
    QSignalSpy disconnects(&link, &IndicatorLink::disconnected);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(disconnects.count(), 1);
}

TEST_F(PtyPair, DeviceGoneClosesTheLinkWithDisconnect)
{
    // As an unplugged USB adapter: the other end of the pty goes away.
    SerialLink link;
    link.SetPort(A);
    QSignalSpy disconnects(&link, &IndicatorLink::disconnected);
    QSignalSpy errors(&link, &IndicatorLink::errorOccurred);
    link.Open();
    ASSERT_TRUE(link.IsOpen());
    // Killing socat removes the far end of the pty, as an unplugged adapter would.
    Socat.kill();
    Socat.waitForFinished();
    ASSERT_TRUE(RunUntil([&] { return disconnects.count() == 1; }));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(errors.count(), 0) << "a closed link, as a dropped TCP connection";
    link.Send("IDN?;"); // nothing is written on a closed link, and nothing is reported
    EXPECT_EQ(errors.count(), 0);
}

#endif

TEST(TcpLink, ConnectsExchangesAndSeesPeerClose)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpLink link;
    link.SetAddress("127.0.0.1");
    link.SetPort(server.serverPort());
    EXPECT_EQ(link.Description(), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));

    QSignalSpy connects(&link, &IndicatorLink::connected);
    QSignalSpy disconnects(&link, &IndicatorLink::disconnected);
    QList<QByteArray> chunks;
    QObject::connect(&link, &IndicatorLink::dataReceived, [&](const QByteArray &d) { chunks << d; });
    link.Open();
    EXPECT_EQ(connects.count(), 0) << "opening does not block";
    // Both ends must agree: the link has signalled connected, and the server has the connection
    // waiting to be accepted.
    ASSERT_TRUE(RunUntil([&] { return connects.count() == 1 && server.hasPendingConnections(); }));
    EXPECT_TRUE(link.IsOpen());
    QTcpSocket *peer = server.nextPendingConnection();

    link.Send("MSV?;");
    QByteArray got;
    ASSERT_TRUE(RunUntil([&] {
        // TCP may deliver the command in pieces, so reads are collected until the whole text is
        // there.
        got += peer->readAll();
        return got == "MSV?;";
    }));
    peer->write("12,3\r\n");
    ASSERT_TRUE(RunUntil([&] { return !chunks.isEmpty(); }));
    // The reply may come in several chunks, so their joined bytes are compared.
    EXPECT_EQ(chunks.join(), QByteArray("12,3\r\n"));

    // The server side closes, and the link must notice and report disconnected.
    peer->close();
    ASSERT_TRUE(RunUntil([&] { return disconnects.count() == 1; }));
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLink, HostNameIsItsOwnDescriptionAndCloseFiresDisconnect)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpLink link;
    // A host name, unlike a numeric address, is expected to appear in the description as written.
    link.SetHost("localhost");
    link.SetPort(server.serverPort());
    EXPECT_EQ(link.Description(), QStringLiteral("localhost:%1").arg(server.serverPort()));
    QSignalSpy connects(&link, &IndicatorLink::connected);
    QSignalSpy disconnects(&link, &IndicatorLink::disconnected);
    link.Open();
    ASSERT_TRUE(RunUntil([&] { return connects.count() == 1; }));
    link.Close();
    // Checked without running the event loop: Close must emit disconnected during the call.
    EXPECT_EQ(disconnects.count(), 1);
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLink, RefusedConnectionIsAnErrorWithoutConnect)
{
    // A port that was just free: nobody listens there.
    QTcpServer probe;
    // Binding port 0 and closing again gives a port that was just free and now has no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    TcpLink link;
    link.SetAddress("127.0.0.1");
    link.SetPort(port);
    QSignalSpy connects(&link, &IndicatorLink::connected);
    QSignalSpy disconnects(&link, &IndicatorLink::disconnected);
    QSignalSpy errors(&link, &IndicatorLink::errorOccurred);
    link.Open();
    // Refusal comes later, from the event loop, so the test waits for the first error.
    ASSERT_TRUE(RunUntil([&] { return errors.count() > 0; }));
    EXPECT_EQ(connects.count(), 0);
    EXPECT_EQ(disconnects.count(), 0);
    EXPECT_TRUE(errors[0][0].toString().startsWith("Cannot connect to 127.0.0.1:"));
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLink, PortOutsideTheTcpRangeIsAnError)
{
    // 0, 70000 and -1 all lie outside 1..65535. Each is expected to fail inside Open with exactly
    // one error.
    for (int port : {0, 70000, -1}) {
        TcpLink link;
        link.SetAddress("127.0.0.1");
        link.SetPort(port);
        QSignalSpy errors(&link, &IndicatorLink::errorOccurred);
        QSignalSpy connects(&link, &IndicatorLink::connected);
        link.Open();
        EXPECT_EQ(errors.count(), 1) << port;
        EXPECT_EQ(connects.count(), 0);
        EXPECT_FALSE(link.IsOpen());
    }
}

} // namespace
