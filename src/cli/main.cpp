// z810ctl: the command-line companion of the viewer. It connects to one
// indicator, identifies it, and reads, writes or queries it through the same
// session logic as the desktop program, without a configuration file.
#include "config/dmViewer.h"
#include "cli/CtlConsole.h"
#include "cli/CtlOptions.h"
#include "link/CommsLog.h"
#include "settings/SettingsFile.h"
#include "session/SettingsTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

// How long a link may take to open (a TCP connection attempt).
constexpr int ConnectLimitMs = 10000;

void Out(const QByteArray &Line)
{
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Ctl
{
public:
    explicit Ctl(const CtlOptions &Options)
        : FOptions(Options), FUi(FConsole), FHooks(FConsole), FSession(FStore, FUi, FHooks)
    {
        FConsole.Quiet = Options.Quiet;
        FHooks.Session = &FSession;
        if (Options.PasscodeGiven)
            FUi.Passcode = Options.Passcode;
    }

    int Run()
    {
        if (FOptions.Cmd == CtlOptions::Write) {
            // A file that cannot be read is found before the indicator is touched.
            QByteArrayList lines;
            QString error;
            if (!ReadSettingsFile(FOptions.InputFile, lines, &error)) {
                FConsole.Line(error);
                return ExitFile;
            }
        }
        if (!Connect())
            return ExitInstrument;
        int result = ExitInstrument;
        switch (FOptions.Cmd) {
        case CtlOptions::Identify: result = Identify(); break;
        case CtlOptions::Send: result = Send(); break;
        case CtlOptions::Read: result = Read(); break;
        case CtlOptions::Write: result = Write(); break;
        case CtlOptions::None: break;
        }
        Disconnect();
        if (FLost && result == ExitOk)
            result = ExitInstrument;
        return result;
    }

private:
    bool Connect()
    {
        bool done = false, connected = false;
        QEventLoop loop;
        const auto changed = QObject::connect(&FSession, &ViewerSession::ConnectionChanged, &loop,
                                              [&](bool c) {
                                                  done = true;
                                                  connected = c;
                                                  loop.quit();
                                              });
        const auto failed = QObject::connect(&FSession, &ViewerSession::LinkError, &loop, [&] {
            done = true;
            loop.quit();
        });
        FSession.ConnectWith(FOptions.Link, FOptions.TimeoutTicks);
        if (!done) {
            QTimer::singleShot(ConnectLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QObject::disconnect(changed);
        QObject::disconnect(failed);
        if (!done) {
            FConsole.Line(QStringLiteral("Cannot connect to %1: no connection within %2 s")
                              .arg(FSession.Channel().Link()->Description())
                              .arg(ConnectLimitMs / 1000));
            return false;
        }
        if (!connected || !FSession.Connected())
            return false;
        // From here on a link that closes ends the command, and says so once
        // (below), also for a transfer that it cuts short.
        FSession.Transfer().LinkLost = nullptr;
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
        Out("SerialNumber: " + s.SerialNumber);
        Out("FirmwareVersion: " + s.FirmwareVersion);
        Out("IdnField4: " + s.IdnField4);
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
                Out(r);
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
        if (!FSession.ReadSettings())
            return ExitInstrument;
        return FSession.SaveSettingsFile(FOptions.OutputFile) ? ExitOk : ExitFile;
    }

    int Write()
    {
        if (!FSession.ReadSettings())
            return ExitInstrument;
        if (!FSession.OpenSettingsFile(FOptions.InputFile)) {
            // Readable a moment ago; failing now is the indicator's "WFP?",
            // unless the file went away in between.
            QByteArrayList lines;
            return ReadSettingsFile(FOptions.InputFile, lines) ? ExitInstrument : ExitFile;
        }
        return FSession.WriteSettings() ? ExitOk : ExitInstrument;
    }

    const CtlOptions &FOptions;
    CtlConsole FConsole;
    CtlInteraction FUi;
    CtlHooks FHooks;
    // No configuration file: defaults only, and nothing is ever written.
    TdatViewer FStore{QString()};
    ViewerSession FSession;
    QMetaObject::Connection FLostConnection;
    bool FLost = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("z810ctl"));

    CtlOptions options;
    QString help, error;
    switch (ParseCtlArguments(app.arguments().mid(1), options, help, error)) {
    case ParseOutcome::Help: {
        const QByteArray text = help.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return ExitOk;
    }
    case ParseOutcome::UsageError: {
        const QByteArray text =
            (QStringLiteral("z810ctl: ") + error + QLatin1Char('\n') + CtlUsageSynopsis()).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return ExitUsage;
    }
    case ParseOutcome::Run:
        break;
    }

    int result = ExitOk;
    {
        CtlConsole console;
        CtlInteraction logUi(console);
        if (!options.CommsLogFile.isEmpty()) {
            CommsLoggingInit(options.CommsLogFile, &logUi);
            if (!CommsLoggingActive())
                return ExitFile;
        }
        Ctl ctl(options);
        result = ctl.Run();
    }
    CommsLoggingDestroy();
    return result;
}
