// Query list of a settings read and decoding of settings lines.
#include "settings/data7300.h"

#include "link/comms.h"

namespace {

// Counts the fields a decode takes (TakesLine); null otherwise.
thread_local int *Taken = nullptr;

inline void Take()
{
    if (Taken)
        ++*Taken;
}

constexpr int Code(const char (&m)[4])
{
    return ((m[0] - 65) * 26 + (m[1] - 65)) * 26 + (m[2] - 65);
}

// Stores field n into Target when it is numeric and within [Min, Max];
// Offset is subtracted from the wire value (index fields counted from 1 or 7).
inline void Int(const Tcommsobj &p, int n, int Min, int Max, int &Target, int Offset = 0)
{
    int v;
    if (p.GetInt(n, Min, Max, v)) {
        Target = v - Offset;
        Take();
    }
}

inline void Flag(const Tcommsobj &p, int n, bool &Target)
{
    int v;
    if (p.GetInt(n, 0, 1, v)) {
        Target = v != 0;
        Take();
    }
}

inline void Text(const Tcommsobj &p, int n, int MinLen, int MaxLen, QByteArray &Target)
{
    if (p.GetText(n, MinLen, MaxLen, Target))
        Take();
}

void DecodeLine(Tdata7300 &m, int code, const Tcommsobj &p)
{
    int idx = 0;
    switch (code) {
    case Code("ADR"):
        Int(p, 1, 0, 31, m.Address);
        break;
    case Code("AFT"):
        Text(p, 1, 0, 20, m.AutoFormat);
        break;
    case Code("AOC"):
        Int(p, 1, 0, 1, m.AnalogType);
        Int(p, 2, 0, 3, m.AnalogSource);
        Int(p, 3, 0, 65535, m.AnalogCalLo);
        Int(p, 4, 0, 65535, m.AnalogCalHi);
        Int(p, 5, 0, 2, m.AocField5);
        Int(p, 6, 0, 1, m.AnalogAbsolute);
        Int(p, 7, 0, 1, m.AnalogClip);
        break;
    case Code("ASF"):
        Int(p, 1, 0, 14, m.FilterAverage);
        Int(p, 2, 0, 2, m.Jitter);
        break;
    case Code("BDX"): {
        if (!p.GetInt(1, 0, PortCount - 1, idx))
            break;
        TComPortStandard &port = m.Ports[std::size_t(idx)];
        switch (idx) {
        case 4: case 5:
            Int(p, 2, 0, 5, port.PortType);
            Int(p, 10, 0, 65535, port.TcpPort);
            Int(p, 11, 0, 86400, port.Timeout);
            break;
        case 11: case 12:
            Int(p, 2, 0, 5, port.PortType);
            Int(p, 10, 0, 65535, port.TcpPort);
            Text(p, 12, 7, 15, port.DestAddress);
            break;
        case 13: case 14:
            Int(p, 2, 0, 5, port.PortType);
            Int(p, 10, 0, 65535, port.TcpPort);
            break;
        default:
            Int(p, 2, 0, 9, port.PortType);
            Int(p, 3, 1, 10, port.BaudIndex, 1);
            Int(p, 4, 0, 2, port.Parity);
            Int(p, 5, 7, 8, port.DataBitsIndex, 7);
            Int(p, 6, 1, 2, port.StopBitsIndex, 1);
            Int(p, 7, 0, 1, port.Termination);
            Int(p, 8, 0, 1, port.Dtr);
            Int(p, 9, 0, 1, port.Hardware);
            break;
        }
        break;
    }
    case Code("BRT"):
        Int(p, 1, 0, 100, m.Brightness);
        break;
    case Code("BUZ"):
        Flag(p, 1, m.BuzzerEnable);
        break;
    case Code("CFM"):
        Int(p, 1, 0, 1, m.TimeFormat);
        Int(p, 2, 0, 5, m.DateFormat);
        break;
    case Code("CLK"):
        Int(p, 1, 0, 23, m.ClockHour);
        Int(p, 2, 0, 59, m.ClockMinute);
        Int(p, 3, 0, 59, m.ClockSecond);
        Int(p, 4, 0, 31, m.ClockDay);
        Int(p, 5, 1, 12, m.ClockMonth);
        Int(p, 6, 0, 99, m.ClockYear);
        break;
    case Code("CWT"):
        Int(p, 1, 0, 999999, m.CalWeight);
        break;
    case Code("ENU"):
        Int(p, 1, 0, 6, m.Units);
        break;
    case Code("ETH"):
        Flag(p, 1, m.Dhcp);
        Text(p, 2, 7, 15, m.IpAddress);
        Text(p, 3, 7, 15, m.Netmask);
        Text(p, 4, 7, 15, m.Gateway);
        Text(p, 5, 7, 15, m.Dns1);
        Text(p, 6, 7, 15, m.Dns2);
        Text(p, 7, 7, 23, m.MacAddress);
        Text(p, 8, 0, 64, m.HostName);
        Text(p, 9, 0, 255, m.SearchDomain);
        Text(p, 10, 7, 15, m.Dns3);
        break;
    case Code("FBT"):
        if (p.GetInt(1, 1, 3, idx))
            Int(p, 2, 0, 14, m.FunctionKey[idx]);
        break;
    case Code("IAD"):
        if (!p.GetInt(1, 1, 2, idx))
            break;
        if (idx == 1) {
            Int(p, 2, 0, 999999, m.FullScale1);
            Int(p, 3, 0, 5, m.DecimalPoint);
            Int(p, 4, 1, 7, m.Resolution1, 1);
            Flag(p, 5, m.HighResolution);
            Int(p, 6, 0, 999999, m.AdditiveTareLimit);
            Int(p, 7, 0, 1, m.SenseLineCheck);
        } else {
            // The range-2 line repeats fields 3, 5, 6 and 7; range 1 owns them.
            Int(p, 2, 0, 999999, m.FullScale2);
            Int(p, 4, 1, 7, m.Resolution2, 1);
        }
        break;
    case Code("ICR"):
        Int(p, 1, 10, 100, m.SyncFrequency);
        break;
    case Code("IDN"):
        Text(p, 1, 0, 10, m.UnitId);
        Text(p, 2, 1, 10, m.SerialNumber);
        Text(p, 3, 1, 6, m.FirmwareVersion);
        Text(p, 4, 1, 20, m.IdnField4);
        Int(p, 5, 0, 2147483647, m.OptionCode);
        break;
    case Code("LBT"):
        if (p.GetInt(1, 0, 5, idx))
            Int(p, 2, 0, 2, m.KeyMode[std::size_t(idx)]);
        break;
    case Code("LDN"):
        Int(p, 1, -32000, 32000, m.DirectZero);
        break;
    case Code("LIC"): {
        int error, weight;
        // A linearisation point is taken whole or not at all.
        if (p.GetInt(1, 1, 10, idx) && p.GetInt(2, -150, 150, error)
            && p.GetInt(3, -99999, 999999, weight)) {
            m.LinError[idx] = error;
            m.LinWeight[idx] = weight;
            Take();
        }
        break;
    }
    case Code("LIV"): {
        if (!p.GetInt(1, 1, 8, idx))
            break;
        TSetpointSettings &s = m.Setpoints[idx];
        Int(p, 2, 0, 11, s.SetpointType);
        Int(p, 3, 1, 2, s.Source, 1);
        Int(p, 5, -99999, 999999, s.Target);
        Int(p, 6, 0, 999999, s.Inflight);
        Int(p, 7, 0, 999999, s.Hysteresis);
        Int(p, 8, 1, 2, s.Logic, 1);
        Int(p, 9, 0, 1, s.Lock);
        Int(p, 10, 0, 4, s.Alarm);
        Int(p, 11, 0, 3, s.Timing);
        Int(p, 12, 0, 2, s.Reset);
        break;
    }
    case Code("LIW"):
        Int(p, 1, 100, 60000, m.JogOnTime);
        Int(p, 2, 100, 60000, m.JogOffTime);
        Int(p, 3, 1, 20, m.JogsPerSet);
        Int(p, 4, 0, 20, m.MaxJogSets);
        Int(p, 5, 0, 1, m.FeederType);
        Int(p, 6, 0, 60000, m.DelayCheck);
        break;
    case Code("LWN"):
        Int(p, 1, -32000, 32000, m.DirectSpan);
        break;
    case Code("MBS"):
        Int(p, 1, 0, 1, m.ModbusEndian);
        Int(p, 2, 502, 65535, m.ModbusPort);
        break;
    case Code("MTD"):
        Int(p, 1, 0, 15, m.Motion);
        break;
    case Code("PFT"):
        Text(p, 1, 0, 100, m.PrintFormat);
        break;
    case Code("PRS"):
        Int(p, 2, 1, 8, m.PrintType, 1);
        Int(p, 3, 1, 6, m.AutoType, 1);
        Int(p, 4, 0, 20, m.SpaceColumns);
        Int(p, 5, 0, 10, m.SpaceRows);
        Int(p, 6, 1, 4, m.AutoSource, 1);
        Int(p, 7, 0, 2, m.PrintInterlock);
        Int(p, 8, 0, 255, m.AutoStartChar);
        Int(p, 9, 0, 255, m.AutoEndChar1);
        Int(p, 10, 0, 255, m.AutoEndChar2);
        break;
    case Code("PST"):
        if (p.GetInt(1, 1, 6, idx))
            Text(p, 2, 0, 30, m.HeaderLines[idx]);
        break;
    case Code("QAF"):
        Int(p, 1, 0, 1, m.QaEnable);
        Int(p, 2, 0, 2097, m.QaDay);
        Int(p, 3, 1, 12, m.QaMonth);
        Int(p, 4, 1, 31, m.QaYear);
        break;
    case Code("RBT"):
        if (p.GetInt(1, 1, 8, idx))
            Int(p, 2, 0, 22, m.RemoteInput[idx]);
        break;
    case Code("UNT"):
        Int(p, 1, 0, 6, m.SecondaryUnits);
        Int(p, 2, 0, 5, m.TertiaryUnits);
        Int(p, 3, 1, 999999, m.ConversionFactor);
        Int(p, 4, 0, 1, m.ShowLbOz);
        break;
    case Code("WFP"):
        Int(p, 1, 0, 9999, m.ActivePort);
        break;
    case Code("WMD"):
        Int(p, 1, 1, 3, m.WeighMode, 1);
        Int(p, 2, 0, 2, m.OperatingMode);
        break;
    case Code("ZST"):
        Int(p, 1, 0, 1, m.AutoZero);
        Int(p, 2, 0, 15, m.ZeroTrack);
        Int(p, 3, 1, 4, m.ZeroRange, 1);
        Int(p, 4, 0, 999999, m.ZeroBand);
        break;
    default:
        break; // not a settings mnemonic
    }
}

} // namespace

int Tdata7300::MnemonicCode(const QByteArray &Line)
{
    if (Line.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (Line.at(i) < 'A' || Line.at(i) > 'Z')
            return -1;
    return ((Line.at(0) - 65) * 26 + (Line.at(1) - 65)) * 26 + (Line.at(2) - 65);
}

bool Tdata7300::HasBuildSettings(const QByteArrayList &Lines)
{
    for (const QByteArray &line : Lines) {
        switch (MnemonicCode(line)) {
        case Code("CWT"): case Code("ENU"): case Code("IAD"): case Code("ICR"):
        case Code("LBT"): case Code("MTD"): case Code("WMD"): case Code("ZST"):
            return true;
        default:
            break;
        }
    }
    return false;
}

bool Tdata7300::TakesLine(const QByteArray &Line)
{
    const int code = MnemonicCode(Line);
    if (code < 0)
        return false;
    // The indicator speaks ASCII: any other byte means a garbled line.
    for (const char c : Line)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
    Tcommsobj parser;
    parser.Parse(Line, true);
    Tdata7300 scratch;
    int taken = 0;
    Taken = &taken;
    DecodeLine(scratch, code, parser);
    Taken = nullptr;
    return taken > 0;
}

void Tdata7300::ApplyLines(const QByteArrayList &Lines)
{
    Tcommsobj parser;
    for (const QByteArray &line : Lines) {
        const int code = MnemonicCode(line);
        if (code < 0)
            continue;
        parser.Parse(line, true);
        DecodeLine(*this, code, parser);
    }
}

void Tdata7300::BuildQueryList(bool Full, QByteArrayList &Queries, QByteArrayList &ReplyHeads) const
{
    Queries.clear();
    ReplyHeads.clear();
    auto add = [&](const QByteArray &query, const QByteArray &head) {
        Queries.append(query);
        ReplyHeads.append(head);
    };
    auto num = [](const char *text, int n) { return QByteArray(text) + QByteArray::number(n); };

    add("IDN?", "IDN");
    add("ADR?", "ADR");
    add("AOC?", "AOC");
    add("IAD?1", "IAD");
    add("IAD?2", "IAD");
    add("WMD?", "WMD");
    add("ENU?", "ENU");
    add("ICR?", "ICR");
    for (int n = 0; n <= 5; ++n)
        add(num("LBT?", n), num("LBT", n) + ',');
    add("MBS?", "MBS");
    add("MTD?", "MTD");
    add("ZST?", "ZST");
    add("CWT?", "CWT");
    add("LDN?", "LDN");
    add("LWN?", "LWN");
    add("WFP?", "WFP");
    add("CLK?", "CLK");
    add("CFM?", "CFM");
    add("QAF?", "QAF");
    add("BRT?", "BRT");
    add("UNT?", "UNT");
    if (!Full)
        return;

    add("ASF?", "ASF");
    add("ETH?", "ETH");
    add("BUZ?", "BUZ");
    const bool hasSerialPorts = HasSerialPorts(OptionCode);
    for (const int p : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 17}) {
        if ((p == 10 || p == 17) && !hasSerialPorts)
            continue;
        add(num("BDX?", p), "BDX");
    }
    add("PFT?", "PFT");
    for (int n = 1; n <= 6; ++n)
        add(num("PST?", n), num("PST", n) + ',');
    add("PRS?", "PRS");
    add("AFT?", "AFT");
    for (int n = 1; n <= 3; ++n)
        add(num("FBT?", n), num("FBT", n) + ',');
    for (int n = 1; n <= 8; ++n)
        add(num("RBT?", n), num("RBT", n) + ',');
    for (int n = 1; n <= 10; ++n)
        add(num("LIC?", n), num("LIC", n) + ',');
    for (int n = 1; n <= 8; ++n)
        add(num("LIV?", n), "LIV");
    add("LIW?", "LIW");
}
