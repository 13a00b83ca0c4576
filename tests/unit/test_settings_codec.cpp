// Set-command encoding, the query list and the decoding of settings lines.
#include "settings/IndicatorSettings.h"
#include "SettingsSamples.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>

using namespace settings_test;

namespace {

// Runs BuildSetCommands on an empty list, so the result holds exactly the set lines of this one
// model and nothing left over from an earlier call.
QByteArrayList Encode(const IndicatorSettings &m)
{
    QByteArrayList lines;
    m.BuildSetCommands(lines);
    return lines;
}

// Encodes both models and lets RemoveCommonLines drop from the working lines those it matches in
// the baseline lines; what is left is what the tests treat as the commands that take a device
// holding the baseline to the working model.
QByteArrayList Changed(const IndicatorSettings &working, const IndicatorSettings &baseline)
{
    QByteArrayList a = Encode(working);
    RemoveCommonLines(a, Encode(baseline));
    return a;
}

// ---------------------------------------------------------------- encoding

TEST(SettingsEncode, DistinctValuesLandInTheirFields)
{
    // The whole list is compared, so a value written to the wrong field, a line out of order or an
    // extra line all fail here.
    EXPECT_EQ(Encode(DistinctModel()), DistinctLines());
}

TEST(SettingsEncode, ExtraSerialPortsWithTheirOptionCode)
{
    // Each of these option codes makes the encoder add a BDX10 and a BDX17 line; the loop checks
    // that both appear in the same places for every code.
    for (const int code : {33423360, 34078721, 138346496}) {
        IndicatorSettings m = DistinctModel();
        m.OptionCode = code;
        QByteArrayList expected = DistinctLines();
        // Inserting at the index of the BDX11 line puts BDX10 just before it, keeping the port
        // lines in ascending port order.
        expected.insert(expected.indexOf("BDX11,5,,,,,,,,5011,,\"10.0.0.21\""),
                        "BDX10,4,10,1,7,2,0,1,0");
        // The +1 places BDX17 right after the BDX14 line, again in port order.
        expected.insert(expected.indexOf("BDX14,2,,,,,,,,5014") + 1, "BDX17,5,3,2,8,1,1,0,1");
        const QByteArrayList lines = Encode(m);
        // lines equals DistinctLines plus the two inserted lines, so 70 here means DistinctLines
        // holds 68 lines.
        EXPECT_EQ(lines.size(), 70);
        EXPECT_EQ(lines, expected) << code;
    }
}

TEST(SettingsEncode, ValuesWrittenAsStored)
{
    // A default model with a few fields forced outside their usual values, to show that the
    // encoder neither clamps nor escapes what it writes.
    IndicatorSettings m;
    // A negative target is printed with its sign in the fifth field of LIV3, giving "-50".
    m.Setpoints[3].Target = -50;
    m.Address = 99;                 // out of range, still written
    m.UnitId = "a\"b,c";            // no escaping
    // Bytes above 127 are copied into the PST line unchanged.
    m.HeaderLines[6] = "\xA3\xE9\xFF";
    const QByteArrayList lines = Encode(m);
    EXPECT_TRUE(lines.contains("LIV3,0,1,,-50,0,0,1,0,0,0,0"));
    EXPECT_TRUE(lines.contains("ADR99"));
    // The IDN line comes first, and the raw identifier is placed between quotes as it is, so the
    // embedded quote and comma reach the line untouched.
    EXPECT_EQ(lines.first(), "IDN\"a\"b,c\"");
    EXPECT_TRUE(lines.contains("PST6,\"\xA3\xE9\xFF\""));
}

TEST(SettingsEncode, OnlyChangedLinesRemain)
{
    const IndicatorSettings base = DistinctModel();
    struct Case {
        const char *name;
        std::function<void(IndicatorSettings &)> change;
        QByteArrayList lines;
    };
    // Each case changes one thing in a copy of base and lists the lines expected to remain. A
    // change in the decimal point alters both IAD lines, because each carries it in field 3. The
    // AFT line is emitted twice, so both copies remain.
    const Case cases[] = {
        {"nothing", [](IndicatorSettings &) {}, {}},
        {"header line 2", [](IndicatorSettings &m) { m.HeaderLines[2] = "New"; }, {"PST2,\"New\""}},
        {"decimal point sends both ranges", [](IndicatorSettings &m) { m.DecimalPoint = 3; },
         {"IAD1,12345,3,4,1,55,1", "IAD2,23456,3,5,1,55,1"}},
        {"automatic format sends both AFT lines", [](IndicatorSettings &m) { m.AutoFormat = "X"; },
         {"AFT\"X\"", "AFT\"X\""}},
        {"serial number is not a setting", [](IndicatorSettings &m) { m.SerialNumber = "S1"; }, {}},
        {"calibration values are not settings",
         [](IndicatorSettings &m) { m.DirectSpan = 1; m.LinError[2] = 5; }, {}},
        {"letter case alone is not sent", [](IndicatorSettings &m) { m.HostName = "Z810-A"; }, {}},
        {"one port", [](IndicatorSettings &m) { m.Ports[13].TcpPort = 7; }, {"BDX13,1,,,,,,,,7"}},
        {"serial settings of a TCP port are not written",
         [](IndicatorSettings &m) { m.Ports[4].BaudIndex = 0; m.Ports[4].PortType = 3; }, {}},
    };
    // Every case starts from its own copy of base, so changes from one case never carry into the
    // next.
    for (const Case &c : cases) {
        IndicatorSettings m = base;
        c.change(m);
        EXPECT_EQ(Changed(m, base), c.lines) << c.name;
    }
}

// ---------------------------------------------------------------- query list

TEST(SettingsQueries, ShortList)
{
    QByteArrayList q, h;
    // The short list is built with false; each query gets a head at the same index in h.
    IndicatorSettings().BuildQueryList(false, q, h);
    const QByteArrayList queries = {
        "IDN?", "ADR?", "AOC?", "IAD?1", "IAD?2", "WMD?", "ENU?", "ICR?", "LBT?0", "LBT?1",
        "LBT?2", "LBT?3", "LBT?4", "LBT?5", "MBS?", "MTD?", "ZST?", "CWT?", "LDN?", "LWN?",
        "WFP?", "CLK?", "CFM?", "QAF?", "BRT?", "UNT?"};
    // Indexed queries such as LBT?2 get a head made of the mnemonic, the index and a comma
    // ("LBT2,"). Both IAD queries share the plain head "IAD".
    const QByteArrayList heads = {
        "IDN", "ADR", "AOC", "IAD", "IAD", "WMD", "ENU", "ICR", "LBT0,", "LBT1,",
        "LBT2,", "LBT3,", "LBT4,", "LBT5,", "MBS", "MTD", "ZST", "CWT", "LDN", "LWN",
        "WFP", "CLK", "CFM", "QAF", "BRT", "UNT"};
    EXPECT_EQ(q, queries);
    EXPECT_EQ(h, heads);
}

TEST(SettingsQueries, FullList)
{
    QByteArrayList q, h;
    IndicatorSettings m;
    m.BuildQueryList(true, q, h);
    // 80 = the 26 queries of the short list plus the 54 tail queries checked below.
    ASSERT_EQ(q.size(), 80);
    ASSERT_EQ(h.size(), 80);
    const QByteArrayList tailQueries = {
        "ASF?", "ETH?", "BUZ?", "BDX?0", "BDX?1", "BDX?2", "BDX?3", "BDX?4", "BDX?5", "BDX?6",
        "BDX?7", "BDX?11", "BDX?12", "BDX?13", "BDX?14", "PFT?", "PST?1", "PST?2", "PST?3",
        "PST?4", "PST?5", "PST?6", "PRS?", "AFT?", "FBT?1", "FBT?2", "FBT?3", "RBT?1", "RBT?2",
        "RBT?3", "RBT?4", "RBT?5", "RBT?6", "RBT?7", "RBT?8", "LIC?1", "LIC?2", "LIC?3",
        "LIC?4", "LIC?5", "LIC?6", "LIC?7", "LIC?8", "LIC?9", "LIC?10", "LIV?1", "LIV?2",
        "LIV?3", "LIV?4", "LIV?5", "LIV?6", "LIV?7", "LIV?8", "LIW?"};
    const QByteArrayList tailHeads = {
        "ASF", "ETH", "BUZ", "BDX", "BDX", "BDX", "BDX", "BDX", "BDX", "BDX",
        "BDX", "BDX", "BDX", "BDX", "BDX", "PFT", "PST1,", "PST2,", "PST3,",
        "PST4,", "PST5,", "PST6,", "PRS", "AFT", "FBT1,", "FBT2,", "FBT3,", "RBT1,", "RBT2,",
        "RBT3,", "RBT4,", "RBT5,", "RBT6,", "RBT7,", "RBT8,", "LIC1,", "LIC2,", "LIC3,",
        "LIC4,", "LIC5,", "LIC6,", "LIC7,", "LIC8,", "LIC9,", "LIC10,", "LIV", "LIV",
        "LIV", "LIV", "LIV", "LIV", "LIV", "LIV", "LIW"};
    EXPECT_EQ(q.mid(26), tailQueries);
    EXPECT_EQ(h.mid(26), tailHeads);

    QByteArrayList shortQ, shortH;
    m.BuildQueryList(false, shortQ, shortH);
    // The full list begins with the whole short list, so the flag only appends entries.
    EXPECT_EQ(q.mid(0, 26), shortQ);

    m.OptionCode = 138346496;
    // q and h still hold the previous full list. The size check below depends on BuildQueryList
    // clearing them, which the next test checks directly.
    m.BuildQueryList(true, q, h);
    // This option code adds BDX?10 after BDX?7 and BDX?17 after BDX?14, giving 80 + 2 = 82.
    ASSERT_EQ(q.size(), 82);
    EXPECT_EQ(q.at(q.indexOf("BDX?7") + 1), "BDX?10");
    EXPECT_EQ(q.at(q.indexOf("BDX?14") + 1), "BDX?17");
    // h is indexed with a position found in q, which is valid only because the two lists stay in
    // step, entry for entry.
    EXPECT_EQ(h.at(q.indexOf("BDX?17")), "BDX");
}

TEST(SettingsQueries, ListsAreClearedFirst)
{
    QByteArrayList q = {"old"}, h = {"old", "older"};
    IndicatorSettings().BuildQueryList(false, q, h);
    // If the lists were appended to rather than cleared, the sizes would be 27 and 28.
    EXPECT_EQ(q.size(), 26);
    EXPECT_EQ(h.size(), 26);
}

// ---------------------------------------------------------------- decoding

TEST(SettingsDecode, HandWrittenLinesGiveTheDistinctModel)
{
    IndicatorSettings decoded;
    // Decoding starts from a default model, so every field DistinctModel sets must come from the
    // lines.
    decoded.ApplyLines(DistinctLines());
    const IndicatorSettings expected = DistinctModel();
    // Fields with no set line are copied from expected, so the == compares only what decoding
    // could produce.
    CopyUnencoded(expected, decoded);
    EXPECT_TRUE(decoded == expected) << Dump(decoded) << "\n---\n" << Dump(expected);
}

struct DecodeCase
{
    const char *name;
    QByteArrayList lines;
    // Starts from a copy of the base model and applies only the fields the lines should change. An
    // empty lambda means every line in the case must be rejected.
    std::function<void(IndicatorSettings &)> expect; // what the lines change in the base model
};

// GoogleTest uses this to print a parameter in failure messages; only the name is printed.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsDecodeCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(SettingsDecodeCases, StoresExactlyWhatIsAccepted)
{
    // The base has a non-default value almost everywhere, so that "unchanged"
    // is told apart from "reset to the default".
    IndicatorSettings m = DistinctModel();
    // The base also gets distinct values for fields that IDN, WFP and LDN lines can write, so a
    // case can show whether those lines touched them.
    m.SerialNumber = "SN0";
    m.FirmwareVersion = "0.9";
    m.IdnField4 = "F4";
    m.OptionCode = 77;
    m.ActivePort = 3;
    m.DirectZero = 11;
    m.DirectSpan = 22;
    IndicatorSettings expected = m;
    // The expectation is applied to a copy made before decoding, so both sides start from the same
    // base.
    GetParam().expect(expected);
    m.ApplyLines(GetParam().lines);
    EXPECT_TRUE(m == expected) << Dump(m) << "\n--- expected\n" << Dump(expected);
}

// Fields are checked one by one. A bad value leaves only its own field unchanged, while the other
// fields of that line are still stored, as in the "ZST range out of range" case. A bad index or
// range number rejects the whole line. Several one-based values are stored one lower; for example
// WMD2 stores WeighMode 1.
const DecodeCase DecodeCases[] = {
    {"WMD", {"WMD2,1"}, [](IndicatorSettings &m) { m.WeighMode = 1; m.OperatingMode = 1; }},
    {"IAD1", {"IAD1,6000,2,3,0,0,0"}, [](IndicatorSettings &m) {
         // Field 3 of IAD1 (value 3) is stored as Resolution1 2. Field 4 (value 0) clears
         // HighResolution. Fields 5 and 6 fill the tare limit and the sense check.
         m.FullScale1 = 6000; m.DecimalPoint = 2; m.Resolution1 = 2; m.HighResolution = false;
         m.AdditiveTareLimit = 0; m.SenseLineCheck = 0; }},
    {"IAD2 ignores fields 3, 5, 6, 7", {"IAD2,300000,5,4,0,99,0"}, [](IndicatorSettings &m) {
         // Only full scale and resolution are taken from IAD2, with resolution 4 stored as 3. The
         // decimal point in its field 3 leaves DecimalPoint alone.
         m.FullScale2 = 300000; m.Resolution2 = 3; }},
    {"IAD bad range number", {"IAD3,1,1,1,1,1,1", "IAD0,1"}, [](IndicatorSettings &) {}},
    {"IAD1 HighResolution out of range", {"IAD1,,,,2"}, [](IndicatorSettings &) {}},
    {"LBT", {"LBT2,0", "LBT5,2"}, [](IndicatorSettings &m) { m.KeyMode[2] = 0; m.KeyMode[5] = 2; }},
    {"LBT bad index", {"LBT6,0", "LBT,0"}, [](IndicatorSettings &) {}},
    {"BDX full form", {"BDX0,3,10,2,8,2,1,0,1"}, [](IndicatorSettings &m) {
         auto &p = m.Ports[0];
         // Baud 10 is stored as index 9, data bits 8 as index 1 and stop bits 2 as index 1; parity
         // is stored as sent.
         p.PortType = 3; p.BaudIndex = 9; p.Parity = 2; p.DataBitsIndex = 1;
         p.StopBitsIndex = 1; p.Termination = 1; p.Dtr = 0; p.Hardware = 1; }},
    {"BDX full form reads no port number fields", {"BDX7,9,1,0,7,1,0,0,0,1234,99"}, [](IndicatorSettings &m) {
         auto &p = m.Ports[7];
         // Serial port 7 stores the eight serial fields. Its lowest values map to index 0 (baud 1,
         // data bits 7, stop bits 1), while 1234 and 99 in fields 10 and 11 are not read.
         p.PortType = 9; p.BaudIndex = 0; p.Parity = 0; p.DataBitsIndex = 0;
         p.StopBitsIndex = 0; p.Termination = 0; p.Dtr = 0; p.Hardware = 0; }},
    {"BDX empty baud field", {"BDX0,0,,0,8,1,0,0,1"}, [](IndicatorSettings &m) {
         // An empty baud field keeps the old BaudIndex, while the other fields are still stored.
         auto &p = m.Ports[0];
         p.PortType = 0; p.Parity = 0; p.DataBitsIndex = 1; p.StopBitsIndex = 0;
         p.Termination = 0; p.Dtr = 0; p.Hardware = 1; }},
    {"BDX outgoing UDP", {"BDX11,4,,,,,,,,5000,,\"10.0.0.9\""}, [](IndicatorSettings &m) {
         // Network port 11 leaves fields 3 to 9 empty. The TCP port comes from field 10 and the
         // quoted destination from field 12.
         m.Ports[11].PortType = 4; m.Ports[11].TcpPort = 5000; m.Ports[11].DestAddress = "10.0.0.9"; }},
    {"BDX destination too short", {"BDX12,1,,,,,,,,1,,\"1.2.3\""}, [](IndicatorSettings &m) {
         // The destination "1.2.3" is rejected as too short, but the type and the TCP port are
         // still stored.
         m.Ports[12].PortType = 1; m.Ports[12].TcpPort = 1; }},
    {"BDX TCP input keeps its type", {"BDX4,,,,,,,,,2222,0"}, [](IndicatorSettings &m) {
         // An empty type field keeps the port's type, and a time-out of 0 is accepted.
         m.Ports[4].TcpPort = 2222; m.Ports[4].Timeout = 0; }},
    {"BDX TCP type range", {"BDX5,6,,,,,,,,1,86400", "BDX13,5,,,,,,,,65535,,\"10.9.9.9\""},
     [](IndicatorSettings &m) {
         // Type 6 is refused for port 5, but port 1 and the time-out 86400, its upper limit, are
         // stored.
         m.Ports[5].TcpPort = 1; m.Ports[5].Timeout = 86400;
         // 65535 is accepted as the highest TCP port.
         m.Ports[13].PortType = 5; m.Ports[13].TcpPort = 65535; }},
    {"BDX TCP time-out and port ranges", {"BDX4,,,,,,,,,65536,86401"}, [](IndicatorSettings &) {}},
    {"BDX bad port number", {"BDX18,1", "BDX-1,1", "BDX,1"}, [](IndicatorSettings &) {}},
    {"PST", {"PST3,\"New, header\""}, [](IndicatorSettings &m) { m.HeaderLines[3] = "New, header"; }},
    {"PST longest text", {"PST1,\"123456789012345678901234567890\"", "PST2,\"1234567890123456789012345678901\""},
     [](IndicatorSettings &m) { m.HeaderLines[1] = "123456789012345678901234567890"; }},
    {"PST bad index", {"PST0,\"x\"", "PST7,\"x\""}, [](IndicatorSettings &) {}},
    {"LIV", {"LIV1,2,1,,1000,0,20,1,0,0,0,0"}, [](IndicatorSettings &m) {
         // Source 1 and logic 1 are stored as 0. Field 4 is skipped, and the remaining fields map
         // in order to target, inflight, hysteresis, lock, alarm, timing and reset.
         auto &s = m.Setpoints[1];
         s.SetpointType = 2; s.Source = 0; s.Target = 1000; s.Inflight = 0; s.Hysteresis = 20;
         s.Logic = 0; s.Lock = 0; s.Alarm = 0; s.Timing = 0; s.Reset = 0; }},
    {"LIV ranges", {"LIV2,12,3,,-100000,1000000,-1,3,2,5,4,3"}, [](IndicatorSettings &) {}},
    {"LIV field 4 not read", {"LIV8,,,77,-99999"}, [](IndicatorSettings &m) { m.Setpoints[8].Target = -99999; }},
    {"LIV bad index", {"LIV9,1", "LIV0,1"}, [](IndicatorSettings &) {}},
    {"PRS", {"PRS,3,1,0,0,1,0,2,3,0"}, [](IndicatorSettings &m) {
         // Field 1 is empty and unused. Print type 3 is stored as 2, auto type 1 as 0 and auto
         // source 1 as 0.
         m.PrintType = 2; m.AutoType = 0; m.SpaceColumns = 0; m.SpaceRows = 0; m.AutoSource = 0;
         m.PrintInterlock = 0; m.AutoStartChar = 2; m.AutoEndChar1 = 3; m.AutoEndChar2 = 0; }},
    {"PRS ignores field 1", {"PRS7,8,6,20,10,4,2,255,255,255"}, [](IndicatorSettings &m) {
         // The leading 7 is ignored. Each other field is at its upper limit: 8 is stored as 7, 6
         // as 5, 4 as 3, and the three characters as 255.
         m.PrintType = 7; m.AutoType = 5; m.SpaceColumns = 20; m.SpaceRows = 10; m.AutoSource = 3;
         m.PrintInterlock = 2; m.AutoStartChar = 255; m.AutoEndChar1 = 255; m.AutoEndChar2 = 255; }},
    {"ZST", {"ZST0,0,4,0"}, [](IndicatorSettings &m) {
         // The zero range is sent one-based, so 4 is stored as 3.
         m.AutoZero = 0; m.ZeroTrack = 0; m.ZeroRange = 3; m.ZeroBand = 0; }},
    {"ZST range out of range", {"ZST0,0,5,0"}, [](IndicatorSettings &m) {
         // Range 5 is refused, while the other three ZST fields are still stored.
         m.AutoZero = 0; m.ZeroTrack = 0; m.ZeroBand = 0; }},
    {"LIC both values", {"LIC3,-20,5000"}, [](IndicatorSettings &m) { m.LinError[3] = -20; m.LinWeight[3] = 5000; }},
    {"LIC error out of range", {"LIC3,200,5000"}, [](IndicatorSettings &) {}},
    {"LIC weight missing", {"LIC3,-20"}, [](IndicatorSettings &) {}},
    {"LIC bad index", {"LIC11,1,1", "LIC0,1,1"}, [](IndicatorSettings &) {}},
    {"LIC limits", {"LIC10,150,999999", "LIC1,-150,-99999"}, [](IndicatorSettings &m) {
         // Errors are accepted from -150 to 150 and weights from -99999 to 999999. Both values
         // must be present, as the "weight missing" case shows.
         m.LinError[10] = 150; m.LinWeight[10] = 999999; m.LinError[1] = -150; m.LinWeight[1] = -99999; }},
    {"IDN", {"IDN\"U1\",\"SN123\",\"1.2.3\",\"Z810 board\",33423360"}, [](IndicatorSettings &m) {
         // The four quoted texts are stored without their quotes, and the fifth field becomes the
         // option code.
         m.UnitId = "U1"; m.SerialNumber = "SN123"; m.FirmwareVersion = "1.2.3";
         m.IdnField4 = "Z810 board"; m.OptionCode = 33423360; }},
    {"IDN lengths", {"IDN\"12345678901\",\"\",\"1234567\",\"123456789012345678901\",-1"},
     [](IndicatorSettings &) {}},
    {"IDN empty identifier", {"IDN\"\""}, [](IndicatorSettings &m) { m.UnitId = ""; }},
    {"ETH", {"ETH1,\"192.168.100.200\",\"255.255.255.0\",\"1.2.3.4\",\"5.6.7.8\",\"9.9.9.9\","
             "\"00.11.22.33.44.55\",\"\",\"\",\"4.4.4.4\""}, [](IndicatorSettings &m) {
         // A first field of 1 sets Dhcp. Empty quoted texts are accepted and clear HostName and
         // SearchDomain.
         m.Dhcp = true; m.IpAddress = "192.168.100.200"; m.Netmask = "255.255.255.0";
         m.Gateway = "1.2.3.4"; m.Dns1 = "5.6.7.8"; m.Dns2 = "9.9.9.9";
         m.MacAddress = "00.11.22.33.44.55"; m.HostName = ""; m.SearchDomain = ""; m.Dns3 = "4.4.4.4"; }},
    {"ETH address of 16 characters", {"ETH9,\"192.168.100.2001\",\"1.1.1.1\""}, [](IndicatorSettings &m) {
         // A 16-character address is refused and Dhcp 9 is ignored, but the netmask in the next
         // field is still stored.
         m.Netmask = "1.1.1.1"; }},
    {"BUZ", {"BUZ0"}, [](IndicatorSettings &m) { m.BuzzerEnable = false; }},
    {"BUZ out of range", {"BUZ2", "BUZ"}, [](IndicatorSettings &) {}},
    {"WFP", {"WFP9999"}, [](IndicatorSettings &m) { m.ActivePort = 9999; }},
    {"WFP out of range", {"WFP10000", "WFP?"}, [](IndicatorSettings &) {}},
    {"LDN LWN", {"LDN-32000", "LWN32001"}, [](IndicatorSettings &m) { m.DirectZero = -32000; }},
    {"QAF", {"QAF1,2097,12,31"}, [](IndicatorSettings &m) {
         // Each value here is the highest the decoder accepts for its field; the next case goes
         // one step beyond each limit.
         m.QaEnable = 1; m.QaDay = 2097; m.QaMonth = 12; m.QaYear = 31; }},
    {"QAF ranges", {"QAF2,2098,0,0", "QAF,,13,32"}, [](IndicatorSettings &) {}},
    {"CLK", {"CLK23,59,59,0,1,99"}, [](IndicatorSettings &m) {
         // Day 0 is accepted, but month must be at least 1.
         m.ClockHour = 23; m.ClockMinute = 59; m.ClockSecond = 59; m.ClockDay = 0;
         m.ClockMonth = 1; m.ClockYear = 99; }},
    {"CLK ranges", {"CLK24,60,60,32,0,100"}, [](IndicatorSettings &) {}},
    {"MBS port range", {"MBS0,501"}, [](IndicatorSettings &m) { m.ModbusEndian = 0; }},
    {"UNT factor range", {"UNT6,5,0,0"}, [](IndicatorSettings &m) {
         // The conversion factor 0 is refused, while the other three fields are stored.
         m.SecondaryUnits = 6; m.TertiaryUnits = 5; m.ShowLbOz = 0; }},
    {"AOC", {"AOC0,3,0,65535,0,0,0"}, [](IndicatorSettings &m) {
         // 65535 is accepted in both calibration fields.
         m.AnalogType = 0; m.AnalogSource = 3; m.AnalogCalLo = 0; m.AnalogCalHi = 65535;
         m.AocField5 = 0; m.AnalogAbsolute = 0; m.AnalogClip = 0; }},
    {"ICR range", {"ICR9", "ICR101"}, [](IndicatorSettings &) {}},
    {"decimal point is ignored", {"CWT12.5"}, [](IndicatorSettings &m) { m.CalWeight = 125; }},
    {"AFT longest text", {"AFT\"12345678901234567890\"", "AFT\"123456789012345678901\""},
     [](IndicatorSettings &m) { m.AutoFormat = "12345678901234567890"; }},
    {"later line wins field by field", {"ZST1,2,3,40", "ZST0,,,41"}, [](IndicatorSettings &m) {
         // Empty fields in the second line keep the values from the first line, so the result
         // mixes both lines: AutoZero and ZeroBand from the second, ZeroTrack and the range (3
         // stored as 2) from the first.
         m.AutoZero = 0; m.ZeroTrack = 2; m.ZeroRange = 2; m.ZeroBand = 41; }},
    {"no mnemonic", {"ADR", "AD", "", "adr5", "Adr5", " ADR5", "XYZ1", "AE85"}, [](IndicatorSettings &) {}},
    {"other fields of a line still taken", {"ASF15,1"}, [](IndicatorSettings &m) { m.Jitter = 1; }},
};

INSTANTIATE_TEST_SUITE_P(Lines, SettingsDecodeCases, testing::ValuesIn(DecodeCases),
                         [](const testing::TestParamInfo<DecodeCase> &info) {
                             // GoogleTest names may hold only letters, digits and underscores. For
                             // example, case 2 becomes "IAD2_ignores_fields_3__5__6__7_2", and the
                             // index keeps names unique.
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST(SettingsDecode, MnemonicCode)
{
    // The first three characters are read as base-26 digits with 'A' = 0, and any later characters
    // are ignored.
    EXPECT_EQ(IndicatorSettings::MnemonicCode("AAA"), 0);
    // For ADR, A = 0, D = 3 and R = 17, giving (0*26+3)*26+17 = 95.
    EXPECT_EQ(IndicatorSettings::MnemonicCode("ADR5"), (0 * 26 + 3) * 26 + 17);
    // 26*26*26 - 1 = 17575, the largest code.
    EXPECT_EQ(IndicatorSettings::MnemonicCode("ZZZ"), 26 * 26 * 26 - 1);
    EXPECT_EQ(IndicatorSettings::MnemonicCode("ZS"), -1);
    // Fewer than three characters, or lower-case letters, give -1.
    EXPECT_EQ(IndicatorSettings::MnemonicCode("zst"), -1);
    // Same number by the formula as ADR, but not a mnemonic.
    EXPECT_EQ(IndicatorSettings::MnemonicCode("AE8"), -1);
}

TEST(SettingsDecode, HasBuildSettings)
{
    // A list counts if any line starts with one of the mnemonics tested as true here; ADR and PST
    // lines alone do not. Lower-case or too-short lines are not mnemonics.
    const struct { QByteArrayList lines; bool has; } cases[] = {
        {{}, false},
        {{"ADR5", "PST1,\"x\""}, false},
        {{"ADR5", "ZST0,0,4,0"}, true},
        {{"CWT1"}, true}, {{"ENU1"}, true}, {{"IAD1,1"}, true}, {{"ICR50"}, true},
        {{"LBT0,1"}, true}, {{"MTD1"}, true}, {{"WMD1,0"}, true},
        {{"cwt1", "CW"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IndicatorSettings::HasBuildSettings(c.lines), c.has) << c.lines.join(' ').constData();
}

// ---------------------------------------------------------------- round trip

// A model with every encoded field at a value the decoder accepts, chosen by
// Pick(min, max) for numbers and Text(minLen, maxLen) for texts.
IndicatorSettings ModelInRange(const std::function<int(int, int)> &Pick,
                       const std::function<QByteArray(int, int)> &Text, int OptionCode)
{
    // Pick and Text are called in a fixed order, so with the random picker a given seed always
    // yields the same model. Reordering these calls changes every generated model.
    IndicatorSettings m;
    m.OptionCode = OptionCode;
    m.UnitId = Text(0, 10);
    m.Address = Pick(0, 31);
    // Values sent one-based are picked in their sent range and lowered by one, so lo and hi are
    // the bounds the decoder checks on the wire. For example, ZeroRange gets 0..3 for the accepted
    // 1..4.
    m.WeighMode = Pick(1, 3) - 1;
    m.OperatingMode = Pick(0, 2);
    m.DecimalPoint = Pick(0, 5);
    m.FullScale1 = Pick(0, 999999);
    m.FullScale2 = Pick(0, 999999);
    m.Resolution1 = Pick(1, 7) - 1;
    m.Resolution2 = Pick(1, 7) - 1;
    m.HighResolution = Pick(0, 1) == 1;
    m.AdditiveTareLimit = Pick(0, 999999);
    m.SenseLineCheck = Pick(0, 1);
    m.SyncFrequency = Pick(10, 100);
    m.Units = Pick(0, 6);
    m.CalWeight = Pick(0, 999999);
    m.FilterAverage = Pick(0, 14);
    m.Jitter = Pick(0, 2);
    m.Motion = Pick(0, 15);
    m.AutoZero = Pick(0, 1);
    m.ZeroTrack = Pick(0, 15);
    m.ZeroRange = Pick(1, 4) - 1;
    m.ZeroBand = Pick(0, 999999);
    for (int &k : m.KeyMode)
        k = Pick(0, 2);
    for (int &f : m.FunctionKey)
        f = Pick(0, 14);
    for (int &r : m.RemoteInput)
        r = Pick(0, 22);
    m.SecondaryUnits = Pick(0, 6);
    m.TertiaryUnits = Pick(0, 5);
    m.ConversionFactor = Pick(1, 999999);
    m.ShowLbOz = Pick(0, 1);
    m.BuzzerEnable = Pick(0, 1) == 1;
    m.Brightness = Pick(0, 100);
    for (SetpointSettings &s : m.Setpoints) {
        s.SetpointType = Pick(0, 11);
        s.Source = Pick(1, 2) - 1;
        s.Logic = Pick(1, 2) - 1;
        s.Lock = Pick(0, 1);
        s.Alarm = Pick(0, 4);
        s.Timing = Pick(0, 3);
        s.Reset = Pick(0, 2);
        s.Inflight = Pick(0, 999999);
        s.Hysteresis = Pick(0, 999999);
        s.Target = Pick(-99999, 999999);
    }
    m.JogOnTime = Pick(100, 60000);
    m.JogOffTime = Pick(100, 60000);
    m.JogsPerSet = Pick(1, 20);
    m.MaxJogSets = Pick(0, 20);
    m.FeederType = Pick(0, 1);
    m.DelayCheck = Pick(0, 60000);
    m.Dhcp = Pick(0, 1) == 1;
    m.IpAddress = Text(7, 15);
    m.Netmask = Text(7, 15);
    m.Gateway = Text(7, 15);
    m.Dns1 = Text(7, 15);
    m.Dns2 = Text(7, 15);
    m.MacAddress = Text(7, 23);
    m.HostName = Text(0, 64);
    m.SearchDomain = Text(0, 255);
    m.Dns3 = Text(7, 15);
    for (int p = 0; p < PortCount; ++p) {
        PortSettings &port = m.Ports[std::size_t(p)];
        // Ports 4, 5 and 11 to 14 are network ports and accept only types 0 to 5, as the "BDX TCP
        // type range" case shows.
        const bool network = (p >= 4 && p <= 5) || (p >= 11 && p <= 14);
        port.PortType = network ? Pick(0, 5) : Pick(0, 9);
        port.BaudIndex = Pick(1, 10) - 1;
        port.Parity = Pick(0, 2);
        port.DataBitsIndex = Pick(7, 8) - 7;
        port.StopBitsIndex = Pick(1, 2) - 1;
        port.Termination = Pick(0, 1);
        port.Dtr = Pick(0, 1);
        port.Hardware = Pick(0, 1);
        port.TcpPort = Pick(0, 65535);
        port.Timeout = Pick(0, 86400);
        port.DestAddress = Text(7, 15);
    }
    for (QByteArray &h : m.HeaderLines)
        h = Text(0, 30);
    m.PrintFormat = Text(0, 100);
    m.AutoFormat = Text(0, 20);
    m.PrintType = Pick(1, 8) - 1;
    m.AutoType = Pick(1, 6) - 1;
    m.SpaceColumns = Pick(0, 20);
    m.SpaceRows = Pick(0, 10);
    m.AutoSource = Pick(1, 4) - 1;
    m.PrintInterlock = Pick(0, 2);
    m.AutoStartChar = Pick(0, 255);
    m.AutoEndChar1 = Pick(0, 255);
    m.AutoEndChar2 = Pick(0, 255);
    m.ModbusEndian = Pick(0, 1);
    // 501 is refused by the decoder, so the lowest port picked is 502.
    m.ModbusPort = Pick(502, 65535);
    m.AnalogType = Pick(0, 1);
    m.AnalogSource = Pick(0, 3);
    m.AnalogCalLo = Pick(0, 65535);
    m.AnalogCalHi = Pick(0, 65535);
    m.AocField5 = Pick(0, 2);
    m.AnalogAbsolute = Pick(0, 1);
    m.AnalogClip = Pick(0, 1);
    m.ClockHour = Pick(0, 23);
    m.ClockMinute = Pick(0, 59);
    m.ClockSecond = Pick(0, 59);
    m.ClockDay = Pick(0, 31);
    m.ClockMonth = Pick(1, 12);
    m.ClockYear = Pick(0, 99);
    m.TimeFormat = Pick(0, 1);
    m.DateFormat = Pick(0, 5);
    m.QaEnable = Pick(0, 1);
    m.QaDay = Pick(0, 2097);
    m.QaMonth = Pick(1, 12);
    m.QaYear = Pick(1, 31);
    return m;
}

// Any byte but the double quote (which ends a quoted text), the line ends and
// NUL; commas and bytes above 127 included.
QByteArray TextOf(int Length, std::mt19937 &Rng)
{
    // Built once, on the first call. It holds 0x20 to 0xFF, which is 224 bytes, minus the two
    // excluded ones, leaving 222.
    static const QByteArray alphabet = [] {
        QByteArray a;
        // Every byte a text may hold: not '"' (it ends the text), not ';' and
        // no control character (never sent).
        for (int c = 0x20; c < 256; ++c)
            if (c != '"' && c != ';')
                a.append(char(c));
        return a;
    }();
    QByteArray t;
    for (int i = 0; i < Length; ++i)
        t.append(alphabet.at(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(Rng)));
    return t;
}

void ExpectRoundTrip(const IndicatorSettings &original, const char *what)
{
    // The round trip is checked twice. Re-encoding must reproduce the same lines, which catches a
    // field the decoder drops. Then the models must be equal.
    const QByteArrayList lines = Encode(original);
    IndicatorSettings decoded;
    // The encoded IDN line holds only the identifier, so the option code is copied first. Without
    // it, the extra port lines would not appear in the re-encoding.
    decoded.OptionCode = original.OptionCode;
    decoded.ApplyLines(lines);
    EXPECT_EQ(Encode(decoded), lines) << what;
    // Fields without a set line cannot survive the trip, so they are copied before comparing.
    CopyUnencoded(original, decoded);
    EXPECT_TRUE(decoded == original) << what << "\n" << Dump(decoded) << "\n---\n" << Dump(original);
}

TEST(SettingsRoundTrip, LowestValuesAndShortestTexts)
{
    std::mt19937 rng(1);
    for (const int code : {0, 34078721}) {
        // Each field gets its lowest accepted value and each text its shortest length. The second
        // option code adds the extra ports.
        ExpectRoundTrip(ModelInRange([](int lo, int) { return lo; },
                                     [&](int lo, int) { return TextOf(lo, rng); }, code),
                        "lowest");
    }
}

TEST(SettingsRoundTrip, HighestValuesAndLongestTexts)
{
    std::mt19937 rng(2);
    for (const int code : {0, 33423360}) {
        // Each field gets its highest value and each text its longest length, such as 255 bytes
        // for SearchDomain.
        ExpectRoundTrip(ModelInRange([](int, int hi) { return hi; },
                                     [&](int, int hi) { return TextOf(hi, rng); }, code),
                        "highest");
    }
}

TEST(SettingsRoundTrip, RandomValuesInRange)
{
    // A fixed seed makes any failing model reproducible.
    std::mt19937 rng(20260101);
    for (int i = 0; i < 200; ++i) {
        // Odd iterations use the extra-port option code, so both port layouts are covered.
        const int code = i % 2 ? 138346496 : 0;
        const IndicatorSettings m = ModelInRange(
            [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); },
            [&](int lo, int hi) {
                return TextOf(std::uniform_int_distribution<int>(lo, hi)(rng), rng);
            },
            code);
        ExpectRoundTrip(m, "random");
        // Stops after the first failing model instead of printing up to 200 dumps.
        if (HasFailure())
            break;
    }
}

} // namespace
