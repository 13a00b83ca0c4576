// The main window's making: its actions, menus, tool bar, status bar and
// pages, and its size and place on the screen.
#include "mainwindow/MainWindow.h"

#include "finder/ui/FinderWindow.h"
#include "widgets/AppTitle.h"
#include "config/ui/AboutDialog.h"
#include "config/ConfigStore.h"
#include "config/ui/OptionsDialog.h"
#include "calibration/ui/CalibrationPage.h"
#include "mimic/DisplayPage.h"
#include "logging/ui/LogPage.h"
#include "mimic/PageMimic.h"
#include "mainwindow/RecentFiles.h"
#include "settings/ui/SettingsEntryRules.h"
#include "settings/ui/SettingsPage.h"
#include "mainwindow/StatusPanel.h"
#include "logging/ui/WeightChart.h"
#include "link/ui/TerminalPage.h"
#include "link/CommsLog.h"
#include "link/ui/ConnectionDialog.h"
#include "mainwindow/GuiInteraction.h"
#include "mimic/FrontPanel.h"
#include "session/ui/SettingsChangesDialog.h"
#include "session/ui/PasscodeDialog.h"
#include "session/ui/TransferProgressDialog.h"
#include "settings/SettingsFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

// ---------------------------------------------------------------- building

void MainWindow::CreateActions()
{
    // Each action is parented to the window, so the window frees it, and carries an object name so
    // it can be looked up with findChild; captions use & to mark the menu's access key.
    const auto action = [this](const QString &Name, const QString &Caption) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(Name);
        return a;
    };
    m_openAction = action(QStringLiteral("openAction"), QStringLiteral("&Open"));
    // F3 and the other shortcuts work while the window is active because the actions sit in the
    // window's menus.
    m_openAction->setShortcut(QKeySequence(Qt::Key_F3));
    m_saveAction = action(QStringLiteral("saveAction"), QStringLiteral("&Save"));
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_exportCsvAction = action(QStringLiteral("exportCsvAction"), QStringLiteral("Export CSV..."));
    m_printAction = action(QStringLiteral("printAction"), QStringLiteral("&Print Settings"));
    m_exportPdfAction = action(QStringLiteral("exportPdfAction"), QStringLiteral("Export PDF..."));
    m_finderAction = action(QStringLiteral("finderAction"), QStringLiteral("&Device Finder..."));
    m_connectAction = action(QStringLiteral("connectAction"), QStringLiteral("&Connect..."));
    m_exitAction = action(QStringLiteral("exitAction"), QStringLiteral("&Exit"));
    m_exitAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    m_chartSetupAction = action(QStringLiteral("chartSetupAction"), QStringLiteral("&Setup Chart"));
    m_clearChartAction = action(QStringLiteral("clearChartAction"), QStringLiteral("Clear Chart"));
    m_pointAction = action(QStringLiteral("pointAction"), QStringLiteral("Point (.)"));
    m_commaAction = action(QStringLiteral("commaAction"), QStringLiteral("Comma (,)"));
    // Both decimal actions are checkable and share an exclusive group, so checking one unchecks
    // the other; neither is checked here.
    m_pointAction->setCheckable(true);
    m_commaAction->setCheckable(true);
    m_decimalPointGroup = new QActionGroup(this);
    m_decimalPointGroup->setObjectName(QStringLiteral("decimalPointGroup"));
    m_decimalPointGroup->setExclusive(true);
    m_decimalPointGroup->addAction(m_pointAction);
    m_decimalPointGroup->addAction(m_commaAction);
    m_optionsAction = action(QStringLiteral("optionsAction"), QStringLiteral("Options..."));
    // The caption must match the Read button's caption, which also ends in a space.
    m_readSettingsAction = action(QStringLiteral("readSettingsAction"), QStringLiteral("&Read Settings "));
    m_writeSettingsAction = action(QStringLiteral("writeSettingsAction"), QStringLiteral("&Write Settings"));
    m_compareWithFileAction = action(QStringLiteral("compareWithFileAction"), QStringLiteral("Compare with File..."));
    m_compareFilesAction = action(QStringLiteral("compareFilesAction"), QStringLiteral("Compare Files..."));
    m_historyAction = action(QStringLiteral("historyAction"), QStringLiteral("History..."));
    m_certificateAction = action(QStringLiteral("certificateAction"), QStringLiteral("Certificate..."));
    m_aboutAction = action(QStringLiteral("aboutAction"), QStringLiteral("&About"));

    // Printing waits for settings; the CSV export works on the Log page.
    for (QAction *a : {m_printAction, m_exportPdfAction, m_exportCsvAction})
        a->setEnabled(false);

    // Menu entries, shortcuts and the toolbar buttons all trigger these same actions, so each
    // command has one handler whichever way the person reaches it.
    connect(m_openAction, &QAction::triggered, this, &MainWindow::OpenFile);
    connect(m_saveAction, &QAction::triggered, this, &MainWindow::SaveFile);
    connect(m_exportCsvAction, &QAction::triggered, this, &MainWindow::ExportCsv);
    // The lambdas read m_logPage only when triggered, and CreatePages sets it; these two actions
    // must not fire before the pages exist.
    connect(m_chartSetupAction, &QAction::triggered, this, [this] { m_logPage->ChartSetupClick(); });
    connect(m_clearChartAction, &QAction::triggered, this, [this] { m_logPage->ClearChart1Click(); });
    connect(m_connectAction, &QAction::triggered, this, &MainWindow::ToggleConnection);
    connect(m_finderAction, &QAction::triggered, this, &MainWindow::ShowDeviceFinder);
    connect(m_exitAction, &QAction::triggered, this, &MainWindow::ExitProgram);
    connect(m_printAction, &QAction::triggered, this, &MainWindow::PrintPages);
    connect(m_exportPdfAction, &QAction::triggered, this, &MainWindow::ExportPdf);
    connect(m_pointAction, &QAction::triggered, this, &MainWindow::UseDecimalPoint);
    connect(m_commaAction, &QAction::triggered, this, &MainWindow::UseDecimalComma);
    connect(m_optionsAction, &QAction::triggered, this, &MainWindow::ShowOptions);
    connect(m_readSettingsAction, &QAction::triggered, this, &MainWindow::ReadSettings);
    connect(m_writeSettingsAction, &QAction::triggered, this, &MainWindow::WriteSettings);
    connect(m_compareWithFileAction, &QAction::triggered, this, &MainWindow::CompareWithFile);
    connect(m_compareFilesAction, &QAction::triggered, this, &MainWindow::CompareFiles);
    connect(m_historyAction, &QAction::triggered, this, &MainWindow::ShowHistory);
    connect(m_certificateAction, &QAction::triggered, this, &MainWindow::ShowCertificate);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
}

// Menus reuse the actions by pointer, so CreateActions must run first; the order of addAction
// calls is the order the entries show.
void MainWindow::CreateMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_fileMenu->addAction(m_openAction);
    m_fileMenu->addAction(m_saveAction);
    m_fileMenu->addAction(m_exportCsvAction);
    m_fileMenu->addAction(m_compareFilesAction);
    // The Recent Files submenu is made empty here and kept in m_recentFilesMenu.
    m_recentFilesMenu = m_fileMenu->addMenu(QStringLiteral("Recent Files"));
    m_recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_printAction);
    m_fileMenu->addAction(m_exportPdfAction);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_finderAction);
    m_fileMenu->addAction(m_connectAction);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAction);

    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    m_editMenu->addAction(m_chartSetupAction);
    m_editMenu->addAction(m_clearChartAction);
    // The Decimal Point submenu holds the two grouped actions; the group, not the menu, keeps them
    // exclusive.
    m_decimalPointMenu = m_editMenu->addMenu(QStringLiteral("Decimal Point"));
    m_decimalPointMenu->setObjectName(QStringLiteral("decimalPointMenu"));
    m_decimalPointMenu->addAction(m_pointAction);
    m_decimalPointMenu->addAction(m_commaAction);
    m_editMenu->addAction(m_optionsAction);

    m_instrumentMenu = bar->addMenu(QStringLiteral("&Instrument"));
    m_instrumentMenu->setObjectName(QStringLiteral("instrumentMenu"));
    m_instrumentMenu->addAction(m_readSettingsAction);
    m_instrumentMenu->addAction(m_writeSettingsAction);
    m_instrumentMenu->addSeparator();
    m_instrumentMenu->addAction(m_compareWithFileAction);
    m_instrumentMenu->addSeparator();
    m_instrumentMenu->addAction(m_historyAction);

    m_calibrationMenu = bar->addMenu(QStringLiteral("&Calibration"));
    m_calibrationMenu->setObjectName(QStringLiteral("calibrationMenu"));
    m_calibrationMenu->addAction(m_certificateAction);

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_helpMenu->addAction(m_aboutAction);
}

// For example, a caption needing 96 px gives 128, one needing 150 px gives 150.
void MainWindow::FitToolButton(QToolButton *Button)
{
    // A minimum width set by hand replaces the one the caption needs: a bar
    // short of room would squeeze the caption instead of moving the button
    // behind its extension.
    Button->setMinimumWidth(std::max(128, Button->sizeHint().width()));
}

// The bar cannot be moved, floated or hidden through its context menu, so the buttons stay where
// the window puts them.
void MainWindow::CreateToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("ToolBar"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBar->setIconSize(QSize(24, 24));
    QStyle *s = style();
    // Each button mirrors one action: a click triggers the action, and the action's changed signal
    // copies its enabled state to the button.
    const auto button = [this](const QString &Name, const QString &Caption, const QString &Hint,
                               const QIcon &Icon, QAction *Performs) {
        auto *b = new QToolButton(m_toolBar);
        b->setObjectName(Name);
        b->setText(Caption);
        b->setToolTip(Hint);
        b->setIcon(Icon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // 128 x 41, wider where the caption needs it (fonts differ by system).
        b->setFixedHeight(41);
        FitToolButton(b);
        // Minimum lets the button grow but not shrink below the width FitToolButton set; the
        // height stays fixed at 41.
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // The state is copied once here because changed fires only on later changes.
        b->setEnabled(Performs->isEnabled());
        // The action's handler was connected in CreateActions, so the button runs exactly what the
        // menu entry runs.
        connect(b, &QToolButton::clicked, Performs, &QAction::trigger);
        // The lambda's context object is the button, so the connection ends when the button is
        // destroyed.
        connect(Performs, &QAction::changed, b,
                [b, Performs] { b->setEnabled(Performs->isEnabled()); });
        m_toolBar->addWidget(b);
        return b;
    };
    m_openButton = button(QStringLiteral("openButton"), QStringLiteral("&Open"),
                         QStringLiteral("Load settings from file"),
                         s->standardIcon(QStyle::SP_DialogOpenButton), m_openAction);
    m_saveButton = button(QStringLiteral("saveButton"), QStringLiteral("&Save"),
                         QStringLiteral("Save Settings to File"),
                         s->standardIcon(QStyle::SP_DialogSaveButton), m_saveAction);
    m_toolBar->addSeparator();
    m_finderButton = button(QStringLiteral("finderButton"),
                                    QStringLiteral("&Device Finder..."), QString(),
                                    s->standardIcon(QStyle::SP_DriveNetIcon), m_finderAction);
    m_connectButton = button(QStringLiteral("connectButton"), QStringLiteral("&Connect..."),
                         QStringLiteral("Connect to instrument"),
                         s->standardIcon(QStyle::SP_ComputerIcon), m_connectAction);
    m_toolBar->addSeparator();
    m_readButton = button(QStringLiteral("readButton"), QStringLiteral("&Read Settings "),
                         QStringLiteral("Read Settings from Instrument"),
                         s->standardIcon(QStyle::SP_ArrowDown), m_readSettingsAction);
    m_writeButton = button(QStringLiteral("writeButton"), QStringLiteral("&Write Settings"),
                         QStringLiteral("Write Settings to Instrument"),
                         s->standardIcon(QStyle::SP_ArrowUp), m_writeSettingsAction);
}

// Panels 0 and 1 are 150 px wide; panel 2 gets stretch factor 1 and takes the remaining width.
// They are normal status-bar widgets, so a temporary message from showMessage covers them while it
// is shown.
void MainWindow::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    m_statusPanel0 = new QLabel(bar);
    m_statusPanel0->setObjectName(QStringLiteral("statusPanel0"));
    m_statusPanel0->setFixedWidth(150);
    m_statusPanel1 = new QLabel(bar);
    m_statusPanel1->setObjectName(QStringLiteral("statusPanel1"));
    m_statusPanel1->setFixedWidth(150);
    m_statusPanel2 = new StatusPanel(bar);
    bar->addWidget(m_statusPanel0);
    bar->addWidget(m_statusPanel1);
    bar->addWidget(m_statusPanel2, 1);
}

// Tab order is fixed: Display 0, Settings 1, Calibration 2, Log 3, Test 4; the pages are children
// of m_pages and freed with it.
void MainWindow::CreatePages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setDocumentMode(false);
    // With scroll buttons, a window too narrow for all tabs scrolls the tab bar instead of
    // squeezing the captions.
    m_pages->setUsesScrollButtons(true);

    m_displayPage = new DisplayPage(m_pages);
    m_settingsPage = new SettingsPage(m_pages);
    m_calibrationPage = new CalibrationPage(m_pages);
    m_logPage = new LogPage(m_pages);
    m_testPage = new TerminalPage(m_pages);

    m_pages->addTab(m_displayPage, QStringLiteral("Display"));
    m_pages->addTab(m_settingsPage, QStringLiteral("Settings"));
    m_pages->addTab(m_calibrationPage, QStringLiteral("Calibration"));
    m_pages->addTab(m_logPage, QStringLiteral("Log"));
    m_pages->addTab(m_testPage, QStringLiteral("Test"));
    setCentralWidget(m_pages);

    // Every index change reaches PageChangedByToolkit, but the page-change logic (PageChanged)
    // runs only when m_pageChangeFromCode is 0, that is for a change the person made; PageChanged
    // runs first.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        if (m_pageChangeFromCode == 0)
            PageChanged();
        PageChangedByToolkit();
    });

    // Ctrl+Tab / Ctrl+PgDn and Ctrl+Shift+Tab / Ctrl+PgUp step through the
    // pages shown, from anywhere in the window (also from a sub-page's own
    // tabs), as a click on the tab does.
    const struct
    {
        QKeySequence Keys;
        int Step;
    } steps[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto &s : steps) {
        auto *shortcut = new QShortcut(s.Keys, this);
        // WindowShortcut makes the keys work wherever focus is inside this window, including
        // controls on a page's own tab widgets.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = s.Step] {
            // Not while an operation holds the window. The last page shown is
            // followed by the first.
            const int n = m_pages->count();
            // m_pages is disabled while an operation holds the window, and with no tabs there is
            // nothing to step to.
            if (!m_pages->isEnabled() || n == 0)
                return;
            int i = m_pages->currentIndex();
            for (int k = 0; k < n; ++k) {
                // Adding n keeps the index non-negative, since % of a negative number is negative
                // in C++. With 5 tabs, stepping +1 from 4 gives (4+1+5)%5 = 0, and stepping -1
                // from 0 gives (0-1+5)%5 = 4. Hidden or disabled tabs are skipped; after n tries
                // the loop is back at the current tab, which is clicked again when no other tab
                // qualifies.
                i = (i + step + n) % n;
                if (m_pages->isTabVisible(i) && m_pages->isTabEnabled(i)) {
                    // ClickPage runs the page-change logic, as a click on the tab would.
                    ClickPage(m_pages->widget(i));
                    return;
                }
            }
        });
    }
}

// ---------------------------------------------------------------- sizing

namespace {

// The top-left corner that puts Frame inside Area, moved as little as
// possible (to Area's top-left corner when it is larger).
QPoint PlaceInside(const QRect &Frame, const QRect &Area)
{
    // QRect::right() is left+width-1, so right()+1 is the area's outer edge. With an area 1920
    // wide from 0, a frame 1000 wide at 1500 moves to 920. A frame 2000 wide would give -80;
    // std::max lifts that to 0, so the upper bound never falls below the lower one, which
    // std::clamp requires.
    return {std::clamp(Frame.left(), Area.left(),
                       std::max(Area.left(), Area.right() + 1 - Frame.width())),
            std::clamp(Frame.top(), Area.top(),
                       std::max(Area.top(), Area.bottom() + 1 - Frame.height()))};
}

} // namespace

void MainWindow::RestoreGeometry()
{
    const QRect stored = m_store.GetWindowRect();
    QScreen *screen = nullptr;
    // A place counts when its corner (where the title bar starts) or its
    // middle is on a screen.
    if (stored.isValid())
        screen = QGuiApplication::screenAt(stored.topLeft());
    if (stored.isValid() && !screen)
        screen = QGuiApplication::screenAt(stored.center());
    const bool onScreen = screen != nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // No screen at all: only the default size is set, and placement is left to the window system.
    if (!screen) {
        resize(DefaultWidth, DefaultHeight);
        return;
    }
    const QRect avail = screen->availableGeometry();
    QRect r = onScreen ? stored : QRect(0, 0, DefaultWidth, DefaultHeight);
    // Never larger than the area the screen offers, and inside it.
    r.setSize(r.size().boundedTo(avail.size()).expandedTo(QSize(MinimumWidth, 0)));
    if (!onScreen)
        r.moveCenter(avail.center());
    // resize sets the client size and the frame is not known before showing, so the title bar and
    // borders are not counted here; FitToScreen counts them.
    r.moveTopLeft(PlaceInside(r, avail));
    resize(r.size());
    move(r.topLeft());
    // Maximised is restored only when the stored place was on a screen, so the normal rect it
    // falls back to is a known one.
    if (onScreen && m_store.GetWindowMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::FitToScreen()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QScreen *s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry();
    // The frame (title bar, borders) is known only once the window is shown.
    const QSize extra = frame.size() - size();
    // With a client of 1017x666 and a frame of 1033x705, the extra is 16x39; on an 800x600 area
    // the client is bounded to 784x561. The window's minimum size still wins over the area.
    const QSize fit = size().boundedTo(avail.size() - extra).expandedTo(minimumSize());
    if (fit != size())
        resize(fit);
    // The frame is read again because the resize changed it.
    const QRect now = frameGeometry();
    const QPoint at = PlaceInside(now, avail);
    // Moving only when the corner differs avoids a needless move.
    if (at != now.topLeft())
        move(at);
}

void MainWindow::SaveGeometry()
{
    // Full-screen is stored as maximised, so the next start opens maximised rather than
    // full-screen.
    const bool maximized = isMaximized() || isFullScreen();
    m_store.SetWindowMaximized(maximized);
    // The normal size and place, also when maximised, for the next start.
    const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
    // An invalid rect is not stored, and the previously stored one stays.
    if (normal.isValid())
        m_store.SetWindowRect(normal);
}
