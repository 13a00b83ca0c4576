// z810ctl log against z810sim: a streamed and a polled log for a few seconds,
// the file each leaves (it loads, and saves again to the same bytes), CSV,
// the short reply format's warning, ending on a signal, the file a kill
// leaves (written as the log ran), and usage errors.
#include "CtlRig.h"

#include "common/CaseName.h"
#include "common/Wait.h"
#include "logging/WeightLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class CtlLog : public CtlSimTest
{
protected:
    // The log file at Name, loaded.
    static bool Load(const QString &Path, WeightLog &Log)
    {
        QString error;
        const bool ok = Log.LoadLogFile(Path, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return ok;
    }
    static qsizetype IndexOf(const QByteArrayList &Commands, const QByteArray &C)
    {
        return Commands.indexOf(C);
    }
    // "STP" after the stream's start reaches the simulator's log (which it
    // writes in its own time).
    static bool StreamStopped(const SimProcess &Sim)
    {
        return RunUntil(
            [&] {
                const QByteArrayList got = Received(Sim, "tcp1");
                return got.mid(IndexOf(got, "MSV?,0")).contains("STP");
            },
            10000);
    }
};

TEST_F(CtlLog, StreamedLogStopsTheStreamAndLoads)
{
    SimProcess sim(Defaults({"--stream-hz", "20"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"log", "-o", Path("s.log"), "--duration", "2",
                                                          "--channel", "1=motion", "--channel", "3=I/O 2"});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("COF12")) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(" samples, ")) << r.Err.constData();

    EXPECT_TRUE(StreamStopped(sim));
    const QByteArrayList got = Received(sim, "tcp1");
    const qsizetype start = IndexOf(got, "MSV?,0");
    ASSERT_GE(start, 0);
    EXPECT_LT(IndexOf(got, "COF12"), start);

    WeightLog log;
    ASSERT_TRUE(Load(Path("s.log"), log));
    // 2 s at 20 Hz is 40; the band allows a slow start on a busy machine.
    EXPECT_GE(log.Store().RowCount(), 20);
    EXPECT_LE(log.Store().RowCount(), 50);
    EXPECT_EQ(log.Channel(1).Kind(), 1);
    EXPECT_EQ(log.Channel(3).Kind(), 4);
    EXPECT_EQ(log.Channel(1).Trace().PointCount(uint32_t(log.Store().RowCount())),
              log.Store().RowCount());
    EXPECT_EQ(log.SaveLogBytes(), ReadFile(Path("s.log")));
}

TEST_F(CtlLog, TimedLogPollsAndSendsNoStop)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r =
        RunCtl(TcpArgs(sim) + QStringList{"--quiet", "log", "-o", Path("t.csv"), "--rate", "10HZ",
                                          "--duration", "2", "--channel", "2=zero"});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();

    const QByteArrayList got = Received(sim, "tcp1");
    const qsizetype first = IndexOf(got, "MSV?");
    ASSERT_GE(first, 0);
    EXPECT_FALSE(got.mid(first).contains("STP"));
    EXPECT_FALSE(got.contains("MSV?,0"));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    const QByteArrayList lines = ReadFile(Path("t.csv")).split('\n');
    ASSERT_GE(lines.size(), 3);
    // The indicator, its units and the start first; then the header.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^# Z810 weight log; serial 81000417; version 1\\.5\\.3; "
                                                  "id [^;]+; units [a-z]+; start \\S+\r$"))
                    .match(QString::fromLatin1(lines[0]))
                    .hasMatch())
        << lines[0].constData();
    EXPECT_EQ(lines[1], "time_s,local_time,weight,Zero\r");
    // Header lines, rows, and the empty piece after the last line end.
    // Polled for 2 s: some rows (fewer on a loaded machine or under a
    // sanitizer, where a poll takes longer), never more than the rate allows.
    const qsizetype rows = lines.size() - 3;
    EXPECT_GE(rows, 3);
    EXPECT_LE(rows, 25);
    double last = -1;
    const QDateTime start = QDateTime::fromString(
        QString::fromLatin1(lines[0].mid(lines[0].lastIndexOf(' ') + 1).trimmed()), Qt::ISODateWithMs);
    ASSERT_TRUE(start.isValid()) << lines[0].constData();
    EXPECT_GT(start, before);
    for (qsizetype i = 2; i < 2 + rows; ++i) {
        const QByteArrayList f = lines[i].trimmed().split(',');
        ASSERT_EQ(f.size(), 4) << lines[i].constData();
        const double t = f[0].toDouble();
        EXPECT_GE(t - last, 0.099) << "at least the interval apart";
        last = t;
        // Each row's local time is the start plus its seconds, to the millisecond.
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(f[1]), Qt::ISODateWithMs);
        ASSERT_TRUE(at.isValid()) << f[1].constData();
        EXPECT_EQ(start.msecsTo(at), qRound64(t * 1000)) << lines[i].constData();
    }
}

TEST_F(CtlLog, ShortFormatWarnsAboutUnloggableIOs)
{
    SimProcess sim(Defaults({"--no-cof12"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"log", "-o", Path("n.log"), "--duration", "1",
                                                          "--channel", "2=i/o5", "--channel", "3=motion"});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("Your indicator doesn't support COF12, therefore the following IOs "
                               "cannot be logged: Digital 2: I/O 5, . To log IOs 5 to 8 please "
                               "upgrade the indicator."))
        << r.Err.constData();
    const QByteArrayList got = Received(sim, "tcp1");
    EXPECT_LT(IndexOf(got, "COF12"), IndexOf(got, "COF11"));
    WeightLog log;
    ASSERT_TRUE(Load(Path("n.log"), log));
    EXPECT_GT(log.Store().RowCount(), 0);
}

TEST_F(CtlLog, SignalEndsTheLogWithACompleteFile)
{
    SimProcess sim(Defaults({"--stream-hz", "50"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "log", "-o", Path("i.log")});
    ASSERT_TRUE(sim.waitForLog("< MSV?,0", 30000));
    // Some samples first.
    const qsizetype lines = sim.logLines().size();
    ASSERT_TRUE(RunUntil([&] { return sim.logLines().size() >= lines + 20; }, 30000));
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGTERM), 0);
    const CtlResult r = ctl.Finish(30000);
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(StreamStopped(sim));
    WeightLog log;
    ASSERT_TRUE(Load(Path("i.log"), log));
    EXPECT_GT(log.Store().RowCount(), 0);
    EXPECT_TRUE(ReadFile(Path("i.log")).endsWith("\r\n"));
}

// A disk that takes seconds to sync (a busy or slow one) must not stop the
// polling: the file is synced away from the link's thread. strace holds each
// fdatasync for 2.5 s.
TEST_F(CtlLog, SlowDiskHoldsUpNoPoll)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "log", "-o", Path("slow.log"), "--rate", "10hz",
                                         "--duration", "4"},
              QProcessEnvironment::systemEnvironment(),
              {"strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=fdatasync",
               "-e", "inject=fdatasync:delay_exit=2500000"});
    const CtlResult r = ctl.Finish(60000);
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    WeightLog log;
    ASSERT_TRUE(Load(Path("slow.log"), log));
    const LogStore &rows = log.Store();
    ASSERT_GE(rows.RowCount(), 3);
    // Samples all through the four seconds, none missing for a sync's time.
    double gap = rows.Time(0);
    for (qsizetype i = 1; i < rows.RowCount(); ++i)
        gap = std::max(gap, rows.Time(i) - rows.Time(i - 1));
    gap = std::max(gap, 4.0 - rows.LastTime());
    EXPECT_LT(gap, 1.5) << rows.RowCount() << " rows";
}

// Replies the simulator sent after the stream's start (session tcp1).
qsizetype StreamedReplies(const SimProcess &Sim)
{
    qsizetype n = -1;
    for (const QByteArray &line : Sim.logLines()) {
        const QByteArrayList f = line.split(' ');
        if (f.size() < 5 || f[2] != "tcp1")
            continue;
        if (n < 0 && f[3] == "<" && line.endsWith(" MSV?,0"))
            n = 0;
        else if (n >= 0 && f[3] == ">")
            ++n;
    }
    return std::max<qsizetype>(n, 0);
}

struct KilledCase
{
    const char *Name;
    const char *File;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const KilledCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class CtlLogKilled : public CtlLog, public testing::WithParamInterface<KilledCase>
{
};

TEST_P(CtlLogKilled, LeavesAFileWithEverySampleButTheLastSecond)
{
    SimProcess sim(Defaults({"--stream-hz", "50"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QString file = Path(GetParam().File);
    const bool csv = file.endsWith(QLatin1String(".csv"));
    CtlProcess ctl;
    ctl.Start(TcpArgs(sim) + QStringList{"--quiet", "log", "-o", file, "--channel", "1=motion"});
    ASSERT_TRUE(sim.waitForLog("< MSV?,0", 30000));
    // Rows in the file beyond its two head lines.
    const auto rows = [&] { return qsizetype(ReadFile(file).count("\r\n")) - 2; };
    ASSERT_TRUE(RunUntil([&] { return rows() >= 50; }, 30000));
    // What the indicator had sent a second and a half before the kill is in
    // the file after it.
    const qsizetype sent = StreamedReplies(sim);
    RunUntil([] { return false; }, 1500);
    ASSERT_EQ(::kill(pid_t(ctl.Process().processId()), SIGKILL), 0);
    ctl.Finish(30000);
    EXPECT_EQ(ctl.Process().exitStatus(), QProcess::CrashExit);

    const QByteArray bytes = ReadFile(file);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_GE(rows(), sent - 1) << "sent " << sent;
    if (csv) {
        const QByteArrayList lines = bytes.split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith("# Z810 weight log; serial "));
        EXPECT_EQ(lines[1], QByteArray("time_s,local_time,weight,Motion\r"));
        for (qsizetype i = 2; i + 1 < lines.size(); ++i)
            ASSERT_EQ(lines[i].count(','), 3) << lines[i].constData();
    } else {
        WeightLog log;
        ASSERT_TRUE(Load(file, log));
        EXPECT_EQ(log.Store().RowCount(), rows());
        EXPECT_EQ(log.Channel(1).Kind(), 1);
        // Every line whole: the log saves again to the same bytes.
        EXPECT_EQ(log.SaveLogBytes(), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CtlLogKilled,
                         testing::Values(KilledCase{"Log", "k.log"}, KilledCase{"Csv", "k.csv"}), CaseName());

TEST_F(CtlLog, UsageErrors)
{
    const QStringList link{"--tcp", "127.0.0.1:1"};
    const QList<QStringList> cases{
        {"log"},
        {"log", "-o", "x.txt"},
        {"log", "-o", "x.log", "--rate", "5hz"},
        {"log", "-o", "x.log", "--channel", "9=motion"},
        {"log", "-o", "x.log", "--channel", "1=I/O 9"},
        {"log", "-o", "x.log", "--channel", "motion"},
        {"log", "-o", "x.log", "--duration", "0"},
        {"log", "-o", "x.log", "extra"},
    };
    for (const QStringList &c : cases) {
        const CtlResult r = RunCtl(link + c);
        EXPECT_EQ(r.Code, 2) << c.join(' ').toStdString() << ": " << r.Err.constData();
    }
    const CtlResult help = RunCtl({"log", "--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_TRUE(help.Out.contains("I/O 8")) << help.Out.constData();
}

} // namespace
