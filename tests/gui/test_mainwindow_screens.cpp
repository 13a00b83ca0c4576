// The window and its dialogs as drawn at the default size against the
// simulator: every caption fits, nothing lies outside its window. With
// Z810_SCREENSHOT_DIR set, each page and dialog is also saved there as a PNG.
#include "ConnectionParts.h"
#include "MainWindowRig.h"
#include "common/Screenshot.h"

#include "config/ui/NumberEdit.h"
#include "config/ui/AboutDialog.h"
#include "config/ui/OptionsDialog.h"
#include "session/ui/PasscodeDialog.h"
#include "WindowPart.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QDir>
#include <QLineEdit>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QToolBar>

namespace {

// Content larger than a scroll area's viewport can be scrolled into view: the
// scroll range covers whatever sticks out on each axis.
void ExpectReachableByScrolling(QAbstractScrollArea *Area, QWidget *Content)
{
    const QSize view = Area->viewport()->size();
    const QSize content = Content->size();
    SCOPED_TRACE(Content->objectName().toStdString() + " in " + Area->objectName().toStdString());
    if (content.width() > view.width()) {
        const QScrollBar *bar = Area->horizontalScrollBar();
        EXPECT_TRUE(bar->isVisibleTo(Area));
        EXPECT_GE(bar->maximum() - bar->minimum(), content.width() - view.width());
    }
    if (content.height() > view.height()) {
        const QScrollBar *bar = Area->verticalScrollBar();
        EXPECT_TRUE(bar->isVisibleTo(Area));
        EXPECT_GE(bar->maximum() - bar->minimum(), content.height() - view.height());
    }
}

// Every visible child lies inside its parent (or, in a scroll area, can be
// scrolled into view), and buttons and labels are wide enough for their text.
void ExpectLaidOut(QWidget *Window)
{
    for (QWidget *w : Window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(Window) || w->isWindow() || !w->parentWidget())
            continue;
        if (w->inherits("QMenu") || w->inherits("QTabBar") || w->objectName().startsWith("qt_"))
            continue;
        // A scroll area's content may be larger than its viewport: it must then
        // be reachable by scrolling, which is what a person needs.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget()->parentWidget());
            area && area->viewport() == w->parentWidget()) {
            ExpectReachableByScrolling(area, w);
            continue;
        }
        const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
        EXPECT_TRUE(inParent.contains(w->geometry()))
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
            << w->parentWidget()->objectName().toStdString();
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
        }
    }
}

// Every tab of a tab bar can be reached and read: each caption fits its tab,
// and the tabs fit the bar or the bar shows its scroll buttons. (Which of the
// two depends on the fonts the machine has.)
void ExpectTabsReachable(QTabWidget *Tabs)
{
    SCOPED_TRACE(Tabs->objectName().toStdString());
    QTabBar *bar = Tabs->tabBar();
    int width = 0;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        width += bar->tabRect(i).width();
        const QString caption = bar->tabText(i);
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
    }
    if (width <= Tabs->width())
        return;
    EXPECT_TRUE(bar->usesScrollButtons());
    int scrollButtons = 0;
    for (QAbstractButton *b : bar->findChildren<QAbstractButton *>())
        scrollButtons += b->isVisibleTo(bar) ? 1 : 0;
    EXPECT_EQ(scrollButtons, 2);
}

// Every tool-bar button shows its whole caption, in the bar or, where the bar
// is too short, behind its extension button.
void ExpectToolBarReachable(QToolBar *Bar)
{
    bool hidden = false;
    for (QAction *a : Bar->actions()) {
        auto *b = qobject_cast<QToolButton *>(Bar->widgetForAction(a));
        if (!b)
            continue;
        if (!b->isVisible()) {
            hidden = true;
            continue;
        }
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_LE(b->geometry().right(), Bar->width()) << b->text().toStdString();
    }
    if (hidden) {
        auto *extension = Bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(extension, nullptr);
        EXPECT_TRUE(extension->isVisible());
    }
}

} // namespace

TEST(MainWindowScreens, PagesAndDialogsAtTheDefaultSize)
{
    SimProcess sim({QStringLiteral("--steady")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    ASSERT_TRUE(h.ReadSettings());
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(MainWindow::DefaultWidth, MainWindow::DefaultHeight));

    ExpectToolBarReachable(WindowPart<QToolBar>(w, "toolBar"));

    for (QWidget *page : std::initializer_list<QWidget *>{WindowPart<DisplayPage>(w, "displayPage"), WindowPart<SettingsPage>(w, "settingsPage"), WindowPart<CalibrationPage>(w, "calibrationPage"), WindowPart<LogPage>(w, "logPage"), WindowPart<TerminalPage>(w, "testPage")}) {
        w.ClickPage(page);
        QApplication::processEvents();
        ExpectLaidOut(&w);
        ExpectTabsReachable(WindowPart<QTabWidget>(w, "pages"));
        if (page == WindowPart<SettingsPage>(w, "settingsPage"))
            ExpectTabsReachable(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings);
        SaveScreenshot(&w, QStringLiteral("main_") + page->objectName());
    }
    // Smaller than the default: still nothing cut.
    w.resize(640, 480);
    for (QWidget *page : std::initializer_list<QWidget *>{WindowPart<DisplayPage>(w, "displayPage"), WindowPart<SettingsPage>(w, "settingsPage"), WindowPart<LogPage>(w, "logPage")}) {
        w.ClickPage(page);
        QApplication::processEvents();
        ExpectToolBarReachable(WindowPart<QToolBar>(w, "toolBar"));
        if (page == WindowPart<SettingsPage>(w, "settingsPage"))
            ExpectTabsReachable(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings);
        SaveScreenshot(&w, QStringLiteral("small_") + page->objectName());
    }
    w.resize(MainWindow::DefaultWidth, MainWindow::DefaultHeight);
    QApplication::processEvents();

    // The terminal after a command.
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    WindowPart<QLineEdit>(w, "EdtSendStr")->setText(QStringLiteral("IDN?"));
    WindowPart<TerminalPage>(w, "testPage")->BtnSendClick();
    ViewerHarness::WaitFor([&w] { return WindowPart<TerminalPage>(w, "testPage")->LineCount() >= 2; }, 3000);
    SaveScreenshot(&w, QStringLiteral("main_TSTest_traffic"));

    // The red status panel after an edit.
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->currentIndex() == 1 ? 2 : 1);
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_TRUE(w.StatusPanelRed());
    SaveScreenshot(&w, QStringLiteral("main_red_status"));

    // Menus.
    for (QMenu *m : {WindowPart<QMenu>(w, "fileMenu"), WindowPart<QMenu>(w, "editMenu"), WindowPart<QMenu>(w, "instrumentMenu")}) {
        m->popup(w.mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        SaveScreenshot(m, QStringLiteral("menu_") + m->objectName());
        m->hide();
    }

    // Dialogs.
    {
        ConnectionDialog d(h.Ui);
        const ConnectionParts parts(d);
        d.LoadFromStore(*h.Store);
        parts.Connection->SetItemIndex(0);
        d.RGConnectionClick();
        d.show();
        QApplication::processEvents();
        ExpectLaidOut(&d);
        SaveScreenshot(&d, QStringLiteral("dialog_connection_serial"));
        parts.Connection->SetItemIndex(1);
        d.RGConnectionClick();
        QApplication::processEvents();
        ExpectLaidOut(&d);
        SaveScreenshot(&d, QStringLiteral("dialog_connection_tcp"));
    }
    {
        OptionsDialog d(*h.Store, h.Ui);
        d.show();
        QApplication::processEvents();
        ExpectLaidOut(&d);
        SaveScreenshot(&d, QStringLiteral("dialog_options"));
        WindowPart<QLineEdit>(d, "serialTimeoutEdit")->setText(QStringLiteral("0.4"));
        SaveScreenshot(&d, QStringLiteral("dialog_options_invalid"));
        d.reject();
    }
    {
        AboutDialog d;
        d.show();
        QApplication::processEvents();
        ExpectLaidOut(&d);
        SaveScreenshot(&d, QStringLiteral("dialog_about"));
    }
    {
        PasscodeDialog d;
        d.show();
        WindowPart<QLineEdit>(d, "passcodeEdit")->setText(QStringLiteral("1234"));
        QApplication::processEvents();
        ExpectLaidOut(&d);
        SaveScreenshot(&d, QStringLiteral("dialog_passcode"));
    }
    {
        // The progress dialog half way through a read.
        TransferProgressDialog *d = w.FrmTraffic();
        d->SetTimerInterval(2);
        bool saved = false;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const SettingsTransfer &t = w.Session().Transfer();
            if (!saved && d->isVisible() && t.Position() * 2 >= t.Maximum()) {
                saved = true;
                ExpectLaidOut(d);
                SaveScreenshot(d, QStringLiteral("dialog_progress"));
            }
        });
        probe.start();
        EXPECT_TRUE(h.ReadSettings());
        EXPECT_TRUE(saved);
    }
}

// The window as it starts, on whatever screen the tests run: inside the
// screen's available area, every page with nothing cut. With
// Z810_SCREENSHOT_DIR set, each page is saved as "start_<page>.png".
TEST(MainWindowScreens, PagesAtTheSizeTheWindowStartsWith)
{
    SimProcess sim({QStringLiteral("--steady")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h(ViewerHarness::NoFirstRun, false);
    MainWindow &w = h.W();
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    ASSERT_TRUE(h.ReadSettings());
    QApplication::processEvents();
    const QRect avail = w.screen()->availableGeometry();
    // The window's least size, with room for a frame.
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize()) + QSize(50, 50);
    if (least.width() > avail.width() || least.height() > avail.height())
        GTEST_SKIP() << "the screen is smaller than the window can be";
    EXPECT_TRUE(avail.contains(w.frameGeometry()))
        << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " on "
        << avail.width() << "x" << avail.height();
    for (QWidget *page : std::initializer_list<QWidget *>{WindowPart<DisplayPage>(w, "displayPage"), WindowPart<SettingsPage>(w, "settingsPage"), WindowPart<CalibrationPage>(w, "calibrationPage"), WindowPart<LogPage>(w, "logPage"), WindowPart<TerminalPage>(w, "testPage")}) {
        w.ClickPage(page);
        QApplication::processEvents();
        ExpectToolBarReachable(WindowPart<QToolBar>(w, "toolBar"));
        ExpectTabsReachable(WindowPart<QTabWidget>(w, "pages"));
        if (page == WindowPart<SettingsPage>(w, "settingsPage"))
            ExpectTabsReachable(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings);
        SaveScreenshot(&w, QStringLiteral("start_") + page->objectName());
    }
    // The Display page's mimic lies inside the page at its proportion.
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    QApplication::processEvents();
    const QRect mimic = WindowPart<DisplayPage>(w, "displayPage")->Mimic()->geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), WindowPart<DisplayPage>(w, "displayPage")->size()).contains(mimic));
    EXPECT_EQ(mimic.height(), MimicHeightFor(mimic.width()));
    EXPECT_TRUE(avail.contains(w.frameGeometry()));
}

// Every sub-page of the settings editor, filled from the simulator, at the
// default size and larger: nothing lies outside its parent, no label is cut,
// and the setpoint and port tabs can be reached. With Z810_SCREENSHOT_DIR set,
// each is saved as "settings_<size>_<page>.png".
TEST(MainWindowScreens, SettingsSubPagesAtTheDefaultSizeAndLarger)
{
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--option-code"), QStringLiteral("33423360")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    SettingsPage *s = WindowPart<SettingsPage>(w, "settingsPage");
    const struct
    {
        const char *Name;
        QSize Size;
    } sizes[] = {{"default", QSize(MainWindow::DefaultWidth, MainWindow::DefaultHeight)},
                 {"large", QSize(1920, 1080)}};
    for (const auto &size : sizes) {
        w.resize(size.Size);
        for (int i = 0; i < s->PgCSettings->count(); ++i) {
            QWidget *page = s->PgCSettings->widget(i);
            SCOPED_TRACE(page->objectName().toStdString() + " " + size.Name);
            s->PgCSettings->setCurrentWidget(page);
            QApplication::processEvents();
            ExpectLaidOut(&w);
            for (QLabel *l : page->findChildren<QLabel *>())
                if (l->isVisibleTo(&w) && !l->text().isEmpty())
                    EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->text().toStdString();
            SaveScreenshot(&w, QStringLiteral("settings_%1_%2").arg(QLatin1String(size.Name), page->objectName()));
        }
    }
    w.resize(MainWindow::DefaultWidth, MainWindow::DefaultHeight);
    s->PgCSettings->setCurrentWidget(s->TSSerialPorts);
    QApplication::processEvents();
    EXPECT_EQ(s->tcSerial->count(), 8);
    for (QTabBar *bar : {s->tcSerial, s->CtrlSetpoint})
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                << bar->tabText(i).toStdString();
}
