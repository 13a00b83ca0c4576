// The settings field table: one entry per field of every set command, with
// its page, control, bounds and items, and the model member it reads and writes.
#include "settings/SettingsFields.h"

#include "settings/IndicatorSettings.h"

namespace {

// --- Model access, one function per model field

template <auto M> auto &Top(IndicatorSettings &m, int)
{
    // Every accessor takes a line argument so that one reference type fits all fields; Top ignores
    // it, because the member exists once in the model.
    return m.*M;
}
template <auto M> auto &Elem(IndicatorSettings &m, int n)
{
    // Elem uses the line number directly as the array index, so the LineRange given with On (for
    // example 1 to 6 for the header lines) must stay within that array's bounds.
    return (m.*M)[n];
}
template <auto M> auto &Port(IndicatorSettings &m, int p)
{
    return m.Ports[std::size_t(p)].*M;
}
template <auto M> auto &Setpoint(IndicatorSettings &m, int n)
{
    return m.Setpoints[n].*M;
}

// --- Building the table

using C = FieldConversion;

// These are short names for the page constants; they only keep the table rows below readable.
constexpr const char *PgBuild = SettingPage::Build;
constexpr const char *PgOption = SettingPage::Option;
constexpr const char *PgPorts = SettingPage::Ports;
constexpr const char *PgSerial = SettingPage::Serial;
constexpr const char *PgNet = SettingPage::Net;
constexpr const char *PgEth = SettingPage::Ethernet;
constexpr const char *PgSpec = SettingPage::Spec;
constexpr const char *PgSetpoints = SettingPage::Setpoints;
constexpr const char *PgSetpOptions = SettingPage::SetpointOptions;
constexpr const char *PgAnalog = SettingPage::Analog;
constexpr const char *PgClock = SettingPage::Clock;
constexpr const char *PgCalibration = SettingPage::Calibration;

// "00" .. "23" and the like: the numbers First..Last, zero-padded to Width.
QStringList Numbers(int First, int Last, int Width)
{
    // For example, Numbers(0, 23, 2) gives "00" to "23", while Numbers(1, 10, 1) gives "1" to "10"
    // unpadded. Width is a minimum, so Numbers(0, 100, 2) ends with "100".
    QStringList items;
    for (int n = First; n <= Last; ++n)
        items.append(QStringLiteral("%1").arg(n, Width, 10, QLatin1Char('0')));
    return items;
}

// These item lists are shared by several entries; each Edit call copies the list into its field.
const QStringList OffOn = {"Off", "On"};
const QStringList PortTypes = {"Off", "Auto.lo", "Auto.hi", "Print", "Single",
                               "Net", "MB Legacy", "MB Ascii", "MB RTU"};
// UdpPortTypes keeps the first six names, "Off" to "Net", to match the 0 to 5 range of the UDP
// port lines.
const QStringList UdpPortTypes = PortTypes.mid(0, 6);

// "None" and then the numbers 1 .. Count - 1: choices known by their number
// only.
QStringList NoneThenNumbers(int Count)
{
    // NoneThenNumbers(16) gives "None", "1" to "15": sixteen items for the values 0 to 15.
    return QStringList{"None"} + Numbers(1, Count - 1, 1);
}

// One table entry under construction.
struct Spec
{
    // Spec builds one SettingField through chained calls on a temporary. Each call moves the
    // object on, so Items and the rest reach the table without copies.
    SettingField F;

    Spec &&On(LineSet Lines) &&
    {
        F.Lines = Lines;
        return std::move(*this);
    }
    // Only limits the entry to one direction, set lines or replies. This lets the range-2 IAD line
    // repeat shared fields without a second reply decoding them.
    Spec &&Only(FieldUse Use) &&
    {
        F.Use = Use;
        return std::move(*this);
    }
    // Edit ties the field to the editor: its page, control, label, how the value converts to what
    // is shown, and the items of a list. Entries that never call Edit, such as AOC field 5, have
    // only their wire side.
    Spec &&Edit(const char *Page, const char *Control, const char *Label, FieldConversion Conversion,
                QStringList Items = {}) &&
    {
        F.Page = Page;
        F.Control = Control;
        F.Label = Label;
        F.Conversion = Conversion;
        F.Items = std::move(Items);
        return std::move(*this);
    }
    // Decimals gives the places a C::Fixed value is shown with: 3 for FACTOR and 4 for the direct
    // zero and span.
    Spec &&Decimals(int d) &&
    {
        F.Decimals = d;
        return std::move(*this);
    }
    // Together fields of one line are stored only when every one of them is taken. A linearisation
    // point's error and weight therefore change as a pair or not at all.
    Spec &&Together() &&
    {
        F.Together = true;
        return std::move(*this);
    }
};

// Min and Max bound the wire value. Offset is added on encoding and subtracted on decoding. For
// example, WMD field 1 (offset 1, range 1 to 3) turns wire 2 into model value 1, index 1, "Dual
// Range".
Spec Num(const char *Mnemonic, int Field, int Min, int Max, SettingField::IntRef Ref, int Offset = 0)
{
    Spec s;
    s.F.Mnemonic = Mnemonic;
    s.F.Field = Field;
    s.F.Min = Min;
    s.F.Max = Max;
    s.F.Offset = Offset;
    s.F.Int = Ref;
    return s;
}

// A boolean's wire range is capped at 1; the encoder writes Value, which gives 1 or 0, and no
// offset.
Spec Flag(const char *Mnemonic, int Field, SettingField::BoolRef Ref)
{
    Spec s;
    s.F.Mnemonic = Mnemonic;
    s.F.Field = Field;
    s.F.Max = 1;
    s.F.Bool = Ref;
    return s;
}

// For text, Min and Max are lengths. The decoder checks them through GetText and also refuses text
// holding ";" or a control character.
Spec Txt(const char *Mnemonic, int Field, int MinLen, int MaxLen, SettingField::TextRef Ref)
{
    Spec s;
    s.F.Mnemonic = Mnemonic;
    s.F.Field = Field;
    s.F.Min = MinLen;
    s.F.Max = MaxLen;
    s.F.Text = Ref;
    return s;
}

} // namespace

// The table is built once from these rows. Entries are grouped by editor page in the order they
// are added, and each carries the model accessor that reads and writes it.
std::vector<SettingField> BuildSettingFieldTable()
{
    using M = IndicatorSettings;
    using P = PortSettings;
    using S = SetpointSettings;
    std::vector<SettingField> t;
    // The reservation is only a capacity hint; adding more entries just reallocates.
    t.reserve(160);
    // add takes the finished Spec and moves its field into the table.
    auto add = [&](Spec &&s) { t.push_back(std::move(s.F)); };

    // BUILD
    add(Num("WMD", 1, 1, 3, &Top<&M::WeighMode>, 1)
            .Edit(PgBuild, "CBxWeighMode", "TYPE", C::Index, {"Single", "Dual Range", "Dual Interval"}));
    add(Num("IAD", 3, 0, 5, &Top<&M::DecimalPoint>).On(LineRange(1, 1))
            .Edit(PgBuild, "CBxDP", "DP", C::Index,
                  // "%1" stands for the decimal separator chosen in the Edit menu.
                  {"123456", "12345 %1 6", "1234 %1 56", "123 %1 456", "12 %1 3456", "1 %1 23456"}));
    add(Num("ENU", 1, 0, 6, &Top<&M::Units>)
            .Edit(PgBuild, "CBxUnits", "UNITS", C::Index, {"-", "g", "kg", "lb", "t", "oz", "usr"}));
    add(Flag("IAD", 5, &Top<&M::HighResolution>).On(LineRange(1, 1))
            .Edit(PgBuild, "CkBHiRes", "HI.RES", C::Check));
    // E1 and E2 share this list. Offset 1 maps wire 1 to 7 onto indexes 0 to 6, so wire 3 shows as
    // "5".
    const QStringList resolutions = {"1", "2", "5", "10", "20", "50", "100"};
    add(Num("IAD", 2, 0, 999999, &Top<&M::FullScale1>).On(LineRange(1, 1))
            .Edit(PgBuild, "EdtFS1", "CAP1", C::Scaled));
    add(Num("IAD", 4, 1, 7, &Top<&M::Resolution1>, 1).On(LineRange(1, 1))
            .Edit(PgBuild, "CBxRes1", "E1", C::Index, resolutions));
    add(Num("IAD", 2, 0, 999999, &Top<&M::FullScale2>).On(LineRange(2, 2))
            .Edit(PgBuild, "EdtFs2", "CAP2", C::Scaled));
    add(Num("IAD", 4, 1, 7, &Top<&M::Resolution2>, 1).On(LineRange(2, 2))
            .Edit(PgBuild, "CBxRes2", "E2", C::Index, resolutions));
    add(Num("IAD", 6, 0, 999999, &Top<&M::AdditiveTareLimit>).On(LineRange(1, 1))
            .Edit(PgBuild, "edtAddTare", "AD.TARE", C::Scaled));
    // The range-2 line repeats the shared fields; only the range-1 reply sets them.
    add(Num("IAD", 3, 0, 5, &Top<&M::DecimalPoint>).On(LineRange(2, 2)).Only(FieldUse::SetOnly));
    add(Flag("IAD", 5, &Top<&M::HighResolution>).On(LineRange(2, 2)).Only(FieldUse::SetOnly));
    add(Num("IAD", 6, 0, 999999, &Top<&M::AdditiveTareLimit>).On(LineRange(2, 2))
            .Only(FieldUse::SetOnly));
    add(Num("IAD", 7, 0, 1, &Top<&M::SenseLineCheck>).On(LineRange(2, 2)).Only(FieldUse::SetOnly));
    // SYNC is stored as its wire value, 10 to 100. C::Frequency does the conversion to these nine
    // items rather than a plain index.
    add(Num("ICR", 1, 10, 100, &Top<&M::SyncFrequency>)
            .Edit(PgBuild, "cbxFilter", "SYNC", C::Frequency,
                  {"10", "12.5", "15", "20", "25", "30", "50", "60", "100"}));

    // OPTION
    add(Num("WMD", 2, 0, 2, &Top<&M::OperatingMode>)
            .Edit(PgOption, "CBxMode", "USE", C::Index, {"OIML", "Industrial", "NTEP"}));
    // FILTER has fifteen items, "1" to "10" and then "25" to "200", for the wire values 0 to 14.
    add(Num("ASF", 1, 0, 14, &Top<&M::FilterAverage>)
            .Edit(PgOption, "CBxAvSetting", "FILTER", C::Index,
                  Numbers(1, 10, 1) + QStringList{"25", "50", "75", "100", "200"}));
    add(Num("ASF", 2, 0, 2, &Top<&M::Jitter>)
            .Edit(PgOption, "CBxJitter", "JITTER", C::Index, {"Off", "Fine", "Coarse"}));
    // MOTION and Z.TRAC share the same 0 to 15 scale of "None" and then "1" to "15".
    const QStringList motions = NoneThenNumbers(16);
    add(Num("MTD", 1, 0, 15, &Top<&M::Motion>)
            .Edit(PgOption, "CBxMotion", "MOTION", C::Index, motions));
    add(Num("IAD", 7, 0, 1, &Top<&M::SenseLineCheck>).On(LineRange(1, 1))
            .Edit(PgOption, "CkBSenseLine", "SNS.CH", C::Check));
    add(Num("ZST", 1, 0, 1, &Top<&M::AutoZero>).Edit(PgOption, "CBxAZero", "AUTO.Z", C::Index, OffOn));
    add(Num("ZST", 2, 0, 15, &Top<&M::ZeroTrack>)
            .Edit(PgOption, "CBxZTrac", "Z.TRAC", C::Index, motions));
    // Offset 1 maps wire 1 to 4 onto the four range items, so wire 3 shows "-2% to 2%".
    add(Num("ZST", 3, 1, 4, &Top<&M::ZeroRange>, 1)
            .Edit(PgOption, "CBxZRange", "Z.RANGE", C::Index,
                  {"-20% to 20%", "-100% to 100%", "-2% to 2%", "-1% to 3%"}));
    add(Num("ZST", 4, 0, 999999, &Top<&M::ZeroBand>).Edit(PgOption, "EdtZband", "Z.BAND", C::Scaled));

    // SERIAL (Ports): the full form of a serial port record; the tab chooses the record.
    const LineSet serialPorts = LineRange(0, 17) & ~LineRange(4, 5) & ~LineRange(11, 14);
    add(Num("BDX", 2, 0, 9, &Port<&P::PortType>).On(serialPorts)
            .Edit(PgPorts, "cbSerialUse", "TYPE", C::Index, PortTypes));
    // Offset 1 maps wire 1 to 10 onto the ten baud items; wire 6 is index 5, "9600 baud".
    add(Num("BDX", 3, 1, 10, &Port<&P::BaudIndex>, 1).On(serialPorts)
            .Edit(PgPorts, "cbBaud", "BAUD", C::Index,
                  {"300 baud ", "600 baud", "1200 baud", "2400 baud", "4800 baud", "9600 baud",
                   "19200 baud", "38400 baud", "57600 baud", "115200 baud"}));
    add(Num("BDX", 4, 0, 2, &Port<&P::Parity>).On(serialPorts)
            .Edit(PgPorts, "cbParity", "PARITY", C::Index, {"No parity", "Odd parity", "Even parity"}));
    // Offset 7 maps wire 7 or 8 onto index 0 or 1 of the data-bits list.
    add(Num("BDX", 5, 7, 8, &Port<&P::DataBitsIndex>, 7).On(serialPorts)
            .Edit(PgPorts, "cbDatabits", "DATA", C::Index, {"7 data bits", "8 data bits"}));
    add(Num("BDX", 6, 1, 2, &Port<&P::StopBitsIndex>, 1).On(serialPorts)
            .Edit(PgPorts, "cbStopbits", "STOP", C::Index, {"1 stop bits", "2 stop bits"}));
    add(Num("BDX", 7, 0, 1, &Port<&P::Termination>).On(serialPorts)
            .Edit(PgPorts, "cbTermEn", "TERM", C::Index, {"RS485 unterminated", "RS485 terminated"}));
    add(Num("BDX", 8, 0, 1, &Port<&P::Dtr>).On(serialPorts)
            .Edit(PgPorts, "cbDtrEn", "DTR", C::Index, {"DTR Off", "DTR On"}));
    add(Num("BDX", 9, 0, 1, &Port<&P::Hardware>).On(serialPorts)
            .Edit(PgPorts, "cbHardware", "HARDWARE", C::Index, {"RS485", "RS232"}));

    // SERIAL (Settings)
    add(Num("ADR", 1, 0, 31, &Top<&M::Address>)
            .Edit(PgSerial, "cbAddress", "ADDRESS", C::Index, Numbers(0, 31, 1)));
    // Only IDN field 1, the unit name, is editable. Fields 2 to 5 are reply-only entries at the
    // end of the table.
    add(Txt("IDN", 1, 0, 10, &Top<&M::UnitId>).Edit(PgSerial, "EdtID", "ID (Unit name)", C::Text));
    add(Num("PRS", 2, 1, 8, &Top<&M::PrintType>, 1)
            .Edit(PgSerial, "CBxPMode", "PRNT.TP", C::Index,
                  {"Single", "Double", "Ticket", "Auto. Single", "Auto. Double", "Auto. Ticket",
                   "Total", "Auto Total"}));
    add(Num("PRS", 7, 0, 2, &Top<&M::PrintInterlock>)
            .Edit(PgSerial, "CBPrintInterlock", "I.LOCK", C::Index, {"None", "Motion", "Return to Zero"}));
    add(Num("PRS", 5, 0, 10, &Top<&M::SpaceRows>).Edit(PgSerial, "EDtRows", "SPACE (Rows)", C::Number));
    add(Num("PRS", 4, 0, 20, &Top<&M::SpaceColumns>)
            .Edit(PgSerial, "EdtCols", "SPACE (Columns)", C::Number));
    add(Txt("PST", 2, 0, 30, &Elem<&M::HeaderLines>).On(LineRange(1, 6))
            .Edit(PgSerial, "MemoHeader", "HEADER", C::HeaderLine));
    add(Txt("PFT", 1, 0, 100, &Top<&M::PrintFormat>).Edit(PgSerial, "EdtPFmt", "TIC.FMT", C::Text));
    add(Num("PRS", 3, 1, 6, &Top<&M::AutoType>, 1)
            .Edit(PgSerial, "CBxAType", "AUT.TP", C::Index,
                  {"Auto A", "Auto B", "Auto C", "Auto D", "Custom"}));
    add(Num("PRS", 6, 1, 4, &Top<&M::AutoSource>, 1)
            .Edit(PgSerial, "CBxASrc", "AUT.SRC", C::Index, {"Display", "Gross", "Net", "Total"}));
    add(Txt("AFT", 1, 0, 20, &Top<&M::AutoFormat>).Edit(PgSerial, "EdtAFmt", "AUT.FMT", C::Text));
    // The start and end characters are byte values 0 to 255, edited as whole numbers.
    add(Num("PRS", 8, 0, 255, &Top<&M::AutoStartChar>)
            .Edit(PgSerial, "edtAutoStartChar", "ST.CHR", C::Whole));
    add(Num("PRS", 9, 0, 255, &Top<&M::AutoEndChar1>)
            .Edit(PgSerial, "edtAutoEndChar1", "END.CH1", C::Whole));
    add(Num("PRS", 10, 0, 255, &Top<&M::AutoEndChar2>)
            .Edit(PgSerial, "edtAutoEndChar2", "END.CH2", C::Whole));
    add(Num("MBS", 2, 502, 65535, &Top<&M::ModbusPort>).Edit(PgSerial, "EdtMbPort", "PORT", C::Whole));
    add(Num("MBS", 1, 0, 1, &Top<&M::ModbusEndian>)
            .Edit(PgSerial, "cbMbEndian", "ENDIAN", C::Index, {"Big", "Little"}));

    // SERIAL (Net): TCP inputs, outgoing and incoming UDP ports.
    add(Num("BDX", 2, 0, 5, &Port<&P::PortType>).On(LineRange(4, 4)).Only(FieldUse::ReplyOnly));
    add(Num("BDX", 10, 0, 65535, &Port<&P::TcpPort>).On(LineRange(4, 4))
            .Edit(PgNet, "edtSerialNetPort", "PORT", C::Whole));
    add(Num("BDX", 11, 0, 86400, &Port<&P::Timeout>).On(LineRange(4, 4))
            .Edit(PgNet, "edtSerialNetTimeout", "T.OUT", C::Whole));
    add(Num("BDX", 2, 0, 5, &Port<&P::PortType>).On(LineRange(5, 5))
            .Edit(PgNet, "CBSerialAutoType", "TYPE", C::Index,
                  QStringList{"Port Off"} + PortTypes.mid(1)));
    add(Num("BDX", 10, 0, 65535, &Port<&P::TcpPort>).On(LineRange(5, 5))
            .Edit(PgNet, "edtSerialAutoPort", "PORT", C::Whole));
    add(Num("BDX", 11, 0, 86400, &Port<&P::Timeout>).On(LineRange(5, 5))
            .Edit(PgNet, "edtSerialAutoTimeout", "T.OUT", C::Whole));
    const struct { int Port; const char *Use, *Ip, *Dest; } udpOut[] = {
        {11, "cbUdpDest1Use", "edtDest1IP", "edtUdpDest1"},
        {12, "cbUdpDest2Use", "edtDest2IP", "edtUdpDest2"},
    };
    for (const auto &u : udpOut) {
        const LineSet line = LineRange(u.Port, u.Port);
        add(Num("BDX", 2, 0, 5, &Port<&P::PortType>).On(line)
                .Edit(PgNet, u.Use, "TYPE", C::Index, UdpPortTypes));
        add(Txt("BDX", 12, 7, 15, &Port<&P::DestAddress>).On(line)
                .Edit(PgNet, u.Ip, "DST.IP", C::Octets));
        add(Num("BDX", 10, 0, 65535, &Port<&P::TcpPort>).On(line)
                .Edit(PgNet, u.Dest, "DST.PRT", C::Whole));
    }
    const struct { int Port; const char *Use, *Listen; } udpIn[] = {
        {13, "cbUdpListen1Use", "edtUdpListen1"},
        {14, "cbUdpListen2Use", "edtUdpListen2"},
    };
    for (const auto &u : udpIn) {
        const LineSet line = LineRange(u.Port, u.Port);
        add(Num("BDX", 2, 0, 5, &Port<&P::PortType>).On(line)
                .Edit(PgNet, u.Use, "TYPE", C::Index, UdpPortTypes));
        add(Num("BDX", 10, 0, 65535, &Port<&P::TcpPort>).On(line)
                .Edit(PgNet, u.Listen, "PORT", C::Whole));
    }

    // ETH.NET
    add(Flag("ETH", 1, &Top<&M::Dhcp>).Edit(PgEth, "cbEthDHCP", "DHCP", C::Index, {"OFF", "ON"}));
    add(Txt("ETH", 2, 7, 15, &Top<&M::IpAddress>).Edit(PgEth, "edtEthAddr", "IP", C::Octets));
    add(Txt("ETH", 3, 7, 15, &Top<&M::Netmask>).Edit(PgEth, "edtEthMask", "MASK", C::Octets));
    add(Txt("ETH", 4, 7, 15, &Top<&M::Gateway>).Edit(PgEth, "edtEthGW", "GATEWAY", C::Octets));
    add(Txt("ETH", 5, 7, 15, &Top<&M::Dns1>).Edit(PgEth, "edtEthDns1Octet", "DNS1", C::Octets));
    add(Txt("ETH", 6, 7, 15, &Top<&M::Dns2>).Edit(PgEth, "edtEthDns2Octet", "DNS2", C::Octets));
    // DNS3 sits in field 10 of ETH, after MAC, host name and domain, although it is added next to
    // the other DNS entries.
    add(Txt("ETH", 10, 7, 15, &Top<&M::Dns3>).Edit(PgEth, "edtEthDns3Octet", "DNS3", C::Octets));
    // The MAC text may be 7 to 23 characters long. C::ShownOnly marks it apart from the editable
    // texts of this page.
    add(Txt("ETH", 7, 7, 23, &Top<&M::MacAddress>).Edit(PgEth, "edtEthMAC", "MAC", C::ShownOnly));
    add(Txt("ETH", 8, 0, 64, &Top<&M::HostName>).Edit(PgEth, "edtEthHostname", "HOSTNAME", C::Text));
    add(Txt("ETH", 9, 0, 255, &Top<&M::SearchDomain>)
            .Edit(PgEth, "edtEthSearchDomain", "DOMAIN", C::Text));

    // SPEC
    const QStringList lockNormal = {"Lock", "Normal"};
    // ZERO and TARE offer all three modes. The function keys use the two-item list, though their
    // wire range is also 0 to 2.
    const QStringList lockNormalImmediate = {"Lock", "Normal", "Immediate"};
    // The rows hold their item lists by reference to the locals above, which outlive the loop;
    // Edit copies them.
    const struct { int Key; const char *Control, *Label; const QStringList &Items; } keys[] = {
        {0, "CBxZBut", "ZERO", lockNormalImmediate}, {1, "CBxTbut", "TARE", lockNormalImmediate},
        {2, "CBxGbut", "GR.NET", lockNormal},        {3, "cbF1Enable", "F1", lockNormal},
        {4, "cbF2Enable", "F2", lockNormal},         {5, "cbF3Enable", "F3", lockNormal},
    };
    // The LBT line number is the key number, 0 to 5. Each key's field 2 goes to KeyMode at that
    // index.
    for (const auto &k : keys)
        add(Num("LBT", 2, 0, 2, &Elem<&M::KeyMode>).On(LineRange(k.Key, k.Key))
                .Edit(PgSpec, k.Control, k.Label, C::Index, k.Items));
    const char *const functionControls[] = {"cbFunction1", "cbFunction2", "cbFunction3"};
    for (int n = 1; n <= 3; ++n)
        add(Num("FBT", 2, 0, 14, &Elem<&M::FunctionKey>).On(LineRange(n, n))
                .Edit(PgSpec, functionControls[n - 1], "KEY.FN", C::Index, NoneThenNumbers(15)));
    const char *const inputControls[] = {"CBxRem1", "CBxRem2", "CBxRem3", "CBxRem4",
                                         "CBxRem5", "CBxRem6", "CBxRem7", "CBxRem8"};
    const char *const inputLabels[] = {"IN.FN.1", "IN.FN.2", "IN.FN.3", "IN.FN.4",
                                       "IN.FN.5", "IN.FN.6", "IN.FN.7", "IN.FN.8"};
    for (int n = 1; n <= 8; ++n)
        add(Num("RBT", 2, 0, 22, &Elem<&M::RemoteInput>).On(LineRange(n, n))
                .Edit(PgSpec, inputControls[n - 1], inputLabels[n - 1], C::Index,
                      NoneThenNumbers(23)));
    add(Flag("BUZ", 1, &Top<&M::BuzzerEnable>).Edit(PgSpec, "cbBuzEn", "BUZZER", C::Index, OffOn));
    // Width 2 shows brightness as "00" to "99" and then "100", 101 items for 0 to 100.
    add(Num("BRT", 1, 0, 100, &Top<&M::Brightness>)
            .Edit(PgSpec, "cbBrightness", "BRIGHT", C::Index, Numbers(0, 100, 2)));
    const QStringList unitNames = {"Off", "Grams", "Kilograms", "Pounds", "Ounces"};
    // The secondary unit list adds "Custom" to the five names the tertiary unit list uses.
    add(Num("UNT", 1, 0, 6, &Top<&M::SecondaryUnits>)
            .Edit(PgSpec, "CBSecondaryUnits", "UNIT.2", C::Index, unitNames + QStringList{"Custom"}));
    add(Num("UNT", 2, 0, 5, &Top<&M::TertiaryUnits>)
            .Edit(PgSpec, "CBTertiaryUnits", "UNIT.3", C::Index, unitNames));
    add(Num("UNT", 3, 1, 999999, &Top<&M::ConversionFactor>)
            .Edit(PgSpec, "EdtConversionFactor", "FACTOR", C::Fixed).Decimals(3));
    add(Num("UNT", 4, 0, 1, &Top<&M::ShowLbOz>).Edit(PgSpec, "CBShowLbOz", "LB.OZ", C::Index, OffOn));

    // SET.PTS (Setpoints): the tab chooses the setpoint.
    const LineSet setpoints = LineRange(1, 8);
    add(Num("LIV", 2, 0, 11, &Setpoint<&S::SetpointType>).On(setpoints)
            .Edit(PgSetpoints, "CBxSetpType", "TYPE", C::Index,
                  {"Off", "On", "Over", "Under", "COZ", "Zero", "Net", "Motion", "Error", "Buzzer",
                   "Weigh Out", "Weigh In"}));
    add(Num("LIV", 3, 1, 2, &Setpoint<&S::Source>, 1).On(setpoints)
            .Edit(PgSetpoints, "CBxSetpSrc", "SOURCE", C::Index, {"Gross", "Net"}));
    // Target alone among the setpoint amounts can be negative, down to -99999.
    add(Num("LIV", 5, -99999, 999999, &Setpoint<&S::Target>).On(setpoints)
            .Edit(PgSetpoints, "EdtTarget", "TARGET", C::Scaled));
    add(Num("LIV", 6, 0, 999999, &Setpoint<&S::Inflight>).On(setpoints)
            .Edit(PgSetpoints, "EdtInflight", "FLIGHT", C::Scaled));
    add(Num("LIV", 7, 0, 999999, &Setpoint<&S::Hysteresis>).On(setpoints)
            .Edit(PgSetpoints, "EdtHysteresis", "HYS", C::Scaled));
    add(Num("LIV", 8, 1, 2, &Setpoint<&S::Logic>, 1).On(setpoints)
            .Edit(PgSetpoints, "CBxSetpLogic", "LOGIC", C::Index, {"High", "Low"}));
    add(Num("LIV", 9, 0, 1, &Setpoint<&S::Lock>).On(setpoints)
            .Edit(PgSetpoints, "CbxSetpLock", "LOCK", C::Index, OffOn));
    add(Num("LIV", 10, 0, 4, &Setpoint<&S::Alarm>).On(setpoints)
            .Edit(PgSetpoints, "CBxSetpAlarm", "ALARM", C::Index,
                  {"None", "Single Beep", "Double Beep", "Continuous Beep", "Flash Display"}));
    add(Num("LIV", 11, 0, 3, &Setpoint<&S::Timing>).On(setpoints)
            .Edit(PgSetpoints, "CBSetpTiming", "TIMING", C::Index, {"Level", "Edge", "Latch", "Pulse"}));
    add(Num("LIV", 12, 0, 2, &Setpoint<&S::Reset>).On(setpoints)
            .Edit(PgSetpoints, "CBSetpReset", "RESET", C::Index, {"None", "Reset A", "Reset B"}));

    // SET.PTS (Options)
    add(Num("LIW", 1, 100, 60000, &Top<&M::JogOnTime>)
            .Edit(PgSetpOptions, "EdtSetpJogOn", "JOG.ON", C::Whole));
    add(Num("LIW", 2, 100, 60000, &Top<&M::JogOffTime>)
            .Edit(PgSetpOptions, "EdtSetpJogOff", "JOG.OFF", C::Whole));
    add(Num("LIW", 3, 1, 20, &Top<&M::JogsPerSet>)
            .Edit(PgSetpOptions, "EdtSetpOptJogSet", "JOG.SET", C::Whole));
    add(Num("LIW", 4, 0, 20, &Top<&M::MaxJogSets>)
            .Edit(PgSetpOptions, "EdtSetpOptMaxJogSets", "MAX.SET", C::Whole));
    add(Num("LIW", 5, 0, 1, &Top<&M::FeederType>)
            .Edit(PgSetpOptions, "CBSetpOptFeederType", "FEEDER", C::Index, {"Multiple", "Single"}));
    add(Num("LIW", 6, 0, 60000, &Top<&M::DelayCheck>)
            .Edit(PgSetpOptions, "EdtSetpOptDelayCheck", "DLY.CHK", C::Whole));

    // ANALOG
    add(Num("AOC", 1, 0, 1, &Top<&M::AnalogType>)
            .Edit(PgAnalog, "cbAnlType", "TYPE", C::Index, {"Current", "Volt"}));
    add(Num("AOC", 2, 0, 3, &Top<&M::AnalogSource>)
            .Edit(PgAnalog, "cbAnlSource", "SOURCE", C::Index, {"Gross", "Net", "Display", "Comms"}));
    add(Num("AOC", 3, 0, 65535, &Top<&M::AnalogCalLo>).Edit(PgAnalog, "EdtAnlZero", "CAL.LO", C::Whole));
    add(Num("AOC", 4, 0, 65535, &Top<&M::AnalogCalHi>).Edit(PgAnalog, "EdtAnlSpan", "CAL.HI", C::Whole));
    // AOC field 5 has no editor entry. It is read into AocField5 and encoded from it, so its value
    // goes back as it came.
    add(Num("AOC", 5, 0, 2, &Top<&M::AocField5>)); // not edited; written back as read
    add(Num("AOC", 6, 0, 1, &Top<&M::AnalogAbsolute>).Edit(PgAnalog, "CkBAbsolute", "ABS", C::Check));
    add(Num("AOC", 7, 0, 1, &Top<&M::AnalogClip>).Edit(PgAnalog, "CkBClip", "CLIP", C::Check));

    // CLOCK
    add(Num("CLK", 1, 0, 23, &Top<&M::ClockHour>)
            .Edit(PgClock, "cbClkHour", "HOUR", C::Index, Numbers(0, 23, 2)));
    add(Num("CLK", 2, 0, 59, &Top<&M::ClockMinute>)
            .Edit(PgClock, "cbClkMinute", "MINUTE", C::Index, Numbers(0, 59, 2)));
    add(Num("CLK", 3, 0, 59, &Top<&M::ClockSecond>)
            .Edit(PgClock, "cbClkSecond", "SECOND", C::Index, Numbers(0, 59, 2)));
    // For DAY and MONTH, C::IndexMinus1 shows value 1 at index 0, which is "01".
    add(Num("CLK", 4, 0, 31, &Top<&M::ClockDay>)
            .Edit(PgClock, "cbClkDay", "DAY", C::IndexMinus1, Numbers(1, 31, 2)));
    add(Num("CLK", 5, 1, 12, &Top<&M::ClockMonth>)
            .Edit(PgClock, "cbClkMonth", "MONTH", C::IndexMinus1, Numbers(1, 12, 2)));
    add(Num("CLK", 6, 0, 99, &Top<&M::ClockYear>)
            .Edit(PgClock, "cbClkYear", "YEAR", C::Index, Numbers(0, 99, 2)));
    add(Num("CFM", 1, 0, 1, &Top<&M::TimeFormat>)
            .Edit(PgClock, "CBTimeFormat", "T.FMT", C::Index, {"24 Hour", "12 Hour"}));
    add(Num("CFM", 2, 0, 5, &Top<&M::DateFormat>)
            .Edit(PgClock, "CBDateFormat", "D.FMT", C::Index,
                  {"DD.MM.YYYY", "MM.DD.YYYY", "YYYY.MM.DD", "DD.MM.YY", "MM.DD.YY", "YY.MM.DD"}));
    add(Num("QAF", 1, 0, 1, &Top<&M::QaEnable>).Edit(PgClock, "CkBQafEnable", "QA.OPT", C::Check));
    add(Num("QAF", 2, 0, 2097, &Top<&M::QaDay>)
            .Edit(PgClock, "cbQafDay", "QA.DAY", C::IndexMinus1, Numbers(1, 31, 2)));
    add(Num("QAF", 3, 1, 12, &Top<&M::QaMonth>)
            .Edit(PgClock, "cbQafMonth", "QA.MONTH", C::IndexMinus1, Numbers(1, 12, 2)));
    add(Num("QAF", 4, 1, 31, &Top<&M::QaYear>)
            .Edit(PgClock, "cbQafYear", "QA.YEAR", C::Index, Numbers(0, 99, 2)));

    // Calibration page
    add(Num("CWT", 1, 0, 999999, &Top<&M::CalWeight>)
            .Edit(PgCalibration, "EdtCalWeight", "Calibration weight", C::Scaled));
    // The direct zero and span come from replies only and are shown with four decimals.
    add(Num("LDN", 1, -32000, 32000, &Top<&M::DirectZero>).Only(FieldUse::ReplyOnly)
            .Edit(PgCalibration, "edtCalDirectZero", "Direct zero (mV/V)", C::Fixed).Decimals(4));
    add(Num("LWN", 1, -32000, 32000, &Top<&M::DirectSpan>).Only(FieldUse::ReplyOnly)
            .Edit(PgCalibration, "edtCalDirectSpan", "Direct span (mV/V)", C::Fixed).Decimals(4));
    add(Num("LIC", 2, -150, 150, &Elem<&M::LinError>).On(LineRange(1, 10))
            .Only(FieldUse::ReplyOnly).Together());
    add(Num("LIC", 3, -99999, 999999, &Elem<&M::LinWeight>).On(LineRange(1, 10))
            .Only(FieldUse::ReplyOnly).Together());

    // Identification, not edited
    add(Txt("IDN", 2, 1, 10, &Top<&M::SerialNumber>).Only(FieldUse::ReplyOnly));
    // Serial number, firmware version and IDN field 4 are read only, so no set line carries them.
    add(Txt("IDN", 3, 1, 6, &Top<&M::FirmwareVersion>).Only(FieldUse::ReplyOnly));
    add(Txt("IDN", 4, 1, 20, &Top<&M::IdnField4>).Only(FieldUse::ReplyOnly));
    // OptionCode decides, through HasSerialPorts, whether BuildQueryList and BuildSetCommands
    // include the line forms marked ExtraPortsOnly.
    add(Num("IDN", 5, 0, 2147483647, &Top<&M::OptionCode>).Only(FieldUse::ReplyOnly));
    add(Num("WFP", 1, 0, 9999, &Top<&M::ActivePort>).Only(FieldUse::ReplyOnly));
    // The table is returned by value; callers receive the finished vector.
    return t;
}
