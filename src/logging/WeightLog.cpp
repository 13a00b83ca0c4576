#include "logging/WeightLog.h"

#include "config/FileIo.h"
#include "link/comms.h"
#include "settings/data7300.h"

#include <QDateTime>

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

TWallClock SystemWallClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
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
    c.WeightDecimals = Settings.HighResolution ? dp + 1 : dp;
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
    FOrigin.StartMs = FWallClock();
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

// Shortest text that reads back as Value.
void AppendShortest(QByteArray &Out, double Value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    if (r.ec == std::errc())
        Out.append(buf, r.ptr - buf);
}

// Fixed-point text, point separator whatever the locale. The buffer holds
// every finite double with a few decimals (a hand-edited file can hold a
// hundred-digit time); should it not, the shortest form is written.
void AppendFixed(QByteArray &Out, double Value, int Decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
    if (r.ec == std::errc())
        Out.append(buf, r.ptr - buf);
    else
        AppendShortest(Out, Value);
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

QByteArray TWeightLog::SaveLogBytes() const
{
    QByteArray out;
    out.reserve(FStore.RowCount() * (20 + 2 * LogChannelCount) + 64 + FComment.size());
    // The first line of the comment only.
    qsizetype end = 0;
    while (end < FComment.size() && FComment.at(end) != '\r' && FComment.at(end) != '\n')
        ++end;
    out += FComment.left(end);
    out += "\r\n";
    for (int i = 1; i <= LogChannelCount; ++i)
        out += QByteArray::number(Channel(i).Kind()) + ',';
    out += "\r\n";
    std::array<TStateCursor, LogChannelCount> cursors{
        TStateCursor(FChannels[0].Trace()), TStateCursor(FChannels[1].Trace()),
        TStateCursor(FChannels[2].Trace()), TStateCursor(FChannels[3].Trace()),
        TStateCursor(FChannels[4].Trace()), TStateCursor(FChannels[5].Trace()),
        TStateCursor(FChannels[6].Trace()), TStateCursor(FChannels[7].Trace())};
    for (qsizetype row = 0; row < FStore.RowCount(); ++row) {
        const double w = FStore.Weight(row);
        if (!TLogStore::HasWeight(w))
            continue;
        AppendFixed(out, FStore.Time(row), 2);
        out += ',';
        AppendFixed(out, w, 2);
        for (int i = 0; i < LogChannelCount; ++i) {
            const int8_t s = cursors[size_t(i)].At(uint32_t(row));
            // A channel without a point at this row (kind "None", or a loaded
            // line without the item) writes an empty item.
            out += FChannels[size_t(i)].Kind() == 0 || s == TStepTrace::NoPoint ? ","
                   : s                                                       ? ",1"
                                                                             : ",0";
        }
        out += "\r\n";
    }
    return out;
}

QByteArrayList TWeightLog::SaveLog() const { return SplitLines(SaveLogBytes()); }

namespace {

// Walks bytes line by line, at any line break (CR LF, LF, CR); a last line
// without a break counts, an empty piece after the last break does not.
class TLineReader
{
public:
    explicit TLineReader(const QByteArray &Bytes) : FData(Bytes.constData()), FSize(Bytes.size()) {}
    bool Next(QByteArrayView &Line)
    {
        if (FPos >= FSize)
            return false;
        qsizetype i = FPos;
        while (i < FSize && FData[i] != '\r' && FData[i] != '\n')
            ++i;
        Line = QByteArrayView(FData + FPos, i - FPos);
        if (i < FSize && FData[i] == '\r' && i + 1 < FSize && FData[i + 1] == '\n')
            ++i;
        FPos = i + 1;
        return true;
    }

private:
    const char *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
};

// The fields of a line without quotes, split as the reply field parser splits
// them (text between commas, at most its number of fields), without copying.
struct TLineFields
{
    int Count = 0;
    std::array<QByteArrayView, Tcommsobj::MaxFields> Field;

    explicit TLineFields(QByteArrayView Line)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= Line.size() && Count < Tcommsobj::MaxFields; ++i)
            if (i == Line.size() || Line[i] == ',') {
                Field[size_t(Count++)] = Line.sliced(start, i - start);
                start = i + 1;
            }
    }
    // Field N (from 1) when it exists with 1 to 100 characters.
    bool Text(int N, QByteArrayView &Out) const
    {
        if (N > Count || Field[size_t(N - 1)].isEmpty() || Field[size_t(N - 1)].size() > 100)
            return false;
        Out = Field[size_t(N - 1)];
        return true;
    }
    // Field N read as the reply field parser reads a number: the digits after
    // the last character that is not a digit, space, "+", "." or "-"; negative
    // with a "-" anywhere; refused beyond the 32-bit range.
    bool Int(int N, int Min, int Max, int &Out) const
    {
        if (N > Count)
            return false;
        uint64_t value = 0;
        bool numeric = false, negative = false;
        for (const char c : Field[size_t(N - 1)]) {
            if (c >= '0' && c <= '9') {
                if (value <= uint64_t(INT32_MAX) + 1)
                    value = value * 10u + uint64_t(c - '0');
                numeric = true;
            } else if (c == '-') {
                negative = true;
            } else if (c != ' ' && c != '+' && c != '.') {
                value = 0;
                numeric = false;
            }
        }
        if (!numeric || !Tcommsobj::FitsInt32(value, negative))
            return false;
        const int v = int(negative ? -int64_t(value) : int64_t(value));
        if (v < Min || v > Max)
            return false;
        Out = v;
        return true;
    }
};

// The same view of a line split by the reply field parser itself.
struct TParsedFields
{
    Tcommsobj P;
    explicit TParsedFields(QByteArrayView Line) { P.Parse(Line.toByteArray(), false); }
    bool Text(int N, QByteArrayView &Out) const
    {
        if (N > P.FieldCount() || P.Texts.at(N - 1).isEmpty() || P.Texts.at(N - 1).size() > 100)
            return false;
        Out = P.Texts.at(N - 1);
        return true;
    }
    bool Int(int N, int Min, int Max, int &Out) const { return P.GetInt(N, Min, Max, Out); }
};

double TextToFloat(QByteArrayView Text)
{
    return DecimalTextToFloat(QByteArray::fromRawData(Text.data(), Text.size()));
}

} // namespace

QByteArrayList TWeightLog::SplitLines(const QByteArray &Bytes)
{
    QByteArrayList lines;
    TLineReader reader(Bytes);
    QByteArrayView line;
    while (reader.Next(line))
        lines << line.toByteArray();
    return lines;
}

bool TWeightLog::LoadLog(const QByteArrayList &Lines, QString *Error)
{
    if (!BeginLoad(Lines.size() >= 2, Lines.value(0), Lines.value(1), Error))
        return false;
    FStore.Reserve(Lines.size() - 2);
    for (qsizetype l = 2; l < Lines.size(); ++l)
        LoadSample(Lines.at(l));
    if (!FStore.Empty())
        emit SamplesChanged(0);
    return true;
}

bool TWeightLog::LoadLogBytes(const QByteArray &Bytes, QString *Error)
{
    TLineReader reader(Bytes);
    QByteArrayView comment, kinds;
    const bool two = reader.Next(comment) && reader.Next(kinds);
    if (!BeginLoad(two, comment.toByteArray(), kinds.toByteArray(), Error))
        return false;
    // About 30 bytes a sample line.
    FStore.Reserve(Bytes.size() / 30);
    QByteArrayView line;
    while (reader.Next(line))
        LoadSample(line);
    if (!FStore.Empty())
        emit SamplesChanged(0);
    return true;
}

bool TWeightLog::BeginLoad(bool TwoLines, const QByteArray &Comment, const QByteArray &Kinds,
                           QString *Error)
{
    SetComment({});
    Clear();
    FOrigin = TLogOrigin();
    if (!TwoLines) {
        if (Error)
            *Error = QStringLiteral("Invalid log file: fewer than two lines");
        return false;
    }
    SetComment(Comment);
    Tcommsobj p;
    p.Parse(Kinds, false);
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
    return true;
}

void TWeightLog::LoadSample(QByteArrayView Line)
{
    // Quotes change how a line splits: such a line goes through the parser.
    if (Line.contains('"'))
        AddLoadedSample(TParsedFields(Line));
    else
        AddLoadedSample(TLineFields(Line));
}

template <class Fields> void TWeightLog::AddLoadedSample(const Fields &F)
{
    QByteArrayView text;
    if (!F.Text(1, text))
        return;
    const double t = TextToFloat(text);
    const double w = F.Text(2, text) ? TextToFloat(text) : TLogStore::NoWeight;
    const uint32_t row = FStore.Append(t, w, false).Row;
    for (int i = 1; i <= LogChannelCount; ++i) {
        int v = 0;
        if (F.Int(i + 2, 0, 1, v))
            FChannels[size_t(i - 1)].AddPoint(v != 0, row);
        else
            FChannels[size_t(i - 1)].AddNoPoint(row);
    }
}

bool TWeightLog::SaveLogFile(const QString &Path, QString *Error) const
{
    return WriteWholeFile(Path, SaveLogBytes(), Error);
}

bool TWeightLog::ExportCsvFile(const QString &Path, QString *Error) const
{
    return WriteWholeFile(Path, ExportCsv(), Error);
}

bool TWeightLog::LoadLogFile(const QString &Path, QString *Error)
{
    QByteArray bytes;
    return ReadWholeFile(Path, bytes, Error, LogFileMaxBytes) && LoadLogBytes(bytes, Error);
}

namespace {

// Local times of rows that mostly share their minute: the date, hour, minute
// and offset are worked out once a minute (offsets change on whole minutes).
class TLocalTimeWriter
{
public:
    explicit TLocalTimeWriter(const QTimeZone &Zone) : FZone(Zone) {}
    void Append(QByteArray &Out, qint64 Ms)
    {
        const qint64 minute = Ms >= 0 ? Ms / 60000 : -((-Ms + 59999) / 60000);
        if (!FValid || minute != FMinute) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(minute * 60000, FZone);
            FHead = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")).toLatin1();
            const int offset = at.offsetFromUtc() / 60;
            const int a = offset < 0 ? -offset : offset;
            FTail = QByteArray(offset < 0 ? "-" : "+") + TwoDigits(a / 60) + ':' + TwoDigits(a % 60);
            FMinute = minute;
            FValid = true;
        }
        const int inMinute = int(Ms - minute * 60000);
        Out += FHead;
        Out += TwoDigits(inMinute / 1000);
        Out += '.';
        const int ms = inMinute % 1000;
        Out += char('0' + ms / 100);
        Out += char('0' + ms / 10 % 10);
        Out += char('0' + ms % 10);
        Out += FTail;
    }

private:
    static QByteArray TwoDigits(int V) { return QByteArray(1, char('0' + V / 10 % 10)) + char('0' + V % 10); }

    QTimeZone FZone;
    qint64 FMinute = 0;
    bool FValid = false;
    QByteArray FHead, FTail;
};

// A text of the indicator for one line: control characters become "?".
QByteArray OneLine(const QByteArray &Text)
{
    QByteArray out = Text;
    for (char &c : out)
        if (uchar(c) < 32 || c == 127)
            c = '?';
    return out;
}

} // namespace

QByteArray IsoLocalTime(qint64 Ms, const QTimeZone &Zone)
{
    QByteArray out;
    TLocalTimeWriter(Zone).Append(out, Ms);
    return out;
}

QByteArray TWeightLog::CsvCommentLine() const
{
    const auto known = [](const QByteArray &Text) { return Text.isEmpty() ? QByteArray("unknown") : OneLine(Text); };
    return "# Z810 weight log; serial " + known(FOrigin.SerialNumber) + "; version "
           + known(FOrigin.FirmwareVersion) + "; id " + known(FOrigin.UnitId) + "; units "
           + known(FOrigin.UnitsName.toLatin1()) + "; start "
           + (FOrigin.StartMs >= 0 ? IsoLocalTime(FOrigin.StartMs, FZone) : QByteArray("unknown"));
}

QByteArray TWeightLog::ExportCsv() const
{
    QByteArray out = CsvCommentLine() + "\r\ntime_s,local_time,weight";
    std::vector<int> used;
    for (int i = 1; i <= LogChannelCount; ++i)
        if (Channel(i).Kind() != 0) {
            used.push_back(i);
            out += ',' + ChannelKindName(Channel(i).Kind()).toLatin1();
        }
    out += "\r\n";
    const bool started = FOrigin.StartMs >= 0;
    out.reserve(out.size() + FStore.RowCount() * ((started ? 54 : 24) + 2 * qsizetype(used.size())));
    std::vector<TStateCursor> cursors;
    for (int i : used)
        cursors.emplace_back(Channel(i).Trace());
    TLocalTimeWriter local(FZone);
    for (qsizetype row = 0; row < FStore.RowCount(); ++row) {
        const double w = FStore.Weight(row);
        if (!TLogStore::HasWeight(w))
            continue;
        const double t = FStore.Time(row);
        AppendFixed(out, t, 3);
        out += ',';
        if (started && std::isfinite(t) && std::fabs(t) < 1e12)
            local.Append(out, FOrigin.StartMs + std::llround(t * 1000));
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
