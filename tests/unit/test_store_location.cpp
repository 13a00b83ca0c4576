// Where the configuration lives: beside the program while its folder is
// writable, otherwise in the user's folder, made once from the starter.
#include "config/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray Read(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

TEST(ConfigurationLocation, BesideAWritableProgramElsePerUserSeededOnce)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("lib/Z810Viewer");
    const QString user = dir.filePath("home/.config/Z810Viewer");
    QDir().mkpath(dir.filePath("lib"));
    Write(dir.filePath("lib/Z810Viewer.ini"), "[General]\r\nBackgroundImage=Z810Viewer.jpg\r\n");

    // A folder copy or a build: the file beside the program, nothing else made.
    EXPECT_EQ(ConfigStore::ConfigurationPath(program, user, true), dir.filePath("lib/Z810Viewer.ini"));
    EXPECT_FALSE(QDir(user).exists());

    // Installed: the user's own file, seeded from the starter.
    const QString own = user + "/Z810Viewer.ini";
    EXPECT_EQ(ConfigStore::ConfigurationPath(program, user, false), own);
    EXPECT_EQ(Read(own), Read(dir.filePath("lib/Z810Viewer.ini")));
    {
        ConfigStore store(own);
        ASSERT_TRUE(store.HasFile());
        store.SetTcpPort(2300);
    }
    // Later starts keep what the user's file holds.
    EXPECT_EQ(ConfigStore::ConfigurationPath(program, user, false), own);
    ConfigStore again(own);
    EXPECT_EQ(again.GetTcpPort(), 2300);

    // Without a starter there is nothing to seed: no file, defaults.
    const QString bare = dir.filePath("bare/Z810Viewer");
    QDir().mkpath(dir.filePath("bare"));
    const QString other = dir.filePath("home2");
    EXPECT_FALSE(QFile::exists(ConfigStore::ConfigurationPath(bare, other, false)));
}

TEST(ConfigurationLocation, WritableFolderIsTriedNotGuessed)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ConfigStore::FolderWritable(dir.path()));
    EXPECT_FALSE(ConfigStore::FolderWritable(dir.filePath("missing")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // the probe is gone
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(dir.filePath("ro"));
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(ConfigStore::FolderWritable(dir.filePath("ro")));
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
