// Texts that could smuggle commands (";" or a control character) are never
// sent, and settings-file lines that are not taken are named.
#include "settings/SettingsFields.h"
#include "settings/SettingsFile.h"
#include "SessionRig.h"
#include "SettingsSamples.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace settings_test;

namespace {

TEST(SendableText, SemicolonAndControlCharactersAreRefused)
{
    for (const char c : {';', '\0', '\x01', '\x02', '\x03', '\t', '\n', '\r', '\x1b', '\x1f'})
        EXPECT_FALSE(IsSendableTextChar(c)) << int(c);
    for (const char c : {' ', 'a', ',', '"', '.', '~', '\x7f', '\xa3', '\xff'})
        EXPECT_TRUE(IsSendableTextChar(c)) << int(c);
    EXPECT_TRUE(IsSendableText(""));
    EXPECT_TRUE(IsSendableText("Caf\xe9, 12:00"));
    EXPECT_FALSE(IsSendableText(QByteArray("AB\0CD", 5)));
}

// Each text field with a smuggling text: the decoder leaves the field as it
// was and names the line; the encoder refuses the model.
struct Smuggled
{
    const char *line;        // as a file or a reply gives it
    void (*put)(IndicatorSettings &); // the same text put into the model
    const char *setting;     // how the refusal names it
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const Smuggled &Case, std::ostream *Out) { *Out << Case.setting; }

class SmuggledText : public ::testing::TestWithParam<Smuggled>
{
};

TEST_P(SmuggledText, IsNeitherTakenNorSent)
{
    const Smuggled &c = GetParam();
    IndicatorSettings m = DistinctModel();
    const IndicatorSettings before = m;
    const QByteArrayList lines = {"ADR9", QByteArray(c.line, qsizetype(std::strlen(c.line))), "ENU4"};
    EXPECT_EQ(m.ApplyLines(lines), QList<int>{1});
    IndicatorSettings expected = before;
    expected.Address = 9;
    expected.Units = 4;
    EXPECT_TRUE(m == expected) << Dump(m);

    IndicatorSettings bad = DistinctModel();
    c.put(bad);
    QByteArrayList encoded = {"old"};
    QString error;
    EXPECT_FALSE(bad.BuildSetCommands(encoded, &error));
    EXPECT_TRUE(encoded.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String(c.setting))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SmuggledText,
    ::testing::Values(
        Smuggled{"PST2,\"AB;ADR9;CD\"", [](IndicatorSettings &m) { m.HeaderLines[2] = "AB;ADR9;CD"; }, "PST2"},
        Smuggled{"IDN\"A\x02" "B\"", [](IndicatorSettings &m) { m.UnitId = "A\x02" "B"; }, "IDN"},
        Smuggled{"PFT\"{GROSS}\x03\"", [](IndicatorSettings &m) { m.PrintFormat = "{GROSS}\x03"; }, "PFT"},
        Smuggled{"AFT\"A\rB\"", [](IndicatorSettings &m) { m.AutoFormat = "A\rB"; }, "AFT"},
        Smuggled{"ETH0,\"10.1.2.3\",\"255.255.0.0\",\"10.1.0.1\",\"8.8.8.8\",\"8.8.4.4\","
                 "\"0.1.2.3.4.5\",\"host;TDD1\",\"plant.local\",\"1.1.1.1\"",
                 [](IndicatorSettings &m) { m.HostName = "host;TDD1"; }, "ETH"},
        Smuggled{"BDX11,5,,,,,,,,5011,,\"10.0.0;21\"",
                 [](IndicatorSettings &m) { m.Ports[11].DestAddress = "10.0.0;21"; }, "BDX11"}),
    [](const auto &info) { return std::string(info.param.setting); });

TEST(SettingsNotTaken, EveryKindOfLineThatIsNotTakenIsNamed)
{
    IndicatorSettings m = DistinctModel();
    const QByteArrayList lines = {
        "ADR9",                // taken
        "",                    // blank: nothing to say
        "ENU9",                // out of range
        "XYZ1",                // unknown
        "adr5",                // lower case is no mnemonic
        "BDX18,1",             // bad line number
        "ZST0,0,5,0",          // one field out of range, the others taken
        "AFT\"" + QByteArray(21, 'F') + "\"", // too long
        "LIC3,200,5000",       // a point is taken whole or not at all
        "MBS1,0",              // the port is out of range, but the model holds 1502
        "LIW150,250,3,4,1,500", // all taken
        "ADR",                 // nothing to take
    };
    EXPECT_EQ(m.ApplyLines(lines), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_EQ(m.Address, 9);
    EXPECT_EQ(m.AutoZero, 0) << "the good fields of a partly refused line are still taken";

    // A refused value the model already holds loses nothing: a file saved from
    // a new model loads into a new model without complaint.
    QByteArrayList saved;
    ASSERT_TRUE(IndicatorSettings().BuildSetCommands(saved));
    IndicatorSettings fresh;
    EXPECT_TRUE(fresh.ApplyLines(saved).isEmpty());
    // Into settings read from an indicator, its out-of-range values are named.
    IndicatorSettings read = DistinctModel();
    const QList<int> notTaken = read.ApplyLines(saved);
    EXPECT_TRUE(notTaken.contains(int(saved.indexOf("MBS0,0"))));
    EXPECT_TRUE(notTaken.contains(int(saved.indexOf("LIW0,0,0,0,0,0"))));

    const QStringList described = NotTakenLines({"ADR9", QByteArray("P\x02;\0", 4)}, {1});
    EXPECT_EQ(described, QStringList{"line 2: P\\x02;\\x00"});
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("line %1: X").arg(i);
    const QString message = NotTakenMessage("a.ris", many);
    EXPECT_TRUE(message.contains("\"a.ris\""));
    EXPECT_TRUE(message.contains("line 10: X"));
    EXPECT_FALSE(message.contains("line 11: X"));
    EXPECT_TRUE(message.endsWith("... and 2 more"));
}

class GuardSessionTest : public ::testing::Test, public SessionFixture
{
protected:
    QString Write(const QByteArray &Bytes)
    {
        const QString path = Dir.filePath("s.ris");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(GuardSessionTest, OpeningAFileNamesTheLinesNotTakenInOneMessage)
{
    const QString path = Write("ADR7\r\nPST2,\"AB;ADR9;CD\"\r\nENU9\r\nENU4\r\n");
    ASSERT_TRUE(Session.OpenSettingsFile(path));
    EXPECT_EQ(Session.Settings().Address, 7);
    EXPECT_EQ(Session.Settings().Units, 4);
    EXPECT_EQ(Session.Settings().HeaderLines[2], "");
    ASSERT_EQ(Ui.Events.size(), 1);
    EXPECT_EQ(Ui.Events[0].first, ScriptedInteraction::Warning);
    const QString text = Ui.Events[0].second;
    EXPECT_TRUE(text.contains(path));
    EXPECT_TRUE(text.contains("line 2: PST2,\"AB;ADR9;CD\""));
    EXPECT_TRUE(text.contains("line 3: ENU9"));
    EXPECT_FALSE(text.contains("ENU4"));
}

TEST_F(GuardSessionTest, AWriteOrSaveOfASmugglingTextSendsAndSavesNothing)
{
    Connect();
    AsIfRead();
    Session.Settings().HeaderLines[2] = "AB;ADR9;CD";
    Mark();
    EXPECT_FALSE(Session.WriteSettings());
    EXPECT_TRUE(SinceMark().isEmpty()) << SinceMark().join(' ').constData();
    ASSERT_EQ(Ui.Texts().size(), 1);
    EXPECT_TRUE(Ui.Texts()[0].contains("PST2"));

    const QString path = Dir.filePath("out.ris");
    EXPECT_FALSE(Session.SaveSettingsFile(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(Ui.Texts().size(), 2);
}

} // namespace
