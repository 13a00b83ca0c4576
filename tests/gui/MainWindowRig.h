// The real main window for a test: its own configuration file in a temporary
// folder, a scripted person (ScriptedInteraction) in place of message boxes,
// and helpers to drive modal dialogs and to wait for the window's work.
#pragma once

#include "ChannelTestAccess.h"
#include "ConnectionParts.h"
#include "ScriptedInteraction.h"
#include "SimProcess.h"
#include "common/Wait.h"

#include "widgets/RadioGroup.h"
#include "link/ui/TerminalPage.h"
#include "config/ConfigStore.h"
#include "link/ui/ConnectionDialog.h"
#include "calibration/ui/CalibrationPage.h"
#include "mimic/DisplayPage.h"
#include "logging/ui/LogPage.h"
#include "mimic/PageMimic.h"
#include "settings/ui/SettingsPage.h"
#include "mainwindow/StatusPanel.h"
#include "mimic/FrontPanel.h"
#include "mainwindow/MainWindow.h"
#include "session/SettingsTransfer.h"
#include "session/ui/TransferProgressDialog.h"
#include "WindowPart.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

// Runs Action on the first modal dialog of type T that opens, at most once.
template <typename T>
class OnModal
{
public:
    explicit OnModal(std::function<void(T *)> Action) : m_action(std::move(Action))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
                if (!d->isVisible())
                    return;
                m_timer.stop();
                m_seen = true;
                m_action(d);
            }
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(T *)> m_action;
    QTimer m_timer;
    bool m_seen = false;
};

class ViewerHarness
{
public:
    // Write Settings goes straight on, without the review of its changes
    // (the review's own tests turn it on).
    static constexpr const char *NoFirstRun =
        "[General]\r\nBackgroundImage=Z810Viewer.jpg\r\nReviewBeforeWriting=0\r\n"
        "[Options]\r\nFirstRun=0\r\n";

    // Ini is the configuration file's text; a null Ini means no file at all.
    // The face picture and the maps that the build puts beside the viewer are
    // copied beside the window's program path, as an installation has them.
    explicit ViewerHarness(const QByteArray &Ini = NoFirstRun, bool Show = true)
    {
        for (const char *name : {"Z810Viewer.jpg", "Z810Viewerlcd.MB2", "Z810Viewerkey.MB2"})
            QFile::copy(QStringLiteral(Z810_BIN_DIR "/") + QLatin1String(name),
                        Dir.filePath(QLatin1String(name)));
        IniPath = Dir.filePath(QStringLiteral("Z810Viewer.ini"));
        if (!Ini.isNull()) {
            QFile f(IniPath);
            if (f.open(QIODevice::WriteOnly))
                f.write(Ini);
        }
        Store = std::make_unique<ConfigStore>(IniPath);
        Win = std::make_unique<MainWindow>(*Store, &Ui, Dir.filePath(QStringLiteral("Z810Viewer")));
        // Pauses of the channel (WaitTicks) need not take their real time:
        // while no transaction waits, extra ticks hurry them along.
        Hurry.setInterval(1);
        QObject::connect(&Hurry, &QTimer::timeout, [this] {
            if (!Win)
                return;
            CommandChannel &ch = Win->Channel();
            if ((ChannelTestAccess::DelayTicks(ch) > 0 && !ch.Waiting()) || (HurryTimeouts && ch.Waiting()))
                for (int i = 0; i < 5; ++i)
                    ch.Tick();
        });
        Hurry.start();
        if (Show) {
            Win->show();
            Win->activateWindow();
            QApplication::setActiveWindow(Win.get());
            QApplication::processEvents();
            // The window fits itself into the screen at start; the tests'
            // screen may be smaller than the default size they lay out at.
            Win->resize(MainWindow::DefaultWidth, MainWindow::DefaultHeight);
            QApplication::processEvents();
        }
    }

    ~ViewerHarness()
    {
        Hurry.stop();
        if (Win) {
            Win->close();
            Win.reset();
        }
        Store.reset();
    }

    MainWindow &W() { return *Win; }
    CommandChannel &Ch() { return Win->Channel(); }

    // Processes events until Done, or false after TimeoutMs.
    static bool WaitFor(const std::function<bool()> &Done, int TimeoutMs = 15000)
    {
        return RunUntil(Done, TimeoutMs);
    }

    // Connects through the connection dialog to the simulator's TCP port and
    // waits until the window is connected and the indicator identified.
    bool ConnectTcp(quint16 Port, const QString &Host = QStringLiteral("127.0.0.1"))
    {
        bool changed = false;
        const auto c = QObject::connect(&W().Session(), &ViewerSession::connectionChanged,
                                        [&changed](bool On) { changed = On; });
        OnModal<ConnectionDialog> fill([&](ConnectionDialog *d) {
            const ConnectionParts parts(*d);
            parts.Connection->SetItemIndex(1);
            d->RGConnectionClick();
            parts.Host->setText(Host);
            parts.TcpPort->setText(QString::number(Port));
            parts.Ok->click();
        });
        WindowPart<QAction>(W(), "connectAction")->trigger();
        const bool ok = WaitFor([&] { return changed; });
        QObject::disconnect(c);
        return ok && fill.Seen();
    }

    // Reads the settings through the menu item; true when the read ended OK.
    bool ReadSettings(int StepMs = 2)
    {
        W().FrmTraffic()->SetTimerInterval(StepMs);
        bool result = false;
        const auto c = QObject::connect(&W().Session().Transfer(), &SettingsTransfer::finished,
                                        [&result](SettingsTransfer::Result r) {
                                            result = r == SettingsTransfer::Ok;
                                        });
        WindowPart<QAction>(W(), "readSettingsAction")->trigger();
        QObject::disconnect(c);
        return result;
    }

    // Waits until no reply has arrived for QuietMs (replies that a stopped
    // simulator sends late).
    bool WaitQuiet(int QuietMs = 300, int TimeoutMs = 10000)
    {
        QElapsedTimer quiet;
        quiet.start();
        const auto c = QObject::connect(&Ch(), &CommandChannel::replyDispatched,
                                        [&quiet] { quiet.restart(); });
        const bool ok = WaitFor([&] { return quiet.elapsed() >= QuietMs; }, TimeoutMs);
        QObject::disconnect(c);
        return ok;
    }

    QTemporaryDir Dir;
    QString IniPath;
    ScriptedInteraction Ui;
    std::unique_ptr<ConfigStore> Store;
    std::unique_ptr<MainWindow> Win;
    QTimer Hurry;
    // Also hurry the time-outs of waiting transactions (for an indicator that
    // does not answer).
    bool HurryTimeouts = false;
};

// Waits until the simulator's log shows Command received, exactly (the log
// shows commands without their ";" and an address prefix on a line of its own).
inline bool SimGot(const SimProcess &Sim, const QByteArray &Command, int TimeoutMs = 5000)
{
    return ViewerHarness::WaitFor(
        [&] {
            for (const QByteArray &line : Sim.logLines())
                if (line.endsWith(" < " + Command))
                    return true;
            return false;
        },
        TimeoutMs);
}

// How many times the simulator's log shows Command received.
inline int SimCount(const SimProcess &Sim, const QByteArray &Command)
{
    int n = 0;
    for (const QByteArray &line : Sim.logLines())
        n += line.endsWith(" < " + Command) ? 1 : 0;
    return n;
}

// Stops (SIGSTOP) a simulator for the life of the object; it answers nothing
// meanwhile, although its socket stays open.
class SimPause
{
public:
    explicit SimPause(SimProcess &Sim) : m_pid(Sim.process().processId())
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGSTOP);
    }
    ~SimPause() { Resume(); }
    void Resume()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGCONT);
        m_pid = 0;
    }

private:
    qint64 m_pid;
};
