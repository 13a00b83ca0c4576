// Version information of the program and its Windows resource template.
#include "config/VersionInfo.h"

#include "version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every field, including the four parts split from the file version, must read "<info not
// available>" when no version information could be read.
void ExpectAllNotAvailable(const VersionInfo &v)
{
    for (const QString &s : {v.CompanyName(), v.FileDescription(), v.FileVersion(), v.Internalname(),
                             v.LegalCopyright(), v.LegalTradeMarks(), v.OriginalFilename(),
                             v.ProductName(), v.ProductVersion(), v.Comments(), v.MajorVersion(),
                             v.MinorVersion(), v.Release(), v.Build()})
        EXPECT_EQ(s, "<info not available>");
}

TEST(VersionInfo, RunningProgram)
{
    const VersionInfo v;
    EXPECT_EQ(v.FileVersion(), "1.5.0.0");
    EXPECT_EQ(v.ProductVersion(), "1.5.0.0");
    EXPECT_EQ(v.FileDescription(), "Tarvento Z810 Viewer");
    EXPECT_EQ(v.Internalname(), "Tarvento Z810 Viewer");
    EXPECT_EQ(v.ProductName(), "Tarvento Z810 Viewer");
#ifdef Q_OS_WIN
    EXPECT_EQ(v.OriginalFilename(), "Z810Viewer.exe");
#else
    EXPECT_EQ(v.OriginalFilename(), "Z810Viewer");
#endif
    EXPECT_EQ(v.LegalCopyright(), Z810_COPYRIGHT);
    EXPECT_TRUE(v.LegalCopyright().startsWith("Copyright"));
    EXPECT_EQ(v.CompanyName(), "");
    EXPECT_EQ(v.LegalTradeMarks(), "");
    EXPECT_EQ(v.Comments(), "");
    EXPECT_EQ(v.MajorVersion(), "1");
    EXPECT_EQ(v.MinorVersion(), "5");
    EXPECT_EQ(v.Release(), "0");
    EXPECT_EQ(v.Build(), "0");

    // GetViewerVersion gives only three parts, "1.5.0", while the file version keeps its fourth,
    // build part.
    QString version, product, major, minor, release;
    GetViewerVersion(version, product);
    EXPECT_EQ(version, "1.5.0");
    EXPECT_EQ(product, "Tarvento Z810 Viewer");
    GetViewerVersionParts(major, minor, release);
    EXPECT_EQ(major, "1");
    EXPECT_EQ(minor, "5");
    EXPECT_EQ(release, "0");
}

// Off Windows, a file that is no program, a missing path and an empty path must all give no
// information; on Windows the test checks nothing.
TEST(VersionInfo, FileWithoutVersionInformation)
{
#ifndef Q_OS_WIN
    QTemporaryDir dir;
    const QString path = dir.filePath("other");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    ExpectAllNotAvailable(VersionInfo(path));
    ExpectAllNotAvailable(VersionInfo(dir.filePath("missing")));
    ExpectAllNotAvailable(VersionInfo(QString()));

    VersionInfo v;
    // The object already holds the running program's strings, so this shows that GetInfo leaves
    // nothing from the first read.
    v.GetInfo(path); // a second read replaces everything
    ExpectAllNotAvailable(v);
#endif
}

// Parts are split at dots or commas: "1.5" gives empty release and build, while an empty version
// or one with no separator gives "<info not available>" for all four parts.
TEST(VersionInfo, FileVersionParts)
{
    const struct {
        const char *fileVersion;
        const char *major, *minor, *release, *build;
    } cases[] = {
        {"1.5.0.0", "1", "5", "0", "0"},
        {"1,5,0,0", "1", "5", "0", "0"},
        {"2.10.3.44", "2", "10", "3", "44"},
        {"1.5", "1", "5", "", ""},
        {"", "<info not available>", "<info not available>", "<info not available>", "<info not available>"},
        {"15", "<info not available>", "<info not available>", "<info not available>", "<info not available>"},
    };
    for (const auto &c : cases) {
        // Starting from the built-in strings and changing only FileVersion shows that the parts
        // come from that field alone.
        VersionInfo::Strings s = VersionInfo::BuiltInStrings();
        s.FileVersion = c.fileVersion;
        VersionInfo v(QString{});
        v.SetStrings(s);
        EXPECT_EQ(v.FileVersion(), c.fileVersion);
        EXPECT_EQ(v.MajorVersion(), c.major) << c.fileVersion;
        EXPECT_EQ(v.MinorVersion(), c.minor) << c.fileVersion;
        EXPECT_EQ(v.Release(), c.release) << c.fileVersion;
        EXPECT_EQ(v.Build(), c.build) << c.fileVersion;
    }
}

// The Windows resource is generated beside the header and must carry the
// same values.
TEST(VersionInfo, WindowsResourceCarriesTheSameValues)
{
    // The build folder is the parent of the program folder (which may not exist yet).
    QFile rc(QDir::cleanPath(QStringLiteral(Z810_BIN_DIR "/../generated/version.rc")));
    // The generated resource is looked for one folder above the program folder; the failure
    // message shows the path tried.
    ASSERT_TRUE(rc.open(QIODevice::ReadOnly)) << rc.fileName().toStdString();
    const QByteArray text = rc.readAll();
    // Numeric versions use commas and each string value ends in an explicit "\0". The block name
    // 040904E4 pairs language 0x0409 with code page 0x4E4, which is 1252, the same pair as the
    // Translation value.
    for (const QByteArray &expected : {
             QByteArray("FILEVERSION 1,5,0,0"),
             QByteArray("PRODUCTVERSION 1,5,0,0"),
             QByteArray("BLOCK \"040904E4\""),
             QByteArray("VALUE \"Translation\", 0x0409, 1252"),
             QByteArray("VALUE \"FileVersion\", \"1.5.0.0\\0\""),
             QByteArray("VALUE \"ProductVersion\", \"1.5.0.0\\0\""),
             QByteArray("VALUE \"FileDescription\", \"Tarvento Z810 Viewer\\0\""),
             QByteArray("VALUE \"InternalName\", \"Tarvento Z810 Viewer\\0\""),
             QByteArray("VALUE \"ProductName\", \"Tarvento Z810 Viewer\\0\""),
             QByteArray("VALUE \"LegalCopyright\", \"" Z810_COPYRIGHT "\\0\""),
             QByteArray("VALUE \"OriginalFilename\", \"" Z810_ORIGINAL_FILENAME "\\0\""),
         })
        EXPECT_TRUE(text.contains(expected)) << expected.constData();
    // An '@' left anywhere in the text means a template variable was not replaced.
    EXPECT_FALSE(text.contains('@')) << "unreplaced template variable";
}

} // namespace
