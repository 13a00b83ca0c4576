// Settings files: saving, loading, line ends and failures.
#include "settings/SettingsFile.h"
#include "settings/IndicatorSettings.h"
#include "SettingsSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

using namespace settings_test;

namespace {

// Each test gets its own QTemporaryDir, removed with the fixture, so files from one test never
// reach another.
class SettingsFileTest : public testing::Test
{
protected:
    // Only joins the name onto the temporary folder; the file need not exist.
    QString PathOf(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    // Writes the bytes as given, with no line-end translation. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString WriteBytes(const char *name, const QByteArray &bytes) const
    {
        const QString path = PathOf(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Reads raw bytes so that CR LF pairs can be counted exactly.
    static QByteArray ReadBytes(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Ignores BuildSetCommands' result; two models are compared by the set lines they encode.
    static QByteArrayList Encode(const IndicatorSettings &m)
    {
        QByteArrayList lines;
        m.BuildSetCommands(lines);
        return lines;
    }

    QTemporaryDir Dir;
};

TEST_F(SettingsFileTest, NewModelFileIsTheLinesWithCrLf)
{
    const QString path = PathOf("new.ris");
    QString error;
    ASSERT_TRUE(SaveSettingsFile(IndicatorSettings(), path, &error)) << error.toStdString();
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("IDN\"\"\r\nADR0\r\nIAD1,4000,0,1,0,0,0\r\nIAD2,6000,0,2,0,0,0\r\n"
                                 "CWT3000\r\nWMD1,0\r\nENU2\r\nICR50\r\nASF0,0\r\nLBT0,1\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\nUNT0,0,0,0\r\n"));
    // Equal counts of "\r\n" and '\n' (68 each, one per default line) prove there is no bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 68);
    EXPECT_EQ(bytes.count('\n'), 68);
    EXPECT_FALSE(bytes.contains(';'));

    IndicatorSettings loaded;
    // Set beforehand so the load has to overwrite it; the encodings then prove the file restores
    // every default.
    loaded.Address = 5;
    ASSERT_TRUE(LoadSettingsFile(loaded, path, &error));
    EXPECT_EQ(Encode(loaded), Encode(IndicatorSettings()));
}

TEST_F(SettingsFileTest, SaveAndLoadKeepEveryByte)
{
    IndicatorSettings m = DistinctModel();
    // With this option code the extra port lines are saved as well, so the file holds 70 lines
    // instead of 68. Bytes above 127 must reach the file unchanged.
    m.OptionCode = 34078721;
    m.HeaderLines[1] = "\xA0\xA3\xB0\xC4\xE9\xFF";
    m.HostName = "h\xF6st";
    const QString path = PathOf("bytes.ris");
    ASSERT_TRUE(SaveSettingsFile(m, path));
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.contains("PST1,\"\xA0\xA3\xB0\xC4\xE9\xFF\"\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 70);

    IndicatorSettings loaded;
    // Encoding depends on the option code, so the loaded model gets the same one beforehand for
    // the line lists to match.
    loaded.OptionCode = m.OptionCode;
    ASSERT_TRUE(LoadSettingsFile(loaded, path));
    EXPECT_EQ(Encode(loaded), Encode(m));
}

TEST_F(SettingsFileTest, SavingReplacesTheFileAndChangesNothingElse)
{
    // 5000 bytes, longer than the new content, so a leftover tail would show if the file were
    // overwritten in place rather than replaced.
    const QString path = WriteBytes("old.ris", QByteArray(5000, 'x'));
    const IndicatorSettings m = DistinctModel();
    const IndicatorSettings before = m;
    ASSERT_TRUE(SaveSettingsFile(m, path));
    EXPECT_EQ(ReadBytes(path), JoinSettingsText(DistinctLines()));
    // Saving must not change the model it writes.
    EXPECT_TRUE(m == before);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"old.ris"});
}

// Each row starts from DistinctModel and expect makes only the changes the text should bring.
// Lines not taken leave the model as it was, and the load still succeeds, even for an empty file
// or one with no settings.
TEST_F(SettingsFileTest, HandEditedFiles)
{
    const struct {
        const char *name;
        QByteArray text;
        void (*expect)(IndicatorSettings &);
    } cases[] = {
        {"one line", "ADR7\r\n", [](IndicatorSettings &m) { m.Address = 7; }},
        {"no final line end", "ADR7", [](IndicatorSettings &m) { m.Address = 7; }},
        {"LF, CR and CR LF", "ADR7\nENU4\rCWT12\r\nBRT9", [](IndicatorSettings &m) {
             m.Address = 7; m.Units = 4; m.CalWeight = 12; m.Brightness = 9; }},
        {"blank and foreign lines", "\r\n\r\nhello\r\nADR7\r\n;;\r\n", [](IndicatorSettings &m) { m.Address = 7; }},
        {"out of range", "ENU9\r\n", [](IndicatorSettings &) {}},
        {"a weight log", "Date,Time,Weight\r\n2026-01-01,10:00:00,12.5\r\n", [](IndicatorSettings &) {}},
        {"empty file", "", [](IndicatorSettings &) {}},
    };
    // Each row rewrites the same path; WriteOnly truncates the earlier content.
    for (const auto &c : cases) {
        const QString path = WriteBytes("edit.ris", c.text);
        IndicatorSettings m = DistinctModel();
        IndicatorSettings expected = m;
        c.expect(expected);
        QString error;
        EXPECT_TRUE(LoadSettingsFile(m, path, &error)) << c.name;
        EXPECT_TRUE(m == expected) << c.name << "\n" << Dump(m);
    }
}

// Lines are independent of order: the reversed file loads back to a model that encodes
// DistinctLines in its usual order.
TEST_F(SettingsFileTest, ReverseOrderLoadsTheSameSettings)
{
    QByteArrayList lines = DistinctLines();
    std::reverse(lines.begin(), lines.end());
    const QString path = WriteBytes("reverse.ris", JoinSettingsText(lines));
    IndicatorSettings m;
    ASSERT_TRUE(LoadSettingsFile(m, path));
    EXPECT_EQ(Encode(m), DistinctLines());
}

// Thirty characters exceed the 20 the decoder takes. The text appears twice because the model
// writes two AFT lines, and on load both are refused, so "before" stays.
TEST_F(SettingsFileTest, TooLongAutoFormatIsSavedButNotLoaded)
{
    IndicatorSettings m;
    m.AutoFormat = QByteArray(30, 'F');
    const QString path = PathOf("aft.ris");
    ASSERT_TRUE(SaveSettingsFile(m, path));
    EXPECT_EQ(ReadBytes(path).count("AFT\"" + QByteArray(30, 'F') + "\"\r\n"), 2);

    IndicatorSettings loaded;
    loaded.AutoFormat = "before";
    ASSERT_TRUE(LoadSettingsFile(loaded, path));
    EXPECT_EQ(loaded.AutoFormat, "before");
}

// Whether the path is missing or a folder, the load fails with an error and the model is
// untouched; ReadSettingsFile likewise leaves the output list as it was.
TEST_F(SettingsFileTest, UnreadableFileChangesNothing)
{
    const IndicatorSettings original = DistinctModel();
    IndicatorSettings m = original;
    QString error;
    const QString missing = PathOf("missing.ris");
    EXPECT_FALSE(LoadSettingsFile(m, missing, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_TRUE(m == original);

    error.clear();
    EXPECT_FALSE(LoadSettingsFile(m, Dir.path(), &error)); // a folder
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(m == original);

    QByteArrayList lines = {"keep"};
    EXPECT_FALSE(ReadSettingsFile(missing, lines));
    EXPECT_EQ(lines, QByteArrayList{"keep"});
}

// A missing parent folder makes no file, and a folder already at the path stays a folder.
TEST_F(SettingsFileTest, UnwritableFileReportsAnError)
{
    QString error;
    const QString path = PathOf("no/such/folder/x.ris");
    EXPECT_FALSE(SaveSettingsFile(IndicatorSettings(), path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    // A folder in the way is not replaced.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("taken.ris"));
    error.clear();
    EXPECT_FALSE(SaveSettingsFile(IndicatorSettings(), PathOf("taken.ris"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(PathOf("taken.ris")).isDir());
}

// CR LF, a lone CR and a lone LF each end one line, and a final line end adds no empty line.
// "\r\r\n" therefore gives an empty line between A and B. Joining ends every line with CR LF.
TEST(SettingsText, SplitAndJoin)
{
    const struct { QByteArray text; QByteArrayList lines; } cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A\r\n", {"A"}},
        {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
        {"A\n\nB\r\n", {"A", "", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"\r\n", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitSettingsText(c.text), c.lines) << c.text.toPercentEncoding().constData();
    EXPECT_EQ(JoinSettingsText({"A", "", "B"}), "A\r\n\r\nB\r\n");
    EXPECT_EQ(JoinSettingsText({}), "");
}

} // namespace
