// The Debian package: what it holds, that its desktop entry and metainfo
// validate, and — where the machine allows (root, dpkg) — that it installs,
// keeps a user's settings in the user's own file, and removes cleanly.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The outcome of one run. Code stays -1 when the program timed out, could not start or crashed, so
// any check for exit code 0 fails in each of those cases.
struct Ran
{
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs Program to completion with Env, waiting at most TimeoutMs (two minutes unless given). On
// timeout the process is killed and reaped, and the result holds Code -1, no output and "did not
// finish" as its error text, so the calling test fails on its exit-code check instead of hanging.
Ran Exec(const QString &Program, const QStringList &Args, int TimeoutMs = 120000,
        const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    Ran r;
    // QProcess::waitForFinished also returns false when the program could not be started at all,
    // so a missing program ends up here too.
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.Err = "did not finish";
        return r;
    }
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    // A crashed process has no meaningful exit code, so CrashExit is mapped to -1 just like a
    // timeout.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// True when Program is found on PATH. Tests use this to skip on machines without a tool rather
// than fail there.
bool Have(const char *Program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty();
}

// Every test builds its own package with cpack into a fresh temporary directory. No package is
// shared between tests, and everything built is removed when the fixture is destroyed.
class Package : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before building, so a machine without the tools skips the test instead of
        // failing it.
        if (!Have("cpack") || !Have("dpkg-deb"))
            GTEST_SKIP() << "cpack and dpkg-deb are needed to build the package";
        // cpack may take up to ten minutes. It reads the CPack configuration in the build tree
        // whose path is compiled in as Z810_BUILD_DIR, and it writes its output into Dir.
        const Ran built = Exec("cpack", {"-G", "DEB", "--config", Z810_BUILD_DIR "/CPackConfig.cmake",
                                        "-B", Dir.path()}, 600000);
        ASSERT_EQ(built.Code, 0) << built.Out.constData() << built.Err.constData();
        // The "*.deb" filter does not match the debug-symbol .ddeb, so exactly one file is
        // expected here.
        const QStringList debs = QDir(Dir.path()).entryList({"*.deb"});
        ASSERT_EQ(debs.size(), 1);
        Deb = Dir.filePath(debs.first());
    }
    QTemporaryDir Dir;
    QString Deb;
};

TEST_F(Package, HoldsTheProgramFolderCommandsMenuEntryIconAndMetainfo)
{
    // dpkg-deb -c prints tar-style lines, and symbolic links appear as "name -> target". The
    // /usr/bin entries below therefore also pin each link's relative target.
    const Ran list = Exec("dpkg-deb", {"-c", Deb});
    ASSERT_EQ(list.Code, 0);
    for (const char *path :
         {"./usr/lib/z810viewer/Z810Viewer", "./usr/lib/z810viewer/z810ctl", "./usr/lib/z810viewer/z810sim",
          "./usr/lib/z810viewer/Z810Viewer.jpg", "./usr/lib/z810viewer/Z810Viewerlcd.MB2",
          "./usr/lib/z810viewer/Z810Viewerkey.MB2", "./usr/lib/z810viewer/Z810Viewer.ini",
          "./usr/bin/z810viewer -> ../lib/z810viewer/Z810Viewer", "./usr/bin/z810ctl -> ../lib/z810viewer/z810ctl",
          "./usr/bin/z810sim -> ../lib/z810viewer/z810sim",
          "./usr/share/applications/com.tarvento.z810viewer.desktop",
          "./usr/share/icons/hicolor/48x48/apps/com.tarvento.z810viewer.png",
          "./usr/share/icons/hicolor/256x256/apps/com.tarvento.z810viewer.png",
          "./usr/share/metainfo/com.tarvento.z810viewer.metainfo.xml",
          "./usr/share/doc/z810viewer/copyright", "./usr/share/doc/z810viewer/changelog.gz",
          "./usr/share/man/man1/z810viewer.1.gz", "./usr/share/man/man1/z810ctl.1.gz",
          "./usr/share/man/man1/z810sim.1.gz"})
        EXPECT_TRUE(list.Out.contains(path)) << path;
    // Any path in the listing that contains "tests/" means a test program was packaged.
    EXPECT_FALSE(list.Out.contains("tests/")) << "test programs are not packaged";

    // dpkg-deb -f prints only the named control fields, each as "Field: value".
    const Ran fields = Exec("dpkg-deb", {"-f", Deb, "Package", "Version", "Maintainer", "Depends", "Description"});
    EXPECT_TRUE(fields.Out.contains("Package: z810viewer")) << fields.Out.constData();
    EXPECT_TRUE(fields.Out.contains("Version: 1.5.0")) << fields.Out.constData();
    EXPECT_TRUE(fields.Out.contains("libqt6widgets6")) << "dependencies come from the binaries";
    EXPECT_TRUE(fields.Out.contains("dialout")) << "the serial-port advice";

    // The debug symbols travel in a package of their own.
    EXPECT_EQ(QDir(Dir.path()).entryList({"z810viewer-dbgsym_*.ddeb"}).size(), 1);

    // The validators check the files in the source tree's packaging folder, not the copies inside
    // the package.
    if (!Have("desktop-file-validate") || !Have("appstreamcli"))
        GTEST_SKIP() << "the validators are not installed";
    const Ran desktop = Exec("desktop-file-validate", {Z810_SOURCE_DIR "/packaging/com.tarvento.z810viewer.desktop"});
    EXPECT_EQ(desktop.Code, 0) << desktop.Out.constData() << desktop.Err.constData();
    // --no-net stops appstreamcli from checking URLs over the network, so the result does not
    // depend on network access.
    const Ran meta = Exec("appstreamcli", {"validate", "--no-net", Z810_SOURCE_DIR "/packaging/com.tarvento.z810viewer.metainfo.xml"});
    EXPECT_EQ(meta.Code, 0) << meta.Out.constData() << meta.Err.constData();
}

// Debian's own checker finds no error and no warning (the informational tags
// left are deliberate: the face pictures lie in the program folder beside the
// viewer, which finds them there).
TEST_F(Package, PassesLintian)
{
    if (!Have("lintian"))
        GTEST_SKIP() << "lintian is not installed";
    // With "--fail-on none", lintian exits 0 even when it reports tags. The exit code only shows
    // that lintian ran, so errors and warnings are found by filtering its output below.
    const Ran lint = Exec("lintian", {"--fail-on", "none", Deb}, 300000);
    ASSERT_EQ(lint.Code, 0) << lint.Err.constData();
    QStringList problems;
    // Only lines tagged "E: " or "W: " count. Informational and other tags are ignored.
    for (const QByteArray &line : lint.Out.split('\n'))
        if (line.startsWith("E: ") || line.startsWith("W: "))
            problems << QString::fromUtf8(line);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST_F(Package, InstallsKeepsSettingsPerUserAndRemovesCleanly)
{
    // dpkg -i writes to the system, so the test needs root.
    if (::geteuid() != 0 || !Have("dpkg"))
        GTEST_SKIP() << "installing a package needs root and dpkg";
    // dpkg -s succeeds when the package is already known to dpkg. Skipping here keeps the test
    // from overwriting or purging a real installation.
    if (Exec("dpkg", {"-s", "z810viewer"}).Code == 0)
        GTEST_SKIP() << "z810viewer is installed on this machine already; not touching it";
    const Ran install = Exec("dpkg", {"-i", Deb});
    ASSERT_EQ(install.Code, 0) << install.Out.constData() << install.Err.constData();
    // The guard's destructor purges the package however the test ends, including an early return
    // from a failed ASSERT. Its result is ignored, so running it after the explicit purge further
    // down does no harm.
    struct Remove
    {
        ~Remove() { Exec("dpkg", {"-P", "z810viewer"}); }
    } remove;

    // Runs through the /usr/bin symbolic link, which checks the link as well as the binary behind
    // it.
    const Ran version = Exec("/usr/bin/z810ctl", {"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out, "z810ctl 1.5.0.0\n");
    EXPECT_EQ(Exec("/usr/bin/z810viewer", {"--version"}).Out, "Tarvento Z810 Viewer 1.5.0.0\n");

    // A user (nobody) whose home is a temporary folder: the installed viewer
    // keeps its settings in that user's own file, made from the starter on
    // first start. (For root the program folder is writable, so root's
    // viewer keeps the file beside the program.)
    if (!Have("setpriv"))
        GTEST_SKIP() << "setpriv is needed to start the viewer as another user";
    QTemporaryDir home;
    // The temporary home belongs to root. It is handed to uid/gid 65534 so the viewer, running as
    // that user, can create .config inside it.
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    // With both XDG variables removed, the configuration location is derived from HOME, so the
    // viewer's file should land exactly at `own`.
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    // The offscreen platform lets the GUI start with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString own = home.filePath(".config/Z810Viewer/Z810Viewer.ini");
    // Starts the viewer through setpriv with uid and gid 65534 and no supplementary groups. It
    // waits up to 100 × 50 ms = 5 s for the per-user file, then 500 ms more so the viewer can
    // finish writing, and then kills it.
    const auto start = [&] {
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/z810viewer"});
        EXPECT_TRUE(viewer.waitForStarted());
        // On the second start the file already exists, so this loop exits at once and only the
        // fixed 500 ms wait applies.
        for (int i = 0; i < 100 && !QFile::exists(own); ++i)
            QThread::msleep(50);
        QThread::msleep(500);
        viewer.kill();
        viewer.waitForFinished();
    };
    start();
    ASSERT_TRUE(QFile::exists(own)) << "the per-user configuration was not made";
    // Running as that user, the viewer must not leave a log file in the program folder.
    EXPECT_FALSE(QFile::exists("/usr/lib/z810viewer/vZ810.log"));
    {
        // The inner scope destroys f, which flushes and closes the appended lines before the
        // viewer starts again.
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // CRLF line endings, written in ini form as a [Connection] section.
        f.write("[Connection]\r\nTcpPort=2300\r\n");
    }
    // If this start rebuilt the file from the starter, the TcpPort line appended above would be
    // gone.
    start();
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("TcpPort=2300")) << "the user's file was replaced";

    // Purged here explicitly so that dpkg's exit code and the removals can be checked. The guard's
    // later purge then finds nothing installed.
    const Ran purge = Exec("dpkg", {"-P", "z810viewer"});
    EXPECT_EQ(purge.Code, 0) << purge.Err.constData();
    for (const char *path : {"/usr/lib/z810viewer", "/usr/bin/z810viewer", "/usr/bin/z810ctl", "/usr/bin/z810sim",
                             "/usr/share/applications/com.tarvento.z810viewer.desktop",
                             "/usr/share/metainfo/com.tarvento.z810viewer.metainfo.xml",
                             "/usr/share/icons/hicolor/48x48/apps/com.tarvento.z810viewer.png"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path;
}

} // namespace
