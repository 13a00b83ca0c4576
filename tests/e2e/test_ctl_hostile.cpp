// z810ctl used as a careless or hostile user would: a settings file from a
// pipe, a FIFO or stdin; output onto things that are not files; a signal in
// the middle of a write; an indicator that will not identify itself; a peer
// that hangs up at once; a traffic log on a full disk.
#include "CtlRig.h"
#include "common/CaseName.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using CtlHostile = CtlSimTest;

// ------------------------------------------------------------ input read once

enum class Input { Dash, DevStdin, Fifo };

class CtlPipedInput : public CtlHostile, public ::testing::WithParamInterface<Input>
{
};

TEST_P(CtlPipedInput, WritesWhatThePipeHolds)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QByteArray edited = EditLines(Default, {{"ADR1", "ADR7"}, {"BRT80", "BRT60"}});
    const QString fifo = Path("settings.fifo");
    const QString file = GetParam() == Input::Dash       ? QStringLiteral("-")
                         : GetParam() == Input::DevStdin ? QStringLiteral("/dev/stdin")
                                                         : fifo;
    if (GetParam() == Input::Fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }

    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "write", file});
    if (GetParam() == Input::Fifo) {
        // One writer that writes once: the open succeeds once z810ctl reads.
        int fd = -1;
        const QDeadlineTimer deadline(20000);
        while ((fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK)) < 0 &&
               errno == ENXIO && !deadline.hasExpired())
            ::usleep(10000);
        ASSERT_GE(fd, 0) << "z810ctl never opened the FIFO";
        EXPECT_EQ(::write(fd, edited.constData(), size_t(edited.size())), edited.size());
        ::close(fd);
    } else {
        ctl.Process().write(edited);
        ctl.Process().closeWriteChannel();
    }
    const CtlResult r = ctl.Finish(60000);

    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.constData();
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_EQ(SetLines(got), (QByteArrayList{"ADR7", "BRT60"}));
    EXPECT_EQ(got.value(got.size() - 1), QByteArray("TDD1"));
}

INSTANTIATE_TEST_SUITE_P(Table, CtlPipedInput, ::testing::Values(Input::Dash, Input::DevStdin, Input::Fifo),
                         [](const auto &info) {
                             return info.param == Input::Dash       ? "Dash"
                                    : info.param == Input::DevStdin ? "DevStdin"
                                                                    : "Fifo";
                         });

// ------------------------------------------------------------ output targets

enum class Target { Fifo, SymlinkLoop, DeviceNode, Directory };

class CtlOutputTarget : public CtlHostile, public ::testing::WithParamInterface<Target>
{
};

TEST_P(CtlOutputTarget, IsRefusedBeforeConnectingAndLeftAsItWas)
{
    const QString out = Path("out.ris");
    const QByteArray native = QFile::encodeName(out);
    switch (GetParam()) {
    case Target::Fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case Target::SymlinkLoop:
        ASSERT_EQ(::symlink("loop.ris", native.constData()), 0);
        ASSERT_EQ(::symlink("out.ris", QFile::encodeName(Path("loop.ris")).constData()), 0);
        break;
    case Target::DeviceNode:
        // A null device of our own, never the system's.
        if (::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here";
        break;
    case Target::Directory:
        ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
        break;
    }
    struct stat before = {}, after = {};
    ASSERT_EQ(::lstat(native.constData(), &before), 0);
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();

    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", out});

    EXPECT_EQ(r.Code, 3);
    EXPECT_TRUE(r.Err.startsWith("Cannot write file \"" + native + "\". ")) << r.Err.constData();
    ASSERT_EQ(::lstat(native.constData(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "still what it was";
    EXPECT_TRUE(Received(sim, "tcp1").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, CtlOutputTarget,
                         ::testing::Values(Target::Fifo, Target::SymlinkLoop, Target::DeviceNode,
                                           Target::Directory),
                         [](const auto &info) {
                             switch (info.param) {
                             case Target::Fifo: return "Fifo";
                             case Target::SymlinkLoop: return "SymlinkLoop";
                             case Target::DeviceNode: return "DeviceNode";
                             case Target::Directory: return "Directory";
                             }
                             return "";
                         });

TEST_F(CtlHostile, ReadToStandardOutput)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    CtlProcess ctl;
    ctl.Process().setWorkingDirectory(Dir.path());
    ctl.Start(TcpArgs(sim) + QStringList{"read", "-o", "-"});
    const CtlResult r = ctl.Finish();
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(r.Out, Default);
    EXPECT_EQ(r.Err, QByteArray("Read Settings from Instrument: 80/80\n")) << "progress stays on stderr";
    EXPECT_FALSE(QFileInfo::exists(Path("-")));
}

// ------------------------------------------------------------ interrupted write

class CtlInterrupt : public CtlHostile, public ::testing::WithParamInterface<int>
{
};

TEST_P(CtlInterrupt, LocksTheIndicatorAgainAndExitsWithTheSignal)
{
    // 111 replies come before that of the first set line: the
    // identification's 2, the read's 80, "WFP?", the pre-read's 26, "PCD?"
    // and the passcode's. The 112th, ADR7's, is dropped, so that z810ctl is
    // waiting in the middle of the write when the signal comes.
    SimProcess sim(Defaults({"--passcode", "271828", "--drop-every", "112"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("w.ris"), EditLines(Default, {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}})));

    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "write", Path("w.ris"), "--passcode", "271828"});
    ASSERT_TRUE(sim.waitForLog("dropped reply", 30000));
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), GetParam()), 0);
    const CtlResult r = ctl.Finish(30000);

    EXPECT_EQ(r.Code, 128 + GetParam()) << r.Err.constData();
    // The one line says what reached the indicator (its reply to ADR7 was
    // dropped, so that line counts as not taken).
    EXPECT_EQ(r.Err, QByteArray("The write stopped before the indicator took any of the 2 changes. "
                                "Nothing was saved.\n"));
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_EQ(SetLines(got), QByteArrayList{"ADR7"}) << "no setting after the signal";
    EXPECT_EQ(got.value(got.size() - 1), QByteArray("PCD"));
    EXPECT_FALSE(got.contains("TDD1"));
    TcpClient client(sim.port());
    EXPECT_EQ(client.ask("PCD?"), QByteArray("1")) << "locked";
}

// Every terminating signal that can be caught: a closed terminal or a lost
// ssh session (HUP) as much as Ctrl+C.
INSTANTIATE_TEST_SUITE_P(Signal, CtlInterrupt, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE),
                         [](const auto &info) {
                             switch (info.param) {
                             case SIGHUP: return "Hup";
                             case SIGINT: return "Int";
                             case SIGQUIT: return "Quit";
                             case SIGTERM: return "Term";
                             default: return "Pipe";
                             }
                         });

// The acknowledgement of the line awaited when the signal comes arrives while
// stopping: the summary counts that line as taken.
TEST_F(CtlHostile, InterruptedWriteCountsTheAcknowledgementThatComesWhileStopping)
{
    // The 112th reply (ADR7's, see above) comes late; the signal comes as
    // ADR7 arrives, so its acknowledgement arrives while z810ctl stops.
    SimProcess sim(Defaults({"--passcode", "271828", "--spike-every", "112", "--spike-ms", "700"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("w.ris"), EditLines(Default, {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}})));

    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "--timeout", "300", "write", Path("w.ris"),
                                         "--passcode", "271828"});
    ASSERT_TRUE(sim.waitForLog("< ADR7", 30000));
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGINT), 0);
    const CtlResult r = ctl.Finish(30000);

    EXPECT_EQ(r.Code, 128 + SIGINT) << r.Err.constData();
    EXPECT_EQ(r.Err, QByteArray("The write stopped. The indicator took 1 of the 2 changes: ADDRESS = 7. "
                                "Nothing was saved: the indicator did not acknowledge the save. "
                                "Not taken: UNITS = lb.\n"));
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_EQ(SetLines(got), QByteArrayList{"ADR7"});
    EXPECT_EQ(got.value(got.size() - 1), QByteArray("PCD")) << "locked again";
}

// A line the indicator refuses is named by its setting and value, not taken
// for silence; after the stop the indicator's settings are read back and the
// summary names what it took and what it did not.
TEST_F(CtlHostile, RefusedLineIsNamedAndTheRestReadBack)
{
    SimProcess sim(Defaults({"--refuse", "BRT60"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_TRUE(WriteFile(Path("w.ris"), EditLines(Default, {{"ADR1", "ADR7"}, {"BRT80", "BRT60"}})));

    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "write", Path("w.ris")});
    const CtlResult r = ctl.Finish(60000);

    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    EXPECT_EQ(r.Err, QByteArray("The indicator refused BRIGHT = 60\n"
                                "The write stopped. The indicator took 1 of the 2 changes: ADDRESS = 7. "
                                "They were saved. Not taken: BRIGHT = 60.\n"));
    EXPECT_FALSE(r.Err.contains("Instrument Not Responding"));
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_EQ(got.count("BRT60"), 4);
    EXPECT_TRUE(got.contains("TDD1"));
    // Read back after the save: the lines the write touched.
    const qsizetype save = got.indexOf("TDD1");
    EXPECT_TRUE(got.mid(save).contains("ADR?")) << got.join(' ').constData();
    EXPECT_TRUE(got.mid(save).contains("BRT?")) << got.join(' ').constData();
}

// A value outside what the indicator takes is refused before anything is
// written: the setting is named, nothing is set, nothing saved.
TEST_F(CtlHostile, OutOfBoundsValueIsNeverSent)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QByteArray file = Default;
    // UDP.O.1's destination address with a part beyond 255: the decoder
    // takes the text (its length is right), the indicator would not.
    const qsizetype at = file.indexOf("BDX11,");
    ASSERT_GE(at, 0);
    const qsizetype end = file.indexOf("\r\n", at);
    const qsizetype quote = file.indexOf('"', at);
    ASSERT_TRUE(quote > at && quote < end);
    file.replace(quote, end - quote, "\"10.0.0.300\"");
    ASSERT_TRUE(WriteFile(Path("w.ris"), EditLines(file, {{"ADR1", "ADR7"}})));

    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "write", Path("w.ris")});
    const CtlResult r = ctl.Finish(60000);
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    EXPECT_EQ(r.Err, QByteArray("Nothing was written: the indicator does not take UDP.O.1 DST.IP = "
                                "\"10.0.0.300\" (Not an address of four numbers 0 to 255).\n"));
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_TRUE(SetLines(got).isEmpty()) << SetLines(got).join(' ').constData();
    EXPECT_FALSE(got.contains("TDD1"));
}

// ------------------------------------------------------------ silent losses

struct IdentifyCase
{
    const char *name;
    QStringList sim;
    QStringList ctl;
    const char *err;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const IdentifyCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlNotIdentified : public ::testing::TestWithParam<IdentifyCase>
{
};

TEST_P(CtlNotIdentified, ExitsOneWithNoIdentity)
{
    const IdentifyCase &c = GetParam();
    SimProcess sim(c.sim);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + c.ctl + QStringList{"identify"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, QByteArray(c.err));
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtlNotIdentified,
    ::testing::Values(IdentifyCase{"Refused", {"--refuse", "IDN"}, {}, "The indicator did not identify itself\n"},
                      IdentifyCase{"Unanswered", {"--drop-every", "1"}, {"--timeout", "20"},
                                   "Instrument Not Responding\nInstrument Not Responding\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CtlPeer, HangingUpAtOnceIsInstrumentNotConnected)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            s->close();
            s->deleteLater();
        }
    });
    CtlProcess ctl;
    ctl.Start({"--tcp", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "identify"});
    // The server needs this process's event loop while z810ctl runs.
    const QDeadlineTimer deadline(60000);
    while (ctl.Process().state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ctl.Process().waitForFinished(20);
    }
    const CtlResult r = ctl.Finish(1000);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, QByteArray("Instrument Not Connected\n"));
    EXPECT_TRUE(r.Out.isEmpty());
}

// ------------------------------------------------------------ a hostile indicator

// A TCP peer that answers every command (the unit address prefix dropped)
// from a table, "0" otherwise, on this process's event loop while z810ctl
// runs.
class HostileIndicator
{
public:
    explicit HostileIndicator(QMap<QByteArray, QByteArray> Answers) : m_answers(std::move(Answers))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(*s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    CtlResult Run(const QStringList &Args)
    {
        CtlProcess ctl;
        ctl.Start(QStringList{"--tcp", QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()),
                              "--timeout", "50"} +
                  Args);
        const QDeadlineTimer deadline(60000);
        while (ctl.Process().state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ctl.Process().waitForFinished(20);
        }
        return ctl.Finish(1000);
    }

private:
    void Answer(QTcpSocket &Socket)
    {
        m_pending += Socket.readAll();
        qsizetype end;
        while ((end = m_pending.indexOf(';')) >= 0) {
            const QByteArray command = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const bool prefix = command.size() == 3 && command[0] == 'S';
            if (command.isEmpty() || prefix || command == "STP")
                continue;
            Socket.write(m_answers.value(command, "0") + "\r\n");
        }
    }

    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_answers;
    QByteArray m_pending;
};

struct HostileCase
{
    const char *name;
    QMap<QByteArray, QByteArray> answers;
    QStringList args;
    QByteArray out;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const HostileCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlHostilePeer : public ::testing::TestWithParam<HostileCase>
{
};

// What the indicator says reaches the terminal without a control character
// (no retitling, clearing or cursor moves), and a number beyond the 32-bit
// range is refused, never wrapped (4328390656 wrapped is 33423360, the code
// of the extra ports; twenty nines wrapped are 1661992959).
TEST_P(CtlHostilePeer, PrintsNoControlCharacterAndWrapsNoNumber)
{
    HostileIndicator peer(GetParam().answers);
    const CtlResult r = peer.Run(GetParam().args);
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(r.Out, GetParam().out);
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtlHostilePeer,
    ::testing::Values(
        // C0 characters (ESC, BEL) make the decoder refuse a text; C1
        // characters (0x9B is an 8-bit CSI) and DEL get through it.
        HostileCase{"IdentifyWithEscapes",
                    {{"IDN?", "A,S\x9b" "2J\x9d" "1,1.5.3,\x9b" "2J\x90X\x7f,5"}},
                    {"identify"},
                    "SerialNumber: S2J1\nFirmwareVersion: 1.5.3\nIdnField4: 2JX\n"
                    "OptionCode: 5\n"},
        HostileCase{"OptionCodeBeyond32Bits",
                    {{"IDN?", "A,SN1,1.5.3,X,4328390656"}},
                    {"identify"},
                    "SerialNumber: SN1\nFirmwareVersion: 1.5.3\nIdnField4: X\nOptionCode: 0\n"},
        HostileCase{"TwentyNines",
                    {{"IDN?", "A,SN1,1.5.3,X,99999999999999999999"}},
                    {"identify"},
                    "SerialNumber: SN1\nFirmwareVersion: 1.5.3\nIdnField4: X\nOptionCode: 0\n"},
        HostileCase{"SendWithEscapes",
                    {{"IDN?", "A,SN1,1.5.3,X,0"}, {"XYZ?", "\x1b[31mRED\x07\x1b[1A\x9b" "2J"}},
                    {"send", "XYZ?"},
                    "[31mRED[1A2J\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CtlTrafficLog, FullDiskIsReportedOnce)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--comms-log", "/dev/full", "identify"});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Out.startsWith("SerialNumber: 81000417\n")) << r.Out.constData();
    EXPECT_TRUE(r.Err.startsWith("Log file /dev/full cannot be written (")) << r.Err.constData();
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.constData();
}

} // namespace
