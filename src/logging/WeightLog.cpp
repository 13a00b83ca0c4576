/*
 * Supplies the default clocks, the chart set-up derived from indicator settings, and axis tick
 * steps, and implements the weight log's mode, set-up and reply handling. LogReply is the data
 * path: it parses a reply and rejects it if any field is out of range. It then stamps the sample
 * relative to m_logStart and, in timed mode, drops it until m_nextSample. For a kept sample it
 * emits sampleComing, appends the row to the store and channels through AddRow, and writes it to
 * the journal. Begin sets the start times and opens a journal, and Clear finishes the current
 * journal and opens a new one when the log is still running.
 */
#include "logging/WeightLog.h"

#include "link/ReplyFields.h"
#include "logging/LogJournal.h"
#include "settings/IndicatorSettings.h"

#include <QDateTime>

#include <chrono>
#include <cmath>

LogClock SteadyLogClock()
{
    return [] {
        using namespace std::chrono;
        // Monotonic seconds as a double, so sample times are unaffected by wall-clock changes.
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

WallClock SystemWallClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

ChartConfig ChartConfigFromSettings(const IndicatorSettings &Settings, int SampleInterval)
{
    // Indexed by Settings.Units; an index outside 0..6 gives an empty units name.
    static const char *const UnitsNames[] = {"-", "g", "kg", "lb", "t", "oz", "usr"};
    ChartConfig c;
    // The divisor is 10^dp, with one more decimal in high resolution: dp 2 gives divisor 1000 and
    // 3 decimals. WeightMax uses scale alone, so a full scale of 5000 at dp 2 gives 50.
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
    // A zero interval means "Auto". A 200 ms interval gives d = 0.2, TimeMax 20 and ScrollStep 10,
    // while Auto at 50 Hz gives d = 0.02, which falls under 0.1, so TimeMax is 10.
    const double d = SampleInterval != 0 ? SampleInterval / 1000.0 : 1.0 / sync;
    c.TimeMax = d < 0.1 ? 10 : d * 100;
    c.ScrollStep = c.TimeMax / 2;
    return c;
}

double NiceStep(double Span)
{
    // The negated comparison also catches NaN.
    if (!(Span > 0) || !std::isfinite(Span))
        return 1;
    int n = 0;
    // Brings Span into (1, 10] and counts the powers of ten. Example: 350 becomes 3.5 with n = 2,
    // giving step 0.2 * 100 = 20. A span of exactly 1 becomes 10 with n = -1, giving 0.1.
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

WeightLog::WeightLog(LogClock Clock, QObject *Parent)
    : QObject(Parent), m_clock(std::move(Clock)),
      m_channels{LogChannel(ChannelBase(1)), LogChannel(ChannelBase(2)),
                LogChannel(ChannelBase(3)), LogChannel(ChannelBase(4)),
                LogChannel(ChannelBase(5)), LogChannel(ChannelBase(6)),
                LogChannel(ChannelBase(7)), LogChannel(ChannelBase(8))}
{
}

void WeightLog::SetLogMode(int Mode)
{
    // No signal when the mode is unchanged.
    if (Mode == m_logMode)
        return;
    m_logMode = Mode;
    emit logModeChanged(Mode);
}

void WeightLog::ApplyConfig(const ChartConfig &Config, const LogSettings &Setup)
{
    SetWeightDivisor(Config.WeightDivisor);
    m_scrollStep = Config.ScrollStep;
    m_sampleInterval = Setup.SampleInterval;
    // Reschedules from now with the new interval, which has an effect only in timed mode.
    ScheduleNextSample(Now());
    bool changed = false;
    for (int i = 1; i <= LogChannelCount; ++i) {
        const int before = Channel(i).Kind();
        m_channels[size_t(i - 1)].SetKind(Setup.ChannelKind(i - 1));
        // The kind read back is compared, since SetKind may not take the requested kind.
        changed |= Channel(i).Kind() != before;
    }
    if (changed)
        emit kindsChanged();
}

void WeightLog::ScheduleNextSample(double Now)
{
    // In the other modes m_nextSample keeps its value.
    if (m_logMode == 2)
        m_nextSample = Now + m_sampleInterval / 1000.0;
}

void WeightLog::Begin(int Mode)
{
    m_logStart = Now();
    m_origin.StartMs = m_wallClock();
    // -1 marks that no sample has come since this start.
    m_lastSampleSecs = -1;
    OpenJournal();
    // The mode changes only after the journal is open, so listeners see a log that can already
    // journal.
    SetLogMode(Mode);
}

void WeightLog::End()
{
    SetLogMode(0);
    FlushJournal();
}

bool WeightLog::SetChannelKind(int I, int Kind)
{
    if (I < 1 || I > LogChannelCount)
        return false;
    const int before = Channel(I).Kind();
    const bool ok = m_channels[size_t(I - 1)].SetKind(Kind);
    if (Channel(I).Kind() != before)
        emit kindsChanged();
    return ok;
}

void WeightLog::LogReply(const QByteArray &Reply)
{
    if (m_logMode == 0)
        return;
    ReplyFields p;
    p.Parse(Reply, false);
    int weight = 0, unused = 0, status1 = 0, status2 = 0;
    // A missing or out-of-range field drops the whole reply. The fourth field is required only in
    // the long (COF12) format.
    if (!p.GetInt(1, -999999, 999999, weight) || !p.GetInt(2, 0, 32, unused)
        || !p.GetInt(3, 0, 999, status1) || (m_cof12 && !p.GetInt(4, 0, 999, status2)))
        return;
    const double now = Now();
    // Sample times are kept to the millisecond (files hold hundredths).
    const double t = std::round((now - m_logStart) * 1000) / 1000;
    // This is updated even for samples that timed mode then skips.
    m_lastSampleSecs = t;
    if (m_logMode == 2 && now < m_nextSample)
        return;
    // The next due time counts from this arrival, not from the previous due time.
    ScheduleNextSample(now);
    emit sampleComing(t);
    // The row gets the divided weight, while the journal keeps the raw count.
    AddRow(t, double(weight) / m_weightDivisor, m_cof12, status1, status2);
    AppendToJournal(t, weight, m_cof12, status1, status2);
}

void WeightLog::AddRow(double T, double Weight, bool UseWord2, int Status1, int Status2)
{
    const LogStore::AppendResult a = m_store.Append(T, Weight);
    for (LogChannel &c : m_channels)
        c.AddFromStatus(UseWord2, Status1, Status2, a.Row);
    // FirstChanged can come before the new row when the store changes earlier rows' times.
    emit samplesChanged(a.FirstChanged);
}

QString WeightLog::UnloggableIOsWarning() const
{
    // With the long format every kind can be logged.
    if (m_cof12)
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

void WeightLog::SetComment(const QByteArray &Text)
{
    // An unchanged comment writes nothing to the journal and emits nothing.
    if (Text == m_comment)
        return;
    m_comment = Text;
    CommentToJournal();
    emit commentChanged();
}

void WeightLog::Clear()
{
    // The old journal is removed before the rows it holds are dropped.
    FinishJournal();
    m_unsaved = false;
    m_store.Clear();
    for (LogChannel &c : m_channels)
        c.Clear();
    // A running log goes on into a journal of its own.
    if (m_logMode != 0)
        OpenJournal();
    emit cleared();
}
