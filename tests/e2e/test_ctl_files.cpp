// z810ctl's files and streams when they fail: a full disk under a save (a
// file size limit stands in for it), standard output that cannot be written,
// and inputs that are not regular files (a FIFO without a writer, a device).
#include "common/ChildProcess.h"
#include "CtlRig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {

using CtlFiles = CtlSimTest;

// ------------------------------------------------------------ full disk

TEST_F(CtlFiles, AFullDiskLeavesTheOldFileAndExitsThree)
{
    // The settings file that report renders into each output below.
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    const QByteArray old = "the previous file, which must survive\n";
    // Each output name is tried twice: first under a size limit that must fail, then without a
    // limit, which must succeed.
    for (const char *name : {"keep.pdf", "keep.txt"}) {
        SCOPED_TRACE(name);
        const QString out = Path(name);
        ASSERT_TRUE(WriteFile(out, old));
        CtlProcess ctl;
        // Room for neither the report (several KiB) nor its PDF pages.
        LimitFileSize(ctl.Process(), 1000);
        ctl.Start({"report", Path("a.ris"), "-o", out});
        const CtlResult r = ctl.Finish(60000);

        EXPECT_EQ(r.Code, 3) << r.Err.constData();
        // The message names the output file and adds the system's text for EFBIG, the error a
        // write past the file size limit gets.
        EXPECT_TRUE(r.Err.contains("Cannot write file \"" + QFile::encodeName(out) + "\". " +
                                   std::strerror(EFBIG) + "\n"))
            << r.Err.constData();
        // The earlier file is byte for byte unchanged, so the failed save never replaced it.
        EXPECT_EQ(ReadFile(out), old);
        // Only the name itself may match name*, so any temporary named after the output and left
        // behind would fail this check.
        EXPECT_EQ(QDir(Dir.path()).entryList({QString::fromLatin1(name) + "*"}, QDir::Files),
                  QStringList{name})
            << "no temporary is left";

        // With room the same command replaces the file.
        const CtlResult ok = RunCtl({"report", Path("a.ris"), "-o", out});
        EXPECT_EQ(ok.Code, 0) << ok.Err.constData();
        // The successful file is larger than 1000 bytes, which confirms the limit above really was
        // too small.
        EXPECT_GT(ReadFile(out).size(), 1000);
    }
}

// ------------------------------------------------------------ standard output

TEST_F(CtlFiles, StandardOutputThatCannotBeWrittenExitsThree)
{
    // The discovery listener is needed only by the find command in the table.
    SimProcess sim(Defaults({"--discovery", "127.0.0.1:0"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QByteArray edited = EditLines(Default, {{"ADR1", "ADR7"}});
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    ASSERT_TRUE(WriteFile(Path("b.ris"), edited));
    const QStringList tcp = TcpArgs(sim) + QStringList{"--quiet"};
    // Every command here writes its result to standard output.
    const struct {
        const char *name;
        QStringList args;
    } commands[] = {
        {"identify", tcp + QStringList{"identify"}},
        {"send", tcp + QStringList{"send", "IDN?"}},
        {"lin list", tcp + QStringList{"lin", "list"}},
        {"read -o -", tcp + QStringList{"read", "-o", "-"}},
        {"report", tcp + QStringList{"report"}},
        {"diff with the indicator", tcp + QStringList{"diff", Path("b.ris")}},
        {"diff of two files", {"diff", Path("a.ris"), Path("b.ris")}},
        {"report of a file", {"report", Path("a.ris")}},
        {"find", {"find", "--quiet", "--broadcast", "127.0.0.1", "--port",
                  QString::number(sim.discoveryPort()), "--wait", "1"}},
        {"--help", {"--help"}},
        {"--version", {"--version"}},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        CtlProcess ctl;
        // Writes to /dev/full always fail for lack of space, so each command's output is lost.
        // Exit 3 is expected, with the message printed exactly once and not once per failed write.
        ctl.Process().setStandardOutputFile(QStringLiteral("/dev/full"));
        ctl.Start(c.args);
        const CtlResult r = ctl.Finish(60000);
        EXPECT_EQ(r.Code, 3) << r.Err.constData();
        EXPECT_EQ(r.Err.count("Cannot write to standard output\n"), 1) << r.Err.constData();
    }
}

// ------------------------------------------------------------ inputs

// Waits until process Pid holds File open.
bool WaitUntilOpen(qint64 Pid, const QString &File)
{
    // Each entry in /proc/PID/fd is a symlink to a file the process holds open. The loop compares
    // their targets with the canonical path, rechecking every 20 ms for up to 20 s, and returns
    // false if the deadline passes.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(Pid));
    const QString target = QFileInfo(File).canonicalFilePath();
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == target)
                return true;
        ::usleep(20000);
    }
    return false;
}

// A FIFO with no writer, or a device, must be rejected by its file type with exit 3. Opening it
// could block, or read without end.
TEST_F(CtlFiles, AnInputThatIsNotARegularFileIsRefusedUnopened)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QString fifo = Path("no-writer");
    // The FIFO is never opened for writing by the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    const struct {
        const char *name;
        QStringList args;
        QString reason;
    } cases[] = {
        {"calibration backup from a FIFO", {"cal-restore", fifo, "--yes"},
         "\"" + fifo + "\". It is a FIFO (named pipe), not a regular file."},
        {"calibration backup from a device", {"cal-restore", "/dev/zero", "--yes"},
         "\"/dev/zero\". It is a character device, not a regular file."},
        {"passcode from a device", {"write", Path("a.ris"), "--passcode-file", "/dev/zero"},
         "\"/dev/zero\". It is a character device, not a regular file."},
    };
    // Every case must fail with exit 3, a message starting "Cannot open file ", and the file type
    // as the reason.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CtlResult r = RunCtl(TcpArgs(sim) + c.args);
        EXPECT_EQ(r.Code, 3) << r.Err.constData();
        EXPECT_TRUE(r.Err.startsWith("Cannot open file ")) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains(c.reason.toUtf8())) << r.Err.constData();
    }
    // The first TCP session received nothing in any case.
    EXPECT_TRUE(Received(sim, "tcp1").isEmpty()) << "nothing is sent";
}

// A FIFO may bring the settings of a write or its passcode (process
// substitution); while z810ctl waits for its writer, a signal ends it.
TEST_F(CtlFiles, ASignalEndsTheWaitForAFifosWriter)
{
    SimProcess sim(Defaults());
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QString fifo = Path("no-writer");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(WriteFile(Path("a.ris"), Default));
    const struct {
        const char *name;
        QStringList args;
        int signal;
    } cases[] = {
        {"settings, SIGINT", {"write", fifo}, SIGINT},
        {"settings, SIGTERM", {"write", fifo}, SIGTERM},
        {"passcode, SIGTERM", {"write", Path("a.ris"), "--passcode-file", fifo}, SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CtlProcess ctl;
        ctl.Start(TcpArgs(sim) + c.args);
        // The signal is sent only once the FIFO is among z810ctl's open files, so it arrives
        // during the wait for a writer and not earlier in start-up.
        ASSERT_TRUE(WaitUntilOpen(ctl.Process().processId(), fifo)) << "z810ctl never opened the FIFO";
        ::kill(pid_t(ctl.Process().processId()), c.signal);
        const CtlResult r = ctl.Finish(15000);
        // Finish is given 15 s. No "did not finish" text and a nonzero code mean the signal ended
        // the process within that time.
        EXPECT_FALSE(r.Err.contains("did not finish")) << r.Err.constData();
        EXPECT_NE(r.Code, 0) << r.Err.constData();
    }
    EXPECT_TRUE(Received(sim, "tcp1").isEmpty()) << "nothing is sent";
}

} // namespace
