// z810ctl: the command-line companion of the viewer. It connects to one
// indicator, identifies it, and reads, writes or queries it through the same
// session logic as the desktop program, without a configuration file.
#include "config/FileIo.h"
#include "config/IniDocument.h"
#include "config/dmViewer.h"
#include "cli/CtlCalibration.h"
#include "cli/CtlConsole.h"
#include "cli/CtlDiff.h"
#include "cli/CtlFind.h"
#include "cli/CtlLog.h"
#include "cli/CtlOptions.h"
#include "cli/CtlReport.h"
#include "cli/CtlSignals.h"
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
        : FOptions(Options), FConsole(Console), FUi(FConsole), FHooks(FConsole),
          FSession(FStore, FUi, FHooks)
    {
        FHooks.Session = &FSession;
        // A command ends when its link goes; it is not opened again.
        FSession.MayReconnect = false;
        if (Options.PasscodeGiven)
            FUi.Passcode = Options.Passcode;
    }

    int Run()
    {
        if (FOptions.Cmd == CtlOptions::Write || FOptions.Cmd == CtlOptions::Diff) {
            // Read before the indicator is touched, and only once.
            QString error;
            if (!ReadInput(FOptions.InputFile, FInputLines, error)) {
                FConsole.Line(error);
                return ExitFile;
            }
        }
        if (FOptions.Cmd == CtlOptions::CalRestore) {
            // The backup is looked at before the indicator is touched: one
            // that cannot be read (a FIFO, a device, too large) ends here.
            QByteArray backup;
            QString error;
            if (!ReadWholeFile(FOptions.CalFile, backup, &error, IniFileMaxBytes)) {
                FConsole.Line(error);
                return ExitFile;
            }
        }
        if (FOptions.Cmd == CtlOptions::Read || FOptions.Cmd == CtlOptions::Report ||
            FOptions.Cmd == CtlOptions::Log || FOptions.Cmd == CtlOptions::CalBackup) {
            QString error;
            const QString &output =
                FOptions.Cmd == CtlOptions::CalBackup ? FOptions.CalFile : FOptions.OutputFile;
            if (!CheckOutput(output, error)) {
                FConsole.Line(error);
                return ExitFile;
            }
        }
        // From here on a terminating signal ends the command through the
        // event loop.
        CtlSignals interrupts;
        interrupts.OnSignal = [this](int Signal) { Interrupt(Signal); };
        // diff says "differ" with 1, so an indicator not read is 4 there.
        const int failed = FOptions.Cmd == CtlOptions::Diff ? int(ExitNotRead) : int(ExitInstrument);
        int result = failed;
        if (Connect()) {
            switch (FOptions.Cmd) {
            case CtlOptions::Identify: result = Identify(); break;
            case CtlOptions::Send: result = Send(); break;
            case CtlOptions::Read: result = Read(); break;
            case CtlOptions::Write: result = Write(); break;
            case CtlOptions::Diff: result = Diff(); break;
            case CtlOptions::Report: result = Report(); break;
            case CtlOptions::Log:
                result = RunLogCommand(FOptions, FSession, FConsole, [this] { return FInterrupted != 0; });
                break;
            case CtlOptions::None: break;
            default: result = RunCalCommand(FOptions, FSession, FConsole, FUi); break;
            }
        }
        Disconnect();
        // An interrupt is how a log without a duration ends.
        if (FInterrupted && !(FOptions.Cmd == CtlOptions::Log && result == ExitOk))
            return 128 + FInterrupted;
        if (FLost && (result == ExitOk || FOptions.Cmd == CtlOptions::Diff))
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
        if (FInterrupted)
            return;
        FInterrupted = Signal;
        QObject::disconnect(FLostConnection);
        if (FConnectLoop)
            FConnectLoop->quit();
        if (!FSession.Connected())
            return;
        // A running log stops by itself (stopping the stream first) and
        // writes its file.
        if (FOptions.Cmd == CtlOptions::Log)
            return;
        // A set line of a write still owed its answer is waited for, so that
        // the summary counts it.
        FSession.RelockForExit(FOptions.Cmd == CtlOptions::Write);
        Disconnect();
    }

    bool Connect()
    {
        bool done = false, connected = false, linkError = false;
        QEventLoop loop;
        FConnectLoop = &loop;
        const auto changed = QObject::connect(&FSession, &ViewerSession::ConnectionChanged, &loop,
                                              [&](bool c) {
                                                  done = true;
                                                  connected = c;
                                                  loop.quit();
                                              });
        const auto failed = QObject::connect(&FSession, &ViewerSession::LinkError, &loop, [&] {
            done = true;
            linkError = true;
            loop.quit();
        });
        FSession.ConnectWith(FOptions.Link, FOptions.TimeoutTicks);
        if (!done && !FInterrupted) {
            QTimer::singleShot(ConnectLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        FConnectLoop = nullptr;
        QObject::disconnect(changed);
        QObject::disconnect(failed);
        if (FInterrupted)
            return false;
        if (!done) {
            FConsole.Line(QStringLiteral("Cannot connect to %1: no connection within %2 s")
                              .arg(FSession.Channel().Link()->Description())
                              .arg(ConnectLimitMs / 1000));
            return false;
        }
        if (!connected || !FSession.Connected()) {
            // Opened, then closed by the peer before or during the
            // identification; a link error has been shown already.
            if (!linkError)
                FUi.ShowMessage(QStringLiteral("Instrument Not Connected"));
            return false;
        }
        // From here on a link that closes ends the command, and says so once
        // (below), also for a transfer that it cuts short.
        FSession.LinkLost = nullptr;
        FLostConnection = QObject::connect(&FSession, &ViewerSession::ConnectionChanged,
                                           [this](bool c) {
                                               if (c || FLost)
                                                   return;
                                               FLost = true;
                                               FUi.ShowMessage(
                                                   QStringLiteral("Instrument Not Connected"));
                                           });
        // Identification failed: nothing else will get an answer either. The
        // terminal command still runs, to see what the indicator says.
        return FSession.IdentifyAnswered() || FOptions.Cmd == CtlOptions::Send;
    }

    void Disconnect()
    {
        QObject::disconnect(FLostConnection);
        if (FSession.Connected()) {
            // Closing drops bytes not yet written (the last sending of a
            // given-up transfer): let them go out first.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            FSession.Channel().Link()->Close();
        }
        FSession.Channel().StopPolling();
    }

    int Identify()
    {
        const Tdata7300 &s = FSession.FSettings;
        // Answered, but not with an identity: refused ("?") or garbled. A
        // serial number has at least one character.
        if (s.SerialNumber.isEmpty()) {
            FUi.ShowMessage(QStringLiteral("The indicator did not identify itself"));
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
        CommandChannel &ch = FSession.Channel();
        FSession.EnterPage(ViewerPage::Terminal);
        int lines = 0;
        bool refused = false;
        qint64 last = 0;
        const auto printer =
            QObject::connect(&ch, &CommandChannel::ReplyDispatched, [&](const QByteArray &r) {
                Out(PrintableText(r));
                ++lines;
                refused = refused || r == "?";
                last = ch.TickCount();
            });
        ch.SendCommand(FOptions.SendText, FOptions.Stx);
        last = ch.TickCount();
        while (FSession.Connected() && ch.TickCount() - last < ch.TimeoutTicks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(printer);
        FSession.EnterPage(ViewerPage::None);
        return lines > 0 && !refused ? ExitOk : ExitInstrument;
    }

    int Read()
    {
        if (!FSession.ReadSettings() || FInterrupted)
            return ExitInstrument;
        if (!IsStdStream(FOptions.OutputFile))
            return FSession.SaveSettingsFile(FOptions.OutputFile) ? ExitOk : ExitFile;
        QByteArrayList lines;
        FSession.FSettings.BuildSetCommands(lines);
        const QByteArray text = JoinSettingsText(lines);
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
            !FConsole.CheckStdout()) {
            FConsole.StdoutFailed();
            return ExitFile;
        }
        return ExitOk;
    }

    int Write()
    {
        if (!FSession.ReadSettings() || FInterrupted)
            return ExitInstrument;
        // The lines read before connecting; failing here is the indicator's
        // "WFP?".
        if (!FSession.OpenSettingsFile(FInputLines, FOptions.InputFile) || FInterrupted)
            return ExitInstrument;
        if (FOptions.DryRun) {
            QByteArrayList changed;
            QString error;
            if (!FSession.ChangedSetLines(changed, &error)) {
                FConsole.Line(error);
                return ExitFile;
            }
            PrintSettingsDiff(FSession.FInstrumentSettings, FSession.FSettings, &changed);
            return ExitOk;
        }
        return FSession.WriteSettings() ? ExitOk : ExitInstrument;
    }

    // The indicator's settings first, the file opened over them second, as a
    // write would open it.
    int Diff()
    {
        if (!FSession.ReadSettings() || FInterrupted)
            return ExitNotRead;
        Tdata7300 second = FSession.FInstrumentSettings;
        const QStringList notTaken = NotTakenLines(FInputLines, second.ApplyLines(FInputLines));
        if (!notTaken.isEmpty())
            FConsole.Line(NotTakenMessage(FOptions.InputFile, notTaken));
        return PrintSettingsDiff(FSession.FInstrumentSettings, second, nullptr, FOptions.DiffClock);
    }

    // The indicator's settings, read in full, reported.
    int Report()
    {
        if (!FSession.ReadSettings() || FInterrupted)
            return ExitInstrument;
        return WriteSettingsReport(FSession.FSettings, FOptions.OutputFile, FConsole);
    }

    const CtlOptions &FOptions;
    CtlConsole &FConsole;
    CtlInteraction FUi;
    CtlHooks FHooks;
    // No configuration file: defaults only, and nothing is ever written.
    TdatViewer FStore{QString()};
    ViewerSession FSession;
    QMetaObject::Connection FLostConnection;
    bool FLost = false;
    QByteArrayList FInputLines;
    QEventLoop *FConnectLoop = nullptr;
    int FInterrupted = 0;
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
    Console.Quiet = options.Quiet;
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
    if (ReportWantsPdf(argc, argv)) {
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
