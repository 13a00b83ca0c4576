// Faults of the link against every kind of operation, end to end: z810ctl
// against a z810sim that drops, garbles, splits, delays or hangs up, or is
// stopped (SIGSTOP) for longer than a time-out. Whatever the fault, z810ctl
// ends within a bound, with its exit status and one clear message; a failed
// read leaves no file; a failed write says which lines reached the indicator
// and that nothing was saved; a log keeps its samples in a complete file.
#include "CtlRig.h"

#include "logging/WeightLog.h"
#include "common/CaseName.h"

#include <QElapsedTimer>
#include <csignal>

namespace {

enum class Op { Identify, Read, Write, Zero, Log, TimedLog };

struct FaultCase
{
    const char *name;
    Op op;
    QStringList simArgs;
    // Stop the simulator once it has logged this text (empty: never; "-":
    // before z810ctl starts).
    const char *stopAfter;
    int code; // expected exit status
    // Expected first line of stderr on failure (exact).
    const char *message;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const FaultCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

// The write changes one line the passcode does not guard and one it does.
const QList<QPair<QByteArray, QByteArray>> WriteEdits = {{"ADR1", "ADR7"}, {"ENU2", "ENU3"}};
constexpr const char *Passcode = "1234";

// Upper bound of any one run: the longest path is a read whose every query is
// sent four times with a time-out each (well under this) on a loaded machine.
constexpr qint64 BoundMs = 90000;

// Weight replies (they hold commas) the simulator sent after the stream's start.
int StreamedReplies(const SimProcess &Sim)
{
    int n = 0;
    bool on = false;
    for (const QByteArray &line : Sim.logLines()) {
        if (line.contains(" tcp1 < MSV?,0"))
            on = true;
        else if (on && line.contains(" tcp1 > ") && line.contains(','))
            ++n;
    }
    return n;
}

class FaultTable : public CtlSimTest, public ::testing::WithParamInterface<FaultCase>
{
protected:
    QStringList Command(Op Which)
    {
        switch (Which) {
        case Op::Identify:
            return {"identify"};
        case Op::Read:
            return {"--quiet", "read", "-o", Path("out.ris")};
        case Op::Write:
            WriteFile(Path("w.ris"), EditLines(Default, WriteEdits));
            return {"--quiet", "write", Path("w.ris"), "--passcode", Passcode};
        case Op::Zero:
            return {"--quiet", "zero", "--yes", "--save"};
        case Op::Log:
            return {"--quiet", "log", "-o", Path("out.log"), "--duration", "3"};
        case Op::TimedLog:
            return {"--quiet", "log", "-o", Path("out.log"), "--duration", "3", "--rate", "10hz"};
        }
        return {};
    }
};

TEST_P(FaultTable, EndsInTimeWithOneClearMessage)
{
    const FaultCase &c = GetParam();
    QStringList simArgs = Defaults(c.simArgs);
    if (c.op == Op::Write)
        simArgs << "--passcode" << Passcode;
    SimProcess sim(simArgs);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const qint64 simPid = sim.process().processId();

    bool stopped = false;
    if (QByteArray(c.stopAfter) == "-") {
        ::kill(pid_t(simPid), SIGSTOP);
        stopped = true;
    }
    QElapsedTimer clock;
    clock.start();
    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + Command(c.op));
    if (*c.stopAfter && !stopped) {
        ASSERT_TRUE(sim.waitForLog(c.stopAfter, 30000)) << "the operation got under way";
        ::kill(pid_t(simPid), SIGSTOP);
        stopped = true;
    }
    const CtlResult r = ctl.Finish(int(BoundMs));
    const qint64 elapsed = clock.elapsed();
    if (stopped)
        ::kill(pid_t(simPid), SIGCONT);

    EXPECT_LT(elapsed, BoundMs);
    ASSERT_EQ(r.Code, c.code) << r.Err.constData();
    QByteArrayList errLines = r.Err.trimmed().split('\n');
    // A log names the weight format it chose before anything can go wrong.
    if (c.op == Op::Log || c.op == Op::TimedLog)
        errLines.removeIf([](const QByteArray &l) { return l.startsWith("Weight format: "); });
    // A calibration's question, answered by --yes, comes before it too.
    if (c.op == Op::Zero)
        errLines.removeIf([](const QByteArray &l) { return l.endsWith(" OK (--yes)"); });
    if (c.code != 0) {
        ASSERT_FALSE(errLines.isEmpty());
        EXPECT_EQ(errLines.first(), QByteArray(c.message)) << r.Err.constData();
        if (c.op == Op::Log || c.op == Op::TimedLog) {
            EXPECT_EQ(errLines.size(), 1) << r.Err.constData();
        }
    }

    if (stopped)
        sim.waitForLog("!", 100); // let the simulator catch up with its log
    const QByteArrayList got = Received(sim, "tcp1");
    bool saved = false;
    for (const QByteArray &e : Events(sim))
        saved = saved || e.startsWith("save");

    switch (c.op) {
    case Op::Identify:
        if (c.code == 0)
            EXPECT_TRUE(r.Out.contains("SerialNumber: 81000417\n")) << r.Out.constData();
        else
            EXPECT_TRUE(r.Out.isEmpty()) << r.Out.constData();
        break;
    case Op::Read:
        if (c.code == 0)
            EXPECT_EQ(ReadFile(Path("out.ris")), Default);
        else
            EXPECT_FALSE(QFile::exists(Path("out.ris"))) << "a failed read saves no file";
        break;
    case Op::Write: {
        // The lines the indicator took: each once (a line whose answer was
        // lost is sent again), without the one it hung up on unanswered.
        QByteArrayList sets;
        for (const QByteArray &line : SetLines(got))
            if (!sets.contains(line) && !Events(sim).contains("hanging up on " + line))
                sets << line;
        if (c.code == 0) {
            EXPECT_EQ(sets, (QByteArrayList{"ADR7", "ENU3"}));
            EXPECT_TRUE(saved);
            break;
        }
        // The person learns which lines reached the indicator, and that
        // nothing was saved.
        const QByteArray err = r.Err;
        EXPECT_TRUE(err.contains("Nothing was saved")) << err.constData();
        // A stopped indicator carries out what waits in its input once it
        // runs again, after z810ctl has given up: only a hang-up is final.
        if (stopped)
            break;
        EXPECT_FALSE(saved) << "a failed write is not saved";
        {
            // The settings taken are named (label = value) before those not taken.
            const qsizetype cut = err.indexOf(" Not taken: ");
            const QByteArray took = cut < 0 ? err : err.left(cut);
            const QPair<QByteArray, QByteArray> named[] = {{"ADR7", "ADDRESS = 7"}, {"ENU3", "UNITS = lb"}};
            for (const auto &[line, label] : named)
                EXPECT_EQ(took.contains(label), sets.contains(line)) << line.constData() << "\n" << err.constData();
        }
        break;
    }
    case Op::Log:
    case Op::TimedLog: {
        // Ended by the duration or by the fault, the log is in a complete
        // file with every sample taken; a streamed log took every reply.
        WeightLog log;
        QString error;
        ASSERT_TRUE(log.LoadLogFile(Path("out.log"), &error)) << error.toStdString();
        if (stopped) // (what it sent once running again went nowhere)
            break;
        EXPECT_GT(log.Store().RowCount(), 0);
        // A hang-up loses nothing that came before it.
        if (c.op == Op::Log && c.code != 0) {
            EXPECT_EQ(log.Store().RowCount(), StreamedReplies(sim));
        }
        // A streamed log ends with STP while the link lasts; a polled log
        // just stops polling.
        const QByteArrayList got = Received(sim, "tcp1");
        const qsizetype start = std::max(got.indexOf("MSV?,0"), got.indexOf("MSV?"));
        ASSERT_GE(start, 0);
        EXPECT_EQ(got.indexOf("STP", start) > start, c.op == Op::Log && c.code == 0) << got.join(' ').right(200).constData();
        break;
    }
    case Op::Zero:
        // A stopped indicator takes the save once it runs again; a hung-up
        // one never gets it.
        if (c.code == 0) {
            EXPECT_TRUE(saved);
        } else if (!stopped) {
            EXPECT_FALSE(saved);
            EXPECT_FALSE(r.Err.contains("Save")) << "no save asked for on a closed link\n"
                                                 << r.Err.constData();
        }
        break;
    }
}

const char *const NotResponding = "Instrument Not Responding";
const char *const NotConnected = "Instrument Not Connected";

// The faults that a retry or the framing absorbs, for every operation.
FaultCase Absorbed(const char *name, Op op, const QStringList &args)
{
    return FaultCase{name, op, args, "", 0, ""};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, FaultTable,
    ::testing::Values(
        // Replies in single bytes, with another line end, with garbage lines
        // between them, and with 500 ms spikes (below the 700 ms time-out).
        Absorbed("IdentifyOneByteChunks", Op::Identify, {"--chunk-bytes", "1"}),
        Absorbed("ReadOneByteChunksCr", Op::Read, {"--chunk-bytes", "1", "--eol", "cr"}),
        Absorbed("WriteOneByteChunks", Op::Write, {"--chunk-bytes", "1"}),
        Absorbed("ZeroOneByteChunks", Op::Zero, {"--chunk-bytes", "1"}),
        Absorbed("IdentifyLf", Op::Identify, {"--eol", "lf"}),
        Absorbed("WriteStxEtx", Op::Write, {"--eol", "etx"}),
        Absorbed("ZeroCr", Op::Zero, {"--eol", "cr"}),
        // (A garbage line in place of the identification's reply is taken
        // as that reply, as any reply ends the wait: the one after it.)
        Absorbed("IdentifyGarbage", Op::Identify, {"--garbage-every", "2"}),
        Absorbed("ReadGarbage", Op::Read, {"--garbage-every", "3"}),
        Absorbed("WriteGarbage", Op::Write, {"--garbage-every", "3"}),
        Absorbed("ZeroGarbage", Op::Zero, {"--garbage-every", "2"}),
        Absorbed("IdentifySpikes", Op::Identify, {"--spike-every", "1"}),
        Absorbed("ReadSpikes", Op::Read, {"--spike-every", "20"}),
        Absorbed("WriteSpikes", Op::Write, {"--spike-every", "25"}),
        Absorbed("ZeroSpikes", Op::Zero, {"--spike-every", "3"}),
        // A dropped reply: a settings query is asked again; elsewhere it ends
        // the operation.
        Absorbed("ReadDrop", Op::Read, {"--drop-every", "45"}),
        Absorbed("WriteDropInTheBaseline", Op::Write, {"--drop-every", "45"}),
        FaultCase{"IdentifyDrop", Op::Identify, {"--drop-every", "1"}, "", 1, NotResponding},
        // (The 111th reply is the passcode's acknowledgement, the 112th that
        // of the first line, which is sent again.)
        Absorbed("WriteDropTheAckOfALine", Op::Write, {"--drop-every", "112"}),
        FaultCase{"WriteDropThePasscodeAck", Op::Write, {"--drop-every", "111"}, "", 1, NotResponding},
        // (The 9th reply is the acknowledgement of the zero's LDN: the
        // identification's two and the readings for the change history, the
        // weight and five calibration blocks, come before it.)
        FaultCase{"ZeroDrop", Op::Zero, {"--drop-every", "9"}, "", 1, NotResponding},
        // A hang-up in the middle of each operation.
        FaultCase{"IdentifyHangUp", Op::Identify, {"--hang-up-on", "IDN"}, "", 1, NotConnected},
        FaultCase{"ReadHangUp", Op::Read, {"--hang-up-on", "LBT?3"}, "", 1, NotConnected},
        FaultCase{"WriteHangUpBeforeThePasscode", Op::Write, {"--hang-up-on", "PCD?"}, "", 1, NotConnected},
        FaultCase{"WriteHangUpAfterThePasscode", Op::Write, {"--hang-up-on", "ENU3"}, "", 1, NotConnected},
        FaultCase{"WriteHangUpBeforeTheSave", Op::Write, {"--hang-up-on", "TDD1"}, "", 1, NotConnected},
        FaultCase{"ZeroHangUp", Op::Zero, {"--hang-up-on", "LDN?"}, "", 1, NotConnected},
        // The simulator stopped for longer than a time-out.
        FaultCase{"IdentifyStopped", Op::Identify, {}, "-", 1, NotResponding},
        FaultCase{"ReadStopped", Op::Read, {}, "< LBT?3", 1, NotResponding},
        FaultCase{"WriteStoppedAfterThePasscode", Op::Write, {}, "< PCD1234", 1, NotResponding},
        FaultCase{"ZeroStopped", Op::Zero, {}, "< LDN?", 1, NotResponding},
        // Logs: the stream in single bytes and with garbage between its
        // replies; a hang-up in the middle of a streamed and of a polled
        // log (the file keeps what came); a stream that stops (a stopped
        // indicator sends nothing more, which a stream cannot tell from a
        // pause: the log runs its duration).
        Absorbed("LogOneByteChunks", Op::Log, {"--chunk-bytes", "1"}),
        Absorbed("LogGarbage", Op::Log, {"--garbage-every", "3"}),
        Absorbed("TimedLogGarbage", Op::TimedLog, {"--garbage-every", "3"}),
        Absorbed("TimedLogDrop", Op::TimedLog, {"--drop-every", "97"}),
        FaultCase{"LogHangUp", Op::Log, {"--stream-hang-up-after", "40"}, "", 1, NotConnected},
        FaultCase{"TimedLogHangUp", Op::TimedLog, {"--disconnect-after", "110"}, "", 1, NotConnected},
        FaultCase{"LogStopped", Op::Log, {}, "< MSV?,0", 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

} // namespace
