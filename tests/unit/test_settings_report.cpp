// The settings report: which lines appear, in which order, and how values,
// choices, ports and setpoints are written.
#include "common/CaseName.h"
#include "settings/SettingsReport.h"
#include "link/PrintableText.h"
#include "settings/IndicatorSettings.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Option code under which the report adds the SER.1 and SER.2 port lines; the port test compares
// the output with and without it.
constexpr int ExtraPortsOption = 0x01FE0000;

// Builds a report from the model's own control texts in the C locale, so those texts use a point
// whatever Separator is. Separator is passed through for the scaled values and the conversion
// factor.
QByteArrayList Report(const IndicatorSettings &Model, char Separator = '.')
{
    // BuildSettingsReport fills a list that the caller owns; the last test shows that a list
    // passed in again is emptied first.
    QByteArrayList lines;
    BuildSettingsReport(Model, ShownControlTexts(Model, QLocale::c()), Separator, lines);
    return lines;
}

// The lines that start with Prefix, in order.
QByteArrayList Starting(const QByteArrayList &Lines, const QByteArray &Prefix)
{
    QByteArrayList out;
    for (const QByteArray &l : Lines)
        if (l.startsWith(Prefix))
            out << l;
    return out;
}

// The line after the one that equals Line; empty when there is none.
QByteArray After(const QByteArrayList &Lines, const QByteArray &Line)
{
    const qsizetype i = Lines.indexOf(Line);
    return i >= 0 && i + 1 < Lines.size() ? Lines.at(i + 1) : QByteArray("<none>");
}

// Joining with LF lets a whole block be compared as one string, so a failure prints the full block
// side by side.
QByteArray Joined(const QByteArrayList &Lines) { return Lines.join('\n'); }

// Checks the identification line, the address line and the blank line after them. Then it checks
// that the section headers come in a fixed order, each one after an empty line.
TEST(SettingsReport, SectionsInOrderAfterTheIdentification)
{
    IndicatorSettings m;
    m.SerialNumber = "123456";
    m.FirmwareVersion = "2.31";
    m.UnitId = "SCALE7";
    m.Address = 12;
    const QByteArrayList lines = Report(m);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Z810 SN:123456 Version 2.31 ID: SCALE7");
    EXPECT_EQ(lines[1], "Address = 12");
    EXPECT_EQ(lines[2], "");
    QByteArrayList sections;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].startsWith(" --- ")) {
            EXPECT_EQ(lines[i - 1], "") << "an empty line before " << lines[i].constData();
            sections << lines[i];
        }
    EXPECT_EQ(Joined(sections), Joined({" --- BUILD ---", " --- OPTION ---", " --- SPECIAL ---",
                                        " --- ETHERNET ---", " --- SERIAL ---", " --- SETPOINT ---",
                                        " --- SETPOINT OPTIONS ---", " --- ANALOG ---", " --- CLOCK ---",
                                        " --- MAINTENANCE ---"}));
    // The clock prints year, month, day; the maintenance date the same way.
    m.ClockDay = 4;
    // Each date field gets a different number so that a swapped order of year, month and day would
    // show.
    m.ClockMonth = 5;
    m.ClockYear = 26;
    m.QaDay = 9;
    m.QaMonth = 10;
    m.QaYear = 27;
    const QByteArrayList dated = Report(m);
    // The six lines after the CLOCK header are hour, minute and second, all still 0, then year 26,
    // month 5 and day 4. Year comes first although the day was set first.
    EXPECT_EQ(Joined(dated.mid(dated.indexOf(" --- CLOCK ---") + 1, 6)),
              "  Hour: 0\n  Minute: 0\n  Second: 0\n  Year: 26\n  Month: 5\n  Day: 4");
    // The maintenance date is the report's last three lines, with no hour, minute or second.
    EXPECT_EQ(Joined(dated.mid(dated.size() - 3)), "  Year: 27\n  Month: 10\n  Day: 9");
}

// A weigh mode number, the text expected after "Weighing Mode:", and whether a Max2 line should
// follow Max1.
struct RangeCase
{
    int WeighMode;
    const char *ModeText;
    bool SecondRange;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const RangeCase &Case, std::ostream *Out) { *Out << Case.ModeText; }

class ReportRanges : public testing::TestWithParam<RangeCase>
{
};

TEST_P(ReportRanges, SecondRangeOnlyForDualModes)
{
    // Resolution indexes 1 and 3 print as e1 = 2 and e2 = 10, so the division comes from a list by
    // index. The full scales print as given because DecimalPoint is left at its default.
    const RangeCase &c = GetParam();
    IndicatorSettings m;
    m.WeighMode = c.WeighMode;
    m.FullScale1 = 3000;
    m.Resolution1 = 1;
    m.FullScale2 = 6000;
    m.Resolution2 = 3;
    const QByteArrayList lines = Report(m);
    // The mode line directly follows the BUILD header, and "Units: kg" comes from the model's
    // default units.
    EXPECT_EQ(After(lines, " --- BUILD ---"), QByteArray("  Weighing Mode: ") + c.ModeText);
    EXPECT_EQ(After(lines, "  Units: kg"), "  Max1 = 3000, e1 = 2");
    // Single mode and an unlisted mode go straight to the High Resolution line. Only the two dual
    // modes put the Max2 line between.
    EXPECT_EQ(After(lines, "  Max1 = 3000, e1 = 2"),
              c.SecondRange ? "  Max2 = 6000, e2 = 10" : "  High Resolution: off");
}

INSTANTIATE_TEST_SUITE_P(Modes, ReportRanges,
                         testing::Values(RangeCase{0, "Single", false}, RangeCase{1, "Dual Range", true},
                                         RangeCase{2, "Dual Interval", true},
                                         // No item: the number, and no second range.
                                         RangeCase{5, "5", false}),
    [](const auto &Info) { return CaseName::Clean(Info.param.ModeText, Info.index); });

// Decimal places and separator, with the expected Max1 line and the expected joined line of the
// three scaled extras.
struct DecimalCase
{
    int Decimals;
    char Separator;
    const char *Max1;
    const char *Extras; // Additive tare 12345, zero band 7, conversion factor 2205
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const DecimalCase &Case, std::ostream *Out) { *Out << Case.Decimals << " decimals, '" << Case.Separator << "'"; }

class ReportDecimals : public testing::TestWithParam<DecimalCase>
{
};

// Trace for 2 places: 30000 prints as 300.00, and resolution index 2, which is division 5, prints
// as 0.05. The additive tare 12345 becomes 123.45 and the zero band 7 becomes 0.07. The conversion
// factor 2205 prints with three decimals, as 2.205, whatever the decimal places are.
TEST_P(ReportDecimals, ScaledValuesAndDivisionsFollowTheDecimalPlaces)
{
    const DecimalCase &c = GetParam();
    IndicatorSettings m;
    m.DecimalPoint = c.Decimals;
    m.FullScale1 = 30000;
    m.Resolution1 = 2;
    m.AdditiveTareLimit = 12345;
    m.ZeroBand = 7;
    m.ConversionFactor = 2205;
    const QByteArrayList lines = Report(m, c.Separator);
    EXPECT_EQ(After(lines, "  Units: kg"), c.Max1);
    // Only the last word of the Zero Tracking line is kept, so only the zero band value is
    // compared. value(0) gives an empty array when no line starts with the prefix, and the pieces
    // are joined with " | ".
    const QByteArray extras = Starting(lines, "  Additive Tare Maximum:").value(0) + " | " +
                              Starting(lines, "  Zero Tracking:").value(0).split(' ').last() + " | " +
                              Starting(lines, "  Conversion Factor:").value(0);
    EXPECT_EQ(extras, c.Extras);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReportDecimals,
    testing::Values(
        DecimalCase{0, '.', "  Max1 = 30000, e1 = 5",
                    "  Additive Tare Maximum: 12345 | 7 | "
                    "  Conversion Factor: 2.205"},
        DecimalCase{1, '.', "  Max1 = 3000.0, e1 = 0.5",
                    "  Additive Tare Maximum: 1234.5 | 0.7 |   Conversion Factor: 2.205"},
        DecimalCase{2, '.', "  Max1 = 300.00, e1 = 0.05",
                    "  Additive Tare Maximum: 123.45 | 0.07 |   Conversion Factor: 2.205"},
        DecimalCase{3, '.', "  Max1 = 30.000, e1 = 0.005",
                    "  Additive Tare Maximum: 12.345 | 0.007 |   Conversion Factor: 2.205"},
        DecimalCase{4, '.', "  Max1 = 3.0000, e1 = 0.0005",
                    "  Additive Tare Maximum: 1.2345 | 0.0007 |   Conversion Factor: 2.205"},
        DecimalCase{5, '.', "  Max1 = 0.30000, e1 = 0.00005",
                    "  Additive Tare Maximum: 0.12345 | 0.00007 |   Conversion Factor: 2.205"},
        // The chosen separator, also in the factor's fixed three decimals.
        DecimalCase{2, ',', "  Max1 = 300,00, e1 = 0,05",
                    "  Additive Tare Maximum: 123,45 | 0,07 |   Conversion Factor: 2,205"}),
    [](const auto &Info) {
        // Names such as "2_Point" and "2_Comma" keep the two 2-place cases apart.
        return std::to_string(Info.param.Decimals) + (Info.param.Separator == ',' ? "_Comma" : "_Point");
    });

TEST(SettingsReport, OneLinePerPortByKindAndTheExtraPortsOnlyWhereTheHardwareHasThem)
{
    IndicatorSettings m;
    // Each serial field is an index into a list, as the expected text shows. Baud 9 prints 115200,
    // parity 2 Even, data bits 0 gives 7 and stop bits 1 gives 2. Termination 1 is terminated, DTR
    // 1 is On, and Hardware 0 is RS485, while the untouched ports show RS232.
    PortSettings &serial = m.Ports[0];
    serial.PortType = 6;
    serial.BaudIndex = 9;
    serial.Parity = 2;
    serial.DataBitsIndex = 0;
    serial.StopBitsIndex = 1;
    serial.Termination = 1;
    serial.Dtr = 1;
    serial.Hardware = 0;
    // Index to label, as the expected text shows: 0 to 3 are the four SER.M ports, 4 and 5 are
    // TCP.IN, 6 is SER.SLV and 7 is SER.HST. 10 is SER.1, 11 and 12 are UDP.O, 13 and 14 are
    // UDP.IN, and 17 is SER.2. Ports 8, 9, 15 and 16 get no line.
    m.Ports[4].TcpPort = 2222;
    m.Ports[4].Timeout = 30;
    // Each port kind has its own list of types. Type 3 prints Print on TCP, 1 and 5 print Auto.lo
    // UDP and Net UDP on UDP.O, and 4 and 0 print Single and Off on UDP.IN. Port 4 has no Type
    // part at all.
    m.Ports[5] = {.PortType = 3, .TcpPort = 2223, .Timeout = 0, .DestAddress = {}};
    m.Ports[11] = {.PortType = 1, .TcpPort = 4001, .DestAddress = "192.168.1.20"};
    m.Ports[12] = {.PortType = 5, .TcpPort = 5000, .DestAddress = "10.0.0.9"};
    m.Ports[13] = {.PortType = 4, .TcpPort = 6000, .DestAddress = {}};
    m.Ports[14].PortType = 0;
    m.Ports[17].PortType = 8;
    // A type no list names (the decoder takes 0..9): its number.
    m.Ports[7].PortType = 9;

    const QByteArray expected =
        "  Serial SER.M.1A: MB Legacy, 115200 baud, Even parity, 7 data bits, 2 stop bits, "
        "RS485 terminated, DTR On, RS485\n"
        "  Serial SER.M.1B: Off, 9600 baud, No parity, 8 data bits, 1 stop bits, RS485 unterminated, "
        "DTR Off, RS232\n"
        "  Serial SER.M.2A: Off, 9600 baud, No parity, 8 data bits, 1 stop bits, RS485 unterminated, "
        "DTR Off, RS232\n"
        "  Serial SER.M.2B: Off, 9600 baud, No parity, 8 data bits, 1 stop bits, RS485 unterminated, "
        "DTR Off, RS232\n"
        "  Serial TCP.IN.1: Port: 2222 Timeout: 30\n"
        "  Serial TCP.IN.2: Type: Print Port: 2223 Timeout: 0\n"
        "  Serial SER.SLV: Off, 9600 baud, No parity, 8 data bits, 1 stop bits, RS485 unterminated, "
        "DTR Off, RS232\n"
        "  Serial SER.HST: 9, 9600 baud, No parity, 8 data bits, 1 stop bits, RS485 unterminated, "
        "DTR Off, RS232\n"
        "%SER.1%"
        "  Serial UDP.O.1: Type: Auto.lo UDP Destination: 192.168.1.20:4001\n"
        "  Serial UDP.O.2: Type: Net UDP Destination: 10.0.0.9:5000\n"
        "  Serial UDP.IN.1: Type: Single Port: 6000\n"
        "  Serial UDP.IN.2: Type: Off Port: 0\n"
        "%SER.2%";
    // Keeps only the port lines, each ending in one LF, so the whole set compares as one string.
    const auto serialLines = [](const IndicatorSettings &Model) {
        QByteArray out;
        for (const QByteArray &l : Starting(Report(Model), "  Serial "))
            out += l + '\n';
        return out;
    };
    // Without the option both markers vanish: SER.1 and SER.2 print no line, although Ports[17]
    // has a type.
    EXPECT_EQ(serialLines(m), QByteArray(expected).replace("%SER.1%", "").replace("%SER.2%", ""));

    // With the option, SER.1 follows SER.HST and SER.2 follows UDP.IN.2. Ports[10].Hardware = 0
    // makes SER.1 show RS485, and type 8 on Ports[17] shows as MB RTU.
    m.OptionCode = ExtraPortsOption;
    m.Ports[10].Hardware = 0;
    EXPECT_EQ(serialLines(m),
              QByteArray(expected)
                  .replace("%SER.1%", "  Serial SER.1: Off, 9600 baud, No parity, 8 data bits, 1 stop bits, "
                                      "RS485 unterminated, DTR Off, RS485\n")
                  .replace("%SER.2%", "  Serial SER.2: MB RTU, 9600 baud, No parity, 8 data bits, "
                                      "1 stop bits, RS485 unterminated, DTR Off, RS232\n"));
    // The serial section goes on with printing right after the last port.
    const QByteArrayList lines = Report(m);
    // Printing follows SER.2, so SER.2 is the last port line in the serial section.
    EXPECT_EQ(After(lines, Starting(lines, "  Serial SER.2:").value(0)), "  Printing");
}

TEST(SettingsReport, SetpointLinesByType)
{
    IndicatorSettings m;
    // One decimal place scales the values: Target -250 prints as -25.0, Inflight 15 as 1.5 and
    // Hysteresis 3 as 0.3.
    m.DecimalPoint = 1;
    // 1 Off prints nothing.
    m.Setpoints[2] = {.SetpointType = 1, .Logic = 1, .Alarm = 2, .Timing = 3, .Reset = 1};
    m.Setpoints[3] = {.SetpointType = 2, .Source = 1, .Logic = 0, .Lock = 1, .Alarm = 4, .Timing = 1,
                      .Reset = 2, .Inflight = 15, .Hysteresis = 3, .Target = -250};
    // Types 11 (Weigh In) and 2 (Over) print source, lock and a value line, even with every value
    // at zero. Types 1 (On) and 9 (Buzzer) print only logic, alarm, timing and reset.
    m.Setpoints[4] = {.SetpointType = 11};
    m.Setpoints[5] = {.SetpointType = 9};
    // No item for the type: the number, no value lines.
    m.Setpoints[8] = {.SetpointType = 12};
    const QByteArrayList lines = Report(m);
    // from is the line after the SETPOINT header and to is the blank line before the next header.
    // mid therefore takes exactly the setpoint lines, without the trailing empty line.
    const qsizetype from = lines.indexOf(" --- SETPOINT ---") + 1;
    const qsizetype to = lines.indexOf(" --- SETPOINT OPTIONS ---") - 1;
    EXPECT_EQ(Joined(lines.mid(from, to - from)),
              "   Setpoint 2:  On\n"
              "       Logic: Low, Alarm: Double Beep, Timing: Pulse, Reset: Reset A\n"
              "   Setpoint 3:  Over\n"
              "       Source: Net, Logic: High, Lock: On, Alarm: Flash Display, Timing: Edge, Reset: Reset B\n"
              "       Target: -25.0, In-flight: 1.5, Hysteresis: 0.3\n"
              "   Setpoint 4:  Weigh In\n"
              "       Source: Gross, Logic: High, Lock: Off, Alarm: None, Timing: Level, Reset: None\n"
              "       Target: 0.0, In-flight: 0.0, Hysteresis: 0.0\n"
              "   Setpoint 5:  Buzzer\n"
              "       Logic: High, Alarm: None, Timing: Level, Reset: None\n"
              "   Setpoint 8:  12");
}

// Every choice outside its list prints its raw number: units 9, resolution index 7 as e1 = 7,
// motion 40, function 99 and print type 8. The key mode 2 is a number only on the Gross/Net key,
// while the other keys print Normal. Max1 = 4000 is the model's default full scale.
TEST(SettingsReport, ChoicesWithoutAnItemPrintTheirNumber)
{
    IndicatorSettings m;
    m.Units = 9;
    m.Resolution1 = 7;
    m.Jitter = -1;
    m.KeyMode[2] = 2;      // the gross/net key has no "Immediate"
    m.Motion = 40;         // beyond the motion list
    m.FunctionKey[2] = 99; // and the key functions
    m.PrintType = 8;
    const QByteArrayList lines = Report(m);
    EXPECT_EQ(After(lines, "  Weighing Mode: Single"), "  Units: 9");
    EXPECT_EQ(After(lines, "  Units: 9"), "  Max1 = 4000, e1 = 7");
    EXPECT_EQ(Starting(lines, "  Average:").value(0), "  Average: 1 readings, Jitter: -1");
    EXPECT_EQ(Starting(lines, "  Motion:").value(0), "  Motion: 40");
    EXPECT_EQ(Starting(lines, "  Zero key:").value(0),
              "  Zero key: Normal, Tare key: Normal, Gross/Net key: 2, F1 key: Normal, F2 key: Normal, "
              "F3 key: Normal");
    EXPECT_EQ(Starting(lines, "  Function 1:").value(0), "  Function 1: None, Function 2: 99, Function 3: None");
    EXPECT_EQ(Starting(lines, "        Mode:").value(0), "        Mode: 8");
}

TEST(SettingsReport, TextsKeepCommasAndBytesAbove127)
{
    IndicatorSettings m;
    // Commas and bytes from 0xA0 up must pass through unchanged in the identification, header,
    // formats and hostname.
    m.UnitId = "K\xFChl,1";
    m.HeaderLines[1] = "M\xFCller, Hafen";
    m.HeaderLines[6] = "\xA9 2026";
    m.PrintFormat = "G,T,N\xB0";
    m.AutoFormat = "\xA0,\xFF"; // 0x80 to 0x9F are control characters (C1)
    m.HostName = "waage,\xE9";
    const QByteArrayList lines = Report(m);
    EXPECT_EQ(lines[0], "Z810 SN: Version  ID: K\xFChl,1");
    const qsizetype header = lines.indexOf("      Header: M\xFCller, Hafen");
    ASSERT_GE(header, 0);
    // The header lines after the first one are each indented by thirteen spaces, even when empty.
    // The print format line follows the last of them.
    EXPECT_EQ(Joined(lines.mid(header + 1, 6)), "             \n             \n             \n"
                                                "             \n             \xA9 2026\n"
                                                "      Format: G,T,N\xB0");
    EXPECT_EQ(Starting(lines, "     Format:").value(0), "     Format: \xA0,\xFF");
    EXPECT_EQ(Starting(lines, "  Hostname:").value(0), "  Hostname: waage,\xE9");
    // The text output keeps every byte, one LF after each line.
    const QByteArray text = SettingsReportText(lines);
    EXPECT_TRUE(text.startsWith("Z810 SN: Version  ID: K\xFChl,1\nAddress = 0\n\n"));
    EXPECT_TRUE(text.endsWith("  Day: 0\n"));
    EXPECT_EQ(text.count('\n'), lines.size());
    EXPECT_FALSE(text.contains('\r'));
}

TEST(SettingsReport, TextsLoseTheirControlCharacters)
{
    IndicatorSettings m;
    // The literal is split after \x07 so that the hex escape does not take in the following digit.
    m.SerialNumber = "81\x1b]0;x\x07" "2";
    m.UnitId = "K\x1b[2J";
    m.HeaderLines[1] = "A\x9b" "2J\rB";
    m.HostName = "h\x7f\x01x";
    const QByteArrayList lines = Report(m);
    // Bytes that IsControlCharacter flags are dropped, not replaced; the printable rest of each
    // sequence stays. The CR in the header is the one case that becomes a space, giving "A2J B".
    EXPECT_EQ(lines[0], "Z810 SN:81]0;x2 Version  ID: K[2J");
    EXPECT_GE(lines.indexOf("      Header: A2J B"), 0);
    EXPECT_EQ(Starting(lines, "  Hostname:").value(0), "  Hostname: hx");
    // Every byte of every line is checked, and a failing line is printed in hex.
    for (const QByteArray &line : lines)
        for (const char c : line)
            EXPECT_FALSE(IsControlCharacter(uchar(c))) << line.toHex(' ').constData();
}

TEST(SettingsReport, ControlTextsPrintAsGivenAndDefaultToWhatTheEditorShows)
{
    IndicatorSettings m;
    m.DirectZero = -1234;
    m.DirectSpan = 20000;
    m.BuzzerEnable = true;
    m.Dhcp = false;
    // In the German locale, DirectZero -1234 becomes "-0,1234" and DirectSpan 20000 becomes
    // "2,0000": four decimals with the locale's comma. Buzzer prints On and Off, while DHCP prints
    // ON and OFF.
    const ReportControlTexts shown = ShownControlTexts(m, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(shown.DirectZero, "-0,1234");
    EXPECT_EQ(shown.DirectSpan, "2,0000");
    EXPECT_EQ(shown.Buzzer, "On");
    EXPECT_EQ(shown.Dhcp, "OFF");
    EXPECT_EQ(ShownControlTexts(IndicatorSettings(), QLocale::c()).Dhcp, "ON");

    // The window passes what its controls show, whatever the model holds.
    QByteArrayList lines;
    // The positional texts map to DirectZero, DirectSpan, Buzzer and DHCP, as the output shows.
    // The model's own -1234, true and false do not reach these lines.
    BuildSettingsReport(m, {"0.5", "1.9", "Off", "ON"}, '.', lines);
    EXPECT_EQ(Starting(lines, "  Direct Cal").join('|'),
              "  Direct Cal mV/V Zero: 0.5|  Direct Cal mV/V Fullscale: 1.9");
    EXPECT_EQ(Starting(lines, "  Buzzer enable:").value(0), "  Buzzer enable: Off");
    EXPECT_EQ(Starting(lines, "  DHCP:").value(0), "  DHCP: ON");
    // The address line follows DHCP even when DHCP shows ON, and an unset address prints as
    // 0.0.0.0.
    EXPECT_EQ(After(lines, "  DHCP: ON"), "  Address: 0.0.0.0");

    // A list given again starts afresh.
    BuildSettingsReport(m, {}, '.', lines);
    EXPECT_EQ(lines[0], "Z810 SN: Version  ID: ");
}

} // namespace
