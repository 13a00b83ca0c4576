// Encoding and decoding of a full settings model.
#include "settings/data7300.h"

#include <benchmark/benchmark.h>

namespace {

// Every encoded field away from its default, the two extra serial ports on,
// texts at typical lengths.
Tdata7300 FullModel()
{
    Tdata7300 m;
    m.OptionCode = 34078721;
    m.UnitId = "LINE-4";
    m.Address = 12;
    m.WeighMode = 2;
    m.OperatingMode = 1;
    m.DecimalPoint = 2;
    m.FullScale1 = 300000;
    m.FullScale2 = 600000;
    m.Resolution1 = 2;
    m.Resolution2 = 3;
    m.HighResolution = true;
    m.AdditiveTareLimit = 1200;
    m.SenseLineCheck = 1;
    m.SyncFrequency = 60;
    m.Units = 3;
    m.CalWeight = 250000;
    m.FilterAverage = 12;
    m.Jitter = 1;
    m.Motion = 7;
    m.AutoZero = 1;
    m.ZeroTrack = 4;
    m.ZeroRange = 1;
    m.ZeroBand = 25;
    m.KeyMode = {0, 2, 1, 2, 1, 0};
    for (int n = 1; n <= 3; ++n)
        m.FunctionKey[n] = n + 4;
    for (int n = 1; n <= 8; ++n)
        m.RemoteInput[n] = n + 10;
    m.SecondaryUnits = 3;
    m.TertiaryUnits = 4;
    m.ConversionFactor = 2205;
    m.ShowLbOz = 1;
    m.BuzzerEnable = true;
    m.Brightness = 75;
    for (int n = 1; n <= 8; ++n) {
        TSetpointSettings &s = m.Setpoints[n];
        s.SetpointType = n;
        s.Source = n % 2;
        s.Logic = (n + 1) % 2;
        s.Lock = n % 2;
        s.Alarm = n % 5;
        s.Timing = n % 4;
        s.Reset = n % 3;
        s.Inflight = 15 * n;
        s.Hysteresis = 3 * n;
        s.Target = 12500 * n - 20000;
    }
    m.JogOnTime = 500;
    m.JogOffTime = 700;
    m.JogsPerSet = 5;
    m.MaxJogSets = 3;
    m.FeederType = 1;
    m.DelayCheck = 1500;
    m.Dhcp = false;
    m.IpAddress = "192.168.100.201";
    m.Netmask = "255.255.255.0";
    m.Gateway = "192.168.100.1";
    m.Dns1 = "192.168.100.2";
    m.Dns2 = "192.168.100.3";
    m.MacAddress = "0.30.145.12.34.56";
    m.HostName = "z810-packing-line-4";
    m.SearchDomain = "plant.example";
    m.Dns3 = "192.168.100.4";
    for (int p = 0; p < PortCount; ++p) {
        TComPortStandard &port = m.Ports[std::size_t(p)];
        port.PortType = p % 6;
        port.BaudIndex = 9 - p % 10;
        port.Parity = p % 3;
        port.DataBitsIndex = p % 2;
        port.StopBitsIndex = (p + 1) % 2;
        port.Termination = p % 2;
        port.Dtr = (p + 1) % 2;
        port.Hardware = p % 2;
        port.TcpPort = 5000 + p;
        port.Timeout = 60 + p;
        port.DestAddress = "192.168.100." + QByteArray::number(50 + p);
    }
    for (int n = 1; n <= 6; ++n)
        m.HeaderLines[n] = "Packing line 4 header " + QByteArray::number(n);
    m.PrintFormat = "{GROSS}{NET}{TARE}{CR}{LF}{DATE}{TIME}{CR}{LF}";
    m.AutoFormat = "{STX}{WGT}{ETX}";
    m.PrintType = 5;
    m.AutoType = 4;
    m.SpaceColumns = 4;
    m.SpaceRows = 2;
    m.AutoSource = 2;
    m.PrintInterlock = 1;
    m.AutoStartChar = 2;
    m.AutoEndChar1 = 13;
    m.AutoEndChar2 = 10;
    m.ModbusEndian = 1;
    m.ModbusPort = 1502;
    m.AnalogType = 1;
    m.AnalogSource = 2;
    m.AnalogCalLo = 6553;
    m.AnalogCalHi = 58981;
    m.AocField5 = 1;
    m.AnalogAbsolute = 1;
    m.AnalogClip = 1;
    m.ClockHour = 14;
    m.ClockMinute = 30;
    m.ClockSecond = 5;
    m.ClockDay = 17;
    m.ClockMonth = 3;
    m.ClockYear = 26;
    m.TimeFormat = 1;
    m.DateFormat = 2;
    m.QaEnable = 1;
    m.QaDay = 1;
    m.QaMonth = 9;
    m.QaYear = 27;
    return m;
}

void BM_BuildSetCommands(benchmark::State &state)
{
    const Tdata7300 m = FullModel();
    QByteArrayList lines;
    for (auto _ : state) {
        m.BuildSetCommands(lines);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_BuildSetCommands)->Unit(benchmark::kMicrosecond);

void BM_ApplyLines(benchmark::State &state)
{
    QByteArrayList lines;
    FullModel().BuildSetCommands(lines);
    Tdata7300 m;
    for (auto _ : state) {
        m.ApplyLines(lines);
        benchmark::DoNotOptimize(m);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_ApplyLines)->Unit(benchmark::kMicrosecond);

// The comparison that decides which lines a write sends.
void BM_ChangedLines(benchmark::State &state)
{
    const Tdata7300 working = FullModel();
    Tdata7300 baseline = working;
    baseline.HeaderLines[2] = "changed";
    QByteArrayList a, b;
    for (auto _ : state) {
        working.BuildSetCommands(a);
        baseline.BuildSetCommands(b);
        RemoveCommonLines(a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ChangedLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
