#include "cli/CtlLog.h"

#include "cli/CtlConsole.h"
#include "cli/CtlOptionTable.h"
#include "logging/LiveLogFile.h"
#include "logging/RowColumn.h"
#include "logging/WeightLog.h"
#include "session/ViewerSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

bool IsCsv(const QString &Path) { return Path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive); }
bool IsLog(const QString &Path) { return Path.endsWith(QLatin1String(".log"), Qt::CaseInsensitive); }

// How often the progress line and the duration are looked at.
constexpr int ProgressMs = 200;
// How often the file takes the rows that came (and is synced to the disk).
constexpr int FileFlushMs = 500;

// After "STP;": runs the event loop until the stream has gone quiet (no
// reply for QuietMs, at most LimitMs), so that the stop has left before the
// link closes and the indicator has taken it.
void DrainStream(ViewerSession &Session)
{
    constexpr int QuietMs = 150;
    constexpr int LimitMs = 2000;
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    const auto c = QObject::connect(&Session.Channel(), &CommandChannel::replyDispatched,
                                    [&quiet] { quiet.restart(); });
    QTimer wake;
    wake.start(QuietMs / 3);
    while (Session.Connected() && quiet.elapsed() < QuietMs && total.elapsed() < LimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
}

} // namespace

const char *const LogCommandSummary =
    "  log -o FILE.log|FILE.csv [--rate auto|10hz|1hz|10s] [--channel N=KIND]...\n"
    "      [--duration SECONDS]     record the weight (and digital channels) as the\n"
    "                               Log page does, until the duration or Ctrl+C\n";

QString LogHelpText()
{
    QString kinds;
    for (const QString &k : ChannelKindNames())
        kinds += (kinds.isEmpty() ? QString() : QStringLiteral(", ")) + k;
    return QStringLiteral(
               "z810ctl [connection options] log -o FILE.log|FILE.csv [--rate RATE]\n"
               "        [--channel N=KIND]... [--duration SECONDS]\n"
               "\n"
               "Reads the settings (for the weight's decimals), chooses the long weight\n"
               "format (\"COF12;\", else \"COF11;\"), then records every weight reply as the\n"
               "viewer's Log page does. With the rate auto the indicator streams its weight\n"
               "(\"MSV?,0;\"; \"STP;\" ends it); with a fixed rate the weight is polled\n"
               "(\"MSV?;\") and thinned to at most one sample per interval.\n"
               "The log ends when the duration has passed, or on Ctrl+C or SIGTERM (exit\n"
               "status 0 once the file is written); a lost link also ends it (exit status\n"
               "1, the file is still written). The file is always complete: FILE.log is the\n"
               "viewer's log file, FILE.csv has the columns time_s, weight and the channels\n"
               "in use. It is written as the log runs and synced twice a second, so a kill\n"
               "or a crash leaves it loadable, short of the last second. Progress (samples\n"
               "and seconds) goes to stderr, in place on a terminal.\n"
               "\n"
               "  -o, --output FILE            the file, its kind by its extension (.log, .csv)\n"
               "  --rate auto|10hz|1hz|10s     sample rate (default auto)\n"
               "  --channel N=KIND             digital channel N (1 to 8) records KIND, one of\n"
               "                               %1\n"
               "                               (letter case and spaces not counted: motion,\n"
               "                               i/o5); may be given for several channels\n"
               "  --duration SECONDS           stop after SECONDS (default: until Ctrl+C)\n")
        .arg(kinds);
}

namespace {

QString TakeRate(CtlParse &Parse, const QString &Value)
{
    for (const LogRate &r : LogRates())
        if (Value.compare(QLatin1String(r.CliName), Qt::CaseInsensitive) == 0) {
            Parse.Options.LogSetup.SampleInterval = r.Interval;
            return QString();
        }
    return QStringLiteral("--rate takes auto, 10hz, 1hz or 10s");
}

QString TakeChannel(CtlParse &Parse, const QString &Value)
{
    const qsizetype eq = Value.indexOf(QLatin1Char('='));
    bool ok = false;
    const int n = eq > 0 ? Value.left(eq).toInt(&ok) : 0;
    const std::optional<int> kind = eq > 0 ? ChannelKindFromName(Value.mid(eq + 1)) : std::nullopt;
    if (!ok || n < 1 || n > LogChannelCount || !kind)
        return QStringLiteral("--channel takes N=KIND, N from 1 to 8 and KIND a channel "
                              "kind (see 'z810ctl log --help'): '%1'")
                .arg(Value);
    Parse.Options.LogSetup.Kinds[size_t(n - 1)] = *kind;
    return QString();
}

QString TakeDuration(CtlParse &Parse, const QString &Value)
{
    bool ok = false;
    const double d = Value.toDouble(&ok);
    if (!ok || !(d > 0) || d > 1e7)
        return QStringLiteral("--duration needs a number of seconds above 0");
    Parse.Options.LogDuration = d;
    return QString();
}

constexpr CtlCommandSet LogOnly = CommandBit(CtlOptions::Log);

const CtlOptionRow LogOptions[] = {
    {"-o", "--output", CtlValue::Required, LogOnly, SetText<&CtlOptions::OutputFile>},
    {nullptr, "--rate", CtlValue::Required, LogOnly, TakeRate},
    {nullptr, "--channel", CtlValue::Required, LogOnly, TakeChannel},
    {nullptr, "--duration", CtlValue::Required, LogOnly, TakeDuration},
};

} // namespace

std::span<const CtlOptionRow> LogOptionRows() { return LogOptions; }

bool CheckLogArguments(const CtlOptions &O, const QStringList &Positional, QString &Error)
{
    if (!Positional.isEmpty()) {
        Error = QStringLiteral("log takes its file with -o FILE.log or -o FILE.csv");
        return false;
    }
    if (O.OutputFile.isEmpty()) {
        Error = QStringLiteral("log needs -o FILE.log or -o FILE.csv");
        return false;
    }
    if (!IsCsv(O.OutputFile) && !IsLog(O.OutputFile)) {
        Error = QStringLiteral("log: the file must end in .log or .csv");
        return false;
    }
    return true;
}

int RunLogCommand(const CtlOptions &O, ViewerSession &Session, CtlConsole &Console,
                  const std::function<bool()> &Interrupted)
{
    // The weight's decimals come from the settings, as on the Log page.
    if (!Session.ReadSettings() || Interrupted())
        return ExitInstrument;
    Session.EnterPage(ViewerPage::Log);
    WeightLog &log = Session.Log();
    // A log longer than memory holds keeps its columns in files beside the
    // output, on the disk chosen for it.
    ColumnStorage::SetFolder(QFileInfo(O.OutputFile).absolutePath());
    if (!Session.StartLog(O.LogSetup))
        return ExitInstrument;
    Console.Line(log.Cof12() ? QStringLiteral("Weight format: COF12 (status word 2 read)")
                             : QStringLiteral("Weight format: COF11 (the indicator refused COF12)"));
    // The file is written as the log runs, so a kill leaves it loadable with
    // every sample but those of the last moments.
    LiveLogFile live(log, IsCsv(O.OutputFile) ? LiveLogFile::CsvFile : LiveLogFile::LogFile);
    QString error;
    if (!live.Open(O.OutputFile, &error)) {
        Session.StopLog();
        Console.Line(error);
        return ExitFile;
    }
    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, [&live, &Console] {
        QString failed;
        // Reported once; the file is written whole at the end all the same.
        if (!live.Flush(&failed))
            Console.Line(failed);
    });
    flush.start(FileFlushMs);

    QElapsedTimer clock;
    clock.start();
    const auto progress = [&] {
        Console.Progress(QStringLiteral("Logging: %1 samples, %2 s")
                             .arg(log.Store().RowCount())
                             .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    };
    const qint64 limitMs = O.LogDuration > 0 ? qint64(O.LogDuration * 1000) : -1;
    bool lost = false;
    // Wakes the loop to update the progress line and look at the duration.
    QTimer ticker;
    ticker.start(ProgressMs);
    QTimer end; // wakes the loop when the duration has passed
    end.setSingleShot(true);
    if (limitMs >= 0)
        end.start(int(std::min<qint64>(limitMs, std::numeric_limits<int>::max())));
    QObject::connect(&ticker, &QTimer::timeout, progress);
    progress();
    while (!Interrupted()) {
        if (!Session.Connected() || log.LogMode() == 0) {
            lost = true;
            break;
        }
        if (limitMs >= 0 && clock.elapsed() >= limitMs)
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ticker.stop();
    flush.stop();
    if (!lost) {
        const bool streamed = log.LogMode() == 1;
        Session.StopLog();
        if (streamed)
            DrainStream(Session);
    }
    progress();
    Console.EndProgress();

    // The whole log replaces what was written as it ran.
    live.Close();
    // A long log (a week is a gigabyte of text) says how far its save is.
    FileProgress saving;
    if (log.Store().RowCount() > WeightLog::PieceRows) {
        saving = [&Console](qint64 Done, qint64 Total) {
            Console.Progress(QStringLiteral("Saving: %1%").arg(Done * 100 / std::max<qint64>(Total, 1)));
            return true;
        };
    }
    const bool saved = IsCsv(O.OutputFile) ? log.ExportCsvFile(O.OutputFile, &error, saving)
                                           : log.SaveLogFile(O.OutputFile, &error, saving);
    if (saving)
        Console.EndProgress();
    if (!saved) {
        Console.Line(error);
        return ExitFile;
    }
    return lost ? ExitInstrument : ExitOk;
}
