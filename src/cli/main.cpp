// z810ctl: the command-line companion of the viewer. It connects to one
// indicator, identifies it, and reads, writes or queries it through the same
// session logic as the desktop program, without a configuration file.
#include "config/FileIo.h"
#include "config/IniDocument.h"
#include "config/ConfigStore.h"
#include "cli/CtlCalibration.h"
#include "cli/CtlConsole.h"
#include "cli/CtlDiff.h"
#include "cli/CtlFind.h"
#include "cli/CtlFleet.h"
#include "cli/CtlHistory.h"
#include "cli/CtlLog.h"
#include "cli/CtlOptions.h"
#include "cli/CtlReport.h"
#include "cli/CtlSignals.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "settings/SettingsFile.h"
#include "session/SettingsTransfer.h"

#include "version_info.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

// How long a link may take to open (a TCP connection attempt).
constexpr int ConnectLimitMs = 10000;

void Out(const QByteArray &Line)
{
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The file name that stands for standard input or output.
bool IsStdStream(const QString &Path) { return Path == QLatin1String("-"); }

// Reads the settings file of a write, or standard input for "-". Read once
// only: a pipe or FIFO gives its bytes a single time. Read before signals are
// caught, so that Ctrl+C ends a wait for a FIFO's writer.
bool ReadInput(const QString &Path, QByteArrayList &Lines, QString &Error)
{
    if (!IsStdStream(Path))
        return ReadSettingsFile(Path, Lines, &Error, FileSource::RegularOrPipe);
    QFile in;
    QByteArray text;
    if (in.open(stdin, QIODevice::ReadOnly))
        text = in.read(SettingsFileMaxBytes + 1);
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        Error = QStringLiteral("Cannot read standard input. %1").arg(in.errorString());
        return false;
    }
    // The same limit as for a settings file read from a path.
    if (text.size() > SettingsFileMaxBytes) {
        Error = QStringLiteral("Cannot read standard input. It holds more than %1 bytes, "
                               "too many for a settings file.")
                    .arg(SettingsFileMaxBytes);
        return false;
    }
    Lines = SplitSettingsText(text);
    return true;
}

// The target of read -o must be a regular file or not exist yet (a link is
// followed): a save replaces the file, which must never turn a FIFO, a device
// or a loop of links into a regular file.
bool CheckOutput(const QString &Path, QString &Error)
{
    if (IsStdStream(Path))
        return true;
#ifdef Q_OS_UNIX
    struct stat st = {};
    const QByteArray native = QFile::encodeName(Path);
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return true;
    } else if (errno == ENOENT) {
        return true;
    } else {
        Error = QStringLiteral("Cannot write file \"%1\". %2")
                    .arg(Path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
#else
    const QFileInfo info(Path);
    if (!info.exists() || info.isFile())
        return true;
#endif
    Error = QStringLiteral("Cannot write file \"%1\". It is not a regular file").arg(Path);
    return false;
}

class Ctl
{
public:
    Ctl(const CtlOptions &Options, CtlConsole &Console)
        : m_options(Options), m_console(Console), m_ui(m_console), m_hooks(m_console),
          m_session(m_store, m_ui, m_hooks)
    {
        m_hooks.SetSession(&m_session);
        // A command ends when its link goes; it is not opened again.
        m_session.SetMayReconnect(false);
        if (Options.PasscodeGiven)
            m_ui.SetPasscode(Options.Passcode);
        // What a command changes on the indicator is recorded as it ends.
        if (const QString path = HistoryPathFor(Options); RecordsHistory(Options.Cmd) && !path.isEmpty()) {
            m_history = std::make_unique<HistoryStore>(path);
            m_recorder = std::make_unique<HistoryRecorder>(m_session, *m_history);
        }
    }

    int Run()
    {
        if (m_options.Cmd == CtlOptions::Write || m_options.Cmd == CtlOptions::Diff) {
            // Read before the indicator is touched, and only once.
            QString error;
            if (!ReadInput(m_options.InputFile, m_inputLines, error)) {
                m_console.Line(error);
                return ExitFile;
            }
        }
        if (m_options.Cmd == CtlOptions::CalRestore) {
            // The backup is looked at before the indicator is touched: one
            // that cannot be read (a FIFO, a device, too large) ends here.
            QByteArray backup;
            QString error;
            if (!ReadWholeFile(m_options.CalFile, backup, &error, IniFileMaxBytes)) {
                m_console.Line(error);
                return ExitFile;
            }
        }
        if (m_options.Cmd == CtlOptions::Read || m_options.Cmd == CtlOptions::Report ||
            m_options.Cmd == CtlOptions::Log || m_options.Cmd == CtlOptions::CalBackup ||
            (m_options.Cmd == CtlOptions::CalCert && !m_options.OutputFile.isEmpty())) {
            QString error;
            const QString &output =
                m_options.Cmd == CtlOptions::CalBackup ? m_options.CalFile : m_options.OutputFile;
            if (!CheckOutput(output, error)) {
                m_console.Line(error);
                return ExitFile;
            }
        }
        // From here on a terminating signal ends the command through the
        // event loop.
        CtlSignals interrupts;
        interrupts.SetHandler([this](int Signal) { Interrupt(Signal); });
        // diff says "differ" with 1, so an indicator not read is 4 there.
        const int failed = m_options.Cmd == CtlOptions::Diff ? int(ExitNotRead) : int(ExitInstrument);
        int result = failed;
        if (Connect()) {
            switch (m_options.Cmd) {
            case CtlOptions::Identify: result = Identify(); break;
            case CtlOptions::Send: result = Send(); break;
            case CtlOptions::Read: result = Read(); break;
            case CtlOptions::Write: result = Write(); break;
            case CtlOptions::Diff: result = Diff(); break;
            case CtlOptions::Report: result = Report(); break;
            case CtlOptions::Log:
                result = RunLogCommand(m_options, m_session, m_console, [this] { return m_interrupted != 0; });
                break;
            case CtlOptions::None: break;
            default: result = RunCalCommand(m_options, m_session, m_console, m_ui, m_recorder.get()); break;
            }
        }
        Disconnect();
        // An interrupt is how a log without a duration ends.
        if (m_interrupted && !(m_options.Cmd == CtlOptions::Log && result == ExitOk))
            return 128 + m_interrupted;
        if (m_lost && (result == ExitOk || m_options.Cmd == CtlOptions::Diff))
            result = failed;
        return result;
    }

private:
    // A terminating signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE): no
    // further command goes out, an indicator that a passcode of this command
    // unlocked (a write, a calibration) is locked again, and the link closes,
    // which ends whatever transfer or wait runs; Run then returns
    // 128 + Signal.
    void Interrupt(int Signal)
    {
        if (m_interrupted)
            return;
        m_interrupted = Signal;
        QObject::disconnect(m_lostConnection);
        if (m_connectLoop)
            m_connectLoop->quit();
        if (!m_session.Connected())
            return;
        // A running log stops by itself (stopping the stream first) and
        // writes its file.
        if (m_options.Cmd == CtlOptions::Log)
            return;
        // A set line of a write still owed its answer is waited for, so that
        // the summary counts it.
        m_session.RelockForExit(m_options.Cmd == CtlOptions::Write);
        Disconnect();
    }

    bool Connect()
    {
        bool done = false, connected = false, linkError = false;
        QEventLoop loop;
        m_connectLoop = &loop;
        const auto changed = QObject::connect(&m_session, &ViewerSession::connectionChanged, &loop,
                                              [&](bool c) {
                                                  done = true;
                                                  connected = c;
                                                  loop.quit();
                                              });
        const auto failed = QObject::connect(&m_session, &ViewerSession::linkError, &loop, [&] {
            done = true;
            linkError = true;
            loop.quit();
        });
        m_session.ConnectWith(m_options.Link, m_options.TimeoutTicks);
        if (!done && !m_interrupted) {
            QTimer::singleShot(ConnectLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        m_connectLoop = nullptr;
        QObject::disconnect(changed);
        QObject::disconnect(failed);
        if (m_interrupted)
            return false;
        if (!done) {
            m_console.Line(QStringLiteral("Cannot connect to %1: no connection within %2 s")
                              .arg(m_session.Channel().Link()->Description())
                              .arg(ConnectLimitMs / 1000));
            return false;
        }
        if (!connected || !m_session.Connected()) {
            // Opened, then closed by the peer before or during the
            // identification; a link error has been shown already.
            if (!linkError)
                m_ui.ShowMessage(QStringLiteral("Instrument Not Connected"));
            return false;
        }
        // From here on a link that closes ends the command, and says so once
        // (below), also for a transfer that it cuts short.
        m_session.SetReportsLostLink(false);
        m_lostConnection = QObject::connect(&m_session, &ViewerSession::connectionChanged,
                                           [this](bool c) {
                                               if (c || m_lost)
                                                   return;
                                               m_lost = true;
                                               m_ui.ShowMessage(
                                                   QStringLiteral("Instrument Not Connected"));
                                           });
        // Identification failed: nothing else will get an answer either. The
        // terminal command still runs, to see what the indicator says.
        return m_session.IdentifyAnswered() || m_options.Cmd == CtlOptions::Send;
    }

    void Disconnect()
    {
        QObject::disconnect(m_lostConnection);
        if (m_session.Connected()) {
            // Closing drops bytes not yet written (the last sending of a
            // given-up transfer): let them go out first.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            m_session.Channel().Link()->Close();
        }
        m_session.Channel().StopPolling();
    }

    int Identify()
    {
        const IndicatorSettings &s = m_session.Settings();
        // Answered, but not with an identity: refused ("?") or garbled. A
        // serial number has at least one character.
        if (s.SerialNumber.isEmpty()) {
            m_ui.ShowMessage(QStringLiteral("The indicator did not identify itself"));
            return ExitInstrument;
        }
        // The indicator's texts, without control characters a terminal
        // would act on.
        Out("SerialNumber: " + PrintableText(s.SerialNumber));
        Out("FirmwareVersion: " + PrintableText(s.FirmwareVersion));
        Out("IdnField4: " + PrintableText(s.IdnField4));
        Out("OptionCode: " + QByteArray::number(s.OptionCode));
        return ExitOk;
    }

    int Send()
    {
        CommandChannel &ch = m_session.Channel();
        m_session.EnterPage(ViewerPage::Terminal);
        int lines = 0;
        bool refused = false;
        qint64 last = 0;
        const auto printer =
            QObject::connect(&ch, &CommandChannel::replyDispatched, [&](const QByteArray &r) {
                Out(PrintableText(r));
                ++lines;
                refused = refused || r == "?";
                last = ch.TickCount();
            });
        ch.SendCommand(m_options.SendText, m_options.Stx);
        last = ch.TickCount();
        while (m_session.Connected() && ch.TickCount() - last < ch.TimeoutTicks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(printer);
        m_session.EnterPage(ViewerPage::None);
        return lines > 0 && !refused ? ExitOk : ExitInstrument;
    }

    int Read()
    {
        if (!m_session.ReadSettings() || m_interrupted)
            return ExitInstrument;
        if (!IsStdStream(m_options.OutputFile))
            return m_session.SaveSettingsFile(m_options.OutputFile) ? ExitOk : ExitFile;
        QByteArrayList lines;
        m_session.Settings().BuildSetCommands(lines);
        const QByteArray text = JoinSettingsText(lines);
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
            !m_console.CheckStdout()) {
            m_console.StdoutFailed();
            return ExitFile;
        }
        return ExitOk;
    }

    int Write()
    {
        if (!m_session.ReadSettings() || m_interrupted)
            return ExitInstrument;
        // The lines read before connecting; failing here is the indicator's
        // "WFP?".
        if (!m_session.OpenSettingsFile(m_inputLines, m_options.InputFile) || m_interrupted)
            return ExitInstrument;
        if (m_options.DryRun) {
            QByteArrayList changed;
            QString error;
            if (!m_session.ChangedSetLines(changed, &error)) {
                m_console.Line(error);
                return ExitFile;
            }
            PrintSettingsDiff(m_session.InstrumentSettings(), m_session.Settings(), &changed);
            return ExitOk;
        }
        return m_session.WriteSettings() ? ExitOk : ExitInstrument;
    }

    // The indicator's settings first, the file opened over them second, as a
    // write would open it.
    int Diff()
    {
        if (!m_session.ReadSettings() || m_interrupted)
            return ExitNotRead;
        IndicatorSettings second = m_session.InstrumentSettings();
        const QStringList notTaken = NotTakenLines(m_inputLines, second.ApplyLines(m_inputLines));
        if (!notTaken.isEmpty())
            m_console.Line(NotTakenMessage(m_options.InputFile, notTaken));
        return PrintSettingsDiff(m_session.InstrumentSettings(), second, nullptr, m_options.DiffClock);
    }

    // The indicator's settings, read in full, reported.
    int Report()
    {
        if (!m_session.ReadSettings() || m_interrupted)
            return ExitInstrument;
        return WriteSettingsReport(m_session.Settings(), m_options.OutputFile, m_console);
    }

    const CtlOptions &m_options;
    CtlConsole &m_console;
    CtlInteraction m_ui;
    CtlHooks m_hooks;
    // No configuration file: defaults only, and nothing is ever written.
    ConfigStore m_store{QString()};
    ViewerSession m_session;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<HistoryRecorder> m_recorder;
    QMetaObject::Connection m_lostConnection;
    bool m_lost = false;
    QByteArrayList m_inputLines;
    QEventLoop *m_connectLoop = nullptr;
    int m_interrupted = 0;
};

} // namespace

static int UsageExit(const QString &Error)
{
    const QByteArray text =
        (QStringLiteral("z810ctl: ") + Error + QLatin1Char('\n') + CtlUsageSynopsis()).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return ExitUsage;
}

// The command line run: the exit status, before standard output is checked.
static int RunCommandLine(QCoreApplication &App, CtlConsole &Console)
{
    if (App.arguments().mid(1).contains(QStringLiteral("--version"))) {
        std::printf("z810ctl %s\n", Z810_FILE_VERSION);
        return ExitOk;
    }
    if (IsFindCommand(App.arguments().mid(1)))
        return RunFind(App.arguments().mid(1));

    CtlOptions options;
    QString help, error;
    switch (ParseCtlArguments(App.arguments().mid(1), options, help, error)) {
    case ParseOutcome::Help: {
        const QByteArray text = help.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return ExitOk;
    }
    case ParseOutcome::UsageError:
        return UsageExit(error);
    case ParseOutcome::Run:
        break;
    }
    Console.SetQuiet(options.Quiet);
    if (options.Cmd == CtlOptions::History)
        return RunHistoryCommand(options, Console);
    if (options.Cmd == CtlOptions::Fleet)
        return RunFleetCommand(options, Console);
    if (options.Cmd == CtlOptions::Diff && !options.LinkGiven)
        return RunFileDiff(options.DiffFiles, Console, options.DiffClock);
    if (options.Cmd == CtlOptions::Report && !options.LinkGiven) {
        if (!CheckOutput(options.OutputFile, error)) {
            Console.Line(error);
            return ExitFile;
        }
        return RunFileReport(options.ReportFile, options.OutputFile, Console);
    }
    switch (ResolvePasscode(options, qgetenv("Z810_PASSCODE"), error)) {
    case ExitOk:
        break;
    case ExitFile:
        Console.Line(error);
        return ExitFile;
    default:
        return UsageExit(error);
    }

    int result = ExitOk;
    {
        CtlInteraction logUi(Console);
        if (!options.CommsLogFile.isEmpty()) {
            CommsLoggingOnWriteFailure([&Console](const QString &Message) { Console.Line(Message); });
            CommsLoggingInit(options.CommsLogFile, &logUi);
            if (!CommsLoggingActive())
                return ExitFile;
        }
        Ctl ctl(options, Console);
        result = ctl.Run();
    }
    CommsLoggingDestroy();
    CommsLoggingOnWriteFailure(nullptr);
    return result;
}

int main(int argc, char **argv)
{
    // PDF pages need fonts, which come with the GUI application; z810ctl shows
    // no window, so it takes the offscreen platform unless told otherwise.
    std::unique_ptr<QCoreApplication> application;
    bool certificate = false;
    for (int i = 1; i < argc; ++i)
        certificate = certificate || std::strcmp(argv[i], "cal-cert") == 0;
    if (ReportWantsPdf(argc, argv) || certificate) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("z810ctl"));
    CtlConsole console;
    const int result = RunCommandLine(app, console);
    // Whatever a command printed on standard output must have arrived: lost
    // output is a failed command (a diff that "differs" included), unless a
    // signal ended it.
    if (!console.CheckStdout()) {
        console.StdoutFailed();
        if (result < 128)
            return ExitFile;
    }
    return result;
}
