#include "logging/WeightLog.h"

#include "link/comms.h"
#include "settings/data7300.h"

#include <charconv>
#include <chrono>
#include <cmath>

TLogClock SteadyLogClock()
{
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

TChartConfig ChartConfigFromSettings(const Tdata7300 &Settings, int SampleInterval)
{
    static const char *const UnitsNames[] = {"-", "g", "kg", "lb", "t", "oz", "usr"};
    TChartConfig c;
    const int dp = std::clamp(Settings.DecimalPoint, 0, 5);
    int scale = 1;
    for (int i = 0; i < dp; ++i)
        scale *= 10;
    c.WeightDivisor = Settings.HighResolution ? scale * 10 : scale;
    const int fullScale = Settings.WeighMode == 0 ? Settings.FullScale1 : Settings.FullScale2;
    c.WeightMax = double(fullScale) / scale;
    const int units = Settings.Units;
    c.UnitsName = QString::fromLatin1(units >= 0 && units < 7 ? UnitsNames[units] : "");
    c.WeightTitle = QStringLiteral("Weight (%1)").arg(c.UnitsName);
    c.SampleInterval = SampleInterval;
    // Seconds between samples: the interval, or one period of the indicator's
    // output for "Auto"; the time axis shows a hundred of them (at least 10 s).
    const int sync = Settings.SyncFrequency > 0 ? Settings.SyncFrequency : 50;
    const double d = SampleInterval != 0 ? SampleInterval / 1000.0 : 1.0 / sync;
    c.TimeMax = d < 0.1 ? 10 : d * 100;
    c.ScrollStep = c.TimeMax / 2;
    return c;
}

double NiceStep(double Span)
{
    if (!(Span > 0) || !std::isfinite(Span))
        return 1;
    int n = 0;
    while (Span > 10) {
        Span /= 10;
        ++n;
    }
    while (Span <= 1) {
        Span *= 10;
        --n;
    }
    double step = Span >= 8 ? 1 : Span >= 4 ? 0.5 : Span >= 1.6 ? 0.2 : 0.1;
    for (; n > 0; --n)
        step *= 10;
    for (; n < 0; ++n)
        step /= 10;
    return step;
}

TWeightLog::TWeightLog(TLogClock Clock, QObject *Parent)
    : QObject(Parent), FClock(std::move(Clock)),
      FChannels{TLoggingInfo(ChannelBase(1)), TLoggingInfo(ChannelBase(2)),
                TLoggingInfo(ChannelBase(3)), TLoggingInfo(ChannelBase(4)),
                TLoggingInfo(ChannelBase(5)), TLoggingInfo(ChannelBase(6)),
                TLoggingInfo(ChannelBase(7)), TLoggingInfo(ChannelBase(8))}
{
}

void TWeightLog::SetLogMode(int Mode)
{
    if (Mode == FLogMode)
        return;
    FLogMode = Mode;
    emit LogModeChanged(Mode);
}

void TWeightLog::ApplyConfig(const TChartConfig &Config, const TLogSetup &Setup)
{
    SetWeightDivisor(Config.WeightDivisor);
    FScrollStep = Config.ScrollStep;
    FSampleInterval = Setup.SampleInterval;
    ScheduleNextSample(Now());
    bool changed = false;
    for (int i = 1; i <= LogChannelCount; ++i) {
        const int before = Channel(i).Kind();
        FChannels[size_t(i - 1)].SetKind(Setup.ChannelKind(i - 1));
        changed |= Channel(i).Kind() != before;
    }
    if (changed)
        emit KindsChanged();
}

void TWeightLog::ScheduleNextSample(double Now)
{
    if (FLogMode == 2)
        FNextSample = Now + FSampleInterval / 1000.0;
}

void TWeightLog::Begin(int Mode)
{
    FLogStart = Now();
    FLastSampleSecs = -1;
    SetLogMode(Mode);
}

void TWeightLog::End() { SetLogMode(0); }

bool TWeightLog::SetChannelKind(int I, int Kind)
{
    if (I < 1 || I > LogChannelCount)
        return false;
    const int before = Channel(I).Kind();
    const bool ok = FChannels[size_t(I - 1)].SetKind(Kind);
    if (Channel(I).Kind() != before)
        emit KindsChanged();
    return ok;
}

void TWeightLog::LogReply(const QByteArray &Reply)
{
    if (FLogMode == 0)
        return;
    Tcommsobj p;
    p.Parse(Reply, false);
    int weight = 0, unused = 0, status1 = 0, status2 = 0;
    if (!p.GetInt(1, -999999, 999999, weight) || !p.GetInt(2, 0, 32, unused)
        || !p.GetInt(3, 0, 999, status1) || (FCof12 && !p.GetInt(4, 0, 999, status2)))
        return;
    const double now = Now();
    const double t = now - FLogStart;
    FLastSampleSecs = t;
    if (FLogMode == 2 && now < FNextSample)
        return;
    ScheduleNextSample(now);
    if (BeforeSample)
        BeforeSample(t);
    AddRow(t, double(weight) / FWeightDivisor, FCof12, status1, status2);
}

void TWeightLog::AddRow(double T, double Weight, bool UseWord2, int Status1, int Status2)
{
    const TLogStore::TAppend a = FStore.Append(T, Weight);
    for (TLoggingInfo &c : FChannels)
        c.AddFromStatus(UseWord2, Status1, Status2, a.Row);
    emit SamplesChanged(a.FirstChanged);
}

QString TWeightLog::UnloggableIOsWarning() const
{
    if (FCof12)
        return {};
    QString list;
    for (int i = 1; i <= LogChannelCount; ++i)
        if (KindNeedsWord2(Channel(i).Kind()))
            list += QStringLiteral("Digital %1: %2, ").arg(i).arg(ChannelKindName(Channel(i).Kind()));
    if (list.isEmpty())
        return {};
    return QStringLiteral("Your indicator doesn't support COF12, therefore the following IOs "
                          "cannot be logged: ")
           + list + QStringLiteral(". To log IOs 5 to 8 please upgrade the indicator.");
}

void TWeightLog::SetComment(const QByteArray &Text)
{
    if (Text == FComment)
        return;
    FComment = Text;
    emit CommentChanged();
}

void TWeightLog::Clear()
{
    FStore.Clear();
    for (TLoggingInfo &c : FChannels)
        c.Clear();
    emit Cleared();
}

// ---------------------------------------------------------------- files

namespace {

// Fixed-point text, point separator whatever the locale.
void AppendFixed(QByteArray &Out, double Value, int Decimals)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
    Out.append(buf, r.ptr - buf);
}

// Shortest text that reads back as Value.
void AppendShortest(QByteArray &Out, double Value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    Out.append(buf, r.ptr - buf);
}

// Walks a channel's changes in row order.
class TStateCursor
{
public:
    explicit TStateCursor(const TStepTrace &Trace) : FTrace(Trace) {}
    int8_t At(uint32_t Row)
    {
        const auto &rows = FTrace.ChangeRows();
        while (FNext < rows.size() && rows[FNext] <= Row)
            FState = FTrace.ChangeStates()[FNext++];
        return FState;
    }

private:
    const TStepTrace &FTrace;
    size_t FNext = 0;
    int8_t FState = TStepTrace::NoPoint;
};

} // namespace

QByteArrayList TWeightLog::SaveLog() const
{
    QByteArrayList lines;
    lines.reserve(FStore.RowCount() + 2);
    // The first line of the comment only.
    QByteArray comment = FComment;
    for (qsizetype i = 0; i < comment.size(); ++i)
        if (comment.at(i) == '\r' || comment.at(i) == '\n') {
            comment.truncate(i);
            break;
        }
    lines << comment;
    QByteArray kinds;
    for (int i = 1; i <= LogChannelCount; ++i)
        kinds += QByteArray::number(Channel(i).Kind()) + ',';
    lines << kinds;
    std::array<TStateCursor, LogChannelCount> cursors{
        TStateCursor(FChannels[0].Trace()), TStateCursor(FChannels[1].Trace()),
        TStateCursor(FChannels[2].Trace()), TStateCursor(FChannels[3].Trace()),
        TStateCursor(FChannels[4].Trace()), TStateCursor(FChannels[5].Trace()),
        TStateCursor(FChannels[6].Trace()), TStateCursor(FChannels[7].Trace())};
    QByteArray line;
    for (qsizetype row = 0; row < FStore.RowCount(); ++row) {
        const double w = FStore.Weight(row);
        if (!TLogStore::HasWeight(w))
            continue;
        line.clear();
        AppendFixed(line, FStore.Time(row), 2);
        line += ',';
        AppendFixed(line, w, 2);
        for (int i = 0; i < LogChannelCount; ++i) {
            const int8_t s = cursors[size_t(i)].At(uint32_t(row));
            // A channel without a point at this row (kind "None", or a loaded
            // line without the item) writes an empty item.
            line += FChannels[size_t(i)].Kind() == 0 || s == TStepTrace::NoPoint ? ","
                    : s                                                       ? ",1"
                                                                              : ",0";
        }
        lines << line;
    }
    return lines;
}

QByteArray TWeightLog::SaveLogBytes() const
{
    const QByteArrayList lines = SaveLog();
    qsizetype size = 0;
    for (const QByteArray &l : lines)
        size += l.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

QByteArrayList TWeightLog::SplitLines(const QByteArray &Bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    const qsizetype n = Bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = Bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines << Bytes.mid(start, i - start);
        if (c == '\r' && i + 1 < n && Bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << Bytes.mid(start);
    return lines;
}

bool TWeightLog::LoadLog(const QByteArrayList &Lines, QString *Error)
{
    SetComment({});
    Clear();
    if (Lines.size() < 2) {
        if (Error)
            *Error = QStringLiteral("Invalid log file: fewer than two lines");
        return false;
    }
    SetComment(Lines.at(0));
    Tcommsobj p;
    p.Parse(Lines.at(1), false);
    bool kindsChanged = false;
    for (int i = 1; i <= LogChannelCount; ++i) {
        // A missing or out-of-range kind leaves the channel unused.
        int kind = 0;
        if (!p.GetInt(i, 0, ChannelKindCount - 1, kind))
            kind = 0;
        kindsChanged |= Channel(i).Kind() != kind;
        FChannels[size_t(i - 1)].SetKind(kind);
    }
    if (kindsChanged)
        emit KindsChanged();
    FStore.Reserve(Lines.size() - 2);
    QByteArray text;
    for (qsizetype l = 2; l < Lines.size(); ++l) {
        p.Parse(Lines.at(l), false);
        if (!p.GetText(1, 1, 100, text))
            continue;
        const double t = DecimalTextToFloat(text);
        double w = TLogStore::NoWeight;
        if (p.GetText(2, 1, 100, text))
            w = DecimalTextToFloat(text);
        const uint32_t row = FStore.Append(t, w, false).Row;
        for (int i = 1; i <= LogChannelCount; ++i) {
            int v = 0;
            if (p.GetInt(i + 2, 0, 1, v))
                FChannels[size_t(i - 1)].AddPoint(v != 0, row);
            else
                FChannels[size_t(i - 1)].AddNoPoint(row);
        }
    }
    if (!FStore.Empty())
        emit SamplesChanged(0);
    return true;
}

QByteArray TWeightLog::ExportCsv() const
{
    QByteArray out = "time_s,weight";
    std::vector<int> used;
    for (int i = 1; i <= LogChannelCount; ++i)
        if (Channel(i).Kind() != 0) {
            used.push_back(i);
            out += ',' + ChannelKindName(Channel(i).Kind()).toLatin1();
        }
    out += "\r\n";
    out.reserve(out.size() + FStore.RowCount() * (24 + 2 * qsizetype(used.size())));
    std::vector<TStateCursor> cursors;
    for (int i : used)
        cursors.emplace_back(Channel(i).Trace());
    for (qsizetype row = 0; row < FStore.RowCount(); ++row) {
        const double w = FStore.Weight(row);
        if (!TLogStore::HasWeight(w))
            continue;
        AppendFixed(out, FStore.Time(row), 3);
        out += ',';
        AppendShortest(out, w);
        for (TStateCursor &c : cursors) {
            const int8_t s = c.At(uint32_t(row));
            out += s == TStepTrace::NoPoint ? "," : s ? ",1" : ",0";
        }
        out += "\r\n";
    }
    return out;
}
