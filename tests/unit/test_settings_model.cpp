// Settings model defaults and the number-text helpers.
#include "settings/IndicatorSettings.h"

#include <gtest/gtest.h>
#include <climits>

namespace {

// Every line of a new model, written out from the defaults.
const QByteArrayList NewModelLines = {
    "IDN\"\"",
    "ADR0",
    "IAD1,4000,0,1,0,0,0",
    "IAD2,6000,0,2,0,0,0",
    "CWT3000",
    "WMD1,0",
    "ENU2",
    "ICR50",
    "ASF0,0",
    "LBT0,1", "LBT1,1", "LBT2,1", "LBT3,1", "LBT4,1", "LBT5,1",
    "MTD1",
    "PFT\"\"",
    "AFT\"\"",
    "PST1,\"\"", "PST2,\"\"", "PST3,\"\"", "PST4,\"\"", "PST5,\"\"", "PST6,\"\"",
    "PRS,1,1,0,0,1,0,2,3,0",
    "AFT\"\"",
    "ZST0,0,4,0",
    "FBT1,0", "FBT2,0", "FBT3,0",
    "RBT1,0", "RBT2,0", "RBT3,0", "RBT4,0", "RBT5,0", "RBT6,0", "RBT7,0", "RBT8,0",
    "BUZ0",
    "ETH1,\"0.0.0.0\",\"255.255.255.255\",\"0.0.0.0\",\"0.0.0.0\",\"0.0.0.0\",\"0.0.0.0.0.0\",\"\",\"\",\"0.0.0.0\"",
    "BDX0,0,6,0,8,1,0,0,1",
    "BDX1,0,6,0,8,1,0,0,1",
    "BDX2,0,6,0,8,1,0,0,1",
    "BDX3,0,6,0,8,1,0,0,1",
    "BDX4,,,,,,,,,0,0",
    "BDX5,0,,,,,,,,0,0",
    "BDX6,0,6,0,8,1,0,0,1",
    "BDX7,0,6,0,8,1,0,0,1",
    "BDX11,0,,,,,,,,0,,\"\"",
    "BDX12,0,,,,,,,,0,,\"\"",
    "BDX13,0,,,,,,,,0",
    "BDX14,0,,,,,,,,0",
    "LIV1,0,1,,0,0,0,1,0,0,0,0", "LIV2,0,1,,0,0,0,1,0,0,0,0",
    "LIV3,0,1,,0,0,0,1,0,0,0,0", "LIV4,0,1,,0,0,0,1,0,0,0,0",
    "LIV5,0,1,,0,0,0,1,0,0,0,0", "LIV6,0,1,,0,0,0,1,0,0,0,0",
    "LIV7,0,1,,0,0,0,1,0,0,0,0", "LIV8,0,1,,0,0,0,1,0,0,0,0",
    "LIW0,0,0,0,0,0",
    "MBS0,0",
    "AOC0,0,0,0,0,0,0",
    "CLK0,0,0,0,0,0",
    "CFM0,0",
    "QAF0,0,0,0",
    "BRT0",
    "UNT0,0,0,0",
};

// A new model writes 68 lines in a fixed order, including two identical AFT lines.
TEST(SettingsModel, NewModelEncodesItsDefaults)
{
    QByteArrayList lines;
    IndicatorSettings().BuildSetCommands(lines);
    EXPECT_EQ(lines.size(), 68);
    EXPECT_EQ(lines, NewModelLines);
}

// Fields that carry no line in the new model's encoding, with their constructor defaults.
TEST(SettingsModel, NewModelFieldsWithoutLines)
{
    const IndicatorSettings m;
    EXPECT_EQ(m.ActivePort, 0);
    EXPECT_TRUE(m.SerialNumber.isEmpty());
    EXPECT_TRUE(m.FirmwareVersion.isEmpty());
    EXPECT_TRUE(m.IdnField4.isEmpty());
    EXPECT_EQ(m.OptionCode, 0);
    EXPECT_EQ(m.DirectZero, 0);
    EXPECT_EQ(m.DirectSpan, 20000);
    // Only indexes 1 to 10 of the linearisation arrays are checked.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(m.LinError[n], 0);
        EXPECT_EQ(m.LinWeight[n], 0);
    }
    // Unused ports also start as "Port Off, 9600 8N1, RS232".
    for (const PortSettings &p : m.Ports)
        EXPECT_EQ(p, PortSettings());
}

// Names are looked up by port index; indexes 8, 9, 15 and 16 hold "Unused".
TEST(SettingsModel, PortNames)
{
    EXPECT_STREQ(SerialPortNames[0], "SER.M.1A");
    EXPECT_STREQ(SerialPortNames[4], "TCP.IN.1");
    EXPECT_STREQ(SerialPortNames[7], "SER.HST");
    EXPECT_STREQ(SerialPortNames[10], "SER.1");
    EXPECT_STREQ(SerialPortNames[12], "UDP.O.2");
    EXPECT_STREQ(SerialPortNames[14], "UDP.IN.2");
    EXPECT_STREQ(SerialPortNames[17], "SER.2");
    for (const int p : {8, 9, 15, 16})
        EXPECT_STREQ(SerialPortNames[std::size_t(p)], "Unused");
}

TEST(SettingsModel, HasSerialPorts)
{
    // Codes that give extra serial ports sit beside neighbours one apart that do not (33423360 and
    // 33423361, 34078721 and 34078720); zero and -1 never do.
    const struct { int code; bool has; } cases[] = {
        {0, false},          {33423360, true},  {34078721, true}, {138346496, true},
        {33423361, false},   {34078720, false}, {-1, false},      {0x083F0001, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IndicatorSettings::HasSerialPorts(c.code), c.has) << c.code;
}

// Only digits and a minus sign count: a minus anywhere makes the value negative, so "12-3" gives
// -123, and separators vanish, so "1,234.5" gives 12345. Results beyond the int range are clamped
// to INT_MAX or INT_MIN.
TEST(NumberText, DigitsToInt)
{
    const struct { const char *text; int value; } cases[] = {
        {"1,234.5", 12345},
        {"12-3", -123},
        {"", 0},
        {" +42 ", 42},
        {"-0", 0},
        {"1a2b3", 123},           // other characters ignored
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},  // clamped, not wrapped
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DigitsToInt(c.text), c.value) << c.text;
}

// The separator goes before the last decimals digits, with leading zeros added as needed: -5 with
// 1 gives "-0.5". A decimals count of 6 or -1 gives empty text. INT_MIN is formatted without
// overflow as -21474836.48.
TEST(NumberText, FormatScaled)
{
    const struct { int value; int decimals; char sep; const char *text; } cases[] = {
        {1234, 2, ',', "12,34"},
        {-5, 1, '.', "-0.5"},
        {5, 3, '.', "0.005"},
        {-7, 0, '.', "-7"},
        {5, 6, '.', ""},
        {5, -1, '.', ""},
        {0, 2, '.', "0.00"},
        {999999, 5, '.', "9.99999"},
        {-123456, 5, ',', "-1,23456"},
        {INT_MIN, 2, '.', "-21474836.48"},
        {100000, 5, '.', "1.00000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatScaled(c.value, c.decimals, c.sep), QByteArray(c.text))
            << c.value << " " << c.decimals;
}

// Either '.' or ',' is read as the separator in the input, and sep is written out. The fraction is
// cut or padded to decimals digits, so "7" with 2 gives "7.00" and empty text gives zero. With 0
// decimals no separator remains.
TEST(NumberText, NormaliseDecimal)
{
    const struct { const char *text; int decimals; char sep; const char *result; } cases[] = {
        {"12.5", 3, ',', "12,500"},
        {"7", 2, '.', "7.00"},
        {"3,14159", 2, '.', "3.14"},
        {".5", 1, '.', "0.5"},
        {"", 2, '.', "0.00"},
        {"12.345", 0, '.', "12"},
        {"", 0, '.', "0"},
        {"1.2.3", 3, '.', "1.2.3"},   // the text after the first separator, as it stands
        {"-4,9", 1, '.', "-4.9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseDecimal(c.text, c.decimals, c.sep), QByteArray(c.result)) << c.text;
}

TEST(NumberText, DecimalTextToFloat)
{
    // An empty text is 0, and a trailing point is accepted: "100." gives 100.
    const struct { const char *text; double value; } cases[] = {
        {"12.5", 12.5}, {"-3", -3.0}, {"0.001", 0.001}, {"", 0.0}, {"-0.25", -0.25}, {"100.", 100.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(DecimalTextToFloat(c.text), c.value) << c.text;
}

TEST(NumberText, ExtractPartAndJoinDotted)
{
    // Parts count from 0 and a negative index is treated as 0; an index past the end or an empty
    // part between separators gives empty text.
    EXPECT_EQ(IndicatorSettings::ExtractPart("10.1.2.3", 3, '.'), "3");
    EXPECT_EQ(IndicatorSettings::ExtractPart("10.1.2.3", 0, '.'), "10");
    EXPECT_EQ(IndicatorSettings::ExtractPart("10.1.2.3", -2, '.'), "10");
    EXPECT_EQ(IndicatorSettings::ExtractPart("1..3", 1, '.'), "");
    EXPECT_EQ(IndicatorSettings::ExtractPart("1.2", 5, '.'), "");
    EXPECT_EQ(IndicatorSettings::ExtractPart("0:1:2:3:4:5", 4, ':'), "4");
    EXPECT_EQ(IndicatorSettings::ExtractPart("", 0, '.'), "");

    // Each part keeps only its digits ("1x" becomes "1"); a part with no digits empties the whole
    // result, and values are not checked against 255.
    EXPECT_EQ(IndicatorSettings::JoinDotted({"192", "168", "1x", "5"}), "192.168.1.5");
    EXPECT_EQ(IndicatorSettings::JoinDotted({"192", "", "1", "5"}), "");
    EXPECT_EQ(IndicatorSettings::JoinDotted({"192", "abc", "1", "5"}), "");
    EXPECT_EQ(IndicatorSettings::JoinDotted({"999", "0", "0", "1"}), "999.0.0.1"); // no check against 255
    EXPECT_EQ(KeepDigits("a1-b2.3 "), "123");
}

TEST(NumberText, RemoveCommonLines)
{
    // Every copy of a line that matches one in others, ignoring case (Latin-1 accented letters
    // included), is removed and the rest keep their order. Only whole lines match, so "ADR"
    // removes neither "ADR1" nor "ADR12".
    const struct {
        const char *name;
        QByteArrayList lines, others, result;
    } cases[] = {
        {"single line kept", {"ADR1"}, {"ADR1"}, {"ADR1"}},
        {"empty others", {"ADR1", "ADR2"}, {}, {"ADR1", "ADR2"}},
        {"letter case ignored", {"PST1,\"abc\"", "ADR2"}, {"PST1,\"ABC\""}, {"ADR2"}},
        {"accented letters too", {"PST1,\"\xE9t\xE9\"", "ADR2"}, {"PST1,\"\xC9T\xC9\""}, {"ADR2"}},
        {"every copy, order kept", {"A", "B", "A", "C", "A"}, {"A"}, {"B", "C"}},
        {"all removed", {"A", "B"}, {"B", "A"}, {}},
        {"whole lines only", {"ADR1", "ADR12"}, {"ADR"}, {"ADR1", "ADR12"}},
    };
    for (const auto &c : cases) {
        QByteArrayList lines = c.lines;
        RemoveCommonLines(lines, c.others);
        EXPECT_EQ(lines, c.result) << c.name;
    }
}

} // namespace
