// The window under a real window manager. A message the program waits on is
// never covered by another of its windows: the transfer's progress dialog
// stays on top, and a box it shows belongs to it, so a window manager keeps
// the box above it. Without a window manager the boxes' owners are checked;
// under Xvfb with openbox the real window runs a transfer, a calibration and a
// log against z810sim and every box shown must be the window the window
// manager stacks on top (and the active one). The window, frame and title bar
// included, fits the screens a technician's laptop has, also with large
// fonts.
#include "ConnectionParts.h"
#include "MainWindowRig.h"

#include "Screenshot.h"
#include "WindowManagerDisplay.h"

#include "config/ui/AboutDialog.h"
#include "finder/ui/FinderWindow.h"
#include "logging/ui/LogStartDialog.h"
#include "mainwindow/GuiInteraction.h"
#include "session/ui/PasscodeDialog.h"
#include "WindowPart.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

namespace {

// Answers the first modal box or passcode prompt that opens and notes its
// parent and transient parent.
struct OwnerSeen
{
    QWidget *Parent = nullptr;
    QWindow *Transient = nullptr;
    bool Seen = false;
};

void AnswerNextModal(OwnerSeen &Out)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &Out] {
        QWidget *w = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(w);
        auto *pass = qobject_cast<PasscodeDialog *>(w);
        if ((!box && !pass) || !w->isVisible())
            return;
        Out.Seen = true;
        Out.Parent = w->parentWidget();
        Out.Transient = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        timer->deleteLater();
        timer->stop();
        if (box)
            box->accept();
        else
            pass->reject();
    });
    timer->start();
}

TEST(GuiInteractionOwner, BoxesAndPromptsBelongToTheModalDialogShowing)
{
    QWidget window;
    window.show();
    PasscodeDialog passcode; // parentless, as the program makes it
    GuiInteraction ui(&window);
    ui.SetPasscodeDialog(&passcode);

    struct Case
    {
        const char *Name;
        std::function<void()> Ask;
    };
    const Case cases[] = {
        {"error", [&] { ui.ShowError(QStringLiteral("Invalid Setting")); }},
        {"message", [&] { ui.ShowMessage(QStringLiteral("Instrument Not Responding")); }},
        {"warning", [&] { ui.ShowWarning(QStringLiteral("Write stopped")); }},
        {"question", [&] { ui.AskYesNo(QStringLiteral("Save?")); }},
        {"passcode", [&] { ui.AskPasscode(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool prompt = std::string(c.Name) == "passcode";
        // No dialog showing: the window owns the box.
        if (!prompt) {
            OwnerSeen plain;
            AnswerNextModal(plain);
            c.Ask();
            ASSERT_TRUE(plain.Seen);
            EXPECT_EQ(plain.Parent, &window);
        }
        // A modal progress dialog of its own (no parent, stays on top, as the
        // transfer's) showing: it owns the box.
        QDialog progress(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
        progress.setModal(true);
        OwnerSeen over;
        QTimer::singleShot(0, &progress, [&] {
            AnswerNextModal(over);
            c.Ask();
            progress.accept();
        });
        progress.exec();
        ASSERT_TRUE(over.Seen);
        if (prompt) {
            progress.winId();
            EXPECT_EQ(over.Transient, progress.windowHandle());
        } else {
            EXPECT_EQ(over.Parent, &progress);
        }
    }
}

// ------------------------------------------------ under a window manager

struct BoxSeen
{
    QString Text;
    bool OnTop;
    bool Active;
    bool OverProgress;
};

// Saves the whole screen for a person to look at (Z810_SCREENSHOT_DIR).
void ScreenShot(const QString &Name)
{
    const QString dir = qEnvironmentVariable("Z810_SCREENSHOT_DIR");
    if (dir.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return;
    QDir().mkpath(dir);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(dir).filePath(Name + QStringLiteral(".png"))});
}

// Answers every message box (its default button) and passcode prompt that
// opens, after noting whether the window manager put it on top.
class BoxAnswerer
{
public:
    BoxAnswerer(QPointer<QWidget> Progress, const QString &Name) : m_progress(Progress), m_name(Name)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    QList<BoxSeen> Seen;

private:
    void Poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(w);
        auto *pass = qobject_cast<PasscodeDialog *>(w);
        if (m_busy || (!box && !pass) || !w->isVisible() || w->property("z810Answered").toBool())
            return;
        m_busy = true;
        w->setProperty("z810Answered", true);
        const quint64 id = w->winId();
        // The window manager stacks a new window at once; a covered box stays
        // covered.
        const bool onTop = RunUntil([id] { return WindowManagerDisplay::TopClientWindow() == id; }, 3000);
        const bool active = RunUntil([id] { return WindowManagerDisplay::ActiveWindow() == id; }, 1000);
        Seen << BoxSeen{box ? box->text() : QStringLiteral("(passcode)"), onTop, active,
                        m_progress && m_progress->isVisible()};
        RunUntil([] { return false; }, 200); // (painted, for the screenshot)
        ScreenShot(QStringLiteral("on-top-%1-%2").arg(m_name).arg(Seen.size()));
        if (pass) {
            WindowPart<QLineEdit>(*pass, "passcodeEdit")->setText(QStringLiteral("1234"));
            WindowPart<QPushButton>(*pass, "okButton")->click();
        } else if (box->defaultButton()) {
            box->defaultButton()->click();
        } else {
            box->accept();
        }
        m_busy = false;
    }

    QPointer<QWidget> m_progress;
    QString m_name;
    QTimer m_timer;
    bool m_busy = false;
};

enum class Op { Read, Zero, Log };

struct OnTopCase
{
    const char *Name;
    Op What;
    QStringList SimArgs;
};

void PrintTo(const OnTopCase &Case, std::ostream *Out) { *Out << Case.Name; }

class MessagesOnTop : public ::testing::TestWithParam<OnTopCase>
{
};

// A dark palette as a desktop's dark theme gives (for screenshots:
// Z810_DARK_PALETTE).
QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Mid, QColor(90, 90, 90));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

// The real window with its own boxes and dialogs (no scripted person), the
// dialogs that live for the whole run made without a parent, as the program
// makes them.
struct RealWindow
{
    RealWindow()
    {
        if (qEnvironmentVariableIsSet("Z810_DARK_PALETTE"))
            QApplication::setPalette(DarkPalette());
        for (const char *name : {"Z810Viewer.jpg", "Z810Viewerlcd.MB2", "Z810Viewerkey.MB2"})
            QFile::copy(QStringLiteral(Z810_BIN_DIR "/") + QLatin1String(name), Dir.filePath(QLatin1String(name)));
        const QString ini = Dir.filePath(QStringLiteral("Z810Viewer.ini"));
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write(ViewerHarness::NoFirstRun);
        f.close();
        Store = std::make_unique<ConfigStore>(ini);
        Win = std::make_unique<MainWindow>(*Store, nullptr, Dir.filePath(QStringLiteral("Z810Viewer")));
        Win->AttachDialogs(&Traffic, &About, &Passcode);
        Traffic.SetTimerInterval(2);
        // Time-outs need not take their real time.
        Hurry.setInterval(1);
        QObject::connect(&Hurry, &QTimer::timeout, [this] {
            CommandChannel &ch = Win->Channel();
            if ((ChannelTestAccess::DelayTicks(ch) > 0 && !ch.Waiting()) || (HurryTimeouts && ch.Waiting()))
                for (int i = 0; i < 5; ++i)
                    ch.Tick();
        });
        Hurry.start();
        Win->show();
        RunUntil([this] { return Win->isActiveWindow(); }, 3000);
    }
    ~RealWindow()
    {
        Hurry.stop();
        Win->close();
        Win.reset();
    }

    bool ConnectTcp(quint16 Port)
    {
        OnModal<ConnectionDialog> fill([&](ConnectionDialog *d) {
            const ConnectionParts parts(*d);
            parts.Connection->SetItemIndex(1);
            d->RGConnectionClick();
            parts.Host->setText(QStringLiteral("127.0.0.1"));
            parts.TcpPort->setText(QString::number(Port));
            parts.Ok->click();
        });
        WindowPart<QAction>(*Win, "connectAction")->trigger();
        return RunUntil([this] { return Win->Session().Connected() && !Win->Channel().Busy(); }, 15000)
            && fill.Seen();
    }

    QTemporaryDir Dir;
    TransferProgressDialog Traffic;
    AboutDialog About;
    PasscodeDialog Passcode;
    std::unique_ptr<ConfigStore> Store;
    std::unique_ptr<MainWindow> Win;
    QTimer Hurry;
    bool HurryTimeouts = false;
};

TEST_P(MessagesOnTop, UnderOpenbox)
{
    if (!WindowManagerDisplay::UnderWindowManager())
        GTEST_SKIP() << "runs under Xvfb with openbox, in the child of "
                        "MessagesUnderWindowManager.AreTheTopWindow";
    const OnTopCase &c = GetParam();
    SimProcess sim(QStringList(c.SimArgs) << QStringLiteral("--steady"));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();

    RealWindow h;
    MainWindow &w = *h.Win;
    w.move(0, 0);
    if (c.What == Op::Log)
        w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    if (c.What == Op::Zero) {
        bool read = false;
        const auto done = QObject::connect(&w.Session().Transfer(), &SettingsTransfer::finished,
                                           [&read](SettingsTransfer::Result r) { read = r == SettingsTransfer::Ok; });
        WindowPart<QAction>(w, "readSettingsAction")->trigger();
        QObject::disconnect(done);
        ASSERT_TRUE(read);
        w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    }
    TransferProgressDialog &traffic = h.Traffic;

    BoxAnswerer answer(&traffic, QString::fromLatin1(c.Name));
    switch (c.What) {
    case Op::Read: {
        // Stopped, the indicator answers nothing: the read gives up with a
        // message while its progress dialog shows.
        SimPause pause(sim);
        h.HurryTimeouts = true;
        WindowPart<QAction>(w, "readSettingsAction")->trigger();
        h.HurryTimeouts = false;
        break;
    }
    case Op::Zero:
        QTest::mouseClick(WindowPart<CalibrationPage>(w, "calibrationPage")->BtnZero, Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return !w.Channel().CalBusy(); }, 60000));
        break;
    case Op::Log: {
        OnModal<LogStartDialog> choose([](LogStartDialog *d) {
            WindowPart<QComboBox>(*d, "rateCombo")->setCurrentIndex(0);
            WindowPart<QPushButton>(*d, "okButton")->click();
        });
        WindowPart<QPushButton>(w, "BtnStart")->click();
        ASSERT_TRUE(choose.Seen());
        ASSERT_TRUE(RunUntil([&] { return w.Channel().LogMode() == 0; }, 60000));
        break;
    }
    }
    // Late boxes (a lost link's message follows the log's end).
    RunUntil([] { return false; }, 1000);

    ASSERT_FALSE(answer.Seen.isEmpty()) << "the operation showed a message";
    bool overProgress = false;
    for (const BoxSeen &b : answer.Seen) {
        SCOPED_TRACE(b.Text.toStdString());
        EXPECT_TRUE(b.OnTop) << "the window manager stacked another window above the box";
        EXPECT_TRUE(b.Active) << "the box does not have the focus";
        overProgress = overProgress || b.OverProgress;
    }
    if (c.What == Op::Read) {
        EXPECT_TRUE(overProgress) << "the message came while the progress dialog showed";
    }
}

// clang-format off
const OnTopCase OnTopCases[] = {
    {"Transfer", Op::Read, {}},
    {"Calibration", Op::Zero, {"--cal-error", "104"}},
    {"Log", Op::Log, {"--stream-hang-up-after", "40"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, MessagesOnTop, ::testing::ValuesIn(OnTopCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(MessagesUnderWindowManager, AreTheTopWindow)
{
    if (WindowManagerDisplay::UnderWindowManager())
        GTEST_SKIP() << "the child runs the checks";
    WindowManagerDisplay wm;
    if (!wm.ok())
        GTEST_SKIP() << wm.error().toStdString();
    QString output;
    const int rc = wm.runChild(QStringLiteral("Table/MessagesOnTop.*"), &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] %1 tests").arg(std::size(OnTopCases))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

} // namespace

// ------------------------------------------------ fitting the screen

namespace {

// The window as the program starts it, on the child's screen: frame, title
// bar and status bar inside the screen's available area.
TEST(WindowFit, WhollyOnTheScreen)
{
    if (!WindowManagerDisplay::UnderWindowManager())
        GTEST_SKIP() << "runs under Xvfb with openbox, in the child of "
                        "WindowUnderWindowManager.FitsTheScreen";
    RealWindow h;
    MainWindow &w = *h.Win;
    // The frame is known once the window manager has framed the window.
    RunUntil([&w] { return w.frameGeometry() != w.geometry(); }, 3000);
    RunUntil([] { return false; }, 500);
    const QRect avail = w.screen()->availableGeometry();
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(avail.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                       << "x" << frame.height() << " on " << avail.width() << "x"
                                       << avail.height();
    const QRect bar(w.statusBar()->mapToGlobal(QPoint(0, 0)), w.statusBar()->size());
    EXPECT_TRUE(avail.contains(bar)) << "status bar bottom at " << bar.bottom();
    const QString name = qEnvironmentVariable("Z810_CASE");
    ScreenShot(QStringLiteral("fit-%1").arg(name));
    if (qEnvironmentVariableIsEmpty("Z810_SCREENSHOT_DIR"))
        return;
    // The pages and dialogs a technician goes through, for a person to look at.
    w.SetTabShown(WindowPart<SettingsPage>(w, "settingsPage"), true);
    for (QWidget *page : {static_cast<QWidget *>(WindowPart<LogPage>(w, "logPage")), static_cast<QWidget *>(WindowPart<SettingsPage>(w, "settingsPage"))}) {
        w.SelectPage(page);
        RunUntil([] { return false; }, 300);
        ScreenShot(QStringLiteral("fit-%1-%2").arg(name, page->objectName()));
    }
    w.SelectPage(WindowPart<DisplayPage>(w, "displayPage"));
    for (int type : {0, 1}) {
        OnModal<ConnectionDialog> look([&](ConnectionDialog *d) {
            const ConnectionParts parts(*d);
            parts.Connection->SetItemIndex(type);
            d->RGConnectionClick();
            RunUntil([] { return false; }, 300);
            ScreenShot(QStringLiteral("fit-%1-connection-%2").arg(name).arg(type));
            d->reject();
        });
        WindowPart<QAction>(w, "connectAction")->trigger();
    }
    OnModal<FinderWindow> finder([&](FinderWindow *f) {
        RunUntil([] { return false; }, 300);
        ScreenShot(QStringLiteral("fit-%1-finder").arg(name));
        WindowPart<QPushButton>(*f, "closeButton")->click();
    });
    WindowPart<QToolButton>(w, "finderButton")->click();
    BoxAnswerer boxes(nullptr, QStringLiteral("fit-%1-box").arg(name));
    w.Ui().ShowMessage(QStringLiteral("Instrument Not Responding"));
}

struct FitCase
{
    const char *Name;
    QSize Screen;
    QStringList Environment;
};

void PrintTo(const FitCase &Case, std::ostream *Out) { *Out << Case.Name; }

class WindowUnderWindowManager : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(WindowUnderWindowManager, FitsTheScreen)
{
    if (WindowManagerDisplay::UnderWindowManager())
        GTEST_SKIP() << "the child runs the checks";
    const FitCase &c = GetParam();
    WindowManagerDisplay wm(c.Screen);
    if (!wm.ok())
        GTEST_SKIP() << wm.error().toStdString();
    QString output;
    const int rc = wm.runChild(QStringLiteral("WindowFit.*"), &output, 120000,
                               QStringList(c.Environment) << QStringLiteral("Z810_CASE=") + QLatin1String(c.Name));
    EXPECT_EQ(rc, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// clang-format off
const FitCase FitCases[] = {
    {"Laptop1366x768", {1366, 768}, {}},
    {"Dpi144On1280x800", {1280, 800}, {"QT_FONT_DPI=144"}},
    {"Scale2On2560x1600", {2560, 1600}, {"QT_SCALE_FACTOR=2"}},
    {"DarkDpi144On1280x800", {1280, 800}, {"QT_FONT_DPI=144", "Z810_DARK_PALETTE=1"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Screens, WindowUnderWindowManager, ::testing::ValuesIn(FitCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
