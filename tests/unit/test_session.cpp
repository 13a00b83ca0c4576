// Viewer session: connecting, disconnecting, identification, version advice,
// the instrument status text, the settings-sent check, and opening and saving
// settings files.
#include "ChannelTestAccess.h"
#include "link/CommsLog.h"
#include "settings/SettingsFile.h"
#include "SessionRig.h"

#include "config/VersionInfo.h"

#include "session/TerminationSignals.h"
#include "common/CaseName.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Session fixture for these tests, with a helper to read the traffic log written by the comms
// logging.
class SessionTest : public ::testing::Test, public SessionFixture
{
protected:
    // An unreadable or missing log gives an empty array, so the contains checks fail instead of
    // erroring.
    QByteArray ReadLog(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// ------------------------------------------------------------ connecting

TEST_F(SessionTest, ConnectPausesASecondThenIdentifies)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("traffic.log");
    // Traffic is logged to a temporary file so the connect message can be looked for afterwards.
    CommsLoggingInit(log, &Ui);
    // The reply's fields are, in order, a first field, serial number, firmware version, a fourth
    // field and the option code, checked one by one below.
    Indicator.Answers["IDN?"] = "SCALE9,81000417,1.5.3,XYZ,33423360";
    // What the previous indicator left: its unit and id go with the new link.
    Session.Settings().UnitId = "OLD";
    Session.Settings().Address = 5;
    // Baselines, so the test can count poll threads started by this connect and ticks since it
    // began.
    const int threads = Session.Channel().PollThreadsStarted();
    const qint64 start = Session.Channel().TickCount();

    Connect();
    // Logging is ended before the file is read at the end.
    CommsLoggingDestroy();

    ASSERT_TRUE(Session.Connected());
    // A stop at address 98 first, then the two queries at the unit address, 99 when none is given.
    EXPECT_EQ(Link->Sent, (QList<QByteArray>{"S98;STP;", "S99;IDN?;", "S99;ENU?;"}));
    ASSERT_FALSE(Indicator.ReceivedAt.isEmpty());
    EXPECT_GE(Indicator.ReceivedAt[0] - start, 100) << "nothing is sent during the first 100 ticks";
    EXPECT_TRUE(Session.IdentifyAnswered());
    EXPECT_EQ(Session.Settings().SerialNumber, QByteArray("81000417"));
    EXPECT_EQ(Session.Settings().FirmwareVersion, QByteArray("1.5.3"));
    EXPECT_EQ(Session.Settings().IdnField4, QByteArray("XYZ"));
    EXPECT_EQ(Session.Settings().OptionCode, 33423360);
    // The unit id and address left by the previous indicator are reset, which is why the status
    // text below reads "Unit 0" and an empty ID.
    EXPECT_EQ(Session.Settings().UnitId, QByteArray()) << "the unit id comes from a read";
    EXPECT_EQ(Session.Settings().Address, 0);
    EXPECT_EQ(Hooks.ConnectedLook, QList<bool>{true});
    EXPECT_FALSE(Hooks.PagesShown);
    EXPECT_EQ(Hooks.StatusText, QStringLiteral("Unit 0, SN: 81000417, Version 1.5.3, ID: , Port: fake"));
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
    EXPECT_EQ(Session.Channel().PollThreadsStarted(), threads + 1) << "polling starts after identifying";
    // No page is shown, so the channel stays idle after connecting.
    EXPECT_EQ(Session.Channel().CommsMode(), cmIdle);
    EXPECT_TRUE(ReadLog(log).contains(": TFrmMain.FIOInterfaceConnect: Connected to indicator\r\n"));
}

TEST_F(SessionTest, IdentificationUsesTheUnitAddress)
{
    // With unit address 7 the queries carry "S07;" while the stop still goes to 98.
    Connect(7);
    EXPECT_EQ(Link->Sent, (QList<QByteArray>{"S98;STP;", "S07;IDN?;", "S07;ENU?;"}));
    EXPECT_EQ(Session.Channel().UnitAddress(), 7);
}

// One row: whether the Display page is shown, the channel mode before connecting and the mode
// expected after.
struct ModeCase
{
    const char *name;
    bool displayShown;
    ChannelMode before;
    ChannelMode after;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const ModeCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class ConnectMode : public SessionTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ConnectMode, FollowsThePageShown)
{
    // The Display page or no page at all; the other rows rely on the mode already set.
    Session.SetPageShown(GetParam().displayShown ? ViewerPage::Display : ViewerPage::None);
    Session.Channel().SetMode(GetParam().before);
    Connect();
    EXPECT_EQ(Session.Channel().CommsMode(), GetParam().after);
    EXPECT_TRUE(Indicator.Received.contains("IDN?")) << "identified in every case";
    // Put back to idle so nothing keeps polling after the test.
    Session.Channel().SetMode(cmIdle);
}

// The fourth argument names each instance after its case, which also keeps test names readable.
INSTANTIATE_TEST_SUITE_P(Table, ConnectMode,
                         ::testing::Values(ModeCase{"DisplayPage", true, cmIdle, cmDisplay},
                                           ModeCase{"LogPage", false, cmLog, cmLog},
                                           ModeCase{"TestPage", false, cmTerminal, cmTerminal}),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ hostile identities

// An identity with a number beyond the 32-bit range or with control
// characters: the number is refused (the option code stays 0, as for any
// field the decoder refuses), never wrapped; the status bar shows the texts
// without their control characters.
struct IdentityCase
{
    const char *name;
    // The whole IDN? reply the fake indicator gives.
    QByteArray reply;
    int optionCode;
    const char *status;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const IdentityCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class HostileIdentity : public SessionTest, public ::testing::WithParamInterface<IdentityCase>
{
};

TEST_P(HostileIdentity, IsRefusedOrCleanedNeverWrapped)
{
    Indicator.Answers["IDN?"] = GetParam().reply;
    Connect();
    EXPECT_EQ(Session.Settings().OptionCode, GetParam().optionCode);
    EXPECT_EQ(Hooks.StatusText, QString::fromLatin1(GetParam().status));
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
}

// 4328390656 is 2^32 + 33423360, and twenty nines are far past any integer type; both leave the
// option code at 0. 2147483647 is the largest int and is kept. In the last row 0x9B and DEL are
// dropped from the serial number and version, so the status shows SN2J1 and 1.5.3; the fourth
// field does not appear in the status at all.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileIdentity,
    ::testing::Values(
        // 4328390656 wrapped is 33423360, the code of the extra ports.
        IdentityCase{"OptionCodeBeyond32Bits", "A,SN1,1.5.3,X,4328390656", 0,
                     "Unit 0, SN: SN1, Version 1.5.3, ID: , Port: fake"},
        IdentityCase{"TwentyNines", "A,SN1,1.5.3,X,99999999999999999999", 0,
                     "Unit 0, SN: SN1, Version 1.5.3, ID: , Port: fake"},
        IdentityCase{"LargestOptionCode", "A,SN1,1.5.3,X,2147483647", 2147483647,
                     "Unit 0, SN: SN1, Version 1.5.3, ID: , Port: fake"},
        // The decoder refuses texts with C0 characters; C1 (0x9B is an
        // 8-bit CSI) and DEL get through it.
        IdentityCase{"ControlCharacters", "A,SN\x9b" "2J\x7f" "1,1.5\x9b.3,X\x9b" "2J,5", 5,
                     "Unit 0, SN: SN2J1, Version 1.5.3, ID: , Port: fake"}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ ending

// What was sent on the link decides whether a program that ends relocks the
// indicator: a passcode in any spelling that the indicator takes, from a
// write, a calibration or the terminal, and no "PCD" since.
struct RelockCase
{
    const char *name;
    // Commands sent in order before the relock is asked for.
    QByteArrayList sent;
    bool relocks;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const RelockCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class RelockForExit : public SessionTest, public ::testing::WithParamInterface<RelockCase>
{
};

// Each command goes through SendAndWait, which accepts any reply; the mark is set afterwards so
// only what RelockForExit sends is compared.
TEST_P(RelockForExit, SendsPcdOnlyAfterAnUnlock)
{
    Connect();
    for (const QByteArray &command : GetParam().sent)
        Session.Channel().SendAndWait(command, false, Session.Channel().Handler(&CommandChannel::ReplyAny),
                                      "X");
    Mark();
    Session.RelockForExit();
    EXPECT_EQ(SinceMark(), GetParam().relocks ? QByteArrayList{"PCD"} : QByteArrayList{});
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
}

// A passcode counts when spaced, with a control character before the digits, or in lower case, and
// later commands do not cancel it; a bare "PCD" relocks already, so nothing more is sent, and
// neither a query nor another command counts as an unlock.
INSTANTIATE_TEST_SUITE_P(
    Table, RelockForExit,
    ::testing::Values(RelockCase{"Passcode", {"PCD1234"}, true},
                      RelockCase{"SpacedPasscode", {"PCD 1234"}, true},
                      RelockCase{"ControlBeforeTheDigits", {"PCD\r1234"}, true},
                      RelockCase{"LowerCase", {"pcd12"}, true},
                      RelockCase{"PasscodeThenOtherCommands", {"PCD1234", "CWT5000", "LDN"}, true},
                      RelockCase{"LockedAgain", {"PCD1234", "PCD"}, false},
                      RelockCase{"OnlyAsked", {"PCD?"}, false},
                      RelockCase{"NoPasscode", {"ADR12"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Each terminating signal reaches the event loop, SIGPIPE too after the
// process's TCP traffic (Qt ignores SIGPIPE from its first TCP write on).
TEST(TerminationSignals, EveryCatchableTerminatingSignalReachesTheLoop)
{
    TerminationSignals terminations;
    QList<int> seen;
    terminations.SetHandler([&seen](int Signal) { seen << Signal; });
    // A local server and client make one real TCP write, so the list of caught signals is checked
    // after Qt has had its first TCP write.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("x");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    const QList<int> expected{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
    // Caught lists the five signals in this order.
    EXPECT_EQ(TerminationSignals::Caught(), expected);
    for (const int s : expected)
        ASSERT_EQ(::raise(s), 0);
    // Handlers run through the event loop, so events are processed for up to five seconds until
    // all five have arrived.
    const QDeadlineTimer deadline(5000);
    while (seen.size() < expected.size() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Each signal arrives once, in the order raised.
    EXPECT_EQ(seen, expected);
}

TEST_F(SessionTest, SilentIndicatorStillConnects)
{
    // Neither IDN nor ENU gets an answer.
    Indicator.Silent << "IDN" << "ENU";
    const int threads = Session.Channel().PollThreadsStarted();
    Connect();
    EXPECT_EQ(Ui.Texts(), (QStringList{"Instrument Not Responding", "Instrument Not Responding"}))
        << "one for each query, and no version advice";
    EXPECT_FALSE(Session.IdentifyAnswered());
    // With no serial number the status shows only the port.
    EXPECT_EQ(Hooks.StatusText, QStringLiteral("Port: fake"));
    EXPECT_EQ(Hooks.ConnectedLook, QList<bool>{true});
    EXPECT_EQ(Session.Channel().PollThreadsStarted(), threads + 1) << "polling starts anyway";
}

TEST_F(SessionTest, DisconnectBlanksClearsAndStopsTheLog)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("traffic.log");
    Indicator.Answers["IDN?"] = "A,SN1,1.5.0,X,0";
    Connect();
    AsIfRead();
    Session.Settings().SerialNumber = "SN1";
    // A timed log in the log mode is set up so the disconnect can be seen ending it.
    Session.Channel().SetLogMode(2);
    Session.Channel().SetMode(cmLog);
    // Logging starts after connecting, so the file holds only what the disconnect writes.
    CommsLoggingInit(log, &Ui);

    Session.ToggleConnection(nullptr); // open: closes

    CommsLoggingDestroy();
    EXPECT_FALSE(Session.Connected());
    EXPECT_EQ(Hooks.ConnectedLook, (QList<bool>{true, false}));
    ASSERT_FALSE(Lcd.Texts.isEmpty());
    EXPECT_EQ(Lcd.Texts.last(), QByteArray("FFFF")) << "every segment lit";
    EXPECT_TRUE(Session.Settings().SerialNumber.isEmpty());
    EXPECT_EQ(Hooks.StatusText, QString()) << "no link and no serial number: nothing shown";
    EXPECT_EQ(Session.Channel().CommsMode(), cmIdle);
    EXPECT_EQ(Session.Channel().LogMode(), 0);
    // Display ticks cleared along with the log mode.
    EXPECT_EQ(Session.Channel().DisplayTicks(), 0);
    EXPECT_EQ(Hooks.LoggingStopped, 1);
    EXPECT_FALSE(Session.SettingsPagesVisible());
    EXPECT_FALSE(Hooks.PagesShown);
    EXPECT_TRUE(ReadLog(log).contains(": TFrmMain.FIOInterfaceDisconnect: Disconnected from indicator\r\n"));
}

TEST_F(SessionTest, NotSentStaysWithItsIndicatorOnly)
{
    // Changes not sent to one indicator stay red when it comes back, and do
    // not follow the person to another one.
    Indicator.Answers["IDN?"] = "A,SN1,1.5.0,X,0";
    Connect();
    // Marks the settings as not sent to the indicator with serial number SN1.
    Session.SetSettingsSent(false);
    Session.ToggleConnection(nullptr);
    // The same reply means the same serial number comes back.
    Connect();
    EXPECT_FALSE(Session.SettingsSent()) << "the same indicator again";
    EXPECT_FALSE(Hooks.StatusSent);
    Session.ToggleConnection(nullptr);
    // A different serial number makes it another indicator.
    Indicator.Answers["IDN?"] = "B,SN2,1.5.0,Y,0";
    Connect();
    EXPECT_TRUE(Session.SettingsSent()) << "another indicator";
    EXPECT_TRUE(Hooks.StatusSent);
    EXPECT_EQ(Hooks.StatusText, QStringLiteral("Unit 0, SN: SN2, Version 1.5.0, ID: , Port: fake"));
}

TEST_F(SessionTest, LinkLostDuringTheConnectPauseStaysDisconnected)
{
    // The zero-delay timer fires inside Connect's event processing, closing the link during the
    // pause before anything is sent.
    QTimer::singleShot(0, [this] { Link->Close(); });
    Connect();
    EXPECT_FALSE(Session.Connected());
    // The window is only ever shown disconnected.
    EXPECT_EQ(Hooks.ConnectedLook, QList<bool>{false});
    EXPECT_TRUE(Indicator.Received.isEmpty());
    EXPECT_EQ(Session.Channel().CommsMode(), cmIdle);
}

TEST_F(SessionTest, CancelledDialogChangesNothing)
{
    Connect();
    Session.ToggleConnection(nullptr); // close
    FakeLink *before = Link;
    bool asked = false;
    // The dialog is asked and returns no link, as when it is cancelled.
    Session.ToggleConnection([&](int &) {
        asked = true;
        return std::unique_ptr<IndicatorLink>();
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(Session.Channel().Link(), before) << "the closed link stays in place";
    EXPECT_FALSE(Session.Connected());
}

TEST_F(SessionTest, TimeoutComesFromTheStoredConnectionType)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("viewer.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The stored type is TCP, with different time-outs for TCP and serial so the one used can be
    // told apart.
    f.write("[Connection]\r\nConnectionType=1\r\nTcpTimeout=33\r\nSerTimeout=44\r\n");
    f.close();
    ConfigStore store(ini);
    ScriptedInteraction ui;
    RecordingHooks hooks;
    ViewerSession session(store, ui, hooks);
    session.ToggleConnection([&](int &) {
        // The dialog changes the stored type to serial and is then cancelled; the time-out still
        // follows the new type.
        store.SetConnectionType(0); // the dialog chose serial
        return std::unique_ptr<IndicatorLink>();
    });
    EXPECT_EQ(session.Channel().TimeoutTicks(), 44) << "read again after the dialog";
    store.SetConnectionType(1);
    // On a closed session ToggleConnection with no factory still reads the stored type, now TCP.
    session.ToggleConnection(nullptr);
    EXPECT_EQ(session.Channel().TimeoutTicks(), 33);
}

TEST_F(SessionTest, LinkErrorsReachThePerson)
{
    Connect();
    QStringList signalled;
    QObject::connect(&Session, &ViewerSession::linkError, [&](const QString &t) { signalled << t; });
    // The fake link raises the error itself, as a real link would.
    emit Link->errorOccurred(QStringLiteral("Cannot connect to x:1: refused"));
    EXPECT_EQ(Ui.Texts(), QStringList{"Cannot connect to x:1: refused"});
    // The text reaches the person as an error and the linkError signal fires exactly once.
    EXPECT_EQ(Ui.Events.last().first, ScriptedInteraction::Error);
    EXPECT_EQ(signalled.size(), 1);
}

TEST_F(SessionTest, LinkSettingsMakeTheirLink)
{
    LinkSettings tcp;
    tcp.ConnectionType = 1;
    tcp.TcpHostname = QStringLiteral("10.0.0.5");
    tcp.TcpPort = 4001;
    // A TCP link describes itself as host:port, whether the host is an address or a name.
    auto t = CreateLink(tcp);
    ASSERT_TRUE(t->IsTcp());
    EXPECT_EQ(t->Description(), QStringLiteral("10.0.0.5:4001"));
    tcp.TcpHostname = QStringLiteral("scale.local");
    EXPECT_EQ(CreateLink(tcp)->Description(), QStringLiteral("scale.local:4001"));

    LinkSettings serial;
    serial.SerialPort = QStringLiteral("COM3");
    // A serial link describes itself by its port name as given.
    auto s = CreateLink(serial);
    EXPECT_FALSE(s->IsTcp());
    EXPECT_EQ(s->Description(), QStringLiteral("COM3"));
    serial.SerialPort = QStringLiteral("/dev/ttyUSB1");
    EXPECT_EQ(CreateLink(serial)->Description(), QStringLiteral("/dev/ttyUSB1"));

    // Defaults read from the fixture's store: serial, COM1, TCP port 2222, serial address 0.
    const LinkSettings defaults = LinkSettings::FromStore(Store);
    EXPECT_EQ(defaults.ConnectionType, 0);
    EXPECT_EQ(defaults.SerialPort, QStringLiteral("COM1"));
    EXPECT_EQ(defaults.TcpPort, 2222);
    EXPECT_EQ(defaults.SerialAddress, 0);
}

TEST_F(SessionTest, ConnectWithSetsUnitAddressAndTimeout)
{
    // Row fields: connection type, serial address, time-out passed, expected unit address,
    // expected time-out ticks.
    struct Case
    {
        int type, address, timeout, unit, ticks;
    };
    // A serial port that does not exist fails to open (reported, stays closed).
    for (const Case &c : {Case{0, 7, 0, 7, 60}, Case{0, 0, 0, 99, 60}, Case{0, 32, 15, 99, 15},
                          Case{1, 7, 0, 99, 70}}) {
        LinkSettings s;
        s.ConnectionType = c.type;
        s.SerialPort = QStringLiteral("/nonexistent/ttyZ810");
        s.SerialAddress = c.address;
        s.TcpHostname = QStringLiteral("127.0.0.1");
        s.TcpPort = 9;
        Session.ConnectWith(s, c.timeout);
        EXPECT_EQ(Session.Channel().UnitAddress(), c.unit) << c.type << "/" << c.address;
        EXPECT_EQ(Session.Channel().TimeoutTicks(), c.ticks) << c.type << "/" << c.address;
        EXPECT_EQ(Session.Channel().Link()->IsTcp(), c.type == 1);
    }
    // Only the three serial rows fail to open the missing port, each reported once.
    EXPECT_EQ(Ui.Texts().filter(QStringLiteral("Serial port /nonexistent/ttyZ810 cannot be opened")).size(), 3)
        << Ui.Texts().join('|').toStdString();
}

// ------------------------------------------------------------ identification

TEST_F(SessionTest, IdnReplyCopiesFourFieldsWithDefaultsForMissingOnes)
{
    // Values set beforehand show which fields the reply overwrites and which it leaves.
    Session.Settings().UnitId = "KEEP";
    Session.Settings().FirmwareVersion = "9.9";
    Session.Settings().OptionCode = 5;
    // Set waiting so the test can see that the reply ends the wait.
    ChannelTestAccess::SetWaiting(Session.Channel(), true);
    // An empty first field, SN1 as the serial number and no further fields, so firmware version
    // and option code take their defaults.
    Session.ReplyIdn(",SN1");
    EXPECT_EQ(Session.Settings().SerialNumber, QByteArray("SN1"));
    EXPECT_EQ(Session.Settings().FirmwareVersion, QByteArray()) << "a missing field is copied as the default";
    EXPECT_EQ(Session.Settings().OptionCode, 0);
    EXPECT_EQ(Session.Settings().UnitId, QByteArray("KEEP"));
    EXPECT_FALSE(Session.Channel().Waiting()) << "any reply ends the wait";
}

struct AdviceCase
{
    const char *name;
    const char *version;
    // The expected warning text; an empty string means nothing should be shown.
    const char *warning; // "" for none
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const AdviceCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class Advice : public SessionTest, public ::testing::WithParamInterface<AdviceCase>
{
};

TEST_P(Advice, ComparesMajorAndMinorAsTexts)
{
    QString major, minor, release;
    GetViewerVersionParts(major, minor, release);
    ASSERT_EQ(major + "." + minor, QStringLiteral("1.5")) << "the table assumes program version 1.5";
    // A version with no warning must raise no event at all.
    Session.VersionAdvice(GetParam().version);
    const QString expected = QString::fromLatin1(GetParam().warning);
    if (expected.isEmpty()) {
        EXPECT_TRUE(Ui.Events.isEmpty());
    } else {
        ASSERT_EQ(Ui.Events.size(), 1);
        EXPECT_EQ(Ui.Events[0].first, ScriptedInteraction::Warning);
        EXPECT_EQ(Ui.Events[0].second, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Advice,
    ::testing::Values(
        AdviceCase{"SameMinor", "1.5.3", ""},
        AdviceCase{"OlderMinor", "1.4.0",
                   "It is recommended that the viewer version (1.5.x) and indicator version (1.4.x) match."},
        AdviceCase{"OneDot", "2.0", ""},
        AdviceCase{"NoDot", "15", ""},
        AdviceCase{"Empty", "", ""},
        AdviceCase{"OtherMajor", "2.5.1",
                   "It is recommended that the viewer version (1.5.x) and indicator version (2.5.x) match."},
        AdviceCase{"LeadingZeroIsADifferentText", "1.05.0",
                   "It is recommended that the viewer version (1.5.x) and indicator version (1.05.x) match."},
        AdviceCase{"FourParts", "1.5.0.7", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ status and sent flag

TEST_F(SessionTest, StatusTextWithAndWithoutUnitAndPort)
{
    // Nothing known and no link: empty text.
    EXPECT_EQ(Session.InstrumentStatusText(), QString());
    // The byte 0xE9 is shown as é, so the serial number is read as Latin-1.
    Session.Settings().SerialNumber = "S\xe9";
    Session.Settings().FirmwareVersion = "1.5.0";
    // "%1" appears as it stands in the status text below, not replaced.
    Session.Settings().UnitId = "%1 unit";
    Session.Settings().Address = 3;
    EXPECT_EQ(Session.InstrumentStatusText(),
              QStringLiteral("Unit 3, SN: S\u00e9, Version 1.5.0, ID: %1 unit, "));
    Connect();
    Session.Settings().SerialNumber.clear();
    // Once connected but with no serial number, only the port is shown.
    EXPECT_EQ(Session.InstrumentStatusText(), QStringLiteral("Port: fake"));
}

TEST_F(SessionTest, CheckSettingsSentOnlyEverClearsTheFlag)
{
    // After a read the settings match the instrument's, so the check leaves the flag set.
    AsIfRead();
    Session.CheckSettingsSent();
    EXPECT_TRUE(Session.SettingsSent());
    // A value that differs from the instrument's clears the flag.
    Session.Settings().Units = 4;
    Session.CheckSettingsSent();
    EXPECT_FALSE(Session.SettingsSent());
    EXPECT_FALSE(Hooks.StatusSent);
    Session.Settings().Units = Session.InstrumentSettings().Units;
    Session.CheckSettingsSent();
    EXPECT_FALSE(Session.SettingsSent()) << "changing a value back does not mark it sent";
}

// ------------------------------------------------------------ settings files

class SessionFileTest : public SessionTest
{
protected:
    // Writes the bytes to a file in the temporary folder and returns its path.
    QString Write(const QByteArray &Bytes, const char *Name = "s.ris")
    {
        const QString path = Dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Bytes);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(SessionFileTest, OpenWithoutLinkLoadsWithoutAnyExchange)
{
    Session.Settings().SerialNumber = "SN";
    IndicatorSettings expected = Session.Settings();
    // Opening the one-line file changes only the address to 7 and clears the serial number.
    expected.Address = 7;
    expected.SerialNumber.clear();
    ASSERT_TRUE(Session.OpenSettingsFile(Write("ADR7\r\n")));
    EXPECT_TRUE(Indicator.Received.isEmpty());
    EXPECT_TRUE(Session.Settings() == expected) << "only the address changes, and the serial number is cleared";
    // The instrument baseline stays at its defaults, so the loaded values count as not sent.
    EXPECT_TRUE(Session.InstrumentSettings() == IndicatorSettings()) << "the baseline stays";
    EXPECT_FALSE(Session.SettingsSent());
    EXPECT_FALSE(Hooks.StatusSent);
    EXPECT_TRUE(Session.SettingsPagesVisible());
    EXPECT_TRUE(Hooks.PagesShown);
    EXPECT_TRUE(Hooks.LogShown);
    EXPECT_EQ(Hooks.ChartConfigured, 1);
    EXPECT_EQ(Hooks.SettingsToControlsCalls, 1);
}

struct WfpCase
{
    const char *name;
    // One scripted answer per WFP? query, in order.
    QList<QByteArray> replies; // "" for no reply
    bool loaded;
    int activePort;
    const char *message;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const WfpCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class OpenWithLink : public SessionFileTest, public ::testing::WithParamInterface<WfpCase>
{
};

TEST_P(OpenWithLink, AsksForThePortFirst)
{
    const WfpCase &c = GetParam();
    Connect();
    // The IDN? answer is given after connecting, for any identification the open makes.
    Indicator.Answers["IDN?"] = "X,SN,1.5.0,Y,0";
    Session.Settings().SerialNumber = "SN";
    // A prior active port, which must survive a failed query.
    Session.Settings().ActivePort = 9;
    for (const QByteArray &r : c.replies)
        Indicator.Script["WFP?"].enqueue(r);
    Ui.Clear();
    Mark();
    // The query is timed from here so its delay can be checked.
    const qint64 start = Session.Channel().TickCount();

    EXPECT_EQ(Session.OpenSettingsFile(Write("ENU4\r\n")), c.loaded);

    ASSERT_FALSE(SinceMark().isEmpty());
    EXPECT_EQ(SinceMark()[0], QByteArray("WFP?"));
    // The query arrives at least one time-out after the open began.
    EXPECT_GE(Indicator.ReceivedAt.last() - start, Session.Channel().TimeoutTicks())
        << "a poll in flight has one time-out to end first";
    EXPECT_FALSE(Session.Channel().TransferBusy());
    EXPECT_EQ(Session.Settings().ActivePort, c.activePort);
    // Units is 4 from the file when loaded; otherwise it keeps its value from before, 2 here.
    EXPECT_EQ(Session.Settings().Units, c.loaded ? 4 : 2);
    EXPECT_EQ(Session.Settings().SerialNumber.isEmpty(), c.loaded);
    EXPECT_EQ(Session.SettingsPagesVisible(), c.loaded);
    EXPECT_EQ(Ui.Texts(), QString(c.message).isEmpty() ? QStringList() : QStringList{c.message});
}

// An out-of-range 10000 is passed over for the 4 on the next line; a refusal or no answer leaves
// the port at 9 and nothing loaded.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenWithLink,
    ::testing::Values(WfpCase{"Answered", {"3"}, true, 3, ""},
                      WfpCase{"OutOfRangeThenAnswered", {"10000\r\n4"}, true, 4, ""},
                      WfpCase{"Refused", {"?"}, false, 9, "Instrument Not Responding"},
                      WfpCase{"Silent", {""}, false, 9, "Instrument Not Responding"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionFileTest, UnreadableFileChangesNothing)
{
    Session.Settings().Units = 5;
    // A copy to compare against, so any change at all would be seen.
    const IndicatorSettings before = Session.Settings();
    EXPECT_FALSE(Session.OpenSettingsFile(Dir.filePath("missing.ris")));
    EXPECT_TRUE(Session.Settings() == before);
    // The flag stays set: nothing was loaded.
    EXPECT_TRUE(Session.SettingsSent());
    EXPECT_FALSE(Session.SettingsPagesVisible());
    ASSERT_EQ(Ui.Events.size(), 1);
    EXPECT_EQ(Ui.Events[0].first, ScriptedInteraction::Error);
    // The error names the missing file.
    EXPECT_TRUE(Ui.Events[0].second.contains("missing.ris"));
}

TEST_F(SessionFileTest, SaveWritesTheSetLinesAndOpensBackTheSame)
{
    Session.Settings().Units = 4;
    // A Latin-1 byte in a header line checks that it is written and read back unchanged.
    Session.Settings().HeaderLines[1] = "Caf\xe9";
    const QString path = Dir.filePath("out.ris");
    ASSERT_TRUE(Session.SaveSettingsFile(path));
    QByteArrayList lines;
    Session.Settings().BuildSetCommands(lines);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is exactly the set commands, each line ending in CRLF, including the last.
    EXPECT_EQ(f.readAll(), lines.join("\r\n") + "\r\n");
    EXPECT_TRUE(Session.SettingsSent()) << "saving changes nothing else";

    const IndicatorSettings saved = Session.Settings();
    // Settings reset to defaults before reopening, so only the file can bring the values back.
    Session.Settings() = IndicatorSettings();
    ASSERT_TRUE(Session.OpenSettingsFile(path));
    QByteArrayList again;
    Session.Settings().BuildSetCommands(again);
    EXPECT_EQ(again, lines);
}

TEST_F(SessionFileTest, SaveFailureIsReported)
{
    // The folder does not exist, so the save fails and the person is told once, as an error.
    EXPECT_FALSE(Session.SaveSettingsFile(Dir.filePath("no/such/dir/out.ris")));
    ASSERT_EQ(Ui.Events.size(), 1);
    EXPECT_EQ(Ui.Events[0].first, ScriptedInteraction::Error);
}

} // namespace
