// The main window without an indicator: its menus, tool bar, status panel,
// pages and their visibility, the communication mode each page sets, the
// decimal-point menu, the size rule, key routing and the first run.
#include "MainWindowRig.h"

#include "common/Screenshot.h"

#include "finder/ui/FinderWindow.h"

#include "config/ui/NumberEdit.h"
#include "config/ui/OptionsDialog.h"
#include "link/CommsLog.h"
#include "logging/ui/WeightChart.h"
#include "link/ui/TerminalPage.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QAction>
#include <QCheckBox>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstring>

namespace {

// Flattens a menu into its captions in order, writing each separator as "-", so one list
// comparison checks both the captions and where the separators fall. A submenu shows up as a
// single entry under its own title, as "Recent Files" and "Decimal Point" do.
QStringList MenuLayout(QMenu *Menu)
{
    QStringList out;
    for (QAction *a : Menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Collects tab captions in index order. With VisibleOnly set it drops tabs hidden through
// QTabWidget::setTabVisible, so the same widget can be checked once for all its pages and once for
// the pages the user can see.
QStringList TabCaptions(QTabWidget *Tabs, bool VisibleOnly)
{
    QStringList out;
    for (int i = 0; i < Tabs->count(); ++i)
        if (!VisibleOnly || Tabs->isTabVisible(i))
            out << Tabs->tabText(i);
    return out;
}

} // namespace

// Checks what the window has right after construction: the menu bar order, each menu's items and
// separators, three shortcuts, the exclusive decimal-point pair, which actions start enabled, and
// the named child widgets that later tests look up.
TEST(MainWindow, MenusHaveTheirItemsSeparatorsAndShortcuts)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarvento Z810 Viewer"));
    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text();
    // Captions are compared with their ampersands, because QAction::text keeps the mnemonic
    // marker.
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Instrument", "&Calibration", "&Help"}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "fileMenu")),
              (QStringList{"&Open", "&Save", "Export CSV...", "Compare Files...", "Recent Files", "-",
                           "&Print Settings", "Export PDF...", "-", "&Device Finder...",
                           "&Connect", "-", "&Exit"}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "editMenu")),
              (QStringList{"&Setup Chart", "Clear Chart", "Decimal Point", "Options..."}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "decimalPointMenu")), (QStringList{"Point (.)", "Comma (,)"}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "instrumentMenu")),
              (QStringList{"&Read Settings ", "&Write Settings", "-", "Compare with File...", "-", "History..."}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "calibrationMenu")), (QStringList{"Certificate..."}));
    EXPECT_EQ(MenuLayout(WindowPart<QMenu>(w, "helpMenu")), (QStringList{"&About"}));

    EXPECT_EQ(WindowPart<QAction>(w, "openAction")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(WindowPart<QAction>(w, "saveAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(WindowPart<QAction>(w, "exitAction")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    // Checkable items inside an exclusive group mean that triggering one unchecks the other. The
    // decimal-point test further down relies on this.
    EXPECT_TRUE(WindowPart<QAction>(w, "pointAction")->isCheckable() && WindowPart<QAction>(w, "commaAction")->isCheckable());
    EXPECT_TRUE(WindowPart<QActionGroup>(w, "decimalPointGroup")->isExclusive());

    // Printing waits for settings; the CSV export works on the Log page
    // only; the chart's items always.
    for (QAction *a : {WindowPart<QAction>(w, "printAction"), WindowPart<QAction>(w, "exportPdfAction"), WindowPart<QAction>(w, "exportCsvAction")})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction *a : {WindowPart<QAction>(w, "chartSetupAction"), WindowPart<QAction>(w, "clearChartAction")})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(WindowPart<QAction>(w, "finderAction")->isEnabled());
    // Every widget's object name is its control name.
    for (const char *name : {"toolBar", "statusBar", "pages", "displayPage", "pnlDispFill",
                             "settingsPage", "PgCSettings", "CBxDP", "calibrationPage", "pnlDispCal", "logPage",
                             "BtnStart", "BtnStop", "lblCsrPos", "testPage", "EdtSendStr", "MemoRx"})
        EXPECT_NE(w.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
}

// Matches each tool bar button to its menu action. It checks order, caption, hint, size and
// enabled state, then clicks only the buttons that open no file dialog and need no link.
TEST(MainWindow, ToolBarButtonsPerformTheirMenuItems)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    struct Row
    {
        QToolButton *Button;
        const char *Caption;
        const char *Hint;
        QAction *Item;
    };
    // Rows follow the bar's expected left-to-right order. The finder's hint is empty, so its
    // tooltip must be empty as well.
    const Row rows[] = {
        {WindowPart<QToolButton>(w, "openButton"), "&Open", "Load settings from file", WindowPart<QAction>(w, "openAction")},
        {WindowPart<QToolButton>(w, "saveButton"), "&Save", "Save Settings to File", WindowPart<QAction>(w, "saveAction")},
        {WindowPart<QToolButton>(w, "finderButton"), "&Device Finder...", "", WindowPart<QAction>(w, "finderAction")},
        {WindowPart<QToolButton>(w, "connectButton"), "&Connect", "Connect to instrument", WindowPart<QAction>(w, "connectAction")},
        {WindowPart<QToolButton>(w, "readButton"), "&Read Settings ", "Read Settings from Instrument", WindowPart<QAction>(w, "readSettingsAction")},
        {WindowPart<QToolButton>(w, "writeButton"), "&Write Settings", "Write Settings to Instrument", WindowPart<QAction>(w, "writeSettingsAction")},
    };
    // Only actions shown as a QToolButton are collected. Separators or other widgets in the bar
    // therefore do not shift the indexes compared with rows.
    QList<QToolButton *> order;
    for (QAction *a : WindowPart<QToolBar>(w, "toolBar")->actions())
        if (auto *b = qobject_cast<QToolButton *>(WindowPart<QToolBar>(w, "toolBar")->widgetForAction(a)))
            order << b;
    // An ASSERT rather than an EXPECT, because the loop below indexes order by rows and would read
    // past a shorter list.
    ASSERT_EQ(order.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.Caption);
        EXPECT_EQ(order[i], r.Button);
        EXPECT_EQ(r.Button->text(), QString::fromLatin1(r.Caption));
        EXPECT_EQ(r.Button->toolTip(), QString::fromLatin1(r.Hint));
        // Every button has a fixed height of 41 pixels and a width of at least 128. It is also
        // never narrower than its size hint, so the caption is not cut.
        EXPECT_EQ(r.Button->height(), 41);
        EXPECT_GE(r.Button->width(), 128);
        EXPECT_GE(r.Button->width(), r.Button->sizeHint().width()); // caption not cut
        // A button's enabled state mirrors its action's. That is why a disabled Read or Write
        // action also leaves its button unclickable.
        EXPECT_EQ(r.Button->isEnabled(), r.Item->isEnabled());
        int fired = 0;
        // The counter is connected for this row's action only and removed after the click, so a
        // trigger from another row is never counted here.
        const auto c = QObject::connect(r.Item, &QAction::triggered, [&fired] { ++fired; });
        // The device finder opens its window; close it again.
        OnModal<FinderWindow> close(
                [](FinderWindow *f) { WindowPart<QPushButton>(*f, "closeButton")->click(); });
        // Disconnected: Read and Write are disabled and do nothing.
        if (r.Button->isEnabled() && r.Item != WindowPart<QAction>(w, "openAction") && r.Item != WindowPart<QAction>(w, "saveAction") && r.Item != WindowPart<QAction>(w, "connectAction"))
            r.Button->click();
        // Disconnecting before the checks matters: the lambda holds a reference to fired, which
        // goes out of scope at the end of the iteration.
        QObject::disconnect(c);
        // Among the enabled rows only the finder is clicked, because Open, Save and Connect are
        // skipped. So only here is exactly one trigger expected, with the modal hook having closed
        // the finder window.
        if (r.Item == WindowPart<QAction>(w, "finderAction")) {
            EXPECT_EQ(fired, 1);
            EXPECT_TRUE(close.Seen());
        }
        // Without a link, Read and Write are disabled and were never clicked, so their counters
        // must stay at zero.
        if (r.Item == WindowPart<QAction>(w, "readSettingsAction") || r.Item == WindowPart<QAction>(w, "writeSettingsAction")) {
            EXPECT_EQ(fired, 0);
        }
    }
    // Open performs Open1, which asks for a settings file.
    h.Ui.Clear();
    WindowPart<QToolButton>(w, "openButton")->click();
    // Events are pairs whose second member is the title of the dialog that was asked.
    ASSERT_FALSE(h.Ui.Events.isEmpty());
    EXPECT_EQ(h.Ui.Events.last().second, QStringLiteral("Open Indicator Setting File"));
    WindowPart<QToolButton>(w, "saveButton")->click();
    EXPECT_EQ(h.Ui.Events.last().second, QStringLiteral("Save Indicator Setting File"));
}

// Captures the state before any page click: which tabs are visible, the idle channel, the disabled
// link actions and buttons, default captions, the default size and the font.
TEST(MainWindow, StartsOnDisplayWithOnlyDisplayAndLogTabsAndNothingPolled)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    EXPECT_EQ(w.PageShown(), WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_EQ(TabCaptions(WindowPart<QTabWidget>(w, "pages"), false),
              (QStringList{"Display", "Settings", "Calibration", "Log", "Test"}));
    // All five pages exist as tabs, but only Display and Log are visible until settings are read
    // or loaded.
    EXPECT_EQ(TabCaptions(WindowPart<QTabWidget>(w, "pages"), true), (QStringList{"Display", "Log"}));
    EXPECT_EQ(TabCaptions(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings, false),
              (QStringList{"BUILD", "OPTION", "SERIAL (Ports)", "SERIAL (Settings)", "SERIAL (Net)",
                           "ETH.NET (Ethernet)", "SPEC", "SET.PTS (Setpoints)", "SET.PTS (Options)",
                           "ANALOG", "CLOCK"}));
    // The settings editor opens on its BUILD sheet.
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings->currentWidget(), WindowPart<SettingsPage>(w, "settingsPage")->TSBuild);
    // No click path has run yet, so the channel is still idle and no poll thread has started, even
    // though Display is the page shown.
    EXPECT_EQ(h.Ch().CommsMode(), cmIdle);
    EXPECT_EQ(h.Ch().PollThreadsStarted(), 0);
    EXPECT_FALSE(WindowPart<QAction>(w, "readSettingsAction")->isEnabled());
    EXPECT_FALSE(WindowPart<QAction>(w, "writeSettingsAction")->isEnabled());
    EXPECT_FALSE(WindowPart<QToolButton>(w, "readButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QToolButton>(w, "writeButton")->isEnabled());
    EXPECT_EQ(WindowPart<QAction>(w, "connectAction")->text(), QStringLiteral("&Connect"));
    EXPECT_EQ(h.Ch().UnitAddress(), 99);
    // Nothing has been loaded, so the session reports its settings as sent. Together with the
    // empty panel text, this keeps the status panel from being red.
    EXPECT_TRUE(w.Session().SettingsSent());
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Settings"));
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStart")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(w, "BtnStop")->isEnabled());
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->currentIndex(), 0);
    // The window opens at the class's default size constants.
    EXPECT_EQ(w.size(), QSize(MainWindow::DefaultWidth, MainWindow::DefaultHeight));
    EXPECT_EQ(w.font().pixelSize(), 16);
}

// Which page sets which mode, and which one starts the poll thread.
TEST(MainWindow, EachPageSetsItsCommunicationMode)
{
    // Walks the pages in a fixed order and records which channel mode each click leaves behind and
    // whether a new poll thread started.
    ViewerHarness h;
    MainWindow &w = h.W();
    // All tabs shown, as after a read on a connected indicator.
    w.ConnectedChanged(true);
    // Connected and with the settings pages shown, every tab can be clicked, including Test, whose
    // edit must be able to take focus.
    w.ShowSettingsPages(true, false);
    struct Row
    {
        QWidget *Page;
        ChannelMode Mode;
        bool Polls;
    };
    // The row order matters. Settings leaves the mode as the previous page set it, so each
    // Settings row expects the mode of the row just before it. Only Display and Calibration start
    // a poll.
    const Row rows[] = {
        {WindowPart<LogPage>(w, "logPage"), cmLog, false},          {WindowPart<DisplayPage>(w, "displayPage"), cmDisplay, true},
        {WindowPart<SettingsPage>(w, "settingsPage"), cmDisplay, false}, // left as it was
        {WindowPart<CalibrationPage>(w, "calibrationPage"), cmCalibration, true},   {WindowPart<SettingsPage>(w, "settingsPage"), cmCalibration, false},
        {WindowPart<TerminalPage>(w, "testPage"), cmTerminal, false},    {WindowPart<SettingsPage>(w, "settingsPage"), cmTerminal, false},
        {WindowPart<LogPage>(w, "logPage"), cmLog, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Page->objectName().toStdString());
        // Without a link a poll thread ends at once; wait for that, so that
        // starting one is seen.
        ASSERT_TRUE(ViewerHarness::WaitFor([&h] { return !h.Ch().PollRunning(); }));
        // The thread count is read only after the previous poll has ended, so any rise during
        // ClickPage can come only from this click.
        const int before = h.Ch().PollThreadsStarted();
        // ClickPage takes the same path as a user's tab click, unlike the SelectPage call at the
        // end.
        w.ClickPage(r.Page);
        ASSERT_EQ(w.PageShown(), r.Page);
        EXPECT_EQ(h.Ch().CommsMode(), r.Mode);
        EXPECT_EQ(h.Ch().PollThreadsStarted() > before, r.Polls);
        // Each return to Settings lands on the BUILD sheet, whichever sheet was shown before.
        if (r.Page == WindowPart<SettingsPage>(w, "settingsPage")) {
            EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->PgCSettings->currentWidget(), WindowPart<SettingsPage>(w, "settingsPage")->TSBuild);
        }
        if (r.Page == WindowPart<TerminalPage>(w, "testPage")) {
            EXPECT_EQ(QApplication::focusWidget(), WindowPart<QLineEdit>(w, "EdtSendStr"));
        }
        // Clicking Log gives the chart focus, which the key routing test depends on.
        if (r.Page == WindowPart<LogPage>(w, "logPage")) {
            EXPECT_EQ(QApplication::focusWidget(), WindowPart<LogPage>(w, "logPage")->Chart());
        }
    }
    // Selecting a page from code runs none of this.
    h.Ch().SetMode(cmIdle);
    w.SelectPage(WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_EQ(h.Ch().CommsMode(), cmIdle);
}

// The Print item reads Print Log while the Log page is shown and Print Settings otherwise, whether
// the page was chosen by a click or by code.
TEST(MainWindow, PrintCaptionFollowsTheLogPage)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Log"));
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Settings"));
    // Also when the page is chosen by code.
    w.SelectPage(WindowPart<LogPage>(w, "logPage"));
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Log"));
}

// Panel 2 is red only when it has text and the settings are not sent. The test checks both the
// reported flag and the pixels actually drawn.
TEST(MainWindow, StatusPanelIsRedOnlyWithTextAndSettingsNotSent)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    struct Row
    {
        QString Text;
        bool Sent;
        bool Red;
    };
    // Of the four combinations, only text with sent false is red. Empty text is never red, even
    // when the settings are unsent.
    const Row rows[] = {{"", false, false}, {"", true, false}, {"Port: x:1", true, false},
                        {"Port: x:1", false, true}};
    for (const Row &r : rows) {
        // StatusPanelChanged takes the text and the sent flag in a single call and sets both the
        // text and the colour of panel 2.
        w.StatusPanelChanged(r.Text, r.Sent);
        EXPECT_EQ(w.StatusPanelRed(), r.Red) << r.Text.toStdString() << r.Sent;
        EXPECT_EQ(w.StatusPanelText(2), r.Text);
        // What is drawn: red with yellow text, or the button face.
        const QImage img = WindowPart<StatusPanel>(w, "statusPanel2")->grab().toImage();
        // The sample sits two pixels in from the left and bottom edges, inside the fill and left
        // of the 30-pixel text indent.
        const QColor corner = img.pixelColor(2, img.height() - 2);
        const QColor expected =
            r.Red ? QColor(Qt::red) : WindowPart<StatusPanel>(w, "statusPanel2")->palette().color(QPalette::Button);
        EXPECT_EQ(corner, expected);
        if (r.Red) {
            // The scan starts at the 30-pixel indent and stops at the first pure yellow pixel.
            // Antialiased glyph edges come out in other shades, so at least one fully yellow pixel
            // must exist.
            bool yellow = false;
            for (int x = 30; x < img.width() && !yellow; ++x)
                for (int y = 0; y < img.height() && !yellow; ++y)
                    yellow = img.pixelColor(x, y) == QColor(Qt::yellow);
            EXPECT_TRUE(yellow);
            // Nothing is written left of the 30-pixel indent.
            for (int x = 0; x < 30; ++x)
                for (int y = 0; y < img.height(); ++y)
                    ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
        }
    }
    // The first two panels have a fixed width of 150 pixels.
    EXPECT_EQ(WindowPart<QLabel>(w, "statusPanel0")->width(), 150);
    EXPECT_EQ(WindowPart<QLabel>(w, "statusPanel1")->width(), 150);
}

// A file loaded without a link: the settings, calibration and log tabs show,
// the settings are not sent, and leaving an edited settings page compares.
TEST(MainWindow, SettingsFileOpenedWithoutLinkShowsPagesAndMarksNotSent)
{
    // Loads a two-line settings file with no link, then saves it. It checks which tabs appear, the
    // unsent state, the decimal-point editor, the file titles asked, and that a cancelled open
    // keeps the loaded values.
    ViewerHarness h;
    MainWindow &w = h.W();
    const QString file = h.Dir.filePath(QStringLiteral("adr.ris"));
    // The test expects these two lines to give address 7 and decimal point 2 once opened.
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR7", "IAD1,4000,2,1,0,0,0"}));
    // The Log tab is hidden first, so seeing it afterwards shows that the open made it visible
    // again.
    w.SetTabShown(WindowPart<LogPage>(w, "logPage"), false);
    // The queued path answers the next file dialog.
    h.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(w.Session().Settings().Address, 7);
    EXPECT_EQ(w.Session().Settings().DecimalPoint, 2);
    EXPECT_TRUE(w.IsTabShown(WindowPart<SettingsPage>(w, "settingsPage")));
    EXPECT_TRUE(w.IsTabShown(WindowPart<CalibrationPage>(w, "calibrationPage")));
    EXPECT_TRUE(w.IsTabShown(WindowPart<LogPage>(w, "logPage")));
    EXPECT_FALSE(w.IsTabShown(WindowPart<TerminalPage>(w, "testPage")));
    EXPECT_FALSE(w.Session().SettingsSent());
    // Nothing to show without a link: not red although not sent.
    EXPECT_TRUE(w.StatusPanelText(2).isEmpty());
    EXPECT_FALSE(w.StatusPanelRed());
    // The editor shows the file's decimal places.
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->currentIndex(), 2);
    // Without a link the calibration page never asks.
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    EXPECT_EQ(h.Ui.Events.size(), 1); // only the file question
    // Save writes the lines of the working settings, with the editor's value.
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    // Index 3 is chosen before saving, and the DecimalPoint check after the save confirms the edit
    // reached the working settings.
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(3);
    const QString saved = h.Dir.filePath(QStringLiteral("saved.ris"));
    h.Ui.Files.enqueue(saved);
    WindowPart<QAction>(w, "saveAction")->trigger();
    QByteArrayList lines;
    ASSERT_TRUE(ReadSettingsFile(saved, lines));
    QByteArrayList expected;
    // The expected lines come from the same BuildSetCommands, so the saved file must match exactly
    // what the settings would send.
    w.Session().Settings().BuildSetCommands(expected);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(lines.contains("ADR7"));
    EXPECT_EQ(w.Session().Settings().DecimalPoint, 3);
    // The file dialogs' titles, in order.
    QStringList titles;
    for (const auto &e : h.Ui.Events)
        if (e.first == ScriptedInteraction::File)
            titles << e.second;
    EXPECT_EQ(titles,
              (QStringList{"Open Indicator Setting File", "Save Indicator Setting File"}));
    // A cancelled dialog changes nothing.
    const QByteArrayList before = lines;
    // No file is queued for this dialog, so it ends without a file and the address from the first
    // load must remain 7.
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(w.Session().Settings().Address, 7);
}

// Switching the decimal character rebuilds the editor list with the new character, keeps the
// chosen index and stores the character in the configuration.
TEST(MainWindow, DecimalPointMenuRefillsTheListAndKeepsItsSelection)
{
    // The configuration selects the comma and turns FirstRun off, so no options dialog interrupts
    // the test.
    ViewerHarness h("[General]\r\nDecimalPointChar=,\r\n[Options]\r\nFirstRun=0\r\n");
    MainWindow &w = h.W();
    EXPECT_TRUE(WindowPart<QAction>(w, "commaAction")->isChecked());
    EXPECT_FALSE(WindowPart<QAction>(w, "pointAction")->isChecked());
    QStringList items;
    for (int i = 0; i < WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->count(); ++i)
        items << WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->itemText(i);
    // Item i puts the separator i digits from the right, with a space on each side. Item 0 has no
    // separator at all.
    EXPECT_EQ(items, (QStringList{"123456", "12345 , 6", "1234 , 56", "123 , 456", "12 , 3456",
                                  "1 , 23456"}));
    // Index 4 is selected before each switch, so its survival shows that the list is refilled
    // without resetting the selection.
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(4);
    WindowPart<QAction>(w, "pointAction")->trigger();
    EXPECT_EQ(h.Store->GetDecimalPointChar(), '.');
    EXPECT_TRUE(WindowPart<QAction>(w, "pointAction")->isChecked());
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->itemText(1), QStringLiteral("12345 . 6"));
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->currentIndex(), 4);
    WindowPart<QAction>(w, "commaAction")->trigger();
    EXPECT_EQ(h.Store->GetDecimalPointChar(), ',');
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->itemText(5), QStringLiteral("1 , 23456"));
    EXPECT_EQ(WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->currentIndex(), 4);
}

TEST(MainWindow, EmptyDecimalPointCharReadsAsPoint)
{
    // An empty DecimalPointChar value falls back to the point, both for the checked item and for
    // the list text.
    ViewerHarness h("[General]\r\nDecimalPointChar=\r\n[Options]\r\nFirstRun=0\r\n");
    EXPECT_TRUE(WindowPart<QAction>(h.W(), "pointAction")->isChecked());
    EXPECT_EQ(WindowPart<SettingsPage>(h.W(), "settingsPage")->CBxDP->itemText(2), QStringLiteral("1234 . 56"));
}

// The mimic's place in the Display page: the page's width when the height
// allows the proportion, otherwise letterboxed (as high as the page, centred).
TEST(MainWindow, MimicTakesTheProportionOrLetterboxes)
{
    // Worked cases. At 1400x1000 and 1400x650 the full width fits, giving height 650. At 1400x500
    // the height limits the mimic, so the width drops to 1079 and x = (1400 - 1079) / 2 = 160
    // after truncation. At 400x100 the width is 217 and x = (400 - 217) / 2 = 91. A 0x0 page gives
    // an empty rect.
    const struct
    {
        QSize Page;
        QRect Mimic;
    } rows[] = {{{1400, 1000}, {0, 0, 1400, 650}},
                {{1400, 650}, {0, 0, 1400, 650}},
                {{1400, 500}, {160, 0, 1079, 500}},
                {{400, 100}, {91, 0, 217, 100}},
                {{0, 0}, {0, 0, 0, 0}}};
    for (const auto &r : rows) {
        const QRect m = DisplayPage::MimicRect(r.Page);
        EXPECT_EQ(m, r.Mimic) << r.Page.width() << "x" << r.Page.height();
        EXPECT_LE(m.height(), r.Page.height());
        // In every case the height equals MimicHeightFor of the chosen width, so both branches
        // keep the same proportion.
        EXPECT_EQ(m.height(), MimicHeightFor(m.width()));
    }
}

// The window never changes its own size for the picture: whatever size it is
// given, the mimic fits inside the Display page at its proportion.
TEST(MainWindow, ResizeKeepsMinimumWidthAndTheMimicInsideThePage)
{
    // Resizes the window in several ways and checks after each one that the mimic and the fill
    // frame split the Display page as MimicRect says.
    ViewerHarness h;
    MainWindow &w = h.W();
    DisplayPage &page = *WindowPart<DisplayPage>(w, "displayPage");
    const QFrame *fill = WindowPart<QFrame>(page, "pnlDispFill");
    // The fill frame must take exactly the strip below the mimic, across the page width. When the
    // mimic uses the full height, that strip is zero high.
    const auto expectFits = [&page, fill](const char *Where) {
        SCOPED_TRACE(Where);
        const QRect m = page.Mimic()->geometry();
        EXPECT_EQ(m, DisplayPage::MimicRect(page.size()));
        // isEmpty accepts the zero-size page, where an empty rect is the expected result.
        EXPECT_TRUE(QRect(QPoint(0, 0), page.size()).contains(m) || m.isEmpty());
        EXPECT_EQ(fill->geometry(), QRect(0, m.height(), page.width(), page.height() - m.height()));
    };
    // Layout runs after the window is shown, so the test waits until the page has a real width
    // before measuring.
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return page.width() > 0; }));
    // The default size leaves room below the mimic.
    EXPECT_GT(fill->height(), 0);
    EXPECT_EQ(page.Mimic()->width(), page.width());
    expectFits("default");

    // 300 is below MinimumWidth, so the window is held at the minimum instead of the requested
    // width.
    w.resize(300, 600);
    QApplication::processEvents();
    EXPECT_EQ(w.width(), MainWindow::MinimumWidth);
    expectFits("narrow");

    // Too short for the proportion: the window keeps the size it was given.
    for (const QSize size : {QSize(1017, 400), QSize(1400, 500)}) {
        w.resize(size);
        // Events are processed twice, so that layout work posted during the first pass has also
        // run before the checks.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(w.size(), size);
        // These sizes are too short for the full-width mimic, so the fill is zero high and the
        // mimic is narrower than the page.
        EXPECT_EQ(fill->height(), 0);
        EXPECT_LT(page.Mimic()->width(), page.width());
        expectFits("short");
    }

    // Resized while another page is shown: right when the Display page returns.
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    // The Display page is hidden during this resize, so its layout is only checked after the page
    // is shown again.
    w.resize(1200, 700);
    QApplication::processEvents();
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1200, 700));
    expectFits("after another page");

    // Maximised: the window keeps the size it is given.
    w.showMaximized();
    QApplication::processEvents();
    // The size is read, events are run again and the size is compared, which confirms that nothing
    // resizes the window after maximising.
    const QSize maximised = w.size();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), maximised);
    expectFits("maximised");
}

// A key handler on the Log page receives only the chart navigation keys. Other keys, and keys on
// other pages, go to the focused control.
TEST(MainWindow, ChartKeysGoToTheChartOnlyOnTheLogPage)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    QList<int> keys;
    // The handler records each key and returns true, which counts the key as handled.
    WindowPart<LogPage>(w, "logPage")->SetChartKeyHandler([&keys](int Key, Qt::KeyboardModifiers) {
        keys << Key;
        return true;
    });
    // On the Display page every key passes to the controls.
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_EQ(QApplication::focusWidget(), WindowPart<LogPage>(w, "logPage")->Chart());

    // The seven navigation keys are sent to the chart's host frame and must reach the handler in
    // the same order.
    for (int k : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Left, Qt::Key_Right,
                  Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(WindowPart<QFrame>(w, "pnlChartHost"), Qt::Key(k));
    EXPECT_EQ(keys, (QList<int>{Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Left,
                                Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}));
    // Other keys pass on.
    keys.clear();
    // Neither A nor End is among the chart keys, so the handler sees neither of them.
    QTest::keyClick(WindowPart<QFrame>(w, "pnlChartHost"), Qt::Key_A);
    QTest::keyClick(WindowPart<QFrame>(w, "pnlChartHost"), Qt::Key_End);
    EXPECT_TRUE(keys.isEmpty());

    // On the Test page the edit gets its keys.
    w.ConnectedChanged(true);
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    WindowPart<QLineEdit>(w, "EdtSendStr")->setText(QStringLiteral("abc"));
    WindowPart<QLineEdit>(w, "EdtSendStr")->setCursorPosition(3);
    QTest::keyClick(WindowPart<QLineEdit>(w, "EdtSendStr"), Qt::Key_Left);
    EXPECT_TRUE(keys.isEmpty());
    // Left moves the cursor from 3 to 2, which shows that the edit, not the chart handler, took
    // the key.
    EXPECT_EQ(WindowPart<QLineEdit>(w, "EdtSendStr")->cursorPosition(), 2);
}

// A configuration with no FirstRun key shows the options dialog on the first show. Closing the
// dialog by any means clears the flag.
TEST(MainWindow, FirstRunShowsTheOptionsAndClearsTheFlag)
{
    // With a configuration file that has no FirstRun key.
    ViewerHarness h(QByteArray("[General]\r\n"), false);
    bool shown = false;
    // The hook records that the dialog appeared and closes it the way the title bar's close box
    // would, not through Ok or Cancel.
    OnModal<OptionsDialog> close([&shown](OptionsDialog *d) {
        shown = true;
        d->close(); // the title bar's close box
    });
    // The options dialog appears only once the window is shown, so the wait starts after show.
    h.W().show();
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return shown; }));
    // This waits for the modal loop to end, so the flag and the timeout are read only after the
    // dialog has gone.
    ASSERT_TRUE(ViewerHarness::WaitFor([] { return !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(h.Store->GetFirstRun());
    // The time-out count is taken after the dialog, whatever its end.
    EXPECT_EQ(h.Ch().TimeoutTicks(), 60);
}

// With no configuration at all, the options appear at every start, and cancelling leaves no file
// behind.
TEST(MainWindow, WithoutConfigurationFileTheOptionsShowAtEveryStart)
{
    // Two runs in a row: because cancelling writes nothing, the second start again finds no file
    // and shows the options again.
    for (int run = 0; run < 2; ++run) {
        ViewerHarness h(QByteArray(), false);
        bool shown = false;
        OnModal<OptionsDialog> cancel([&shown](OptionsDialog *d) {
            shown = true;
            WindowPart<QPushButton>(*d, "cancelButton")->click();
        });
        h.W().show();
        ASSERT_TRUE(ViewerHarness::WaitFor([&] { return shown; })) << run;
        ASSERT_TRUE(ViewerHarness::WaitFor([] { return !QApplication::activeModalWidget(); }));
        // The window is closed and destroyed before the store, so any write made when either ends
        // has already happened before the file check.
        h.Win->close();
        h.Win.reset();
        h.Store.reset();
        EXPECT_FALSE(QFile::exists(h.IniPath));
    }
}

// Configuration changes reach the file when the store is destroyed. The file is checked by reading
// it back with a new ConfigStore on the same path.
TEST(MainWindow, ConfigurationIsWrittenBackWhenTheStoreEnds)
{
    QString ini;
    QTemporaryDir keep;
    {
        ViewerHarness h;
        WindowPart<QAction>(h.W(), "commaAction")->trigger();
        ini = h.IniPath;
        h.Win->close();
        h.Win.reset();
        // Resetting the store is the step that writes the file. Without it, a new store would read
        // the old contents.
        h.Store.reset();
        ConfigStore again(ini);
        EXPECT_EQ(again.GetDecimalPointChar(), ',');
        EXPECT_FALSE(again.GetFirstRun());
    }
}

TEST(MainWindow, OptionsMenuTakesTheTimeoutForTheStoredConnection)
{
    // The stored connection type is 1, with a TCP timeout of 25 ticks.
    ViewerHarness h("[Connection]\r\nConnectionType=1\r\nTcpTimeout=25\r\n[Options]\r\nFirstRun=0\r\n");
    OnModal<OptionsDialog> ok([](OptionsDialog *d) {
        // 25 ticks of 10 ms.
        EXPECT_EQ(WindowPart<NumberEdit>(*d, "tcpTimeoutEdit")->text(),
                  QStringLiteral("0") + QLocale().decimalPoint() + "25");
        // Entering 3 seconds stores 3 s / 10 ms = 300 ticks, and the channel receives the same
        // value at once.
        WindowPart<NumberEdit>(*d, "tcpTimeoutEdit")->setText(QStringLiteral("3"));
        WindowPart<QPushButton>(*d, "okButton")->click();
    });
    WindowPart<QAction>(h.W(), "optionsAction")->trigger();
    EXPECT_TRUE(ok.Seen());
    EXPECT_EQ(h.Store->GetTcpTimeout(), 300);
    EXPECT_EQ(h.Ch().TimeoutTicks(), 300);
}

TEST(MainWindow, CommsLogStartsFromTheConfigurationAndEndsWithTheWindow)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    {
        // Logging enabled in the configuration starts the traffic log as the window is built.
        ViewerHarness h(QStringLiteral("[General]\r\nCommsLoggingEnabled=1\r\nCommsLoggingFile=%1\r\n"
                                       "[Options]\r\nFirstRun=0\r\n")
                            .arg(log)
                            .toUtf8());
        EXPECT_TRUE(CommsLoggingActive());
    }
    // Leaving the block destroys the harness, which stops logging. The file then holds the
    // creation, start and stop lines in that order.
    EXPECT_FALSE(CommsLoggingActive());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("CommsLoggingInit: Log file created"));
    EXPECT_TRUE(lines[1].contains("CommsLoggingInit: Logging started"));
    EXPECT_TRUE(lines[2].contains("CommsLoggingDestroy: Logging stopped"));
}

TEST(MainWindow, OptionsSwitchTheTrafficLogOnAndOffAndShowItsFile)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    // Only the file is configured, without CommsLoggingEnabled, so logging starts off.
    ViewerHarness h(QStringLiteral("[General]\r\nCommsLoggingFile=%1\r\n[Options]\r\nFirstRun=0\r\n").arg(log).toUtf8());
    ASSERT_FALSE(CommsLoggingActive());
    // Opens Options, checks the caption and the read-only file name, sets the box, then presses Ok
    // or Cancel. Ok applies the box at once; Cancel discards it.
    const auto options = [&h](bool Record, bool Ok) {
        OnModal<OptionsDialog> set([&](OptionsDialog *d) {
            EXPECT_EQ(WindowPart<QCheckBox>(*d, "trafficLogCheck")->text(),
                      QStringLiteral("Record traffic log"));
            EXPECT_EQ(WindowPart<QLineEdit>(*d, "trafficLogFileEdit")->text(),
                      QDir::toNativeSeparators(h.Store->GetCommsLoggingFile()));
            EXPECT_TRUE(WindowPart<QLineEdit>(*d, "trafficLogFileEdit")->isReadOnly());
            WindowPart<QCheckBox>(*d, "trafficLogCheck")->setChecked(Record);
            WindowPart<QPushButton>(*d, Ok ? "okButton" : "cancelButton")->click();
        });
        WindowPart<QAction>(h.W(), "optionsAction")->trigger();
        EXPECT_TRUE(set.Seen());
    };
    // Cancel changes nothing; Ok starts the log at once and keeps the choice.
    options(true, false);
    EXPECT_FALSE(CommsLoggingActive());
    EXPECT_FALSE(h.Store->GetCommsLoggingEnabled());
    options(true, true);
    EXPECT_TRUE(CommsLoggingActive());
    EXPECT_TRUE(h.Store->GetCommsLoggingEnabled());
    {
        // Reopening the dialog shows the stored choice in the check box. The dialog is cancelled,
        // so nothing changes.
        OnModal<OptionsDialog> shown([](OptionsDialog *d) {
            EXPECT_TRUE(WindowPart<QCheckBox>(*d, "trafficLogCheck")->isChecked());
            SaveScreenshot(d, QStringLiteral("options_traffic_log"));
            WindowPart<QPushButton>(*d, "cancelButton")->click();
        });
        WindowPart<QAction>(h.W(), "optionsAction")->trigger();
    }
    options(false, true);
    EXPECT_FALSE(CommsLoggingActive());
    EXPECT_FALSE(h.Store->GetCommsLoggingEnabled());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains("CommsLoggingInit: Logging started"));
    // The file ends in a newline, so splitting leaves an empty last element and the stop line is
    // the one before it.
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[lines.size() - 2].contains("CommsLoggingDestroy: Logging stopped"));

    // A file that cannot be opened is said so, once.
    h.Store->SetCommsLoggingFile(dir.filePath(QStringLiteral("no/such/folder/traffic.log")));
    options(true, true);
    EXPECT_FALSE(CommsLoggingActive());
    EXPECT_EQ(h.Ui.Texts().filter(QStringLiteral("cannot be opened")).size(), 1) << h.Ui.Texts().join('\n').toStdString();
}

// A traffic log on a full disk: the first line that cannot be written is said
// once, in a message box.
TEST(MainWindow, ATrafficLogThatCannotBeWrittenIsReportedOnce)
{
    // On systems that provide it, /dev/full fails every write with ENOSPC, which makes the write
    // error reproducible.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    ViewerHarness h("[General]\r\nCommsLoggingEnabled=1\r\nCommsLoggingFile=/dev/full\r\n"
                    "[Options]\r\nFirstRun=0\r\n");
    ASSERT_TRUE(CommsLoggingActive());
    // One more line is logged after the start lines. The report must appear exactly once, carrying
    // the system's text for ENOSPC.
    CommsLog(QStringLiteral("another line"));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.Ui.Texts().filter(QStringLiteral("Log file")),
              QStringList{QStringLiteral("Log file /dev/full cannot be written (%1)")
                              .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))});
}

TEST(MainWindow, WithoutTheLoggingKeyNoTrafficLogIsKept)
{
    ViewerHarness h;
    EXPECT_FALSE(CommsLoggingActive());
}

// The background image name from the configuration, and the two fixed map file names, are all
// resolved inside the harness folder.
TEST(MainWindow, FilesBesideTheProgramAreNamedAfterIt)
{
    ViewerHarness h("[General]\r\nBackgroundImage=face.jpg\r\n[Options]\r\nFirstRun=0\r\n");
    EXPECT_EQ(h.W().FacePicturePath(), h.Dir.filePath(QStringLiteral("face.jpg")));
    EXPECT_EQ(h.W().DisplayMapPath(), h.Dir.filePath(QStringLiteral("Z810Viewerlcd.MB2")));
    EXPECT_EQ(h.W().KeyMapPath(), h.Dir.filePath(QStringLiteral("Z810Viewerkey.MB2")));
}

// Without a link, Read reports that no instrument is connected.
TEST(MainWindow, ReadAndWriteWithoutLinkSayNotConnected)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.ReadSettings();
    EXPECT_EQ(h.Ui.Texts(), QStringList{"Instrument Not Connected"});
    // Write does nothing at all while no settings were read or loaded.
    h.Ui.Clear();
    // With no settings read or loaded, Write neither sends anything nor shows a message.
    w.WriteSettings();
    EXPECT_TRUE(h.Ui.Texts().isEmpty());
}

TEST(MainWindow, ExitClosesTheWindow)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    ASSERT_TRUE(w.isVisible());
    WindowPart<QAction>(w, "exitAction")->trigger();
    EXPECT_FALSE(w.isVisible());
    // Both the window and the channel report that they are closing, so Exit also shuts the channel
    // down.
    EXPECT_TRUE(w.Closing());
    EXPECT_TRUE(h.Ch().Closing());
    // Nothing changed: no question.
    EXPECT_TRUE(h.Ui.Events.isEmpty());
}

// Size, place and maximised state come back from their own section of the
// configuration; a place on no screen, or a size larger than the screen, is
// not taken as it is.
TEST(MainWindow, GeometryIsRestoredWhereTheScreenAllows)
{
    // Each configured Window section is applied on show. The resulting frame is checked against
    // the primary screen's available area.
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    QSize least;
    {
        // A throwaway window measures the least size the layout allows. The skip below and the
        // inside rect are then valid on any screen size.
        ViewerHarness probe(ViewerHarness::NoFirstRun, false);
        least = probe.W().minimumSizeHint().expandedTo(probe.W().minimumSize());
    }
    // Room for the window's least size and a frame.
    if (least.width() + 50 > avail.width() || least.height() + 50 > avail.height())
        GTEST_SKIP() << "the screen is smaller than the window can be";
    // A place well inside the screen, whatever its size.
    const QRect inside(avail.left() + 10, avail.top() + 20,
                       std::max(avail.width() / 2, least.width()),
                       std::max(avail.height() / 2, least.height()));
    // Formats a rect as the Window section's four keys, CRLF-separated like the other
    // configuration texts.
    const auto keys = [](const QRect &R) {
        return QStringLiteral("Left=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n")
            .arg(R.left())
            .arg(R.top())
            .arg(R.width())
            .arg(R.height())
            .toLatin1();
    };
    // Stored means the rect is used as given, Default means the default size centred on the
    // screen, and Fill means the frame covers the whole available area.
    enum Kind { Stored, Default, Fill, Maximized };
    // A rect moved 20000 pixels to the left lies on no screen. A missing Height, or an empty
    // section, counts as no stored rect. All three give Default. A 9000 by 9000 rect exceeds the
    // screen and gives Fill.
    const struct
    {
        QByteArray Window;
        Kind Expected;
    } rows[] = {
        {keys(inside), Stored},
        {keys(inside.translated(-20000, 0)), Default},
        {"Left=10\r\nTop=20\r\nWidth=600\r\n", Default},
        {"", Default},
        {keys(QRect(avail.topLeft(), QSize(9000, 9000))), Fill},
        {keys(inside) + "Maximized=1\r\n", Maximized},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Window.constData());
        ViewerHarness h(QByteArray("[Options]\r\nFirstRun=0\r\n[Window]\r\n") + r.Window, false);
        MainWindow &w = h.W();
        w.show();
        // Events are run twice, so that moves and resizes posted while showing have settled before
        // the frame is read.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(w.isMaximized(), r.Expected == Maximized);
        if (r.Expected == Maximized)
            continue;
        // The frame, title bar included, lies on the screen.
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(avail.contains(frame));
        // extra is the frame's size beyond the client area. The default client size is bounded by
        // the screen minus extra, so that the frame still fits.
        const QSize extra = frame.size() - w.size();
        switch (r.Expected) {
        case Stored:
            EXPECT_EQ(w.pos(), inside.topLeft());
            EXPECT_EQ(w.size(), inside.size());
            break;
        case Default:
            EXPECT_EQ(w.size(), QSize(MainWindow::DefaultWidth, MainWindow::DefaultHeight)
                                    .boundedTo(avail.size() - extra));
            // The centres may differ by at most 4 pixels in Manhattan distance, which allows for
            // rounding with odd sizes.
            EXPECT_LE((frame.center() - avail.center()).manhattanLength(), 4);
            break;
        default:
            // Fill is the only case left here: the frame must cover exactly the available area.
            EXPECT_EQ(frame, avail);
            break;
        }
    }
}

TEST(MainWindow, ClosingKeepsTheGeometry)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    w.resize(700, 500);
    w.move(30, 40);
    QApplication::processEvents();
    w.close();
    // Closing stores the window's current position and size.
    EXPECT_EQ(h.Store->GetWindowRect(), QRect(30, 40, 700, 500));
    EXPECT_FALSE(h.Store->GetWindowMaximized());
    // Maximised, the normal size is kept with the state.
    ViewerHarness again;
    // The normal size is set before maximising. The stored rect must keep 640x480, not the
    // maximised size.
    again.W().resize(640, 480);
    QApplication::processEvents();
    again.W().showMaximized();
    QApplication::processEvents();
    again.W().close();
    EXPECT_TRUE(again.Store->GetWindowMaximized());
    EXPECT_EQ(again.Store->GetWindowRect().size(), QSize(640, 480));
}

// A configuration that cannot be written is reported while the window closes.
TEST(MainWindow, AConfigurationThatCannotBeSavedIsReported)
{
    ViewerHarness h;
    // A folder in place of the file: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(h.IniPath));
    // mkpath puts a directory at the configuration path, so saving the file there fails.
    ASSERT_TRUE(QDir().mkpath(h.IniPath));
    WindowPart<QAction>(h.W(), "exitAction")->trigger();
    EXPECT_FALSE(h.W().isVisible());
    ASSERT_EQ(h.Ui.Texts().size(), 1);
    // ConfigurationNotSavedText with an empty name gives the message's fixed opening. The actual
    // message continues beyond it, so only its start is compared.
    EXPECT_TRUE(h.Ui.Texts()[0].startsWith(MainWindow::ConfigurationNotSavedText(QString())))
        << h.Ui.Texts()[0].toStdString();
    // The message is recorded as an error event rather than as a question.
    EXPECT_EQ(h.Ui.Events[0].first, ScriptedInteraction::Error);
}
