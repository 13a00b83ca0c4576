// z810ctl against z810sim over TCP and a pty: reading and writing settings
// with and without a passcode, identification with version advice, the
// terminal command, usage and file errors.
#include "CtlRig.h"
#include "common/CaseName.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// The same five line edits serve the read tests, which compare whole files, and the write test,
// which expects exactly five set lines back from them.
const auto &Edits = FiveEdits;

using CtlTest = CtlSimTest;

// ------------------------------------------------------------ read

class CtlRead : public CtlTest, public ::testing::WithParamInterface<int>
{
};

// Run once per link type: the simulator starts from the edited settings, so a byte-exact match
// with the read file shows the read took every line over that link.
TEST_P(CtlRead, FileEqualsTheSimulatorsSettings)
{
    const QByteArray edited = EditLines(Default, Edits);
    // Guards against edits that change nothing, which would let the test pass against plain
    // defaults.
    ASSERT_NE(edited, Default);
    ASSERT_TRUE(WriteFile(Path("sim.ris"), edited));
    SimProcess sim({"--settings", Path("sim.ris")}, GetParam());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // Output from the simulator that names sim.ris is taken to mean a line it did not take, which
    // would make the file comparison below meaningless.
    ASSERT_FALSE(sim.output().contains("sim.ris")) << "the simulator took every line: " << sim.output().constData();

    const QStringList link = GetParam() == SimProcess::Tcp ? TcpArgs(sim) : PtyArgs(sim);
    const CtlResult r = RunCtl(link + QStringList{"read", "-o", Path("a.ris")});

    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(ReadFile(Path("a.ris")), edited);
    // When stderr is not a terminal, progress is a single final line; the terminal case below
    // rewrites it in place instead.
    EXPECT_EQ(r.Err, QByteArray("Read Settings from Instrument: 80/80\n")) << "one progress line at the end";
    EXPECT_TRUE(r.Out.isEmpty());
}

// The name generator gives the instances readable suffixes, Tcp and Pty, in place of the raw enum
// values.
INSTANTIATE_TEST_SUITE_P(Link, CtlRead, ::testing::Values(int(SimProcess::Tcp), int(SimProcess::Pty)),
                         [](const auto &info) { return info.param == SimProcess::Tcp ? "Tcp" : "Pty"; });

// --quiet drops even the final progress line, and an output path that cannot be created gives exit
// status 3 with the file named on stderr.
TEST_F(CtlTest, QuietReadPrintsNothingAndFileErrorsExitThree)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult quiet = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", Path("q.ris")});
    EXPECT_EQ(quiet.Code, 0);
    EXPECT_TRUE(quiet.Err.isEmpty()) << quiet.Err.constData();
    EXPECT_EQ(ReadFile(Path("q.ris")), Default);

    // The directory does not exist, so the write of the result fails after a successful read.
    const CtlResult bad = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", Path("no/such/dir/a.ris")});
    EXPECT_EQ(bad.Code, 3);
    EXPECT_TRUE(bad.Err.contains("a.ris")) << bad.Err.constData();
}

TEST_F(CtlTest, ProgressIsUpdatedInPlaceOnATerminal)
{
    // script runs z810ctl under a pty, so its stderr counts as a terminal; without script the test
    // is skipped rather than failed.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // script runs z810ctl with a pty as its terminal and copies what it shows.
    const QString command = QStringLiteral(Z810_BIN_DIR "/z810ctl --tcp 127.0.0.1:%1 read -o %2")
                                .arg(sim.port())
                                .arg(Path("t.ris"));
    QProcess p;
    // -q drops script's own banner, -e returns the child's exit status, -c gives the command, and
    // /dev/null discards the typescript, so stdout holds only what the terminal showed.
    p.start(script, {"-qec", command, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray shown = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << shown.constData();
    // Every update starts with a carriage return and ends with ESC [K to erase any leftover
    // characters; the counter starts at 0 of 80.
    EXPECT_TRUE(shown.startsWith("\rRead Settings from Instrument: 0/80\x1b[K\rRead Settings from Instrument: 1/80"))
        << shown.left(120).constData();
    // Only the last update is followed by a newline, so the whole progress display stays on one
    // screen line.
    EXPECT_TRUE(shown.endsWith("\rRead Settings from Instrument: 80/80\x1b[K\r\n")) << shown.right(120).constData();
    EXPECT_EQ(shown.count("\n"), 1) << "one line, rewritten in place";
}

// ------------------------------------------------------------ write

TEST_F(CtlTest, WriteSendsOnlyTheChangedLinesThenSaves)
{
    // The simulator starts from defaults and the file holds the five edits, so only those lines
    // differ.
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QByteArray edited = EditLines(Default, Edits);
    ASSERT_TRUE(WriteFile(Path("b.ris"), edited));

    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"write", Path("b.ris")});

    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    // Write reads the 80 settings and 26 build settings first, then sends only the 5 lines that
    // differ from what it read.
    EXPECT_EQ(r.Err, QByteArray("Read Settings from Instrument: 80/80\n"
                                "Read Build Settings from Instrument: 26/26\n"
                                "Write Settings to Instrument: 5/5\n"));
    const QByteArrayList got = Received(sim, "tcp1");
    // Set lines keep the file's order, including the quoted string value of the PST line.
    EXPECT_EQ(SetLines(got), (QByteArrayList{"ADR7", "CWT15000", "ENU3", "PST2,\"LINE 2\"", "BRT60"}));
    // Protected lines among them: the lock is asked for; unlocked, no passcode.
    const qsizetype pcdQuery = got.indexOf("PCD?");
    ASSERT_GE(pcdQuery, 0);
    EXPECT_LT(pcdQuery, got.indexOf("ADR7"));
    // The session ends with PCD to lock again, then TDD1 to save; with the indicator unlocked, no
    // passcode value is ever sent.
    EXPECT_EQ(got.mid(got.size() - 2), (QByteArrayList{"PCD", "TDD1"}));
    // The simulator's own event record confirms the save took effect, not merely that TDD1
    // arrived.
    EXPECT_TRUE(Events(sim).contains("save 1"));

    // The indicator now holds the file.
    const CtlResult back = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", Path("back.ris")});
    EXPECT_EQ(back.Code, 0);
    EXPECT_EQ(ReadFile(Path("back.ris")), edited);
}

// One row of the passcode table: the arguments added after write, the expected exit status, a
// stderr message, whether the two protected lines get written and saved, and an optional
// Z810_PASSCODE value.
struct PasscodeCase
{
    const char *name;
    QStringList args;
    int code;
    const char *message; // in stderr; "" for none
    bool written;
    const char *environment = nullptr; // Z810_PASSCODE
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const PasscodeCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlPasscode : public CtlTest, public ::testing::WithParamInterface<PasscodeCase>
{
};

TEST_P(CtlPasscode, GuardsTheProtectedLines)
{
    const PasscodeCase &c = GetParam();
    // The simulator demands this passcode, so every protected line needs an unlock first.
    SimProcess sim(Defaults({"--passcode", "271828"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // Both edited lines are protected, so no case can write anything without passing the passcode
    // check.
    const QByteArray edited = EditLines(Default, {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}});
    ASSERT_TRUE(WriteFile(Path("p.ris"), edited));

    QStringList args = c.args;
    for (QString &a : args) {
        // The placeholder becomes a real path, and the file is created only for the cases that use
        // it.
        if (a == "@passcode-file") {
            a = Path("passcode");
            ASSERT_TRUE(WriteFile(a, "271828\n"));
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited Z810_PASSCODE is removed so that only the row's own value, or none, can reach
    // z810ctl.
    env.remove("Z810_PASSCODE");
    if (c.environment)
        env.insert("Z810_PASSCODE", c.environment);
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--comms-log", Path("traffic.log"), "write",
                                                           Path("p.ris")} + args, env);

    EXPECT_EQ(r.Code, c.code) << r.Err.constData();
    if (*c.message) {
        // The message must form a whole line ending in a newline, not just appear somewhere on
        // stderr.
        EXPECT_TRUE(r.Err.contains(QByteArray(c.message) + "\n")) << r.Err.constData();
    }
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_EQ(SetLines(got), c.written ? (QByteArrayList{"ADR7", "ENU3"}) : QByteArrayList());
    // TDD1 is the save command: it must appear exactly when the lines were written.
    EXPECT_EQ(got.contains("TDD1"), c.written) << "no save after a cancelled or refused passcode";
    EXPECT_EQ(Events(sim).contains("save 1"), c.written);
    const QByteArray log = ReadFile(Path("traffic.log"));
    // The traffic log records the session, yet the passcode digits must be missing from it even
    // when they were sent.
    EXPECT_FALSE(log.contains("271828")) << "the passcode never reaches the traffic log";
    // Each case still connects, so the log always holds this line with its CRLF ending.
    EXPECT_TRUE(log.contains(": TFrmMain.FIOInterfaceConnect: Connected to indicator\r\n"));
}

// ArgumentBeforeEnvironment shows that a wrong --passcode wins over a correct environment value
// instead of falling back to it.
INSTANTIATE_TEST_SUITE_P(
    Table, CtlPasscode,
    ::testing::Values(PasscodeCase{"Correct", {"--passcode", "271828"}, 0, "", true},
                      PasscodeCase{"Wrong", {"--passcode", "999"}, 1, "Invalid Setting", false},
                      PasscodeCase{"Missing", {}, 1, "Passcode required", false},
                      // Out of sight of ps: a file, or the environment.
                      PasscodeCase{"FromFile", {"--passcode-file", "@passcode-file"}, 0, "", true},
                      PasscodeCase{"FromEnvironment", {}, 0, "", true, "271828"},
                      PasscodeCase{"ArgumentBeforeEnvironment", {"--passcode", "999"}, 1, "Invalid Setting",
                                   false, "271828"}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ identify and send

struct IdentifyCase
{
    // One identify row: the firmware version the simulator reports, and the advice expected on
    // stderr.
    const char *name;
    const char *version;
    const char *advice; // "" for none
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const IdentifyCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlIdentify : public CtlTest, public ::testing::WithParamInterface<IdentifyCase>
{
};

// The simulator reports a fixed serial and option code, so only the version and the advice vary
// between rows.
TEST_P(CtlIdentify, PrintsTheIdentityAndAdvises)
{
    const IdentifyCase &c = GetParam();
    SimProcess sim({"--version", c.version, "--serial", "SN42", "--option-code", "33423360"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"identify"});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    // The identity goes to stdout as key: value lines, while advice goes to stderr, so scripts can
    // parse stdout alone.
    EXPECT_EQ(r.Out, "SerialNumber: SN42\nFirmwareVersion: " + QByteArray(c.version) +
                         "\nIdnField4: Z810-A\nOptionCode: 33423360\n");
    EXPECT_EQ(r.Err, *c.advice ? QByteArray(c.advice) + "\n" : QByteArray());
    // Identify sends exactly these three commands in this order and nothing else.
    EXPECT_EQ(Received(sim, "tcp1"), (QByteArrayList{"STP", "IDN?", "ENU?"}));
}

// 1.4.0 against a 1.5.x viewer draws the advice; 1.5.3 and the one-dot 2.0 draw none.
INSTANTIATE_TEST_SUITE_P(
    Table, CtlIdentify,
    ::testing::Values(
        IdentifyCase{"OlderMinor", "1.4.0",
                     "It is recommended that the viewer version (1.5.x) and indicator version (1.4.x) match."},
        IdentifyCase{"SameMinor", "1.5.3", ""},
        IdentifyCase{"OneDot", "2.0", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CtlTest, IdentifyOverThePtyUsesTheUnitAddress)
{
    // Over the pty the simulator answers only at unit address 7.
    SimProcess sim({"--address", "7"}, SimProcess::Pty);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult mine = RunCtl(PtyArgs(sim) + QStringList{"--address", "7", "identify"});
    EXPECT_EQ(mine.Code, 0) << mine.Err.constData();
    // The serial here is the simulator's default, since no --serial was given.
    EXPECT_TRUE(mine.Out.startsWith("SerialNumber: 81000417\n"));

    // Address 8 gets no answer; --timeout 20 keeps the two failed waits short.
    const CtlResult other = RunCtl(PtyArgs(sim) + QStringList{"--address", "8", "--timeout", "20", "identify"});
    EXPECT_EQ(other.Code, 1);
    // The two lines on stderr, exit status 1 and an empty stdout show that a silent unit is a link
    // failure, not a usage error.
    EXPECT_EQ(other.Err, QByteArray("Instrument Not Responding\nInstrument Not Responding\n"));
    EXPECT_TRUE(other.Out.isEmpty());
}

// One send row: the text and options after send, the expected stdout, and the exit status.
struct SendCase
{
    const char *name;
    QStringList args;
    const char *out;
    int code;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const SendCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class CtlSend : public CtlTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(CtlSend, PrintsTheReplies)
{
    // A default simulator: the IDN reply below carries its default serial and version.
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // --timeout 30 keeps the NoReply case short.
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--timeout", "30", "send"} + GetParam().args);
    EXPECT_EQ(r.Code, GetParam().code) << r.Err.constData();
    EXPECT_EQ(r.Out, QByteArray(GetParam().out));
}

// A trailing ';' typed by the user still yields one reply; a '?' reply exits 1 yet is printed;
// with no reply at all, stdout stays empty and the status is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CtlSend,
    ::testing::Values(SendCase{"Query", {"IDN?"}, "\"SCALE1\",81000417,1.5.3,Z810-A,0\n", 0},
                      SendCase{"WithTerminator", {"ADR?;"}, "1\n", 0},
                      SendCase{"StxEtx", {"ENU?", "--stx"}, "2\n", 0},
                      SendCase{"Refused", {"ENU9"}, "?\n", 1},
                      SendCase{"NoReply", {"S98;STP"}, "", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ usage

struct UsageCase
{
    const char *name;
    QStringList args;
    const char *error; // part of the first stderr line
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const UsageCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

// No simulator is started here: every row fails while the arguments are parsed, before any link is
// opened.
class CtlUsage : public ::testing::TestWithParam<UsageCase>
{
};

TEST_P(CtlUsage, ExitsTwoWithUsage)
{
    const CtlResult r = RunCtl(GetParam().args);
    EXPECT_EQ(r.Code, 2);
    // Each error begins with the program name and is followed by the usage summary, all on stderr
    // with stdout empty.
    EXPECT_TRUE(r.Err.startsWith("z810ctl: ")) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(GetParam().error)) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("Usage: z810ctl [connection options] COMMAND [arguments]"));
    EXPECT_TRUE(r.Out.isEmpty());
}

// ValueOnAFlag shows that a flag given as --save=no is rejected instead of being read as false;
// PasscodeNotDigits shows that a passcode carrying ';' and a command is refused before anything is
// sent.
INSTANTIATE_TEST_SUITE_P(
    Table, CtlUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "no command"},
        UsageCase{"NoLink", {"identify"}, "--tcp HOST[:PORT] or --serial PORT"},
        UsageCase{"BothLinks", {"--tcp", "h", "--serial", "ttyS0", "identify"}, "not both"},
        UsageCase{"UnknownCommand", {"--tcp", "h", "erase"}, "unknown command 'erase'"},
        UsageCase{"UnknownOption", {"--tcp", "h", "--fast", "identify"}, "unknown option '--fast'"},
        UsageCase{"BadPort", {"--tcp", "h:70000", "identify"}, "1 to 65535"},
        UsageCase{"SerialOptionOnTcp", {"--tcp", "h", "--baud", "9600", "identify"}, "serial links only"},
        UsageCase{"BadAddress", {"--serial", "ttyS0", "--address", "32", "identify"}, "1 to 31"},
        UsageCase{"BadParity", {"--serial", "ttyS0", "--parity", "mark", "identify"}, "none, odd or even"},
        UsageCase{"BadDataBits", {"--serial", "ttyS0", "--data-bits", "6", "identify"}, "7 or 8"},
        UsageCase{"BadTimeout", {"--tcp", "h", "--timeout", "0", "identify"}, "--timeout"},
        UsageCase{"MissingValue", {"--tcp"}, "--tcp needs a value"},
        UsageCase{"ValueOnAFlag", {"--tcp", "h", "zero", "--yes", "--save=no"}, "--save takes no value"},
        UsageCase{"ReadWithoutOutput", {"--tcp", "h", "read"}, "-o FILE.ris"},
        UsageCase{"WriteWithoutFile", {"--tcp", "h", "write"}, "one settings file"},
        UsageCase{"PasscodeNotDigits", {"--tcp", "h", "write", "f.ris", "--passcode", "12;ZST1"}, "digits"},
        UsageCase{"PasscodeTooLong", {"--tcp", "h", "write", "f.ris", "--passcode", "1234567"}, "digits"},
        UsageCase{"OptionOfAnotherCommand", {"--tcp", "h", "read", "--stx", "-o", "a.ris"}, "'--stx' for read"},
        UsageCase{"SendWithoutText", {"--tcp", "h", "send"}, "TEXT"},
        UsageCase{"SendNotLatin1", {"--tcp", "h", "send", "W\u20ac?"}, "no Latin-1 code"},
        UsageCase{"PasscodeTwice", {"--tcp", "h", "write", "f.ris", "--passcode", "1", "--passcode-file", "p"},
                  "not both"}),
    [](const auto &info) { return std::string(info.param.name); });

// --help lists every connection option, every command and the exit statuses on stdout; each
// command's own --help begins with that command's synopsis.
TEST(CtlHelp, DescribesEverythingAndEachCommand)
{
    const CtlResult all = RunCtl({"--help"});
    EXPECT_EQ(all.Code, 0);
    for (const char *part : {"--tcp HOST[:PORT]", "--serial PORT", "--baud", "--data-bits", "--stop-bits",
                             "--parity", "--address", "--timeout", "--comms-log", "--quiet", "identify",
                             "send TEXT [--stx]", "read -o FILE.ris", "write FILE.ris [--passcode N]",
                             "Exit status"})
        EXPECT_TRUE(all.Out.contains(part)) << part;
    for (const char *cmd : {"identify", "send", "read", "write"}) {
        const CtlResult one = RunCtl({cmd, "--help"});
        EXPECT_EQ(one.Code, 0) << cmd;
        EXPECT_TRUE(one.Out.startsWith("z810ctl [connection options] " + QByteArray(cmd))) << one.Out.constData();
    }
}

// A missing settings file and an unwritable log both give exit status 3 before any command reaches
// the simulator.
TEST_F(CtlTest, UnreadableFileOrLogExitsThreeWithoutTouchingTheIndicator)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult missing = RunCtl(TcpArgs(sim) + QStringList{"write", Path("missing.ris")});
    EXPECT_EQ(missing.Code, 3);
    EXPECT_TRUE(missing.Err.contains("missing.ris")) << missing.Err.constData();
    const CtlResult log = RunCtl(TcpArgs(sim) + QStringList{"--comms-log", Path("no/dir/t.log"), "identify"});
    EXPECT_EQ(log.Code, 3);
    EXPECT_TRUE(log.Err.contains("t.log")) << log.Err.constData();
    // Both runs are checked, one per session, so neither failure sent anything first.
    EXPECT_TRUE(Received(sim, "tcp1").isEmpty());
    EXPECT_TRUE(Received(sim, "tcp2").isEmpty());
}

// Listening on port 0 lets the system pick a free port; once it is closed, connecting there is
// refused.
TEST(CtlConnect, RefusedConnectionExitsOne)
{
    // A port nobody listens on: take a free one from the system, then close it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const CtlResult r = RunCtl({"--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "identify"});
    EXPECT_EQ(r.Code, 1);
    // A refused connection exits 1 like any other link failure, with the target address on stderr.
    EXPECT_TRUE(r.Err.startsWith("Cannot connect to 127.0.0.1:")) << r.Err.constData();
}

} // namespace
