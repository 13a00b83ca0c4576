// Comms traffic log: line format, escaping, file creation, locking, threads.
#include "ScriptedInteraction.h"
#include "link/CommsLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// Splitting on LF leaves each line's CR in place. The empty piece after the final LF is dropped,
// and an unreadable file gives no lines.
QList<QByteArray> Lines(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The message of a log line: what follows "yyyy-mm-dd hh:mm:ss.zzz: ", without CR.
QByteArray Message(const QByteArray &Line)
{
    // Static, so the pattern is compiled once for every call.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
    const QString s = QString::fromLatin1(Line);
    EXPECT_TRUE(stamp.match(s).hasMatch()) << Line.constData();
    EXPECT_TRUE(Line.endsWith('\r')) << "lines end with CR LF";
    // 25 is the stamp's length: ten for the date, a space, twelve for the time, then colon and
    // space. chopped(1) removes the CR.
    return Line.mid(25).chopped(1);
}

TEST(CommsLogEscape, Table)
{
    // Printable ASCII, space and tilde included, is kept. Control bytes and bytes from 0x7F up
    // become \x followed by two upper-case hex digits.
    const QList<QPair<QByteArray, QByteArray>> table = {
        {"FPL?;", "FPL?;"},
        {QByteArray("\x02" "ABC\x03"), "\\x02ABC\\x03"},
        {"123\r", "123\\x0D"},
        {QByteArray("\x7F\xE9 ~"), "\\x7F\\xE9 ~"},
        {QByteArray("\0", 1), "\\x00"},
    };
    for (const auto &[in, out] : table)
        EXPECT_EQ(CommsLogEscape(in), out) << in.toHex().constData();
}

// The one mask of the traffic log, the status bar and the terminal view, and
// what a text sent does to the indicator's lock.
TEST(MaskPasscode, OnlyTheDigitsAfterPcd)
{
    // Digits after the passcode command are masked across spaces and control characters, in either
    // letter case and inside STX and ETX; later commands are left alone. The last passcode command
    // in the text decides the effect, and a query changes nothing.
    const struct
    {
        QByteArray Sent, Masked;
        PasscodeEffect Effect;
    } cases[] = {
        {"PCD1234;", "PCD****;", PasscodeEffect::Unlocks},
        {"S05;PCD7;", "S05;PCD*;", PasscodeEffect::Unlocks},
        {"PCD\r1234;", "PCD\r****;", PasscodeEffect::Unlocks},
        {"PCD 1234;", "PCD ****;", PasscodeEffect::Unlocks},
        {"PCD\t\x01 12 34", "PCD\t\x01 ** **", PasscodeEffect::Unlocks},
        {"pcd1234;", "pcd****;", PasscodeEffect::Unlocks},
        {"\x02PCD1234\x03", "\x02PCD****\x03", PasscodeEffect::Unlocks},
        {"PCD1234;ADR12;", "PCD****;ADR12;", PasscodeEffect::Unlocks},
        {"PCD1234;PCD;", "PCD****;PCD;", PasscodeEffect::Locks},
        {"PCD?;", "PCD?;", PasscodeEffect::None},
        {"PCD;", "PCD;", PasscodeEffect::Locks},
        {"PCD", "PCD", PasscodeEffect::Locks},
        {"\x02PCD\x03", "\x02PCD\x03", PasscodeEffect::Locks},
        {"PCDX1;", "PCDX1;", PasscodeEffect::None},
        {"ADR12;", "ADR12;", PasscodeEffect::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sent.toHex(' ').toStdString());
        EXPECT_EQ(MaskPasscode(c.Sent), c.Masked);
        EXPECT_EQ(PasscodeCommandEffect(c.Sent), c.Effect);
        // HoldsPasscode is true exactly when masking changes the text.
        EXPECT_EQ(HoldsPasscode(c.Sent), MaskPasscode(c.Sent) != c.Sent);
    }
}

TEST(CommsLog, NewFileIsCreatedAndRecordsTraffic)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("comms.log");
    ScriptedInteraction ui;
    // Messages before init and after destroy go nowhere; the file holds only what was logged while
    // it was open.
    CommsLog(QStringLiteral("before the log is open: dropped"));
    CommsLoggingInit(path, &ui);
    CommsLogTraffic(false, "FPL?;");
    // The first argument gives the direction: false logs " out: " and true logs " in: ", with the
    // bytes escaped.
    CommsLogTraffic(true, "123\r");
    CommsLog(QStringLiteral("TFrmMain.FIOInterfaceConnect: Connected to indicator"));
    CommsLoggingDestroy();
    CommsLog(QStringLiteral("after: dropped"));

    const QList<QByteArray> lines = Lines(path);
    QList<QByteArray> messages;
    for (const QByteArray &l : lines)
        messages << Message(l);
    EXPECT_EQ(messages, (QList<QByteArray>{"CommsLoggingInit: Log file created",
                                           "CommsLoggingInit: Logging started",
                                           " out: FPL?;",
                                           " in: 123\\x0D",
                                           "TFrmMain.FIOInterfaceConnect: Connected to indicator",
                                           "CommsLoggingDestroy: Logging stopped"}));
    // A successful start shows the user nothing.
    EXPECT_TRUE(ui.Texts().isEmpty());
}

TEST(CommsLog, ExistingFileIsAppendedTo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("comms.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old line\r\n");
    }
    // A null interaction is accepted. The existing file is appended to, so only the started and
    // stopped lines follow the old one, making three.
    CommsLoggingInit(path, nullptr);
    CommsLoggingDestroy();
    const QList<QByteArray> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("old line\r"));
    EXPECT_EQ(Message(lines[1]), QByteArray("CommsLoggingInit: Logging started"));
}

#ifdef Q_OS_UNIX
TEST(CommsLog, FileHeldByAnotherWriterIsReportedAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("held.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious\r\n");
    }
    // A separate descriptor takes an exclusive flock, standing in for another writer of the same
    // file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ScriptedInteraction ui;
    CommsLoggingInit(path, &ui);
    // Init gives up: logging stays off, one message names the path, and traffic logged afterwards
    // is dropped.
    EXPECT_FALSE(CommsLoggingActive());
    ASSERT_EQ(ui.Texts().size(), 1);
    EXPECT_TRUE(ui.Texts()[0].startsWith(QStringLiteral("Log file %1 cannot be opened (").arg(path)))
        << ui.Texts()[0].toStdString();
    CommsLogTraffic(false, "X;");
    ::close(fd);
    EXPECT_EQ(Lines(path), QList<QByteArray>{"precious\r"}) << "the held file is not emptied";
}
#endif

TEST(CommsLog, UnwritableFolderIsReported)
{
    ScriptedInteraction ui;
    // A path whose folder does not exist is reported once, and logging stays off.
    CommsLoggingInit(QStringLiteral("/nonexistent-folder/x/comms.log"), &ui);
    EXPECT_FALSE(CommsLoggingActive());
    EXPECT_EQ(ui.Texts().size(), 1);
}

TEST(CommsLog, LinesFromTwoThreadsNeverInterleave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("threads.log");
    CommsLoggingInit(path, nullptr);
    // Each writer logs 500 lines of 60 equal bytes, so two threads give 1000 lines plus the
    // created, started and stopped lines.
    auto writer = [](char c) {
        for (int i = 0; i < 500; ++i)
            CommsLogTraffic(false, QByteArray(60, c));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    CommsLoggingDestroy();
    const QList<QByteArray> lines = Lines(path);
    ASSERT_EQ(lines.size(), 1000 + 3);
    // Skips the first and last lines, then checks that each traffic line is entirely one writer's
    // bytes, so no write was split by the other thread.
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QByteArray m = Message(lines[i]);
        if (m.startsWith(" out: "))
            EXPECT_TRUE(m == " out: " + QByteArray(60, 'a') || m == " out: " + QByteArray(60, 'b'));
    }
}

} // namespace
