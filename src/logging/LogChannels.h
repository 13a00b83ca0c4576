// The digital channels of a weight log: the eleven channel kinds with the
// status-word bits each reads, the channel descriptor LogChannel with its
// step trace, and the log dialog's choices (LogSettings).
#pragma once

#include "logging/LogStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

constexpr int LogChannelCount = 8;
constexpr int ChannelKindCount = 11; // 0 "None" .. 10 "I/O 8"

struct ChannelKindDescription
{
    const char *Name;
    int Mask1;      // bit mask in status word 1
    int Mask2;      // bit mask in status word 2
    bool UsesWord2; // status word 2 is read when the long reply format is on
    bool Inverted;  // the bit set means state off ("Motion")
};

// Kind 0..10; any other number gives the "None" entry.
const ChannelKindDescription &ChannelKindInfo(int Kind);
QString ChannelKindName(int Kind);
// The eleven names in kind order (the log dialog's lists).
QStringList ChannelKindNames();
// A kind by its name, letter case and spaces not counted ("motion", "i/o5").
std::optional<int> ChannelKindFromName(const QString &Name);
// Kinds 7..10 ("I/O 5" to "I/O 8") read only status word 2.
inline bool KindNeedsWord2(int Kind) { return Kind >= 7 && Kind <= 10; }
// The state a kind reads from the status words.
bool StateFromStatus(int Kind, bool UseWord2, int Status1, int Status2);

// One digital channel: its kind, its trace level and its points. Points are
// kept per row of the log (see LogStore): the trace stores only the rows at
// which the state changes.
class LogChannel
{
public:
    explicit LogChannel(double Base = 1) : m_base(Base) {}

    int Kind() const { return m_kind; }
    // Takes K only if it is 0..10; false (kind unchanged) otherwise.
    bool SetKind(int K);
    double Base() const { return m_base; }
    // Trace level: Base + 1 for on, Base for off.
    double Level(bool State) const { return State ? m_base + 1 : m_base; }

    // The point (Row, State) when the kind is not 0. Rows only grow.
    void AddPoint(bool State, uint32_t Row);
    // The row has no point of this channel (a loaded line without the item).
    void AddNoPoint(uint32_t Row) { m_trace.Set(Row, StepTrace::NoPoint); }
    void AddFromStatus(bool UseWord2, int Status1, int Status2, uint32_t Row);
    // State at Row: StepTrace::NoPoint, 0 or 1.
    int8_t StateAt(uint32_t Row) const { return m_trace.StateAt(Row); }

    const StepTrace &Trace() const { return m_trace; }
    void Clear() { m_trace.Clear(); }

private:
    int m_kind = 0;
    double m_base;
    StepTrace m_trace;
};

// Base level of channel I (1..8): 1, 2.5, 4, ... 11.5.
inline double ChannelBase(int I) { return 1 + 1.5 * (I - 1); }

// The log dialog's choices.
struct LogSettings
{
    // 0 "Auto", 100 "10 Hz", 1000 "1 Hz", 10000 "10 Seconds" (milliseconds).
    int SampleInterval = 0;
    std::array<int, LogChannelCount> Kinds{}; // channel 1..8 at index 0..7

    // 1 streaming ("Auto"), 2 timed.
    int LogMode() const { return SampleInterval == 0 ? 1 : 2; }
    // Kind of channel I + 1; 0 for I outside 0..7.
    int ChannelKind(int I) const { return I >= 0 && I < LogChannelCount ? Kinds[size_t(I)] : 0; }
};

// The rate list of the log dialog, in order, with its intervals.
struct LogRate
{
    const char *Name;    // "Auto", "10 Hz", "1 Hz", "10 Seconds"
    const char *CliName; // "auto", "10hz", "1hz", "10s"
    int Interval;        // milliseconds
};
const std::array<LogRate, 4> &LogRates();
