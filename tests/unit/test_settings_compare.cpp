// The settings comparison: which settings differ, how they are named and
// shown, and which set lines carry them.
#include "settings/SettingsCompare.h"
#include "settings/IndicatorSettings.h"

#include "SettingsSamples.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Option code that the cases set on both models so that the extra serial ports, such as Ports[17],
// enter the comparison. Without it, a change to such a port yields no difference, as
// ExtraPortAbsent shows.
constexpr int ExtraPortsOption = 0x01FE0000;

// One row of the table-driven comparison: a setup shared by both models, a change made to the
// second only, and the exact display texts expected for the result.
struct Case
{
    // Also becomes the gtest parameter name through the lambda at the instantiation, so each name
    // must be unique and made only of letters, digits and underscores.
    const char *Name;
    // May be nullptr; the test checks it before calling it.
    std::function<void(IndicatorSettings &)> Before; // applied to both models
    // Called without a check, so it must never be null; cases with nothing to change use Nothing.
    std::function<void(IndicatorSettings &)> Change; // applied to the second only
    // Each text is "Page / Label: old -> new", three spaces, then each carrying set line in
    // brackets. An empty list means the two models compare equal.
    QStringList Expected;                    // DifferenceTexts, in order
    // Decimal separator handed to CompareSettings for scaled values; only ScaledCommaSeparator
    // overrides it, with ','.
    char Separator = '.';
};

// gtest calls this to print a parameter in failure messages, so a failing row shows its name
// rather than the raw bytes of the struct and its std::function members.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.Name;
}

// Empty fixture: the parameter carries the whole test.
class CompareTable : public testing::TestWithParam<Case>
{
};

TEST_P(CompareTable, ListsTheChangedSettingsAsTheEditorShowsThem)
{
    const Case &c = GetParam();
    IndicatorSettings first;
    if (c.Before)
        c.Before(first);
    // Copying after Before means both sides share every setup value, so only Change can make them
    // differ.
    IndicatorSettings second = first;
    c.Change(second);
    const QStringList texts = DifferenceTexts(CompareSettings(first, second, c.Separator));
    // Joining with newlines compares the whole list as one string, so order counts and a failure
    // prints all expected and actual lines together.
    EXPECT_EQ(texts.join('\n').toStdString(), c.Expected.join('\n').toStdString());
}

// Change for rows where the models must stay equal.
const auto Nothing = [](IndicatorSettings &) {};
// Two display decimals. As Before it makes both sides scale alike, so FullScale1 4500 shows as
// 45.00. As Change in DecimalPointOnly, only the point differs, so the IAD counts stay 4000 and
// 6000.
const auto Dp2 = [](IndicatorSettings &m) { m.DecimalPoint = 2; };

// Wire fields can differ from model values: Resolution1 index 2 is written as 3 and shown as item
// 5, one above the index as the default 0 is written 1. In TextWithControlCharacters, escape, bell
// and byte 0x9B are dropped, the tab shows as a space, and the brackets are empty because no set
// line carries the text.
const Case Cases[] = {
    {"Equal", nullptr, Nothing, {}},
    {"EqualDistinct", [](IndicatorSettings &m) { m = settings_test::DistinctModel(); }, Nothing, {}},
    {"ChoiceByIndex", nullptr, [](IndicatorSettings &m) { m.Units = 3; }, {"BUILD / UNITS: kg -> lb   [ENU3]"}},
    {"ChoiceWithWireOffset", nullptr, [](IndicatorSettings &m) { m.Resolution1 = 2; },
     {"BUILD / E1: 1 -> 5   [IAD1,4000,0,3,0,0,0]"}},
    // Day 0 has no item: the number shows.
    {"ChoiceIndexMinus1", nullptr, [](IndicatorSettings &m) { m.ClockDay = 5; },
     {"CLOCK / DAY: 0 -> 05   [CLK0,0,0,5,0,0]"}},
    {"ChoiceWithoutText", nullptr, [](IndicatorSettings &m) { m.Motion = 7; },
     {"OPTION / MOTION: 1 -> 7   [MTD7]"}},
    // A value both range lines repeat shows both lines.
    {"CheckOnBothIadLines", nullptr, [](IndicatorSettings &m) { m.HighResolution = true; },
     {"BUILD / HI.RES: Off -> On   [IAD1,4000,0,1,1,0,0] [IAD2,6000,0,2,1,0,0]"}},
    {"ScaledNoDecimals", nullptr, [](IndicatorSettings &m) { m.FullScale1 = 4500; },
     {"BUILD / CAP1: 4000 -> 4500   [IAD1,4500,0,1,0,0,0]"}},
    {"ScaledTwoDecimals", Dp2, [](IndicatorSettings &m) { m.FullScale1 = 4500; },
     {"BUILD / CAP1: 40.00 -> 45.00   [IAD1,4500,2,1,0,0,0]"}},
    {"ScaledCommaSeparator", Dp2, [](IndicatorSettings &m) { m.Setpoints[3].Target = -5; },
     {"SET.PTS (Setpoints) / TARGET (Setpoint 3): 0,00 -> -0,05   [LIV3,0,1,,-5,0,0,1,0,0,0,0]"},
     ','},
    // Only the decimal point changes: the scaled values keep their counts.
    {"DecimalPointOnly", nullptr, Dp2,
     {"BUILD / DP: 123456 -> 1234 . 56   [IAD1,4000,2,1,0,0,0] [IAD2,6000,2,2,0,0,0]"}},
    {"Fixed", nullptr, [](IndicatorSettings &m) { m.ConversionFactor = 2205; },
     {"SPEC / FACTOR: 0.000 -> 2.205   [UNT0,0,2205,0]"}},
    {"Whole", nullptr, [](IndicatorSettings &m) { m.ModbusPort = 1502; },
     {"SERIAL (Settings) / PORT: 0 -> 1502   [MBS0,1502]"}},
    {"Frequency", nullptr, [](IndicatorSettings &m) { m.SyncFrequency = 60; },
     {"BUILD / SYNC: 50 -> 60   [ICR60]"}},
    {"AddressText", nullptr, [](IndicatorSettings &m) { m.IpAddress = "10.1.2.3"; },
     {"ETH.NET (Ethernet) / IP: \"0.0.0.0\" -> \"10.1.2.3\"   "
      "[ETH1,\"10.1.2.3\",\"255.255.255.255\",\"0.0.0.0\",\"0.0.0.0\",\"0.0.0.0\",\"0.0.0.0.0.0\",\"\",\"\",\"0.0.0.0\"]"}},
    {"TextWithCommas", nullptr, [](IndicatorSettings &m) { m.PrintFormat = "A,B,,C"; },
     {"SERIAL (Settings) / TIC.FMT: \"\" -> \"A,B,,C\"   [PFT\"A,B,,C\"]"}},
    // Latin-1 bytes show as their characters.
    {"TextAbove127", nullptr, [](IndicatorSettings &m) { m.UnitId = "W\xC4GE"; },
     {QStringLiteral("SERIAL (Settings) / ID (Unit name): \"\" -> \"W\u00C4GE\"   [IDN\"W\u00C4GE\"]")}},
    // Control characters never reach a terminal or the list (such a text
    // cannot be sent either: no set line carries it).
    {"TextWithControlCharacters", nullptr, [](IndicatorSettings &m) { m.UnitId = "A\x1b[2J\x07" "B\tC\x9b"; },
     {"SERIAL (Settings) / ID (Unit name): \"\" -> \"A[2JB C\"   []"}},
    {"HeaderLine", nullptr, [](IndicatorSettings &m) { m.HeaderLines[2] = "Line two"; },
     {"SERIAL (Settings) / HEADER 2: \"\" -> \"Line two\"   [PST2,\"Line two\"]"}},
    {"PortRecordOnly", nullptr, [](IndicatorSettings &m) { m.Ports[3].Parity = 2; },
     {"SERIAL (Ports) / PARITY (SER.M.2B): No parity -> Even parity   [BDX3,0,6,2,8,1,0,0,1]"}},
    // The extra serial ports count only for the indicators that have them.
    {"ExtraPortAbsent", nullptr, [](IndicatorSettings &m) { m.Ports[10].BaudIndex = 7; }, {}},
    {"ExtraPortPresent", [](IndicatorSettings &m) { m.OptionCode = ExtraPortsOption; },
     [](IndicatorSettings &m) { m.Ports[17].BaudIndex = 7; },
     {"SERIAL (Ports) / BAUD (SER.2): 9600 baud -> 38400 baud   [BDX17,0,8,0,8,1,0,0,1]"}},
};

// Names each instance after Case::Name, so a run lists e.g.
// Pairs/CompareTable.ListsTheChangedSettingsAsTheEditorShowsThem/ChoiceByIndex.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareTable, testing::ValuesIn(Cases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The changes are made out of order; the result follows page order (BUILD, then SERIAL, then
// CLOCK), with all of one port's settings together and port 0 before port 1. Within port 0, TYPE
// comes before DTR though Dtr is set first.
TEST(SettingsCompare, ListsInPageOrderAndEveryPortSettingTogether)
{
    IndicatorSettings first, second;
    second.ClockHour = 5;          // CLOCK
    second.Ports[1].Parity = 1;    // SERIAL (Ports), port 1
    second.Ports[0].Dtr = 1;       // SERIAL (Ports), port 0
    second.Ports[0].PortType = 3;
    second.WeighMode = 2;          // BUILD
    std::vector<QString> labels;
    // Default separator: only Page and Label are collected, not values.
    for (const SettingDifference &d : CompareSettings(first, second))
        labels.push_back(d.Page + " / " + d.Label);
    const std::vector<QString> expected = {"BUILD / TYPE", "SERIAL (Ports) / TYPE (SER.M.1A)",
                                           "SERIAL (Ports) / DTR (SER.M.1A)",
                                           "SERIAL (Ports) / PARITY (SER.M.1B)", "CLOCK / HOUR"};
    EXPECT_EQ(labels, expected);
}

// Every one of the more than 100 differences must name at least one set line, and each named line
// must be one that BuildSetCommands actually emits for the second model.
TEST(SettingsCompare, EveryDifferenceOfADistinctModelIsCarriedByASetLine)
{
    IndicatorSettings first;
    // Both sides get the option code, so the extra ports' settings are compared and encoded on
    // both.
    first.OptionCode = ExtraPortsOption;
    IndicatorSettings second = settings_test::DistinctModel();
    second.OptionCode = ExtraPortsOption;
    QByteArrayList lines;
    ASSERT_TRUE(second.BuildSetCommands(lines));
    const auto all = CompareSettings(first, second);
    // Keeps an empty comparison from passing the loop below without checking anything.
    EXPECT_GT(all.size(), 100u);
    for (const SettingDifference &d : all) {
        // Streaming Text() names the offending difference in the failure message.
        ASSERT_FALSE(d.SetLines.isEmpty()) << d.Text().toStdString();
        for (const QByteArray &l : d.SetLines)
            EXPECT_TRUE(lines.contains(l)) << d.Text().toStdString();
        EXPECT_FALSE(d.Label.isEmpty());
    }
    // Only what the given lines carry.
    const auto inOne = DifferencesInLines(all, {QByteArrayLiteral("ENU3")});
    ASSERT_EQ(inOne.size(), 1u);
    EXPECT_EQ(inOne.front().Label, "UNITS");
}

} // namespace

// A value outside what the indicator takes is named with the reason, one case
// per kind of field (the decoder's bounds, from the field table).
TEST(SettingsCompare, ValuesOutsideTheIndicatorsBoundsCarryTheReason)
{
    // Setting is what SettingAndValue gives for the first difference. Problem is the reason text,
    // empty where the value is within bounds; the rows at 65535 and a good gateway check that
    // in-range values carry no problem.
    const struct
    {
        const char *Name;
        std::function<void(IndicatorSettings &)> Change;
        const char *Setting; // SettingAndValue of the first difference
        const char *Problem;
    } cases[] = {
        {"port number", [](IndicatorSettings &m) { m.Ports[11].TcpPort = 70000; }, "UDP.O.1 DST.PRT = 70000",
         "Out of Range: (0 to 65535)"},
        {"port number at the top", [](IndicatorSettings &m) { m.Ports[13].TcpPort = 65535; }, "UDP.IN.1 PORT = 65535", ""},
        {"address part", [](IndicatorSettings &m) { m.Ports[12].DestAddress = "10.0.0.300"; },
         "UDP.O.2 DST.IP = \"10.0.0.300\"", "Not an address of four numbers 0 to 255"},
        {"address of three parts", [](IndicatorSettings &m) { m.IpAddress = "10.0.0"; }, "IP = \"10.0.0\"",
         "Invalid length for IP 6, should be between 7..15"},
        {"good address", [](IndicatorSettings &m) { m.Gateway = "10.0.0.254"; }, "GATEWAY = \"10.0.0.254\"", ""},
        {"analog calibration", [](IndicatorSettings &m) { m.AnalogCalHi = 70000; }, "CAL.HI = 70000",
         "Out of Range: (0 to 65535)"},
        {"text length", [](IndicatorSettings &m) { m.AutoFormat = QByteArray(21, 'a'); },
         "AUT.FMT = \"aaaaaaaaaaaaaaaaaaaaa\"", "Invalid length for AUT.FMT 21, should be between 0..20"},
        {"indicator id", [](IndicatorSettings &m) { m.UnitId = "SCALE-0001X"; }, "ID (Unit name) = \"SCALE-0001X\"",
         "Invalid length for ID (Unit name) 11, should be between 0..10"},
        {"choice with an offset", [](IndicatorSettings &m) { m.WeighMode = 3; }, "TYPE = 3", "Out of Range: (0 to 2)"},
        {"nothing chosen", [](IndicatorSettings &m) { m.Units = -1; }, "UNITS = -1", "Out of Range: (0 to 6)"},
        {"fixed decimals", [](IndicatorSettings &m) { m.ConversionFactor = 1000000; }, "FACTOR = 1000.000",
         "Out of Range: (0.001 to 999.999)"},
    };
    for (const auto &c : cases) {
        // Adds the row name to any failure raised inside this loop iteration.
        SCOPED_TRACE(c.Name);
        // Fresh default models for each row, so only the one changed setting differs.
        IndicatorSettings a, b;
        c.Change(b);
        const std::vector<SettingDifference> d = CompareSettings(a, b);
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(SettingAndValue(d[0]), QString::fromLatin1(c.Setting));
        EXPECT_EQ(d[0].Problem, QString::fromLatin1(c.Problem));
    }
    // The setpoint target below its range, shown with the display decimals.
    IndicatorSettings a, b;
    // Both sides share DecimalPoint 2, so the only difference is the target, and its bounds are
    // shown scaled: -100000 would be -1000.00, below -999.99.
    b.DecimalPoint = 2;
    a.DecimalPoint = 2;
    b.Setpoints[3].Target = -100000;
    const std::vector<SettingDifference> d = CompareSettings(a, b);
    // Exactly one difference also proves that the shared decimal point is not reported.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Problem, QStringLiteral("Out of Range: (-999.99 to 9999.99)"));
    EXPECT_EQ(d[0].Label, QStringLiteral("TARGET (Setpoint 3)"));
}

// IsClockSetting is true for the clock's time values but false for TimeFormat. The order d[0] =
// second, d[1] = format comes from the comparison's page order.
TEST(SettingsCompare, ClockSettingsAreKnownAsSuch)
{
    IndicatorSettings a, b;
    b.ClockSecond = 5;
    b.TimeFormat = 1;
    const std::vector<SettingDifference> d = CompareSettings(a, b);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(IsClockSetting(d[0])) << d[0].Label.toStdString();
    EXPECT_FALSE(IsClockSetting(d[1])) << "the time format is a setting, not the time";
}

// Six dot-separated parts are read as decimal, and colon- or dash-separated parts as hex; the
// result is upper-case two-digit hex pairs joined by colons, e.g. 28 -> 1C. Five parts, a part
// over 255 or a non-hex digit leave the text unchanged.
TEST(SettingsModel, MacAddressIsShownAsHexPairs)
{
    const struct
    {
        const char *Text, *Hex;
    } cases[] = {
        {"0.28.42.21.16.4", "00:1C:2A:15:10:04"},
        {"0.0.0.0.0.0", "00:00:00:00:00:00"},
        {"255.255.255.255.255.255", "FF:FF:FF:FF:FF:FF"},
        {"0:1c:2a:15:10:4", "00:1C:2A:15:10:04"},
        {"00-1C-2A-15-10-04", "00:1C:2A:15:10:04"},
        // Not a MAC address: left as it is.
        {"0.28.42.21.16", "0.28.42.21.16"},
        {"0.28.42.21.16.256", "0.28.42.21.16.256"},
        {"0:1c:2a:15:10:4g", "0:1c:2a:15:10:4g"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IndicatorSettings::MacAddressHex(c.Text), QByteArray(c.Hex)) << c.Text;
}
