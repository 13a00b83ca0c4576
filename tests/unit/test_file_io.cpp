// Whole-file saves on a file system that refuses the bytes (a size limit
// stands in for a full disk), size-limited reads, and reads from pipes.
#include "config/FileIo.h"
#include "config/IniDocument.h"
#include "settings/SettingsFile.h"
#include "test_settings_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace settings_test;

namespace {

QByteArray ReadBytes(const QString &Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Runs Save in a child process whose files may not grow beyond Limit bytes
// (SIGXFSZ ignored, so writes fail with EFBIG as on a full disk). Returns the
// child's error text, or nothing when the save reported success.
std::optional<QString> SaveUnderSizeLimit(rlim_t Limit, const std::function<bool(QString &)> &Save)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool ok = Save(error);
        const QByteArray text = error.toUtf8();
        (void)!::write(fds[1], text.constData(), size_t(text.size()));
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray text;
    char block[512];
    for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;)
        text.append(block, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    return QString::fromUtf8(text);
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
        const QByteArray old = "old contents\r\n; a comment that must survive\r\n";
        WriteBytes(path, old);

        const std::optional<QString> error = SaveUnderSizeLimit(
            1000, [&](QString &e) { return c.save(path, e); });
        ASSERT_TRUE(error.has_value()) << c.name << ": the save reported success";
        EXPECT_TRUE(error->contains(path)) << c.name << ": " << error->toStdString();
        EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << c.name << ": " << error->toStdString();
        EXPECT_EQ(ReadBytes(path), old) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.file"})
            << c.name << ": no temporary is left";

        // Without the limit the same save goes through.
        QString e;
        EXPECT_TRUE(c.save(path, e)) << c.name << ": " << e.toStdString();
        EXPECT_NE(ReadBytes(path), old) << c.name;
    }
}

TEST(FileSave, ReplacingKeepsThePermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ris");
    WriteBytes(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = dir.filePath("link.ris");
    ASSERT_TRUE(QFile::link(path, link));

    QString error;
    ASSERT_TRUE(WriteWholeFile(link, "new", &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SettingsFileRead, LargerThanOneMebibyteIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ris");
    QByteArray text = "ADR7\r\n";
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
    EXPECT_EQ(lines, QByteArrayList{"kept"});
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
        std::thread writer([&] {
            QFile f(fifo);
            if (f.open(QIODevice::WriteOnly))
                f.write(c.bytes); // fails once the reader has given up
        });
        QByteArrayList lines;
        QString error;
        EXPECT_EQ(ReadSettingsFile(fifo, lines, &error), c.ok) << error.toStdString();
        if (c.ok)
            EXPECT_EQ(lines, (QByteArrayList{"ADR7", "ENU4"}));
        writer.join();
    }
}

} // namespace
