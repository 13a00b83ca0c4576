// The weight log: its state (mode, reply format, start, sample schedule,
// divisor), the rows and the eight digital channels, the reply consumer
// LogReply, the log file (SaveLog / LoadLog), CSV export, and the chart
// set-up values that come from the settings.
//
// Times come from an injectable clock (seconds, monotonic) so that tests
// decide every sample time. The chart listens to the signals and reads the
// store; it moves its time axis on sampleComing.
#pragma once

#include "logging/LogChannels.h"
#include "logging/LogStore.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <array>
#include <functional>
#include <memory>

class IndicatorSettings;
class LogJournal;

// Seconds on a monotonic clock.
using LogClock = std::function<double()>;
LogClock SteadyLogClock();
// Progress of a long file operation: Done of Total (rows or bytes; Total -1
// when not known). Returning false stops the operation.
using FileProgress = std::function<bool(qint64 Done, qint64 Total)>;
// Milliseconds since the epoch (UTC): the wall clock of a log's start.
using WallClock = std::function<qint64()>;
WallClock SystemWallClock();

// What the settings (and the log dialog) give the chart and the log.
struct ChartConfig
{
    int WeightDivisor = 1;
    double WeightMax = 10;   // weight axis maximum; minimum is -WeightMax
    QString WeightTitle;     // "Weight (kg)"
    QString UnitsName;       // "kg"
    int WeightDecimals = 0;  // decimals of the plotted weight (log10 of the divisor)
    double TimeMax = 100;    // time axis 0..TimeMax
    double ScrollStep = 50;  // TimeMax / 2
    int SampleInterval = 0;  // milliseconds, 0 "Auto"
};
// The set-up taken from the settings: divisor, weight range and title, and
// the time range from the sample interval (or the sync frequency for "Auto").
ChartConfig ChartConfigFromSettings(const IndicatorSettings &Settings, int SampleInterval);
// Tick step for an axis span: 1, 2 or 5 times a power of ten (0.1, 0.2, 0.5
// of the normalised span). A span of 0 or less gives 1.
double NiceStep(double Span);
// The log's time-axis follow rule: move the axis on by the scroll step.
inline bool TimeAxisFollows(double T, double AxisMax, bool Zoomed, bool Panned)
{
    return T > AxisMax && !Zoomed && !Panned;
}

// What a log was recorded from: the indicator, the units and decimals of its
// weights, and when it began. A log keeps its own for its whole life, so that
// connecting another indicator or reading other settings never relabels it.
struct LogOrigin
{
    // Of the indicator; empty when not known (a log loaded from a file).
    QByteArray SerialNumber;
    QByteArray FirmwareVersion;
    QByteArray UnitId;
    QString UnitsName;    // "kg"
    int WeightDecimals = 2;
    // Wall clock of the start, ms since the epoch (UTC); -1 when not known.
    qint64 StartMs = -1;
    // "Weight (kg)"
    QString WeightTitle() const { return QStringLiteral("Weight (%1)").arg(UnitsName); }
};

// Local time as ISO 8601 with milliseconds and the UTC offset of that moment
// in Zone: "2026-12-17T06:05:29.123+01:00".
QByteArray IsoLocalTime(qint64 Ms, const QTimeZone &Zone);

class WeightLog : public QObject
{
    Q_OBJECT
public:
    explicit WeightLog(LogClock Clock = SteadyLogClock(), QObject *Parent = nullptr);
    // A journal still open stays on disk, unfinished.
    ~WeightLog() override;

    // --- state
    int LogMode() const { return m_logMode; } // 0 stopped, 1 streaming, 2 timed
    bool Cof12() const { return m_cof12; }
    void SetCof12(bool On) { m_cof12 = On; }
    double LogStart() const { return m_logStart; }            // clock seconds
    double LastSampleSecs() const { return m_lastSampleSecs; } // -1 after Start
    double NextSample() const { return m_nextSample; }         // clock seconds
    int SampleInterval() const { return m_sampleInterval; }
    void SetSampleInterval(int Ms) { m_sampleInterval = Ms; }
    int WeightDivisor() const { return m_weightDivisor; }
    void SetWeightDivisor(int Divisor) { m_weightDivisor = Divisor > 0 ? Divisor : 1; }
    double ScrollStep() const { return m_scrollStep; }
    void SetScrollStep(double Step) { m_scrollStep = Step; }
    double Now() const { return m_clock(); }
    void SetClock(LogClock Clock) { m_clock = std::move(Clock); }
    void SetWallClock(WallClock Clock) { m_wallClock = std::move(Clock); }
    // The zone the CSV writes local times in (the system's by default).
    void SetTimeZone(const QTimeZone &Zone) { m_zone = Zone; }

    // The indicator, units and start of the log shown; set by whoever starts
    // or loads a log (Begin sets the start).
    const LogOrigin &Origin() const { return m_origin; }
    void SetOrigin(const LogOrigin &Origin) { m_origin = Origin; }
    // True while the log has rows or runs: its set-up then stays its own.
    bool Holds() const { return m_logMode != 0 || !m_store.Empty(); }

    // Takes the set-up into the log: divisor, scroll step, sample interval,
    // ScheduleNextSample (now) and every channel's kind from Setup.
    void ApplyConfig(const ChartConfig &Config, const LogSettings &Setup);
    // In the timed mode the next sample is due SampleInterval after Now.
    void ScheduleNextSample(double Now);
    // m_logMode := Mode, m_logStart := now, m_lastSampleSecs := -1; the
    // origin's start := the wall clock.
    void Begin(int Mode);
    // m_logMode := 0; the points stay.
    void End();

    // The consumer of replies in cmLog: a valid reply becomes a row.
    void LogReply(const QByteArray &Reply);

    // --- data
    const LogStore &Store() const { return m_store; }
    // Channel I, 1..8.
    const LogChannel &Channel(int I) const { return m_channels[size_t(I - 1)]; }
    bool SetChannelKind(int I, int Kind);
    // Kinds 7..10 cannot be logged without the long reply format: the warning
    // for the channels that have them, empty when there is none.
    QString UnloggableIOsWarning() const;
    // The chart's title; the first line of the log file.
    const QByteArray &Comment() const { return m_comment; }
    void SetComment(const QByteArray &Text);
    // Removes every point (kinds and comment stay).
    void Clear();

    // --- journal (LogJournal.h)
    // The folder where every log begun from now on keeps its journal; empty
    // (the default): no journal.
    void SetJournalFolder(const QString &Folder) { m_journalFolder = Folder; }
    QString JournalFolder() const { return m_journalFolder; }
    // The journal of the log held: the one its run writes, or the one it was
    // loaded from; empty when there is none.
    QString JournalPath() const { return m_journalPath; }
    // True while the log holds samples that no log file has taken since.
    bool Unsaved() const { return m_unsaved; }
    // The log was saved to a log file: its journal goes once the log has
    // stopped (a running log keeps journaling what comes after).
    void LogSaved();
    // The log was discarded (or saved): its journal is removed. Clear (which
    // starts a new one for a log that runs on), every load and a new Begin
    // call it. False (journalFailed emitted) when the
    // file cannot be removed.
    bool FinishJournal();

    // --- files
    // The log file in pieces, for a file written as the log runs: its two
    // head lines, and the lines of rows [First, End) (rows without a weight
    // left out), each ended by CR LF, as SaveLogBytes writes them.
    QByteArray LogFileHead() const;
    void AppendLogFileRows(QByteArray &Out, qsizetype First, qsizetype End) const;
    // The same for the CSV: its comment and column lines, and its rows.
    QByteArray CsvHead() const;
    void AppendCsvRows(QByteArray &Out, qsizetype First, qsizetype End) const;
    // The rows that keep their times: all but those at the end that share
    // the last time, which the next row may still spread.
    qsizetype FinalRows() const;
    // The lines of the log file (without line ends).
    QByteArrayList SaveLog() const;
    // The file's bytes: SaveLog's lines each ended by CR LF.
    QByteArray SaveLogBytes() const;
    // Rebuilds the log from the lines of a file. With fewer than two lines it
    // stops (after clearing) with Error "Invalid log file: fewer than two lines".
    // The file holds no indicator, units or start: the origin becomes unknown
    // but for its two decimals (the caller may name the units).
    bool LoadLog(const QByteArrayList &Lines, QString *Error = nullptr);
    // The same from a file's bytes (any line break), without splitting them
    // into a list first: the fast way for a large file.
    bool LoadLogBytes(const QByteArray &Bytes, QString *Error = nullptr);
    // Splits a file's bytes at any line break (CR LF, LF, CR).
    static QByteArrayList SplitLines(const QByteArray &Bytes);
    // The log file and the CSV as pieces of about PieceRows rows each, the
    // head lines with the first, handed to Put with the rows done so far.
    // When Put returns false the writing stops and so do these (false).
    static constexpr qsizetype PieceRows = 65536;
    using LogPieceSink = std::function<bool(const QByteArray &Piece, qsizetype RowsDone)>;
    bool WriteLogPieces(const LogPieceSink &Put) const;
    bool WriteCsvPieces(const LogPieceSink &Put) const;
    // The same through files: the log file or the CSV written atomically
    // (replaced only once complete), piece by piece; the log file read in
    // blocks of BlockBytes as its lines are taken: a regular file of at most
    // LogFileMaxBytes (four weeks at 50 Hz). Progress, when given, hears
    // the rows (saving) or bytes (loading) done of the whole after each
    // piece; when it returns false the operation stops and returns false
    // with Error untouched: a save leaves the file as it was, a load that
    // had begun leaves an empty log. Error holds the file error for the
    // person. A file that cannot be opened leaves the log as it was; one
    // that fails part way leaves it empty.
    static constexpr qint64 LogFileMaxBytes = qint64(4) * 1024 * 1024 * 1024;
    bool SaveLogFile(const QString &Path, QString *Error, const FileProgress &Progress = {}) const;
    bool ExportCsvFile(const QString &Path, QString *Error, const FileProgress &Progress = {}) const;
    bool LoadLogFile(const QString &Path, QString *Error, const FileProgress &Progress = {},
                     qsizetype BlockBytes = 4 * 1024 * 1024);
    // Rebuilds the log from a journal (LogJournal.h) left by a log that was
    // not saved: its origin, comment, kinds, interval and divisor, and every
    // intact sample. Error as JournalReader::Open gives it.
    bool LoadJournalFile(const QString &Path, QString *Error);
    // A comment line naming the indicator, the units and the start, the
    // header `time_s,local_time,weight` + names of the channels in use, then
    // one row per sample with a weight; point separator, time with three
    // decimals, local time as IsoLocalTime (empty when the start is not
    // known).
    QByteArray ExportCsv() const;
    // The CSV's first line, without its line end:
    // "# Z810 weight log; serial 81000417; version 1.5.3; id SCALE1; units kg;
    // start 2026-12-17T06:05:29.123+01:00" ("unknown" for what is not known).
    QByteArray CsvCommentLine() const;

signals:
    // A new sample's time, before its row is added (the chart moves its
    // time axis here).
    void sampleComing(double T);
    // Rows from FirstRow on are new or have new times.
    void samplesChanged(qsizetype FirstRow);
    // Every point was removed (Start, Clear Chart, load).
    void cleared();
    // A channel kind changed (trace titles, legend).
    void kindsChanged();
    void commentChanged();
    // LogMode changed (buttons).
    void logModeChanged(int Mode);
    // JournalPath changed.
    void journalChanged();
    // The journal could not be made, written or removed: Message names the
    // file and the reason. The log in memory goes on; once per journal.
    void journalFailed(const QString &Message);

private:
    void AddRow(double T, double Weight, bool UseWord2, int Status1, int Status2);
    struct LoadState;
    // Takes the lines of Block (the file's next bytes; End: there are no
    // more). False with Error when the file has fewer than two lines.
    bool FeedLoad(LoadState &S, QByteArrayView Block, bool End, QString *Error);
    // Clears, then (with two lines) takes the comment and the kinds.
    bool BeginLoad(bool TwoLines, const QByteArray &Comment, const QByteArray &Kinds, QString *Error);
    void LoadSample(QByteArrayView Line);
    template <class Fields> void AddLoadedSample(const Fields &F);
    void SetLogMode(int Mode);
    // Begin's journal, when a folder is set.
    void OpenJournal();
    // What the running log adds goes to its journal, when it has one.
    void AppendToJournal(double T, int Count, bool UseWord2, int Status1, int Status2);
    void CommentToJournal();
    void FlushJournal();

    LogClock m_clock;
    WallClock m_wallClock = SystemWallClock();
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    LogOrigin m_origin;
    int m_logMode = 0;
    bool m_cof12 = false;
    double m_logStart = 0;
    double m_lastSampleSecs = -1;
    double m_nextSample = -1e300; // long past
    int m_sampleInterval = 0;
    int m_weightDivisor = 1;
    double m_scrollStep = 50;
    QByteArray m_comment;
    LogStore m_store;
    std::array<LogChannel, LogChannelCount> m_channels;
    QString m_journalFolder;
    QString m_journalPath;
    std::unique_ptr<LogJournal> m_journal;
    std::array<int, LogChannelCount> m_journalKinds {};
    bool m_unsaved = false;
};
