// Settings model of the indicator: every setting the program reads, edits,
// writes and keeps in settings files, plus the identification the indicator
// reports. Encoding into set-command lines, the query list and the decoding of
// settings lines live here too, with the small number-text helpers the editor
// and several other units share.
//
// Texts are byte strings of the indicator's single-byte code page (Latin-1).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <array>
#include <cstddef>

// Fixed-size array indexed from 1 (element 1 .. N), so that code reads
// LinError[n] with the setpoint, header or point number as the indicator
// counts it. Out-of-range indexes are a programming error (asserted).
template <typename T, std::size_t N>
struct OneBasedArray
{
    std::array<T, N> Items{};

    T &operator[](int n);
    const T &operator[](int n) const;
    static constexpr int First = 1;
    static constexpr int Last = int(N);
    static constexpr int size() { return int(N); }
    void fill(const T &v) { Items.fill(v); }
    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }
    bool operator==(const OneBasedArray &) const = default;
};

// One of the indicator's 18 serial, TCP or UDP ports (BDX command).
struct PortSettings
{
    int PortType = 0;        // 0 Off, 1 Auto.lo, 2 Auto.hi, 3 Print, 4 Single, 5 Net, 6..8 Modbus
    int BaudIndex = 5;       // 0..9: 300 .. 115200 baud (5 = 9600)
    int Parity = 0;          // 0 none, 1 odd, 2 even
    int DataBitsIndex = 1;   // 0: 7 bits, 1: 8 bits
    int StopBitsIndex = 0;   // 0: 1 stop bit, 1: 2 stop bits
    int Termination = 0;     // RS485 0 unterminated, 1 terminated
    int Dtr = 0;             // 0 off, 1 on
    int Hardware = 1;        // 0 RS485, 1 RS232
    int TcpPort = 0;         // TCP or UDP port number
    int Timeout = 0;         // seconds
    QByteArray DestAddress;  // destination of an outgoing UDP port

    bool operator==(const PortSettings &) const = default;
};

// One of the 8 setpoints (LIV command).
struct SetpointSettings
{
    int SetpointType = 0; // 0..11: Off, On, Over, Under, COZ, Zero, Net, Motion, Error, Buzzer, Weigh Out, Weigh In
    int Source = 0;       // 0 Gross, 1 Net
    int Logic = 0;        // 0 High, 1 Low
    int Lock = 0;
    int Alarm = 0;        // 0..4
    int Timing = 0;       // 0 Level, 1 Edge, 2 Latch, 3 Pulse
    int Reset = 0;        // 0 None, 1 Reset A, 2 Reset B
    int Inflight = 0;     // scaled
    int Hysteresis = 0;   // scaled
    int Target = 0;       // scaled

    bool operator==(const SetpointSettings &) const = default;
};

constexpr int PortCount = 18;

// Port names indexed by port number; "Unused" ports are never read or written.
extern const std::array<const char *, PortCount> SerialPortNames;

class IndicatorSettings
{
public:
    IndicatorSettings() = default;

    // --- Identification and port in use
    int ActivePort = 0;          // port the indicator reports for WFP
    QByteArray UnitId;           // IDN field 1, the only one with a set form
    QByteArray SerialNumber;     // IDN field 2
    QByteArray FirmwareVersion;  // IDN field 3
    QByteArray IdnField4;        // IDN field 4, kept, not shown
    int OptionCode = 0;          // IDN field 5, hardware option code
    int Address = 0;             // ADR

    // --- Build
    int WeighMode = 0;           // 0 Single, 1 Dual Range, 2 Dual Interval (wire +1)
    int OperatingMode = 0;       // 0 OIML, 1 Industrial, 2 NTEP
    int DecimalPoint = 0;        // 0..5 decimals of every scaled field
    int FullScale1 = 4000;       // scaled
    int FullScale2 = 6000;       // scaled
    int Resolution1 = 0;         // 0..6: 1, 2, 5, 10, 20, 50, 100 (wire +1)
    int Resolution2 = 1;
    bool HighResolution = false;
    int AdditiveTareLimit = 0;   // scaled
    int SenseLineCheck = 0;
    int SyncFrequency = 50;      // Hz
    int Units = 2;               // "-", "g", "kg", "lb", "t", "oz", "usr"
    int CalWeight = 3000;        // scaled
    int DirectZero = 0;          // mV/V x 10000, LDN reply only
    int DirectSpan = 20000;      // mV/V x 10000, LWN reply only
    OneBasedArray<int, 10> LinError;   // LIC reply only
    OneBasedArray<int, 10> LinWeight;  // sixteenths of a display count, LIC reply only

    // --- Options
    int FilterAverage = 0;
    int Jitter = 0;
    int Motion = 1;
    int AutoZero = 0;
    int ZeroTrack = 0;
    int ZeroRange = 3;           // wire +1
    int ZeroBand = 0;            // scaled

    // --- Keys, inputs, units switching
    std::array<int, 6> KeyMode{1, 1, 1, 1, 1, 1};  // indexed 0..5
    OneBasedArray<int, 3> FunctionKey;
    OneBasedArray<int, 8> RemoteInput;
    int SecondaryUnits = 0;
    int TertiaryUnits = 0;
    int ConversionFactor = 0;    // factor x 1000
    int ShowLbOz = 0;
    bool BuzzerEnable = false;
    int Brightness = 0;

    // --- Setpoints
    OneBasedArray<SetpointSettings, 8> Setpoints;
    int JogOnTime = 0;
    int JogOffTime = 0;
    int JogsPerSet = 0;
    int MaxJogSets = 0;
    int FeederType = 0;
    int DelayCheck = 0;

    // --- Ethernet
    bool Dhcp = true;
    QByteArray IpAddress = "0.0.0.0";
    QByteArray Netmask = "255.255.255.255";
    QByteArray Gateway = "0.0.0.0";
    QByteArray Dns1 = "0.0.0.0";
    QByteArray Dns2 = "0.0.0.0";
    QByteArray MacAddress = "0.0.0.0.0.0";
    QByteArray HostName;
    QByteArray SearchDomain;
    QByteArray Dns3 = "0.0.0.0";

    // --- Ports, indexed 0..17 by port number
    std::array<PortSettings, PortCount> Ports{};

    // --- Printing and automatic output
    OneBasedArray<QByteArray, 6> HeaderLines;
    QByteArray PrintFormat;
    QByteArray AutoFormat;
    int PrintType = 0;           // wire +1
    int AutoType = 0;            // wire +1
    int SpaceColumns = 0;
    int SpaceRows = 0;
    int AutoSource = 0;          // wire +1
    int PrintInterlock = 0;
    int AutoStartChar = 2;
    int AutoEndChar1 = 3;
    int AutoEndChar2 = 0;

    // --- Modbus, analogue output, clock, maintenance date
    int ModbusEndian = 0;
    int ModbusPort = 0;
    int AnalogType = 0;
    int AnalogSource = 0;
    int AnalogCalLo = 0;
    int AnalogCalHi = 0;
    int AocField5 = 0;           // not edited; written back as read
    int AnalogAbsolute = 0;
    int AnalogClip = 0;
    int ClockHour = 0;
    int ClockMinute = 0;
    int ClockSecond = 0;
    int ClockDay = 0;
    int ClockMonth = 0;
    int ClockYear = 0;
    int TimeFormat = 0;
    int DateFormat = 0;
    int QaEnable = 0;
    int QaDay = 0;
    int QaMonth = 0;
    int QaYear = 0;

    bool operator==(const IndicatorSettings &) const = default;

    // True for the hardware variants with the extra serial ports 10 and 17.
    static bool HasSerialPorts(int OptionCode);

    // Part Index (from 0; negative counts as 0) of Text split at Delimiter,
    // or an empty text when there are fewer parts.
    static QByteArray ExtractPart(const QByteArray &Text, int Index, char Delimiter);
    // The parts reduced to their digits and joined with "."; empty when any
    // part has no digit.
    static QByteArray JoinDotted(const QByteArrayList &Parts);

    // A MAC address as six pairs of upper-case hex digits joined with ':'
    // ("00:1C:2A:15:10:04"): from the indicator's dotted decimal form
    // ("0.28.42.21.16.4") or from hex parts at ':' or '-' ("0:1c:2a:15:10:4").
    // Any other text is returned unchanged.
    static QByteArray MacAddressHex(const QByteArray &Text);

    // Set-command lines (no terminator) that give an indicator these settings,
    // in emission order: 68 lines, 70 with the extra serial ports. A text that
    // holds ";" or a control character is never sent: then Lines ends empty,
    // *Error (when given) names the setting, and the result is false.
    bool BuildSetCommands(QByteArrayList &Lines, QString *Error = nullptr) const;

    // Queries of a settings read and, beside each, the head that turns the
    // reply into a settings line. Full: 80 (82) entries; short: the first 26.
    void BuildQueryList(bool Full, QByteArrayList &Queries, QByteArrayList &ReplyHeads) const;

    // Decodes settings lines into the model, first to last. Never fails: a
    // missing or out-of-range value leaves its field unchanged, and so does a
    // text holding ";" or a control character. Returns the indexes of the
    // lines not taken whole: unknown mnemonics, bad line numbers, and lines
    // with a value refused (unless the model already held that value).
    // Blank lines are skipped.
    QList<int> ApplyLines(const QByteArrayList &Lines);
    // True when a settings line can be what an indicator sent: printable
    // ASCII only, a known mnemonic and at least one value the decoder takes.
    static bool TakesLine(const QByteArray &Line);

    // ((c1 - 65) x 26 + (c2 - 65)) x 26 + (c3 - 65) of the first three
    // characters, or -1 when the line is shorter than three characters or
    // they are not all capital letters A..Z (such a line has no mnemonic).
    static int MnemonicCode(const QByteArray &Line);

    // True when a line sets a build setting that needs the passcode
    // (CWT, ENU, IAD, ICR, LBT, MTD, WMD, ZST).
    static bool HasBuildSettings(const QByteArrayList &Lines);
};

// --- Number-text helpers

// Integer out of edited text: digits in order, " +,." skipped, "-" anywhere
// makes it negative, other characters ignored. Accumulates in 64 bits and
// clamps to the 32-bit range.
int DigitsToInt(const QByteArray &Text);

// Scaled integer as text with Decimals (0..5) decimals and Separator as the
// decimal separator; empty text for any other number of decimals.
QByteArray FormatScaled(int Value, int Decimals, char Separator);

// Edited number with exactly Decimals decimals, cut (not rounded) or padded
// with 0; the integer part is kept as typed ("0" when empty).
QByteArray NormaliseDecimal(const QByteArray &Text, int Decimals, char Separator);

// Decimal number written with "." (chart limits, log files). Characters other
// than digits, "-" and "." are skipped.
double DecimalTextToFloat(const QByteArray &Text);

// Removes from Lines every line that also occurs in Others (whole lines,
// letter case not counted, order kept). Nothing happens when Lines has fewer
// than two lines or Others is empty.
void RemoveCommonLines(QByteArrayList &Lines, const QByteArrayList &Others);

// Text with every character that is not a digit 0..9 removed.
QByteArray KeepDigits(const QByteArray &Text);

// --- OneBasedArray

template <typename T, std::size_t N>
T &OneBasedArray<T, N>::operator[](int n)
{
    Q_ASSERT(n >= 1 && n <= int(N));
    return Items[std::size_t(n - 1)];
}

template <typename T, std::size_t N>
const T &OneBasedArray<T, N>::operator[](int n) const
{
    Q_ASSERT(n >= 1 && n <= int(N));
    return Items[std::size_t(n - 1)];
}
