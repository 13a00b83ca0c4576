/*
 * Writes a plain-text report of an indicator's settings, one byte line per entry, in fixed
 * sections from identity and build down to clock and maintenance. BuildSettingsReport drives a
 * ReportWriter, which holds the model, the decimal separator and the output list, and turns choice
 * fields into their item texts through the shared field table, falling back to the stored number.
 * Fill puts each value into its line pattern in order. ShownControlTexts prepares the few texts
 * passed in separately, and SettingsReportText joins the finished lines into one text.
 */
#include "settings/SettingsReport.h"

#include "link/PrintableText.h"
#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <initializer_list>
#include <iterator>

namespace {

// Port type names by type value; the editor offers a leading part of this
// list for each port, the report names every type.
const char *const PortTypeNames[] = {"Off", "Auto.lo", "Auto.hi", "Print", "Single",
                                     "Net", "MB Legacy", "MB Ascii", "MB RTU"};

// The step a resolution index stands for, in raw display units.
constexpr int DivisionSteps[] = {1, 2, 5, 10, 20, 50, 100};

// Format with each "%s" or "%d" replaced by the next value, in order.
QByteArray Fill(const char *Format, std::initializer_list<QByteArray> Values)
{
    // Copies Format byte by byte and puts the next value in place of each %s or %d, both of which
    // take text: Fill("e1 = %s, %d Hz", {"5", "50"}) gives "e1 = 5, 50 Hz". Placeholders left
    // after the values run out stay as written, and surplus values are dropped.
    QByteArray out;
    auto value = Values.begin();
    for (const char *p = Format; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && value != Values.end()) {
            out += *value++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

QByteArray Num(int Value) { return QByteArray::number(Value); }

class ReportWriter
{
public:
    ReportWriter(const IndicatorSettings &Model, char Separator, QByteArrayList &Lines)
        : M(Model), m_separator(Separator), m_lines(Lines)
    {
    }

    // The indicator's texts (names, identity) go in without control
    // characters.
    void Add(const QByteArray &Line) { m_lines.append(PrintableText(Line)); }
    // A blank line comes before every section title.
    void Section(const char *Title)
    {
        Add(QByteArray());
        Add(Title);
    }

    // The item text of a choice field, or its stored number when it has none.
    QByteArray Item(const char *Mnemonic, int Field, int Line = -1) const
    {
        // Every mnemonic and field number passed here must exist in the field table, as the assert
        // demands.
        const SettingField *f = FindSettingField(Mnemonic, Field, Line);
        Q_ASSERT(f);
        const QString item = f->ItemText(M, Line);
        // An empty item text, whether the value has no item or the item itself is empty, falls
        // back to the model value as a decimal number.
        return item.isEmpty() ? Num(f->Value(M, Line)) : item.toLatin1();
    }
    QByteArray Scaled(int Value) const { return FormatScaled(Value, M.DecimalPoint, m_separator); }
    QByteArray Division(int Resolution) const
    {
        // A resolution index outside the step table is printed as the index itself; index 2 stands
        // for step 5, which FormatScaled then writes with the model's DecimalPoint.
        if (Resolution < 0 || Resolution >= int(std::size(DivisionSteps)))
            return Num(Resolution);
        return Scaled(DivisionSteps[Resolution]);
    }
    static QByteArray PortType(int Type)
    {
        // Type 3 gives "Print"; 9 and above, or any negative type, is printed as its number.
        if (Type < 0 || Type >= int(std::size(PortTypeNames)))
            return Num(Type);
        return PortTypeNames[Type];
    }

    void PortLine(int Port)
    {
        const PortSettings &p = M.Ports[std::size_t(Port)];
        const QByteArray name = SerialPortNames[std::size_t(Port)];
        // Ports 4 and 5 show network port and timeout, 11 and 12 a UDP destination, and 13 and 14
        // type and port; 8, 9, 15 and 16 are left out, and 10 and 17 appear only when the model's
        // OptionCode has the extra serial ports. All other ports fall through to the serial line
        // below.
        switch (Port) {
        case 4:
            Add(Fill("  Serial %s: Port: %d Timeout: %d", {name, Num(p.TcpPort), Num(p.Timeout)}));
            return;
        case 5:
            Add(Fill("  Serial %s: Type: %s Port: %d Timeout: %d",
                     {name, PortType(p.PortType), Num(p.TcpPort), Num(p.Timeout)}));
            return;
        case 11:
        case 12:
            Add(Fill("  Serial %s: Type: %s UDP Destination: %s:%d",
                     {name, PortType(p.PortType), p.DestAddress, Num(p.TcpPort)}));
            return;
        case 13:
        case 14:
            Add(Fill("  Serial %s: Type: %s Port: %d", {name, PortType(p.PortType), Num(p.TcpPort)}));
            return;
        case 8:
        case 9:
        case 15:
        case 16:
            return;
        case 10:
        case 17:
            if (!IndicatorSettings::HasSerialPorts(M.OptionCode))
                return;
            break;
        default:
            break;
        }
        // The serial line shows the port type and BDX fields 3 to 9 of this port, each as its item
        // text or its number.
        Add(Fill("  Serial %s: %s, %s, %s, %s, %s, %s, %s, %s",
                 {name, PortType(p.PortType), Item("BDX", 3, Port), Item("BDX", 4, Port),
                  Item("BDX", 5, Port), Item("BDX", 6, Port), Item("BDX", 7, Port),
                  Item("BDX", 8, Port), Item("BDX", 9, Port)}));
    }

    void SetpointLines(int n)
    {
        const SetpointSettings &s = M.Setpoints[n];
        // The local names stand for the setpoint type values 0 to 11 in this order, so Off is 0
        // and WeighIn is 11.
        enum { Off, On, Over, Under, Coz, Zero, Net, Motion, Error, Buzzer, WeighOut, WeighIn };
        // A setpoint of type Off gets no lines at all.
        if (s.SetpointType == Off)
            return;
        Add(Fill("   Setpoint %d:  %s", {Num(n), Item("LIV", 2, n)}));
        // The weight-comparing types add source, lock and the scaled target, in-flight and
        // hysteresis; the other known types show only logic, alarm, timing and reset.
        switch (s.SetpointType) {
        case On:
        case Coz:
        case Zero:
        case Net:
        case Motion:
        case Error:
        case Buzzer:
            Add(Fill("       Logic: %s, Alarm: %s, Timing: %s, Reset: %s",
                     {Item("LIV", 8, n), Item("LIV", 10, n), Item("LIV", 11, n), Item("LIV", 12, n)}));
            break;
        case Over:
        case Under:
        case WeighOut:
        case WeighIn:
            Add(Fill("       Source: %s, Logic: %s, Lock: %s, Alarm: %s, Timing: %s, Reset: %s",
                     {Item("LIV", 3, n), Item("LIV", 8, n), Item("LIV", 9, n), Item("LIV", 10, n),
                      Item("LIV", 11, n), Item("LIV", 12, n)}));
            Add(Fill("       Target: %s, In-flight: %s, Hysteresis: %s",
                     {Scaled(s.Target), Scaled(s.Inflight), Scaled(s.Hysteresis)}));
            break;
        default:
            // A type with no item: its number alone, no guess at its values.
            break;
        }
    }

    const IndicatorSettings &M;

private:
    char m_separator;
    QByteArrayList &m_lines;
};

} // namespace

ReportControlTexts ShownControlTexts(const IndicatorSettings &Model, const QLocale &Locale)
{
    // The locale's decimal mark is used only when it is a single ASCII character; otherwise the
    // separator falls back to '.'.
    const QString mark = Locale.decimalPoint();
    const char separator = mark.size() == 1 && mark.at(0).unicode() < 0x80 ? mark.at(0).toLatin1() : '.';
    ReportControlTexts t;
    // The direct calibration values are shown with four decimals, whatever the model's
    // DecimalPoint is.
    t.DirectZero = FormatScaled(Model.DirectZero, 4, separator);
    t.DirectSpan = FormatScaled(Model.DirectSpan, 4, separator);
    // The same lookup as ReportWriter::Item, for unnumbered lines.
    const auto item = [&](const char *Mnemonic, int Field) {
        const SettingField *f = FindSettingField(Mnemonic, Field);
        Q_ASSERT(f);
        const QString text = f->ItemText(Model);
        return text.isEmpty() ? Num(f->Value(Model)) : text.toLatin1();
    };
    t.Buzzer = item("BUZ", 1);
    t.Dhcp = item("ETH", 1);
    return t;
}

void BuildSettingsReport(const IndicatorSettings &Model, const ReportControlTexts &Controls, char Separator,
                         QByteArrayList &Lines)
{
    // The list is emptied first, so the report never carries lines of an earlier call.
    Lines.clear();
    ReportWriter w(Model, Separator, Lines);
    const IndicatorSettings &m = Model;

    // Texts taken from the model pass through Add and so lose their control characters, like every
    // other line.
    w.Add(Fill("Z810 SN:%s Version %s ID: %s", {m.SerialNumber, m.FirmwareVersion, m.UnitId}));
    w.Add(Fill("Address = %d", {Num(m.Address)}));

    w.Section(" --- BUILD ---");
    w.Add(Fill("  Weighing Mode: %s", {w.Item("WMD", 1)}));
    w.Add(Fill("  Units: %s", {w.Item("ENU", 1)}));
    w.Add(Fill("  Max1 = %s, e1 = %s", {w.Scaled(m.FullScale1), w.Division(m.Resolution1)}));
    // "Dual Range" and "Dual Interval" have a second range.
    if (m.WeighMode == 1 || m.WeighMode == 2)
        w.Add(Fill("  Max2 = %s, e2 = %s", {w.Scaled(m.FullScale2), w.Division(m.Resolution2)}));
    w.Add(Fill("  High Resolution: %s", {m.HighResolution ? "on" : "off"}));
    w.Add(Fill("  Additive Tare Maximum: %s", {w.Scaled(m.AdditiveTareLimit)}));
    w.Add(Fill("  Direct Cal mV/V Zero: %s", {Controls.DirectZero}));
    w.Add(Fill("  Direct Cal mV/V Fullscale: %s", {Controls.DirectSpan}));
    w.Add(Fill("  Synch Frequency: %d Hz", {Num(m.SyncFrequency)}));
    w.Add(Fill("  Sense Line: %d", {Num(m.SenseLineCheck)}));

    w.Section(" --- OPTION ---");
    w.Add(Fill("  Operating Mode: %s", {w.Item("WMD", 2)}));
    w.Add(Fill("  Average: %s readings, Jitter: %s", {w.Item("ASF", 1), w.Item("ASF", 2)}));
    w.Add(Fill("  Motion: %s", {w.Item("MTD", 1)}));
    w.Add(Fill("  Zero Tracking: %s, Zero Range: %s, Auto Zero: %s, Zero Band: %s",
               {w.Item("ZST", 2), w.Item("ZST", 3), w.Item("ZST", 1), w.Scaled(m.ZeroBand)}));

    w.Section(" --- SPECIAL ---");
    w.Add(Fill("  Buzzer enable: %s", {Controls.Buzzer}));
    w.Add(Fill("  Brightness: %d", {Num(m.Brightness)}));
    w.Add(Fill("  Zero key: %s, Tare key: %s, Gross/Net key: %s, F1 key: %s, F2 key: %s, F3 key: %s",
               {w.Item("LBT", 2, 0), w.Item("LBT", 2, 1), w.Item("LBT", 2, 2), w.Item("LBT", 2, 3),
                w.Item("LBT", 2, 4), w.Item("LBT", 2, 5)}));
    w.Add(Fill("  Function 1: %s, Function 2: %s, Function 3: %s",
               {w.Item("FBT", 2, 1), w.Item("FBT", 2, 2), w.Item("FBT", 2, 3)}));
    w.Add(Fill("  Rem 1: %s, Rem 2: %s, Rem 3: %s Rem 4: %s Rem 5: %s Rem 6: %s Rem 7: %s Rem 8: %s",
               {w.Item("RBT", 2, 1), w.Item("RBT", 2, 2), w.Item("RBT", 2, 3), w.Item("RBT", 2, 4),
                w.Item("RBT", 2, 5), w.Item("RBT", 2, 6), w.Item("RBT", 2, 7), w.Item("RBT", 2, 8)}));
    w.Add(Fill("  Secondary Units: %s", {w.Item("UNT", 1)}));
    w.Add(Fill("  Tertiary Units: %s", {w.Item("UNT", 2)}));
    // The conversion factor always has three decimals, independent of DecimalPoint.
    w.Add(Fill("  Conversion Factor: %s", {FormatScaled(m.ConversionFactor, 3, Separator)}));
    w.Add(Fill("  Show LB:OZ: %s", {w.Item("UNT", 4)}));

    w.Section(" --- ETHERNET ---");
    w.Add(Fill("  DHCP: %s", {Controls.Dhcp}));
    w.Add(Fill("  Address: %s", {m.IpAddress}));
    w.Add(Fill("  Mask: %s", {m.Netmask}));
    w.Add(Fill("  Gateway: %s", {m.Gateway}));
    w.Add(Fill("  DNS 1: %s", {m.Dns1}));
    w.Add(Fill("  DNS 2: %s", {m.Dns2}));
    w.Add(Fill("  DNS 3: %s", {m.Dns3}));
    w.Add(Fill("  MAC Address: %s", {m.MacAddress}));
    w.Add(Fill("  Hostname: %s", {m.HostName}));
    w.Add(Fill("  Search Domain: %s", {m.SearchDomain}));

    w.Section(" --- SERIAL ---");
    // PortLine itself decides which ports are shown and in which form.
    for (int port = 0; port < PortCount; ++port)
        w.PortLine(port);
    w.Add("  Printing");
    w.Add(Fill("        Mode: %s", {w.Item("PRS", 2)}));
    w.Add(Fill("       Space: Rows: %d, Columns: %d", {Num(m.SpaceRows), Num(m.SpaceColumns)}));
    w.Add(Fill("      Header: %s", {m.HeaderLines[1]}));
    for (int n = 2; n <= 6; ++n)
        w.Add(Fill("             %s", {m.HeaderLines[n]}));
    w.Add(Fill("      Format: %s", {m.PrintFormat}));
    w.Add(Fill("      I.Lock: %s", {w.Item("PRS", 7)}));
    w.Add("  Auto Output");
    w.Add(Fill("       Type: %s,  Source: %s", {w.Item("PRS", 3), w.Item("PRS", 6)}));
    w.Add(Fill("     Format: %s", {m.AutoFormat}));
    w.Add(Fill("     Start Char: %d", {Num(m.AutoStartChar)}));
    w.Add(Fill("     End Char 1: %d", {Num(m.AutoEndChar1)}));
    w.Add(Fill("     End Char 2: %d", {Num(m.AutoEndChar2)}));
    w.Add("  Modbus Options");
    w.Add(Fill("  Port: %d", {Num(m.ModbusPort)}));
    w.Add(Fill("  Endian: %s", {w.Item("MBS", 1)}));

    w.Section(" --- SETPOINT ---");
    // Setpoints are numbered 1 to 8, the same numbers as the LIV lines whose items SetpointLines
    // shows.
    for (int n = 1; n <= 8; ++n)
        w.SetpointLines(n);

    w.Section(" --- SETPOINT OPTIONS ---");
    w.Add(Fill("  Jog On Time: %s ms", {Num(m.JogOnTime)}));
    w.Add(Fill("  Jog Off Time: %s ms", {Num(m.JogOffTime)}));
    w.Add(Fill("  Jogs In Set: %s", {Num(m.JogsPerSet)}));
    w.Add(Fill("  Max Jog Sets: %s", {Num(m.MaxJogSets)}));
    w.Add(Fill("  Feeder Type: %s", {w.Item("LIW", 5)}));
    w.Add(Fill("  Delay Check: %s ms", {Num(m.DelayCheck)}));

    w.Section(" --- ANALOG ---");
    w.Add(Fill("  Type: %s", {w.Item("AOC", 1)}));
    w.Add(Fill("  Source: %s", {w.Item("AOC", 2)}));
    w.Add(Fill("  Zero: %d", {Num(m.AnalogCalLo)}));
    w.Add(Fill("  Span: %d", {Num(m.AnalogCalHi)}));
    w.Add(Fill("  Force: %d", {Num(m.AocField5)}));
    w.Add(Fill("  Absolute: %d", {Num(m.AnalogAbsolute)}));
    w.Add(Fill("  Clip: %d", {Num(m.AnalogClip)}));

    w.Section(" --- CLOCK ---");
    w.Add(Fill("  Hour: %d", {Num(m.ClockHour)}));
    w.Add(Fill("  Minute: %d", {Num(m.ClockMinute)}));
    w.Add(Fill("  Second: %d", {Num(m.ClockSecond)}));
    w.Add(Fill("  Year: %d", {Num(m.ClockYear)}));
    w.Add(Fill("  Month: %d", {Num(m.ClockMonth)}));
    w.Add(Fill("  Day: %d", {Num(m.ClockDay)}));
    w.Add(Fill("  Time Format: %s", {w.Item("CFM", 1)}));
    w.Add(Fill("  Date Format: %s", {w.Item("CFM", 2)}));

    w.Section(" --- MAINTENANCE ---");
    w.Add(Fill("  Enabled: %d", {Num(m.QaEnable)}));
    w.Add(Fill("  Year: %d", {Num(m.QaYear)}));
    w.Add(Fill("  Month: %d", {Num(m.QaMonth)}));
    w.Add(Fill("  Day: %d", {Num(m.QaDay)}));
}

QByteArray SettingsReportText(const QByteArrayList &Lines)
{
    // Each line ends in LF alone, the last one included; an empty list gives an empty text.
    QByteArray text;
    for (const QByteArray &line : Lines)
        text += line + '\n';
    return text;
}
