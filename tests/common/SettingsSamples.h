// Shared fixtures of the settings tests: a model with a distinct value in
// nearly every field, its set-command lines written out by hand, and a dump of
// a model for failure messages.
#pragma once

#include "settings/IndicatorSettings.h"

#include <QByteArrayList>
#include <string>

namespace settings_test {

inline IndicatorSettings DistinctModel()
{
    // Each field gets a value that differs from the default model and, where possible, from its
    // neighbours, so a field written into the wrong place of a line shows up as a mismatch against
    // DistinctLines().
    IndicatorSettings m;
    m.UnitId = "SCALE-7";
    m.Address = 7;
    m.WeighMode = 1;
    m.OperatingMode = 2;
    m.DecimalPoint = 2;
    m.FullScale1 = 12345;
    m.FullScale2 = 23456;
    m.Resolution1 = 3;
    m.Resolution2 = 4;
    m.HighResolution = true;
    m.AdditiveTareLimit = 55;
    m.SenseLineCheck = 1;
    m.SyncFrequency = 60;
    m.Units = 3;
    m.CalWeight = 5000;
    m.FilterAverage = 11;
    m.Jitter = 2;
    m.Motion = 9;
    m.AutoZero = 1;
    m.ZeroTrack = 7;
    m.ZeroRange = 2;
    m.ZeroBand = 15;
    // Six key modes, one per key, which come out as the lines LBT0 to LBT5.
    m.KeyMode = {0, 2, 1, 0, 2, 1};
    // FunctionKey is indexed from 1 here, and only slots 1 to 3 are set, matching FBT1 to FBT3.
    m.FunctionKey[1] = 4;
    m.FunctionKey[2] = 5;
    m.FunctionKey[3] = 6;
    // The eight remote inputs go into slots 1 to 8; the last one breaks the run of consecutive
    // values, so a shifted index cannot still match.
    const int inputs[8] = {10, 11, 12, 13, 14, 15, 16, 22};
    for (int n = 1; n <= 8; ++n)
        m.RemoteInput[n] = inputs[n - 1];
    m.SecondaryUnits = 5;
    m.TertiaryUnits = 4;
    m.ConversionFactor = 2205;
    m.ShowLbOz = 1;
    m.BuzzerEnable = true;
    m.Brightness = 80;
    // Setpoints are indexed 1 to 8, and every field is derived from n. For example, Target =
    // 1000·n − 3000 gives −2000 for n = 1 and 5000 for n = 8, as in the fifth fields of LIV1 and
    // LIV8.
    for (int n = 1; n <= 8; ++n) {
        SetpointSettings &s = m.Setpoints[n];
        s.SetpointType = n + 1;
        s.Source = n % 2;
        s.Logic = (n + 1) % 2;
        s.Lock = n % 2;
        s.Alarm = n % 5;
        s.Timing = n % 4;
        s.Reset = n % 3;
        s.Inflight = 10 * n;
        s.Hysteresis = 5 * n;
        s.Target = 1000 * n - 3000;
    }
    m.JogOnTime = 150;
    m.JogOffTime = 250;
    m.JogsPerSet = 3;
    m.MaxJogSets = 4;
    m.FeederType = 1;
    m.DelayCheck = 500;
    m.Dhcp = false;
    m.IpAddress = "10.1.2.3";
    m.Netmask = "255.255.0.0";
    m.Gateway = "10.1.0.1";
    m.Dns1 = "8.8.8.8";
    m.Dns2 = "8.8.4.4";
    m.MacAddress = "0.1.2.3.4.5";
    m.HostName = "z810-a";
    m.SearchDomain = "plant.local";
    m.Dns3 = "1.1.1.1";
    for (int p = 0; p < PortCount; ++p) {
        PortSettings &port = m.Ports[std::size_t(p)];
        port.PortType = p % 6;
        port.BaudIndex = 9 - p % 10;
        port.Parity = p % 3;
        port.DataBitsIndex = p % 2;
        port.StopBitsIndex = (p + 1) % 2;
        port.Termination = p % 2;
        port.Dtr = (p + 1) % 2;
        port.Hardware = p % 2;
        port.TcpPort = 5000 + p;
        port.Timeout = 30 + p;
        port.DestAddress = "10.0.0." + QByteArray::number(p + 10);
    }
    for (int n = 1; n <= 6; ++n)
        m.HeaderLines[n] = "Header " + QByteArray::number(n);
    m.PrintFormat = "{GROSS}{CR}";
    m.AutoFormat = "A,B";
    m.PrintType = 4;
    m.AutoType = 2;
    m.SpaceColumns = 5;
    m.SpaceRows = 2;
    m.AutoSource = 3;
    m.PrintInterlock = 2;
    m.AutoStartChar = 65;
    m.AutoEndChar1 = 13;
    m.AutoEndChar2 = 10;
    m.ModbusEndian = 1;
    m.ModbusPort = 1502;
    m.AnalogType = 1;
    m.AnalogSource = 2;
    m.AnalogCalLo = 1000;
    m.AnalogCalHi = 60000;
    m.AocField5 = 2;
    m.AnalogAbsolute = 1;
    m.AnalogClip = 1;
    m.ClockHour = 13;
    m.ClockMinute = 45;
    m.ClockSecond = 30;
    m.ClockDay = 24;
    m.ClockMonth = 12;
    m.ClockYear = 26;
    m.TimeFormat = 1;
    m.DateFormat = 4;
    m.QaEnable = 1;
    m.QaDay = 15;
    m.QaMonth = 6;
    m.QaYear = 27;
    return m;
}

// The lines of DistinctModel(), worked out by hand from the command formats.
inline QByteArrayList DistinctLines()
{
    // The expected lines here are written out independently of BuildSetCommands, so comparing the
    // two checks the encoder rather than the encoder against itself.
    return {
        "IDN\"SCALE-7\"",
        "ADR7",
        "IAD1,12345,2,4,1,55,1",
        "IAD2,23456,2,5,1,55,1",
        "CWT5000",
        "WMD2,2",
        "ENU3",
        "ICR60",
        "ASF11,2",
        "LBT0,0", "LBT1,2", "LBT2,1", "LBT3,0", "LBT4,2", "LBT5,1",
        "MTD9",
        "PFT\"{GROSS}{CR}\"",
        "AFT\"A,B\"",
        "PST1,\"Header 1\"", "PST2,\"Header 2\"", "PST3,\"Header 3\"",
        "PST4,\"Header 4\"", "PST5,\"Header 5\"", "PST6,\"Header 6\"",
        "PRS,5,3,5,2,4,2,65,13,10",
        "AFT\"A,B\"",
        "ZST1,7,3,15",
        "FBT1,4", "FBT2,5", "FBT3,6",
        "RBT1,10", "RBT2,11", "RBT3,12", "RBT4,13", "RBT5,14", "RBT6,15", "RBT7,16", "RBT8,22",
        "BUZ1",
        "ETH0,\"10.1.2.3\",\"255.255.0.0\",\"10.1.0.1\",\"8.8.8.8\",\"8.8.4.4\","
        "\"0.1.2.3.4.5\",\"z810-a\",\"plant.local\",\"1.1.1.1\"",
        "BDX0,0,10,0,7,2,0,1,0",
        "BDX1,1,9,1,8,1,1,0,1",
        "BDX2,2,8,2,7,2,0,1,0",
        "BDX3,3,7,0,8,1,1,0,1",
        "BDX4,,,,,,,,,5004,34",
        "BDX5,5,,,,,,,,5005,35",
        "BDX6,0,4,0,7,2,0,1,0",
        "BDX7,1,3,1,8,1,1,0,1",
        "BDX11,5,,,,,,,,5011,,\"10.0.0.21\"",
        "BDX12,0,,,,,,,,5012,,\"10.0.0.22\"",
        "BDX13,1,,,,,,,,5013",
        "BDX14,2,,,,,,,,5014",
        "LIV1,2,2,,-2000,10,5,1,1,1,1,1",
        "LIV2,3,1,,-1000,20,10,2,0,2,2,2",
        "LIV3,4,2,,0,30,15,1,1,3,3,0",
        "LIV4,5,1,,1000,40,20,2,0,4,0,1",
        "LIV5,6,2,,2000,50,25,1,1,0,1,2",
        "LIV6,7,1,,3000,60,30,2,0,1,2,0",
        "LIV7,8,2,,4000,70,35,1,1,2,3,1",
        "LIV8,9,1,,5000,80,40,2,0,3,0,2",
        "LIW150,250,3,4,1,500",
        "MBS1,1502",
        "AOC1,2,1000,60000,2,1,1",
        "CLK13,45,30,24,12,26",
        "CFM1,4",
        "QAF1,15,6,27",
        "BRT80",
        "UNT5,4,2205,1",
    };
}

// Copies the fields that no line carries (identification, calibration, and
// the port fields outside each port's line form) from Source, so that two
// models can be compared on what the lines carry.
inline void CopyUnencoded(const IndicatorSettings &Source, IndicatorSettings &Target)
{
    // These fields are copied whole, since no line carries any part of them.
    Target.ActivePort = Source.ActivePort;
    Target.SerialNumber = Source.SerialNumber;
    Target.FirmwareVersion = Source.FirmwareVersion;
    Target.IdnField4 = Source.IdnField4;
    Target.OptionCode = Source.OptionCode;
    Target.DirectZero = Source.DirectZero;
    Target.DirectSpan = Source.DirectSpan;
    Target.LinError = Source.LinError;
    Target.LinWeight = Source.LinWeight;
    // Of each port only the fields of its line's form are carried.
    const bool extra = IndicatorSettings::HasSerialPorts(Source.OptionCode);
    for (int p = 0; p < PortCount; ++p) {
        // This is a copy taken before the next line overwrites the same element through the
        // reference port. Without it, the values the lines carry would be lost.
        const PortSettings carried = Target.Ports[std::size_t(p)];
        PortSettings &port = Target.Ports[std::size_t(p)];
        // The port first takes everything from Source. The blocks below then put back Target's own
        // values for exactly the fields that this port's line carries.
        port = Source.Ports[std::size_t(p)];
        // Ports 10 and 17 count as serial only when Source's option code reports serial ports.
        // Otherwise their line fields are taken from Source like everything else.
        const bool serial = p <= 3 || p == 6 || p == 7 || ((p == 10 || p == 17) && extra);
        if (serial) {
            port.PortType = carried.PortType;
            port.BaudIndex = carried.BaudIndex;
            port.Parity = carried.Parity;
            port.DataBitsIndex = carried.DataBitsIndex;
            port.StopBitsIndex = carried.StopBitsIndex;
            port.Termination = carried.Termination;
            port.Dtr = carried.Dtr;
            port.Hardware = carried.Hardware;
        }
        // For ports 5 and 11 to 14, PortType is carried by the line even though they are not
        // serial. For example, port 13 keeps PortType and TcpPort from Target and takes every
        // other field from Source.
        if (p == 5 || (p >= 11 && p <= 14))
            port.PortType = carried.PortType;
        if (p == 4 || p == 5 || (p >= 11 && p <= 14))
            port.TcpPort = carried.TcpPort;
        // Only ports 4 and 5 carry Timeout, and only ports 11 and 12 carry DestAddress.
        if (p == 4 || p == 5)
            port.Timeout = carried.Timeout;
        if (p == 11 || p == 12)
            port.DestAddress = carried.DestAddress;
    }
}

// Readable form of a model for failure messages: its lines and the fields
// that have none.
inline std::string Dump(const IndicatorSettings &m)
{
    QByteArrayList lines;
    // The model's own encoder supplies the readable part, so a failure message shows the lines as
    // they were actually produced.
    m.BuildSetCommands(lines);
    QByteArray out = lines.join('\n');
    // The byte-array fields are appended as they are, without quotes, so an empty one just leaves
    // nothing after its "=".
    out += "\n[ActivePort=" + QByteArray::number(m.ActivePort) + " SerialNumber=" + m.SerialNumber
           + " FirmwareVersion=" + m.FirmwareVersion + " IdnField4=" + m.IdnField4
           + " OptionCode=" + QByteArray::number(m.OptionCode)
           + " DirectZero=" + QByteArray::number(m.DirectZero)
           + " DirectSpan=" + QByteArray::number(m.DirectSpan) + " Lin=";
    // The linearisation points are printed 1 to 10 as error/weight pairs, each followed by a
    // blank, so the last pair ends in a blank before "]".
    for (int n = 1; n <= 10; ++n)
        out += QByteArray::number(m.LinError[n]) + '/' + QByteArray::number(m.LinWeight[n]) + ' ';
    out += "]";
    return out.toStdString();
}

} // namespace settings_test
