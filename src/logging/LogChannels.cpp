/*
 * Holds the fixed table of the eleven channel kinds. From it the code derives their names, the
 * lookup of a kind by its name, and the on/off state a kind reads from the indicator's status
 * words. LogChannel stores that state per row in its StepTrace and ignores points for kind 0.
 */
#include "logging/LogChannels.h"

namespace {
constexpr std::array<ChannelKindDescription, ChannelKindCount> Kinds{{
    {"None", 0, 0, false, false},
    {"Motion", 2, 0, false, true},
    {"Zero", 256, 0, false, false},
    {"I/O 1", 16, 1, true, false},
    {"I/O 2", 32, 2, true, false},
    {"I/O 3", 64, 4, true, false},
    {"I/O 4", 128, 8, true, false},
    {"I/O 5", 0, 16, true, false},
    {"I/O 6", 0, 32, true, false},
    {"I/O 7", 0, 64, true, false},
    {"I/O 8", 0, 128, true, false},
}};
} // namespace

const ChannelKindDescription &ChannelKindInfo(int Kind)
{
    // An out-of-range kind falls to entry 0, whose masks are both zero, so StateFromStatus always
    // reads it as off.
    return Kinds[Kind >= 0 && Kind < ChannelKindCount ? size_t(Kind) : 0];
}

QString ChannelKindName(int Kind) { return QString::fromLatin1(ChannelKindInfo(Kind).Name); }

QStringList ChannelKindNames()
{
    QStringList names;
    for (const ChannelKindDescription &k : Kinds)
        names << QString::fromLatin1(k.Name);
    return names;
}

std::optional<int> ChannelKindFromName(const QString &Name)
{
    // Spaces do not count either, so "i/o1" names "I/O 1" on a command line.
    const auto bare = [](QString Text) { return Text.remove(QLatin1Char(' ')).toLower(); };
    const QString wanted = bare(Name);
    for (int k = 0; k < ChannelKindCount; ++k)
        if (wanted == bare(QString::fromLatin1(Kinds[size_t(k)].Name)))
            return k;
    return std::nullopt;
}

bool StateFromStatus(int Kind, bool UseWord2, int Status1, int Status2)
{
    const ChannelKindDescription &k = ChannelKindInfo(Kind);
    // Word 2 is read only when the long format is on and the kind uses it. For example, kind 3
    // with UseWord2 tests Status2 & 1, and without it tests Status1 & 16. Kinds 7..10 have Mask1
    // 0, so without word 2 they always read off.
    const bool bit = UseWord2 && k.UsesWord2 ? (Status2 & k.Mask2) != 0 : (Status1 & k.Mask1) != 0;
    // Only "Motion" is inverted: Status1 = 2 sets its bit and so gives the state false.
    return k.Inverted ? !bit : bit;
}

bool LogChannel::SetKind(int K)
{
    if (K < 0 || K >= ChannelKindCount)
        return false;
    m_kind = K;
    return true;
}

void LogChannel::AddPoint(bool State, uint32_t Row)
{
    if (m_kind != 0)
        m_trace.Set(Row, State ? 1 : 0);
}

void LogChannel::AddFromStatus(bool UseWord2, int Status1, int Status2, uint32_t Row)
{
    if (m_kind != 0)
        m_trace.Set(Row, StateFromStatus(m_kind, UseWord2, Status1, Status2) ? 1 : 0);
}

const std::array<LogRate, 4> &LogRates()
{
    static const std::array<LogRate, 4> rates{{
        {"Auto", "auto", 0},
        {"10 Hz", "10hz", 100},
        {"1 Hz", "1hz", 1000},
        {"10 Seconds", "10s", 10000},
    }};
    return rates;
}
