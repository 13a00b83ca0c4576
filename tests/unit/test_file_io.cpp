// Whole-file saves on a file system that refuses the bytes (a size limit
// stands in for a full disk), size-limited reads, and reads from pipes.
#include "common/ChildProcess.h"
#include "config/FileIo.h"
#include "config/IniDocument.h"
#include "logging/WeightLog.h"
#include "settings/SettingsFile.h"
#include "SettingsSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace settings_test;

namespace {

QByteArray ReadBytes(const QString &Path)
{
    QFile f(Path);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Comparing the written count catches a short write as well as a failed one.
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Save in a child process whose files may not grow beyond Limit bytes:
// the child's error text, or nothing when the save reported success.
std::optional<QString> SaveUnderSizeLimit(rlim_t Limit, const std::function<bool(QString &)> &Save)
{
    // Ok means the save succeeded, giving nullopt. Otherwise the result is the child's error text,
    // or a fixed message when the child did not finish, so the caller sees a failure either way.
    const ChildOutcome outcome = RunInChild(Save, Limit);
    if (outcome.Ok)
        return std::nullopt;
    return outcome.Finished ? outcome.Text : QStringLiteral("the child did not finish");
}

TEST(FileSave, AFailedWriteLeavesTheOldFileUntouched)
{
    const struct {
        const char *name;
        std::function<bool(const QString &Path, QString &Error)> save;
    } cases[] = {
        {"settings file",
         [](const QString &path, QString &error) {
             return SaveSettingsFile(DistinctModel(), path, &error);
         }},
        {"INI file",
         [](const QString &path, QString &error) {
             IniDocument d;
             for (int i = 0; i < 100; ++i)
                 d.WriteString("Connection", "Key" + QByteArray::number(i), QByteArray(20, 'v'));
             return d.SaveFile(path, &error);
         }},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.file");
        // The old contents include CRLF endings and a comment, so byte-for-byte equality shows the
        // file was not rewritten at all.
        const QByteArray old = "old contents\r\n; a comment that must survive\r\n";
        WriteBytes(path, old);

        const std::optional<QString> error = SaveUnderSizeLimit(
            1000, [&](QString &e) { return c.save(path, e); });
        ASSERT_TRUE(error.has_value()) << c.name << ": the save reported success";
        // The error must name the path and carry the system's text for EFBIG, the file-too-large
        // error.
        EXPECT_TRUE(error->contains(path)) << c.name << ": " << error->toStdString();
        EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << c.name << ": " << error->toStdString();
        EXPECT_EQ(ReadBytes(path), old) << c.name;
        // Only old.file may remain, meaning no temporary file is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.file"})
            << c.name << ": no temporary is left";

        // Without the limit the same save goes through.
        QString e;
        // Without the limit, the same save succeeds and changes the file, which shows the earlier
        // failure came from the limit.
        EXPECT_TRUE(c.save(path, e)) << c.name << ": " << e.toStdString();
        EXPECT_NE(ReadBytes(path), old) << c.name;
    }
}

TEST(FileSave, ReplacingKeepsThePermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ris");
    WriteBytes(path, "old");
    // Setting 0640 first makes it visible whether the replacement keeps these permissions rather
    // than taking defaults.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = dir.filePath("link.ris");
    ASSERT_TRUE(QFile::link(path, link));

    QString error;
    ASSERT_TRUE(WriteWholeFile(link, "new", &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 07777 compares only the permission and special bits, not the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SettingsFileRead, LargerThanOneMebibyteIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ris");
    QByteArray text = "ADR7\r\n";
    // The text is padded with spaces to exactly SettingsFileMaxBytes, which is accepted; one more
    // byte is refused.
    text.append(QByteArray(SettingsFileMaxBytes - text.size(), ' '));
    WriteBytes(path, text);
    QByteArrayList lines;
    QString error;
    EXPECT_TRUE(ReadSettingsFile(path, lines, &error)) << error.toStdString();
    EXPECT_EQ(lines.first(), "ADR7");

    WriteBytes(path, text + ' ');
    lines = {"kept"};
    EXPECT_FALSE(ReadSettingsFile(path, lines, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains("larger than 1048576 bytes")) << error.toStdString();
    // On failure the output list keeps its earlier content, "kept", so a refused read does not
    // touch it.
    EXPECT_EQ(lines, QByteArrayList{"kept"});
}

// Every reader of a file takes a regular file of a bounded size and refuses
// anything else unopened: a FIFO without a writer would block in open(), a
// device never end. Each read runs in a child that is killed should it block.
TEST(FileRead, OnlyRegularFilesOfABoundedSizeAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A sparse file one byte over a limit, made at once.
    const auto oversized = [&](const char *Name, qint64 Limit) {
        const QString path = dir.filePath(QLatin1String(Name));
        QFile f(path);
        // resize extends the file without writing its bytes, giving a file one byte over the limit
        // at once.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(Limit + 1));
        return path;
    };
    const struct {
        const char *name;
        std::function<bool(const QString &Path, QString &Error)> read;
        QString tooLarge;
    } readers[] = {
        {"settings file",
         [](const QString &path, QString &error) {
             QByteArrayList lines;
             return ReadSettingsFile(path, lines, &error);
         },
         oversized("big.ris", SettingsFileMaxBytes)},
        {"INI or calibration file",
         [](const QString &path, QString &error) { return IniDocument().LoadFile(path, &error); },
         oversized("big.cal", IniFileMaxBytes)},
        {"weight log",
         [](const QString &path, QString &error) { return WeightLog().LoadLogFile(path, &error); },
         oversized("big.log", WeightLog::LogFileMaxBytes)},
    };
    for (const auto &r : readers) {
        const struct { QString path; QString reason; } inputs[] = {
            {fifo, "It is a FIFO (named pipe), not a regular file."},
            {QStringLiteral("/dev/zero"), "It is a character device, not a regular file."},
            {folder, "It is a folder, not a regular file."},
            {r.tooLarge, "It is larger than "},
        };
        for (const auto &in : inputs) {
            SCOPED_TRACE(std::string(r.name) + " from " + in.path.toStdString());
            const ChildOutcome got =
                RunInChild([&](QString &error) { return r.read(in.path, error); }, RLIM_INFINITY, 10000);
            ASSERT_TRUE(got.Finished) << "the read blocked";
            EXPECT_FALSE(got.Ok);
            EXPECT_TRUE(got.Text.contains(QLatin1Char('"') + in.path + QLatin1Char('"')))
                << got.Text.toStdString();
            EXPECT_TRUE(got.Text.contains(in.reason)) << got.Text.toStdString();
        }
    }
}

// A save never replaces what is not a regular file with one.
TEST(FileSave, AFifoOrADeviceIsNotReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.ris");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(WriteWholeFile(fifo, "ADR7\r\n", &error));
    EXPECT_EQ(error, QStringLiteral("Cannot create file \"%1\". It is a FIFO (named pipe), not a "
                                    "regular file.").arg(fifo));
    // The FIFO still exists and was not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    EXPECT_FALSE(WriteWholeFile(QStringLiteral("/dev/null"), "x", &error));
    EXPECT_TRUE(error.contains("character device")) << error.toStdString();
}

TEST(SettingsFileRead, FromAPipeUpToTheLimit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.ris");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct { QByteArray bytes; bool ok; } cases[] = {
        {"ADR7\r\nENU4\r\n", true},
        {QByteArray(SettingsFileMaxBytes + 1, 'x'), false},
    };
    // A writer still writing when the reader gives up gets EPIPE, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    for (const auto &c : cases) {
        // Opening a FIFO for writing waits for a reader, so the writer runs on its own thread. The
        // join after each read makes sure that case's writer is done before the next case reuses
        // the FIFO.
        std::thread writer([&] {
            QFile f(fifo);
            if (f.open(QIODevice::WriteOnly))
                f.write(c.bytes); // fails once the reader has given up
        });
        QByteArrayList lines;
        QString error;
        // RegularOrPipe lets this read take a FIFO, which the default readers refuse as shown
        // above. SettingsFileMaxBytes + 1 bytes from the pipe fail the size limit just as a
        // regular file does.
        EXPECT_EQ(ReadSettingsFile(fifo, lines, &error, FileSource::RegularOrPipe), c.ok)
            << error.toStdString();
        if (c.ok) {
            EXPECT_EQ(lines, (QByteArrayList{"ADR7", "ENU4"}));
        }
        writer.join();
    }
}

} // namespace
