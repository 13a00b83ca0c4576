// Encoding of the settings model into set-command lines.
#include "settings/data7300.h"

namespace {

// Builds one line: a head, then values; numbers in decimal, texts between
// double quotes exactly as stored (no escaping), Booleans as 1 or 0.
class LineBuilder
{
public:
    explicit LineBuilder(const char *head) : Text(head) { Text.reserve(64); }

    LineBuilder &Num(int v)
    {
        Text.append(QByteArray::number(v));
        return *this;
    }
    LineBuilder &Bool(bool v)
    {
        Text.append(v ? '1' : '0');
        return *this;
    }
    LineBuilder &Quoted(const QByteArray &v)
    {
        Text.append('"').append(v).append('"');
        return *this;
    }
    LineBuilder &Comma()
    {
        Text.append(',');
        return *this;
    }
    LineBuilder &Commas(int n)
    {
        Text.append(QByteArray(n, ','));
        return *this;
    }
    // Comma then number, the common case.
    LineBuilder &CNum(int v) { return Comma().Num(v); }

    QByteArray Text;
};

void AddPortLine(QByteArrayList &Lines, int p, const TComPortStandard &port, bool hasSerialPorts)
{
    LineBuilder l("BDX");
    l.Num(p);
    switch (p) {
    case 0: case 1: case 2: case 3: case 6: case 7:
        break;
    case 10: case 17:
        if (!hasSerialPorts)
            return;
        break;
    case 4:
        // TCP input 1: port number (field 10) and time-out (field 11) only.
        Lines.append(l.Commas(9).Num(port.TcpPort).CNum(port.Timeout).Text);
        return;
    case 5:
        Lines.append(l.CNum(port.PortType).Commas(8).Num(port.TcpPort).CNum(port.Timeout).Text);
        return;
    case 11: case 12:
        // Outgoing UDP: type, port number (10), destination address (12).
        Lines.append(l.CNum(port.PortType).Commas(8).Num(port.TcpPort).Commas(2)
                         .Quoted(port.DestAddress).Text);
        return;
    case 13: case 14:
        Lines.append(l.CNum(port.PortType).Commas(8).Num(port.TcpPort).Text);
        return;
    default:
        return; // unused port numbers are never written
    }
    Lines.append(l.CNum(port.PortType)
                     .CNum(port.BaudIndex + 1)
                     .CNum(port.Parity)
                     .CNum(port.DataBitsIndex + 7)
                     .CNum(port.StopBitsIndex + 1)
                     .CNum(port.Termination)
                     .CNum(port.Dtr)
                     .CNum(port.Hardware)
                     .Text);
}

} // namespace

void Tdata7300::BuildSetCommands(QByteArrayList &Lines) const
{
    Lines.clear();
    Lines.reserve(70);

    Lines.append(LineBuilder("IDN").Quoted(UnitId).Text);
    Lines.append(LineBuilder("ADR").Num(Address).Text);
    Lines.append(LineBuilder("IAD1,").Num(FullScale1).CNum(DecimalPoint).CNum(Resolution1 + 1)
                     .Comma().Bool(HighResolution).CNum(AdditiveTareLimit).CNum(SenseLineCheck).Text);
    Lines.append(LineBuilder("IAD2,").Num(FullScale2).CNum(DecimalPoint).CNum(Resolution2 + 1)
                     .Comma().Bool(HighResolution).CNum(AdditiveTareLimit).CNum(SenseLineCheck).Text);
    Lines.append(LineBuilder("CWT").Num(CalWeight).Text);
    Lines.append(LineBuilder("WMD").Num(WeighMode + 1).CNum(OperatingMode).Text);
    Lines.append(LineBuilder("ENU").Num(Units).Text);
    Lines.append(LineBuilder("ICR").Num(SyncFrequency).Text);
    Lines.append(LineBuilder("ASF").Num(FilterAverage).CNum(Jitter).Text);
    for (int n = 0; n < int(KeyMode.size()); ++n)
        Lines.append(LineBuilder("LBT").Num(n).CNum(KeyMode[std::size_t(n)]).Text);
    Lines.append(LineBuilder("MTD").Num(Motion).Text);
    Lines.append(LineBuilder("PFT").Quoted(PrintFormat).Text);
    const QByteArray aft = LineBuilder("AFT").Quoted(AutoFormat).Text;
    Lines.append(aft);
    for (int n = 1; n <= HeaderLines.size(); ++n)
        Lines.append(LineBuilder("PST").Num(n).Comma().Quoted(HeaderLines[n]).Text);
    Lines.append(LineBuilder("PRS,").Num(PrintType + 1).CNum(AutoType + 1).CNum(SpaceColumns)
                     .CNum(SpaceRows).CNum(AutoSource + 1).CNum(PrintInterlock)
                     .CNum(AutoStartChar).CNum(AutoEndChar1).CNum(AutoEndChar2).Text);
    // The automatic output format is written a second time, after PRS.
    Lines.append(aft);
    Lines.append(LineBuilder("ZST").Num(AutoZero).CNum(ZeroTrack).CNum(ZeroRange + 1)
                     .CNum(ZeroBand).Text);
    for (int n = 1; n <= FunctionKey.size(); ++n)
        Lines.append(LineBuilder("FBT").Num(n).CNum(FunctionKey[n]).Text);
    for (int n = 1; n <= RemoteInput.size(); ++n)
        Lines.append(LineBuilder("RBT").Num(n).CNum(RemoteInput[n]).Text);
    Lines.append(LineBuilder("BUZ").Bool(BuzzerEnable).Text);
    Lines.append(LineBuilder("ETH").Bool(Dhcp)
                     .Comma().Quoted(IpAddress).Comma().Quoted(Netmask)
                     .Comma().Quoted(Gateway).Comma().Quoted(Dns1).Comma().Quoted(Dns2)
                     .Comma().Quoted(MacAddress).Comma().Quoted(HostName)
                     .Comma().Quoted(SearchDomain).Comma().Quoted(Dns3).Text);

    const bool hasSerialPorts = HasSerialPorts(OptionCode);
    for (int p = 0; p < PortCount; ++p)
        AddPortLine(Lines, p, Ports[std::size_t(p)], hasSerialPorts);

    for (int n = 1; n <= Setpoints.size(); ++n) {
        const TSetpointSettings &s = Setpoints[n];
        Lines.append(LineBuilder("LIV").Num(n).CNum(s.SetpointType).CNum(s.Source + 1)
                         .Comma().CNum(s.Target).CNum(s.Inflight).CNum(s.Hysteresis)
                         .CNum(s.Logic + 1).CNum(s.Lock).CNum(s.Alarm).CNum(s.Timing)
                         .CNum(s.Reset).Text);
    }
    Lines.append(LineBuilder("LIW").Num(JogOnTime).CNum(JogOffTime).CNum(JogsPerSet)
                     .CNum(MaxJogSets).CNum(FeederType).CNum(DelayCheck).Text);
    Lines.append(LineBuilder("MBS").Num(ModbusEndian).CNum(ModbusPort).Text);
    Lines.append(LineBuilder("AOC").Num(AnalogType).CNum(AnalogSource).CNum(AnalogCalLo)
                     .CNum(AnalogCalHi).CNum(AocField5).CNum(AnalogAbsolute).CNum(AnalogClip).Text);
    Lines.append(LineBuilder("CLK").Num(ClockHour).CNum(ClockMinute).CNum(ClockSecond)
                     .CNum(ClockDay).CNum(ClockMonth).CNum(ClockYear).Text);
    Lines.append(LineBuilder("CFM").Num(TimeFormat).CNum(DateFormat).Text);
    Lines.append(LineBuilder("QAF").Num(QaEnable).CNum(QaDay).CNum(QaMonth).CNum(QaYear).Text);
    Lines.append(LineBuilder("BRT").Num(Brightness).Text);
    Lines.append(LineBuilder("UNT").Num(SecondaryUnits).CNum(TertiaryUnits)
                     .CNum(ConversionFactor).CNum(ShowLbOz).Text);
}
