/*
 * Builds the indicator viewer's main window (menus, a toolbar of buttons that mirror menu actions,
 * a three-panel status bar and five tab pages) and connects the pages, the command channel and the
 * settings store through callbacks set in the constructor. Menu and button actions mostly hand
 * their work to the ViewerSession. The session is given the window when it is created, and methods
 * below such as ReviewChanges, RunTransfer, StatusPanelChanged and ShowSettingsPages are how
 * answers and updates return to the window. State shared across methods includes FStore
 * (persistent options), FSavedLines (the set commands of the last settings file opened or saved)
 * and the FPageChangeFromCode counter that keeps code-driven tab changes out of PgCMainChange. The
 * constructor's order matters: actions come before the menus and toolbar that use them, pages come
 * before the callbacks that capture them, and FormCreate runs last. On closing, polling stops
 * before the session is freed.
 */
#include "mainwindow/main.h"

#include "finder/ui/NetDevices.h"
#include "widgets/AppTitle.h"
#include "config/ui/about.h"
#include "config/dmViewer.h"
#include "config/ui/option.h"
#include "mainwindow/CalibrationPage.h"
#include "mainwindow/DisplayPage.h"
#include "mainwindow/LogPage.h"
#include "mainwindow/PageMimic.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/SettingsEntryRules.h"
#include "mainwindow/SettingsPage.h"
#include "mainwindow/StatusPanel.h"
#include "mainwindow/WeightChart.h"
#include "mainwindow/terminal.h"
#include "link/CommsLog.h"
#include "link/ui/comdialog.h"
#include "mainwindow/GuiInteraction.h"
#include "mimic/moxMimicDisp.h"
#include "session/ui/SettingsChanges.h"
#include "session/ui/passcode.h"
#include "session/ui/trafficdlg.h"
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

namespace {

// Each filter is a list of description and pattern pairs separated by '|', handed to ChooseFile as
// it stands; the terminal's log chooser below uses the ';;' form instead.
const QString SettingsFileFilter =
    QStringLiteral("Indicator Settings (*.ris)|*.ris|All Files (*.*)|*.*");
const QString LogFileFilter = QStringLiteral("Indicator Log (*.log)|*.log|All Files (*.*)|*.*");
const QString CsvFileFilter = QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*");

} // namespace

// ================================================================ window

TFrmMain::TFrmMain(TdatViewer &Store, UserInteraction *Ui, const QString &ProgramPath,
                   QWidget *Parent)
    : QMainWindow(Parent), FStore(Store), FProgramPath(ProgramPath)
{
    setObjectName(QStringLiteral("FrmMain"));
    // FormCreate derives the folder of the face picture and the names of the map files from this
    // path, so an empty argument falls back to the running executable.
    if (FProgramPath.isEmpty())
        FProgramPath = QCoreApplication::applicationFilePath();
    // An injected UserInteraction is used but not owned, and FGuiUi then stays null; otherwise the
    // window owns a GuiInteraction. Later code tests FGuiUi before calling SetQuiet or
    // SetPasscodeDialog for this reason, while FUi always points to one of the two.
    if (Ui) {
        FUi = Ui;
    } else {
        FGuiUi = std::make_unique<GuiInteraction>(this);
        FGuiUi->SetFolderStore(&FStore);
        FUi = FGuiUi.get();
    }

    // Set on the window, so child widgets that do not set their own font inherit the 16-pixel
    // Arial.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    // CreateMenus and CreateToolBar add the actions made by CreateActions, and each tool button
    // copies its action's enabled state, so the actions must exist first. The pages must exist
    // before the callbacks below dereference TSCal, TSLog, TSSettings and TSTest.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreatePages();

    // The session is built after the pages and before FormCreate, which uses it. The pages' Attach
    // calls below bind them to it.
    FSession = std::make_unique<ViewerSession>(FStore, *FUi, *this);
    // The Calibration page's operations lock the window while they run.
    TSCal->Attach(*FSession);
    // Only the File, Instrument and Help menus are disabled; the Edit menu stays usable.
    // BusyCursor pushes an override cursor on true and pops one on false, so lock and unlock calls
    // are expected to alternate.
    TSCal->OnLockWindow = [this](bool Locked) {
        BusyCursor(Locked);
        PgCMain->setEnabled(!Locked);
        ToolBar->setEnabled(!Locked);
        for (QMenu *m : {File1, In1, Help1})
            m->menuAction()->setEnabled(!Locked);
    };
    TSCal->OnSettingsToControls = [this] { SettingsToControls(false); };
    TSLog->Attach(*FSession, *FUi);
    // The separator is read from FStore on each call, so a change from the Decimal Point menu
    // reaches the page without new wiring.
    TSLog->DecimalSeparator = [this] { return FStore.GetDecimalPointChar(); };
    // currentIndex is -1 while the combo has no selection; clamping to 0 means callers never see a
    // negative decimal count.
    TSLog->EditorDecimals = [this] { return std::max(TSSettings->CBxDP->currentIndex(), 0); };
    TSLog->OnLogButtons = [this] { UpdateLogButtons(); };
    PrintChart = [this](QPainter &Painter, const QRect &Area) { TSLog->Chart->PaintInto(Painter, Area); };
    TSCal->DecimalSeparator = [this] { return FStore.GetDecimalPointChar(); };
    TSCal->EditorDecimals = [this] { return std::max(TSSettings->CBxDP->currentIndex(), 0); };
    // The entry rules of both pages tidy numbers to the editor's decimals.
    const EntryRulesContext rules{TSCal->EditorDecimals, TSCal->DecimalSeparator, FUi};
    TSSettings->EntryRules->SetContext(rules);
    TSCal->EntryRules->SetContext(rules);
    TSSettings->RunFieldExitCheck = [this](QLineEdit *Edit) { TSSettings->EntryRules->LeaveEdit(Edit); };
    AttachSettingsEditor();
    // The channel reports to the window through these consumer callbacks. Any panel number other
    // than 0 goes to StatusPanel1, so panel 2 or 5 would also land there.
    ChannelConsumers &c = Channel().Consumers;
    c.ShowTraffic = [this](const QByteArray &Text) { TSTest->ShowTraffic(Text); };
    c.StatusText = [this](int Panel, const QString &Text) {
        (Panel == 0 ? StatusPanel0 : StatusPanel1)->setText(Text);
    };
    TSTest->SendCommand = [this](const QByteArray &Text, bool StxEtx) {
        Channel().SendCommand(Text, StxEtx);
    };
    // The Test page asks through this whether it is the current tab; true only while TSTest is
    // shown.
    TSTest->IsPageShown = [this] { return PageShown() == TSTest; };
    // Parented to the window, so Qt deletes it with the window. The Open callback's bool result
    // reports whether the file was taken.
    FRecentFiles = new TRecentFilesMenu(MnuRecentFiles, FStore, *FUi, this);
    // A weight log (".log") opens on the Log page, anything else as settings.
    FRecentFiles->Open = [this](const QString &File) {
        // The suffix test ignores case, so "DATA.LOG" also goes to the Log page. For settings,
        // MayDiscardEdits runs first, so a declined question leaves the current settings
        // untouched; after a successful open, FSavedLines is rebuilt.
        if (!File.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive))
        {
            if (!MayDiscardEdits(ReplaceChangesQuestion) || !FSession->OpenSettingsFile(File))
                return false;
            NoteSettingsFileOpened();
            return true;
        }
        // ClickPage does nothing while the Log tab is hidden; the PageShown check then fails and
        // the file is not opened.
        ClickPage(TSLog);
        return PageShown() == TSLog && TSLog->OpenLogFile(File);
    };
    // A passcode kept by an older version leaves the file now.
    const QStringList history = FStore.GetTerminalHistory();
    const QStringList storable = TTerminalPage::StorableHistory(history);
    // The store is written back only when filtering removed something, so an unchanged history
    // causes no write.
    if (storable != history)
        FStore.SetTerminalHistory(storable);
    TSTest->SetHistory(storable);
    TSTest->HistoryChanged = [this](const QStringList &History) { FStore.SetTerminalHistory(History); };
    // A cancelled chooser yields an empty string through value_or.
    TSTest->ChooseLogFile = [this] {
        return FUi->ChooseFile(true, QStringLiteral("Save Log"),
                               QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt"))
            .value_or(QString());
    };
    TSTest->ReportError = [this](const QString &Text) { FUi->ShowError(Text); };
    // The session announces the start and end of retries for a lost link and a successful
    // reconnection through these signals.
    connect(FSession.get(), &ViewerSession::ReconnectingChanged, this,
            &TFrmMain::ReconnectingChanged);
    connect(FSession.get(), &ViewerSession::Reconnected, this, &TFrmMain::Reconnected);

    // Runs last: it uses FSession, the pages and the channel consumers set up above.
    FormCreate();
}

// After closeEvent has run, BeginClosing returns at once because FClosing is set. Otherwise it
// stops reconnection and polling here, before FormDestroy and before the session is reset.
TFrmMain::~TFrmMain()
{
    BeginClosing();
    FormDestroy();
    // The session (and with it the channel, the link and the poll thread) goes
    // before the controls it reports to.
    FSession.reset();
    // The mimics (child widgets) outlive the members; nothing they find now
    // reaches the person.
    for (TMoxMimicDisp *m : {TSDisplay->DisplayMimic, TSCal->CalibrationMimic})
        if (m)
            m->SetUserInteraction(nullptr);
}

// Dialogs built elsewhere can be handed in; any left null are created on first use by FrmTraffic,
// FrmPasscode and FrmAbout. The passcode dialog goes to FGuiUi only when the window owns its
// interaction.
void TFrmMain::AttachDialogs(TFrmTraffic *Traffic, TfrmAbout *About, TFrmPasscode *Passcode)
{
    FTraffic = Traffic;
    FAbout = About;
    FPasscode = Passcode;
    if (FGuiUi)
        FGuiUi->SetPasscodeDialog(Passcode);
}

// Created on first use with the window as parent, so Qt deletes it with the window; later calls
// return the same dialog.
TFrmTraffic *TFrmMain::FrmTraffic()
{
    if (!FTraffic)
        FTraffic = new TFrmTraffic(this);
    return FTraffic;
}

// The first creation also registers the new dialog with the window's own GuiInteraction, so that
// it reaches FGuiUi once even when AttachDialogs passed null.
TFrmPasscode *TFrmMain::FrmPasscode()
{
    if (!FPasscode) {
        FPasscode = new TFrmPasscode(this);
        if (FGuiUi)
            FGuiUi->SetPasscodeDialog(FPasscode);
    }
    return FPasscode;
}

TfrmAbout *TFrmMain::FrmAbout()
{
    if (!FAbout)
        FAbout = new TfrmAbout(this);
    return FAbout;
}

// ---------------------------------------------------------------- building

void TFrmMain::CreateActions()
{
    // Every action is parented to the window, and its object name matches the member it is stored
    // in.
    const auto action = [this](const QString &Name, const QString &Caption) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(Name);
        return a;
    };
    Open1 = action(QStringLiteral("Open1"), QStringLiteral("&Open"));
    Open1->setShortcut(QKeySequence(Qt::Key_F3));
    Save1 = action(QStringLiteral("Save1"), QStringLiteral("&Save"));
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ExportCsv1 = action(QStringLiteral("ExportCsv1"), QStringLiteral("Export CSV..."));
    Print1 = action(QStringLiteral("Print1"), QStringLiteral("&Print Settings"));
    ExportPdf1 = action(QStringLiteral("ExportPdf1"), QStringLiteral("Export PDF..."));
    MnuDeviceFinder = action(QStringLiteral("MnuDeviceFinder"), QStringLiteral("&Device Finder..."));
    Connect2 = action(QStringLiteral("Connect2"), QStringLiteral("&Connect..."));
    Exit1 = action(QStringLiteral("Exit1"), QStringLiteral("&Exit"));
    Exit1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ChartSetup = action(QStringLiteral("ChartSetup"), QStringLiteral("&Setup Chart"));
    ClearChart1 = action(QStringLiteral("ClearChart1"), QStringLiteral("Clear Chart"));
    // The exclusive group lets only one of the two separator entries be checked at a time.
    mnuDPPoint = action(QStringLiteral("mnuDPPoint"), QStringLiteral("Point (.)"));
    mnuDPComma = action(QStringLiteral("mnuDPComma"), QStringLiteral("Comma (,)"));
    mnuDPPoint->setCheckable(true);
    mnuDPComma->setCheckable(true);
    DecimalPointGroup = new QActionGroup(this);
    DecimalPointGroup->setExclusive(true);
    DecimalPointGroup->addAction(mnuDPPoint);
    DecimalPointGroup->addAction(mnuDPComma);
    MnuOptions = action(QStringLiteral("MnuOptions"), QStringLiteral("Options..."));
    ReadSettings1 = action(QStringLiteral("ReadSettings1"), QStringLiteral("&Read Settings "));
    WriteSettings1 = action(QStringLiteral("WriteSettings1"), QStringLiteral("&Write Settings"));
    CompareWithFile1 = action(QStringLiteral("CompareWithFile1"), QStringLiteral("Compare with File..."));
    CompareFiles1 = action(QStringLiteral("CompareFiles1"), QStringLiteral("Compare Files..."));
    About1 = action(QStringLiteral("About1"), QStringLiteral("&About"));

    // Printing waits for settings; the CSV export works on the Log page.
    for (QAction *a : {Print1, ExportPdf1, ExportCsv1})
        a->setEnabled(false);

    connect(Open1, &QAction::triggered, this, &TFrmMain::Open1Click);
    connect(Save1, &QAction::triggered, this, &TFrmMain::Save1Click);
    connect(ExportCsv1, &QAction::triggered, this, &TFrmMain::ExportCsv1Click);
    // The chart commands belong to the Log page, so lambdas forward to it instead of connecting to
    // window slots.
    connect(ChartSetup, &QAction::triggered, this, [this] { TSLog->ChartSetupClick(); });
    connect(ClearChart1, &QAction::triggered, this, [this] { TSLog->ClearChart1Click(); });
    connect(Connect2, &QAction::triggered, this, &TFrmMain::Connect2Click);
    connect(MnuDeviceFinder, &QAction::triggered, this, &TFrmMain::MnuDeviceFinderClick);
    connect(Exit1, &QAction::triggered, this, &TFrmMain::Exit1Click);
    connect(Print1, &QAction::triggered, this, &TFrmMain::Print1Click);
    connect(ExportPdf1, &QAction::triggered, this, &TFrmMain::ExportPdf1Click);
    connect(mnuDPPoint, &QAction::triggered, this, &TFrmMain::mnuDPPointClick);
    connect(mnuDPComma, &QAction::triggered, this, &TFrmMain::mnuDPCommaClick);
    connect(MnuOptions, &QAction::triggered, this, &TFrmMain::MnuOptionsClick);
    connect(ReadSettings1, &QAction::triggered, this, &TFrmMain::ReadSettings1Click);
    connect(WriteSettings1, &QAction::triggered, this, &TFrmMain::WriteSettings1Click);
    connect(CompareWithFile1, &QAction::triggered, this, &TFrmMain::CompareWithFile1Click);
    connect(CompareFiles1, &QAction::triggered, this, &TFrmMain::CompareFiles1Click);
    connect(About1, &QAction::triggered, this, &TFrmMain::About1Click);
}

// The Recent Files submenu is left empty here; the TRecentFilesMenu created in the constructor
// fills it.
void TFrmMain::CreateMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(Open1);
    File1->addAction(Save1);
    File1->addAction(ExportCsv1);
    File1->addAction(CompareFiles1);
    MnuRecentFiles = File1->addMenu(QStringLiteral("Recent Files"));
    MnuRecentFiles->setObjectName(QStringLiteral("MnuRecentFiles"));
    File1->addSeparator();
    File1->addAction(Print1);
    File1->addAction(ExportPdf1);
    File1->addSeparator();
    File1->addAction(MnuDeviceFinder);
    File1->addAction(Connect2);
    File1->addSeparator();
    File1->addAction(Exit1);

    Edit1 = bar->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->addAction(ChartSetup);
    Edit1->addAction(ClearChart1);
    mnuDecimalPoint = Edit1->addMenu(QStringLiteral("Decimal Point"));
    mnuDecimalPoint->setObjectName(QStringLiteral("mnuDecimalPoint"));
    mnuDecimalPoint->addAction(mnuDPPoint);
    mnuDecimalPoint->addAction(mnuDPComma);
    Edit1->addAction(MnuOptions);

    In1 = bar->addMenu(QStringLiteral("&Instrument"));
    In1->setObjectName(QStringLiteral("In1"));
    In1->addAction(ReadSettings1);
    In1->addAction(WriteSettings1);
    In1->addSeparator();
    In1->addAction(CompareWithFile1);

    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(About1);
}

// Called again by SetConnectCaption, because a new caption changes the size hint. For example, a
// hint of 100 gives 128, and a hint of 150 gives 150.
void TFrmMain::FitToolButton(QToolButton *Button)
{
    // A minimum width set by hand replaces the one the caption needs: a bar
    // short of room would squeeze the caption instead of moving the button
    // behind its extension.
    Button->setMinimumWidth(std::max(128, Button->sizeHint().width()));
}

void TFrmMain::CreateToolBar()
{
    // A toolbar that cannot move or float, and shows no context menu, offers no right-click entry
    // to hide it.
    ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setIconSize(QSize(24, 24));
    QStyle *s = style();
    // Every button mirrors one action: a click triggers the action, and the action's changed
    // signal copies its enabled state, so enabling or disabling Print-style actions or Read/Write
    // also updates their buttons. The first copy is made here, because changed fires only on later
    // changes.
    const auto button = [this](const QString &Name, const QString &Caption, const QString &Hint,
                               const QIcon &Icon, QAction *Performs) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(Name);
        b->setText(Caption);
        b->setToolTip(Hint);
        b->setIcon(Icon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // 128 x 41, wider where the caption needs it (fonts differ by system).
        b->setFixedHeight(41);
        FitToolButton(b);
        // A Minimum horizontal policy lets the button grow beyond the width FitToolButton set, but
        // not shrink below it.
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        b->setEnabled(Performs->isEnabled());
        connect(b, &QToolButton::clicked, Performs, &QAction::trigger);
        connect(Performs, &QAction::changed, b,
                [b, Performs] { b->setEnabled(Performs->isEnabled()); });
        ToolBar->addWidget(b);
        return b;
    };
    ToolButton1 = button(QStringLiteral("ToolButton1"), QStringLiteral("&Open"),
                         QStringLiteral("Load settings from file"),
                         s->standardIcon(QStyle::SP_DialogOpenButton), Open1);
    ToolButton2 = button(QStringLiteral("ToolButton2"), QStringLiteral("&Save"),
                         QStringLiteral("Save Settings to File"),
                         s->standardIcon(QStyle::SP_DialogSaveButton), Save1);
    ToolBar->addSeparator();
    ToolButtonDeviceFinder = button(QStringLiteral("ToolButtonDeviceFinder"),
                                    QStringLiteral("&Device Finder..."), QString(),
                                    s->standardIcon(QStyle::SP_DriveNetIcon), MnuDeviceFinder);
    ToolButton4 = button(QStringLiteral("ToolButton4"), QStringLiteral("&Connect..."),
                         QStringLiteral("Connect to instrument"),
                         s->standardIcon(QStyle::SP_ComputerIcon), Connect2);
    ToolBar->addSeparator();
    ToolButton6 = button(QStringLiteral("ToolButton6"), QStringLiteral("&Read Settings "),
                         QStringLiteral("Read Settings from Instrument"),
                         s->standardIcon(QStyle::SP_ArrowDown), ReadSettings1);
    ToolButton7 = button(QStringLiteral("ToolButton7"), QStringLiteral("&Write Settings"),
                         QStringLiteral("Write Settings to Instrument"),
                         s->standardIcon(QStyle::SP_ArrowUp), WriteSettings1);
}

// The two labels are fixed at 150 pixels. The TStatusPanel takes the remaining width (stretch 1)
// and holds the settings text and the red state that MayDiscardEdits and StatusPanelRed read.
void TFrmMain::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(150);
    StatusPanel1 = new QLabel(bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(150);
    StatusPanel2 = new TStatusPanel(bar);
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
    bar->addWidget(StatusPanel2, 1);
}

void TFrmMain::CreatePages()
{
    PgCMain = new QTabWidget(this);
    PgCMain->setObjectName(QStringLiteral("PgCMain"));
    PgCMain->setDocumentMode(false);
    PgCMain->setUsesScrollButtons(true);

    // The order of addTab sets the tab indices that the stepping shortcuts below walk through.
    TSDisplay = new TDisplayPage(PgCMain);
    TSSettings = new TSettingsPage(PgCMain);
    TSCal = new TCalibrationPage(PgCMain);
    TSLog = new TLogPage(PgCMain);
    TSTest = new TTerminalPage(PgCMain);

    PgCMain->addTab(TSDisplay, QStringLiteral("Display"));
    PgCMain->addTab(TSSettings, QStringLiteral("Settings"));
    PgCMain->addTab(TSCal, QStringLiteral("Calibration"));
    PgCMain->addTab(TSLog, QStringLiteral("Log"));
    PgCMain->addTab(TSTest, QStringLiteral("Test"));
    setCentralWidget(PgCMain);

    // Changes made by code through SelectPage or SetTabShown raise FPageChangeFromCode, so they
    // skip PgCMainChange. User clicks, ClickPage and the shortcuts still run it.
    // PageChangedByToolkit runs for every change, including one QTabWidget makes when the current
    // tab is hidden, so the Log page's print caption and CSV action stay in step.
    connect(PgCMain, &QTabWidget::currentChanged, this, [this] {
        if (FPageChangeFromCode == 0)
            PgCMainChange();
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
        // Window context lets the shortcuts fire while focus is inside any child, including a
        // nested tab widget that might otherwise take Ctrl+Tab.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = s.Step] {
            // Not while an operation holds the window. The last page shown is
            // followed by the first.
            const int n = PgCMain->count();
            if (!PgCMain->isEnabled() || n == 0)
                return;
            int i = PgCMain->currentIndex();
            for (int k = 0; k < n; ++k) {
                // Adding n keeps the modulo non-negative: with n = 5, i = 0 and step -1, the
                // result is (0 - 1 + 5) % 5 = 4. At most n tries are made, so if every other tab
                // is hidden the loop returns to the current tab, which ClickPage ignores.
                i = (i + step + n) % n;
                if (PgCMain->isTabVisible(i) && PgCMain->isTabEnabled(i)) {
                    ClickPage(PgCMain->widget(i));
                    return;
                }
            }
        });
    }
}

// ---------------------------------------------------------------- start-up

void TFrmMain::FormCreate()
{
    // 1. Caption.
    setWindowTitle(ApplicationTitle());
    // 2. The null link is in place from the session's start.
    FClosing = false;
    Channel().SetClosing(false);
    // 3 to 5. The face picture and the map files beside the program, and the
    // two mimics that show them.
    const QFileInfo program(FProgramPath);
    // With the program at /opt/app/viewer.bin, folder is "/opt/app/" and base is
    // "/opt/app/viewer", so the display map becomes "/opt/app/viewerlcd.MB2".
    const QString folder = program.absolutePath() + QLatin1Char('/');
    const QString base = folder + program.completeBaseName();
    const QString picture = FStore.GetBackgroundImage();
    // A name with a folder of its own is taken as it is.
    FFacePicturePath = QDir::isAbsolutePath(picture) ? picture : folder + picture;
    FDisplayMapPath = base + QStringLiteral("lcd.MB2");
    FKeyMapPath = base + QStringLiteral("key.MB2");
    // Needs the three paths set just above.
    CreateMimics();
    // 6. There is no help file on this platform.
    // 7, 8.
    Channel().ResetChannel();
    Channel().SetMode(cmIdle);
    // 10. Window state.
    TSSettings->FEditorLoaded = false;
    TSSettings->FSetpointLoaded = false;
    // Starting as sent means that entering the Calibration page does not offer to send settings
    // until something is edited.
    FSession->FSettingsSent = true;
    Channel().SetUnitAddress(99);
    // Read / Write wait while a request or a transfer holds the link.
    connect(&Channel(), &CommandChannel::BusyChanged, this,
            [this] { UpdateInstrumentActions(); });
    // At start only Display and Log are shown. These calls go through the code-change counter, so
    // PgCMainChange does not run for them.
    SetTabShown(TSSettings, false);
    SetTabShown(TSCal, false);
    SetTabShown(TSTest, false);
    SelectPage(TSDisplay);
    TSSettings->SelectFirstSubPage();
    TSSettings->CBxDP->setCurrentIndex(0);
    // Set before RestoreGeometry, which widens a stored size up to this minimum.
    setMinimumWidth(MinimumWidth);
    RestoreGeometry();
    // 12. The connection controls in the closed state.
    FSession->SetConnected(false);
    // 13. The decimal separator.
    (FStore.GetDecimalPointChar() == '.' ? mnuDPPoint : mnuDPComma)->setChecked(true);
    DecimalSeparatorChanged();
    // 14. The comms traffic log. The first line that cannot be written (a
    // full disk) is shown once, on this thread whichever thread wrote it.
    if (FStore.GetCommsLoggingEnabled()) {
        // The failure callback is registered before CommsLoggingInit, so even the first line
        // written can report a failure. The queued call runs the message box on this window's
        // thread.
        CommsLoggingOnWriteFailure([this](const QString &Message) {
            QMetaObject::invokeMethod(
                this, [this, Message] { FUi->ShowError(Message); }, Qt::QueuedConnection);
        });
        CommsLoggingInit(FStore.GetCommsLoggingFile(), FUi);
    }
}

void TFrmMain::CreateMimics()
{
    // One error reporter, owned by the window, serves both mimics. Only the Display mimic gets the
    // key map.
    FMimicErrors = std::make_unique<TMimicErrors>(*FUi, this);
    TSDisplay->CreateMimic(FMimicErrors.get(), FFacePicturePath, FDisplayMapPath, FKeyMapPath);
    connect(TSDisplay->DisplayMimic, &TMoxMimicDisp::KeyPressed, this,
            &TFrmMain::DisplayKeyPressed);
    TSCal->CreateMimic(FMimicErrors.get(), FFacePicturePath, FDisplayMapPath);

    // Raw pointers to these owned wrappers go to the channel, which feeds the LCD pictures of both
    // pages through them.
    FDisplayLcd = std::make_unique<MimicLcd>(TSDisplay->DisplayMimic);
    FCalibrationLcd = std::make_unique<MimicLcd>(TSCal->CalibrationMimic);
    ChannelConsumers &consumers = Channel().Consumers;
    consumers.DisplayLcd = FDisplayLcd.get();
    consumers.CalibrationLcd = FCalibrationLcd.get();
    consumers.AutoReleaseKey = [this] { TSDisplay->DisplayMimic->AutoReleaseTick(); };
}

// Without an open link, the person is told and nothing is sent. Key commands go without STX/ETX
// framing.
void TFrmMain::DisplayKeyPressed(int Key, bool LongPress)
{
    if (!Channel().LinkOpen()) {
        FUi->ShowMessage(QStringLiteral("Instrument must be connected"));
        return;
    }
    Channel().SendCommand(FormatKeyCommand(Key, LongPress), false);
}

// Spontaneous show events come from the window system, for example when the window is restored
// from minimised. Only the first show requested by code schedules FormShow, and it does so exactly
// once.
void TFrmMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        // After the window is on screen, not inside its show.
        QTimer::singleShot(0, this, &TFrmMain::FormShow);
    }
}

namespace {

// Calls Fit once the window manager has framed Window (its frame geometry
// then differs from its geometry), at most Limit ms after the window shows:
// a window manager adds the title bar and borders a moment after the window
// appears, and only then do they count in fitting the window to the screen.
class FitWhenFramed : public QObject
{
public:
    // Parented to the window, so it never outlives it. The Limit timer deletes it when no frame
    // appears in time, and then no second fit happens.
    FitWhenFramed(QWidget *Window, std::function<void()> Fit, int Limit)
        : QObject(Window), FWindow(Window), FFit(std::move(Fit))
    {
        Window->installEventFilter(this);
        QTimer::singleShot(Limit, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A frame size that differs from the client size means the title bar and borders have been
        // added.
        if (Watched == FWindow && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize)
            && FWindow->frameGeometry().size() != FWindow->size()) {
            // The filter is removed before the deferred fit runs, so the fit's own move and resize
            // do not trigger it again.
            FWindow->removeEventFilter(this);
            // After the event: the fit moves and resizes the window itself.
            QTimer::singleShot(0, FWindow, FFit);
            deleteLater();
        }
        // Returning false lets every event carry on to the window unchanged.
        return false;
    }

private:
    QWidget *FWindow;
    std::function<void()> FFit;
};

} // namespace

// Fits immediately. If the frame is not known yet (frame size equals client size), it fits again
// once framed, for at most 3000 ms. A first run then opens the Options dialog.
void TFrmMain::FormShow()
{
    FitToScreen();
    if (frameGeometry().size() == size())
        new FitWhenFramed(this, [this] { FitToScreen(); }, 3000);
    if (FStore.GetFirstRun())
        ShowOptions();
}

// The dialog lives in its own block, so it is destroyed before the store's values are applied. The
// channel timeout is refreshed even after Cancel. Logging changes only on OK, and only when the
// stored switch and the active state differ: enabled but not active starts it, disabled but active
// stops it.
void TFrmMain::ShowOptions()
{
    bool accepted = false;
    {
        TfrmOptions dialog(FStore, *FUi, this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    Channel().SetTimeoutTicks(FStore.GetActiveTimeout());
    // The traffic log starts or stops at once.
    if (accepted && FStore.GetCommsLoggingEnabled() != CommsLoggingActive()) {
        if (FStore.GetCommsLoggingEnabled())
            CommsLoggingInit(FStore.GetCommsLoggingFile(), FUi);
        else
            CommsLoggingDestroy();
    }
}

// ---------------------------------------------------------------- closing

void TFrmMain::closeEvent(QCloseEvent *Event)
{
    if (FormCloseQuery())
        Event->accept();
    else
        Event->ignore();
}

// The reason from FStore.Save is appended on a line of its own after the fixed text.
QString TFrmMain::ConfigurationNotSavedText(const QString &Reason)
{
    return QStringLiteral("The configuration could not be saved, so the options, connection "
                          "and window settings of this run are lost.\n%1")
        .arg(Reason);
}

const QString TFrmMain::UnsentChangesQuestion = QStringLiteral(
    "The settings were changed and not written to the indicator or saved. Exit anyway?");
const QString TFrmMain::ReplaceChangesQuestion = QStringLiteral(
    "The settings were changed and not written to the indicator or saved. Open the file and "
    "lose the changes?");

// Controls are read only while the Settings page is shown, because leaving that page already
// stored them (see PgCMainChange). The answer is true without a question when the status panel is
// not red, or when the current set commands equal those of the last file opened or saved. For
// example, after opening a file that differs from the indicator, the panel is red, but closing
// asks nothing.
bool TFrmMain::MayDiscardEdits(const QString &Question)
{
    // Edits still in the controls count as changes.
    if (EditorLoaded() && PageShown() == TSSettings) {
        ControlsToSettingsEditor();
        if (TSSettings->FSetpointLoaded && TSSettings->PgCSettings->currentWidget() == TSSettings->TSSetpoint)
            TSSettings->ControlsToSetpoint(TSSettings->SetpointTab());
        CheckSettingsSent();
    }
    if (!StatusPanel2->Red())
        return true;
    QByteArrayList lines;
    FSession->FSettings.BuildSetCommands(lines);
    return lines == FSavedLines || FUi->AskYesNo(Question);
}

// The snapshot is rebuilt from the session's current settings, which are those just loaded from
// the file.
void TFrmMain::NoteSettingsFileOpened()
{
    // The settings are those of a file on disk: nothing of them is unsaved.
    FSavedLines.clear();
    FSession->FSettings.BuildSetCommands(FSavedLines);
}

// The question comes first, so a refusal leaves everything running. Geometry is stored before
// FStore.Save so the file includes it, and BeginClosing runs only once the close is certain.
bool TFrmMain::FormCloseQuery()
{
    // Ended by a signal, nobody may be there to answer.
    if (!FTerminatedBy && !MayDiscardEdits(UnsentChangesQuestion))
        return false;
    SaveGeometry();
    // The store writes the file once more when it goes; a failure here is the
    // last moment the person can still be told.
    QString error;
    if (!FStore.Save(&error))
        FUi->ShowError(ConfigurationNotSavedText(error));
    BeginClosing();
    return true;
}

// Idempotent through FClosing. Retries stop before the channel is marked closing. FGuiUi is made
// quiet so no box appears while the window goes.
void TFrmMain::BeginClosing()
{
    if (FClosing)
        return;
    FClosing = true;
    FSession->StopReconnecting();
    Channel().SetClosing(true);
    if (FGuiUi)
        FGuiUi->SetQuiet(true);
    // The poll thread reads the channel: it ends before anything is freed.
    Channel().StopPolling();
}

// The callback is cleared before CommsLoggingDestroy, so a write that fails during teardown queues
// no message to a window being destroyed.
void TFrmMain::FormDestroy()
{
    // Nobody is left to be told about the last line.
    CommsLoggingOnWriteFailure(nullptr);
    CommsLoggingDestroy();
}

void TFrmMain::Exit1Click() { close(); }

// A second signal is ignored. The stored signal number also makes FormCloseQuery skip the
// unsaved-changes question.
void TFrmMain::Terminate(int Signal)
{
    if (FTerminatedBy)
        return;
    FTerminatedBy = Signal;
    // No box may wait for a person from here on.
    if (FGuiUi)
        FGuiUi->SetQuiet(true);
    // Retries are stopped first, because ToggleConnection only ends retries while they run; with
    // them stopped, the call below actually disconnects.
    FSession->StopReconnecting();
    FSession->RelockForExit();
    if (FSession->Connected())
        ToggleConnection();
    // A dialog still open (a message, the passcode, a file choice) ends as
    // cancelled.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    close();
}

// ---------------------------------------------------------------- pages

QWidget *TFrmMain::PageShown() const { return PgCMain->currentWidget(); }

// A page not in the tab widget gives index -1.
bool TFrmMain::IsTabShown(QWidget *Page) const
{
    return PgCMain->isTabVisible(PgCMain->indexOf(Page));
}

// currentChanged is emitted inside setTabVisible, so the handler sees the raised counter. The
// counter nests, so a change made inside another code change is also skipped.
void TFrmMain::SetTabShown(QWidget *Page, bool Shown)
{
    ++FPageChangeFromCode;
    PgCMain->setTabVisible(PgCMain->indexOf(Page), Shown);
    --FPageChangeFromCode;
}

void TFrmMain::SelectPage(QWidget *Page)
{
    ++FPageChangeFromCode;
    PgCMain->setCurrentWidget(Page);
    --FPageChangeFromCode;
}

// Unlike SelectPage, this does not touch the counter, so PgCMainChange runs as for a user click.
// It does nothing when the page is hidden or already current.
void TFrmMain::ClickPage(QWidget *Page)
{
    if (!IsTabShown(Page) || PgCMain->currentWidget() == Page)
        return;
    PgCMain->setCurrentWidget(Page);
}

// FLastPage makes the Log page's show and hide steps run only on an actual change into or out of
// that page.
void TFrmMain::PageChangedByToolkit()
{
    QWidget *page = PgCMain->currentWidget();
    if (page == FLastPage)
        return;
    if (FLastPage == TSLog)
        TSLogHide();
    FLastPage = page;
    if (page == TSLog)
        TSLogShow();
}

// On the Log page, the Print action prints the log instead of the settings; UpdatePrintActions
// re-evaluates it for the new caption.
void TFrmMain::TSLogShow()
{
    Print1->setText(QStringLiteral("&Print Log"));
    UpdatePrintActions();
    ExportCsv1->setEnabled(true);
}

void TFrmMain::TSLogHide()
{
    Print1->setText(QStringLiteral("&Print Settings"));
    UpdatePrintActions();
    ExportCsv1->setEnabled(false);
}

// Leaving for any page other than Settings stores what the editor controls hold and re-checks
// whether the settings are sent, even when moving between, for example, Display and Log. Each page
// then tells the session it is entered. The Calibration callback asks to send only when the status
// panel has text and the settings are not marked sent.
void TFrmMain::PgCMainChange()
{
    QWidget *page = PgCMain->currentWidget();
    if (page != TSSettings) {
        // Leaving the setpoints takes what their controls hold, as the focus
        // leaving them does.
        if (TSSettings->PgCSettings->currentWidget() == TSSettings->TSSetpoint)
            TSSettings->TSSetpointExit();
        if (EditorLoaded())
            ControlsToSettingsEditor();
        CheckSettingsSent();
    }
    if (page == TSDisplay) {
        FSession->EnterPage(ViewerPage::Display);
    } else if (page == TSCal) {
        FSession->EnterPage(ViewerPage::Calibration, [this] {
            if (!StatusPanel2->Text().isEmpty() && !FSession->FSettingsSent
                && FUi->AskYesNo(QStringLiteral("Current Settings not sent to instrument.  Send now?")))
                WriteSettings1Click();
        });
    } else if (page == TSTest) {
        TSTest->EdtSendStr->setFocus();
        FSession->EnterPage(ViewerPage::Terminal);
    } else if (page == TSSettings) {
        FSession->EnterPage(ViewerPage::Settings);
        SettingsToControls(false);
        TSSettings->SelectFirstSubPage();
    } else if (page == TSLog) {
        ConfigureChartFromSettings();
        FSession->EnterPage(ViewerPage::Log);
        TSLog->pnlChartHost->setFocus();
    }
}

// ---------------------------------------------------------------- connection

void TFrmMain::MnuDeviceFinderClick()
{
    // The finder is a modal dialog on the stack, so it is destroyed when this method returns.
    TfrmNetworkDevices finder(*FUi, this);
    // Connecting is offered only while no link is open.
    finder.SetConnectAllowed(!FSession->Connected());
    if (RunDeviceFinder(finder, FStore)) {
        // Another connection was chosen: the lost one is not retried.
        FSession->StopReconnecting();
        ToggleConnection();
    }
}

void TFrmMain::ToggleConnection()
{
    // While a lost link is retried the button reads "Disconnect" and ends
    // the retries.
    if (FSession->Reconnecting()) {
        FSession->StopReconnecting();
        return;
    }
    // The session receives a factory that opens the connection dialog. UnitAddress is passed by
    // reference, so the dialog can set the address the session then uses.
    FSession->ToggleConnection([this](int &UnitAddress) {
        return CreateLinkFromDialog(this, FStore, *FUi, UnitAddress);
    });
}

// The tool button has its own text, separate from the action, so both are set. The button is
// refitted because the caption's width changes.
void TFrmMain::SetConnectCaption(const QString &Caption, const QString &Hint)
{
    ToolButton4->setText(Caption);
    ToolButton4->setToolTip(Hint);
    FitToolButton(ToolButton4);
    Connect2->setText(Caption);
}

// A single non-modal notice is kept and its text is updated on each call, so repeated retries do
// not stack boxes. When retries end, the caption returns to Connect only if the link did not come
// back.
void TFrmMain::ReconnectingChanged(bool Reconnecting, const QString &Text)
{
    if (Reconnecting) {
        SetConnectCaption(QStringLiteral("&Disconnect"),
                          QStringLiteral("Stop reconnecting to instrument"));
        statusBar()->showMessage(Text);
        if (!FReconnectNotice) {
            FReconnectNotice = new QMessageBox(QMessageBox::Warning, windowTitle(), Text,
                                               QMessageBox::Ok, this);
            FReconnectNotice->setObjectName(QStringLiteral("ReconnectNotice"));
            FReconnectNotice->setAttribute(Qt::WA_DeleteOnClose);
            FReconnectNotice->setModal(false);
            GuiInteraction::KeepTitleWhole(*FReconnectNotice);
        }
        FReconnectNotice->setText(Text);
        FReconnectNotice->show();
        return;
    }
    statusBar()->clearMessage();
    if (FReconnectNotice)
        FReconnectNotice->close();
    if (!FSession->Connected())
        SetConnectCaption(QStringLiteral("&Connect"), QStringLiteral("Connect to instrument"));
}

// FPageAtLoss is cleared in every case, so a later reconnection cannot restore a stale page.
void TFrmMain::Reconnected()
{
    // The same indicator again brings back the Settings and Calibration
    // pages: the page shown at the loss is shown again.
    if (FPageAtLoss && FPageAtLoss != PageShown() && IsTabShown(FPageAtLoss))
        SelectPage(FPageAtLoss);
    FPageAtLoss = nullptr;
    // The Display page's mode and identification came with the connection;
    // any other page shown is entered again (a log stays stopped).
    if (PageShown() != TSDisplay)
        PgCMainChange();
}

// The Test tab follows the connection. Settings and Calibration are hidden on every change and
// reappear only through ShowSettingsPages.
void TFrmMain::ConnectedChanged(bool Connected)
{
    SetTabShown(TSTest, Connected);
    SetTabShown(TSCal, false);
    SetTabShown(TSSettings, false);
    UpdateInstrumentActions(Connected);
    if (Connected)
        SetConnectCaption(QStringLiteral("&Disconnect"), QStringLiteral("Disconnect from instrument"));
    else
        SetConnectCaption(QStringLiteral("&Connect"), QStringLiteral("Connect to instrument"));
    UpdateLogButtons();
}

// For example, connected while the channel is busy gives false, so Read, Write and Compare stay
// disabled until BusyChanged fires again.
void TFrmMain::UpdateInstrumentActions(std::optional<bool> Connected)
{
    const bool on = Connected.value_or(FSession->Connected()) && !Channel().Busy();
    ReadSettings1->setEnabled(on);
    WriteSettings1->setEnabled(on);
    CompareWithFile1->setEnabled(on);
}

void TFrmMain::UpdateLogButtons()
{
    // A non-zero log mode counts as logging running.
    TSLog->UpdateButtons(Channel().LinkOpen(), Channel().LogMode() != 0);
}

void TFrmMain::StopLogging()
{
    Channel().SetLogMode(0);
    UpdateLogButtons();
}

// ---------------------------------------------------------------- settings

void TFrmMain::ReadSettings1Click() { FSession->ReadSettings(); }

const QString TFrmMain::SettingsWrittenNote =
    QStringLiteral("Settings written and saved in the indicator");

void TFrmMain::WriteSettings1Click()
{
    if (FSession->WriteSettings())
        statusBar()->showMessage(SettingsWrittenNote, 5000);
}

// On the Log page, Open and Save work on log files. Elsewhere they work on settings files. The
// file is chosen before MayDiscardEdits runs, so a cancelled chooser asks nothing, and a refused
// question leaves the settings as they were.
void TFrmMain::Open1Click()
{
    if (PageShown() == TSLog) {
        const auto file = FUi->ChooseFile(false, QStringLiteral("Open Indicator Log File"), LogFileFilter,
                                          QStringLiteral("log"));
        if (file && TSLog->OpenLogFile(*file))
            FRecentFiles->Add(*file);
        return;
    }
    const auto file = FUi->ChooseFile(false, QStringLiteral("Open Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (file && MayDiscardEdits(ReplaceChangesQuestion) && FSession->OpenSettingsFile(*file)) {
        FRecentFiles->Add(*file);
        NoteSettingsFileOpened();
    }
}

void TFrmMain::Save1Click()
{
    if (PageShown() == TSLog) {
        const auto file = FUi->ChooseFile(true, QStringLiteral("Save Indicator Log File"), LogFileFilter,
                                          QStringLiteral("log"));
        if (file && TSLog->SaveLogFile(*file))
            FRecentFiles->Add(*file);
        return;
    }
    const auto file = FUi->ChooseFile(true, QStringLiteral("Save Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    // After a successful save, the snapshot is rebuilt so that MayDiscardEdits treats these
    // settings as saved.
    if (file && FSession->SaveSettingsFile(*file)) {
        FRecentFiles->Add(*file);
        FSavedLines.clear();
        FSession->FSettings.BuildSetCommands(FSavedLines);
    }
}

void TFrmMain::ExportCsv1Click()
{
    // A guard for calls made while another page is shown; the action itself is enabled only on the
    // Log page.
    if (PageShown() != TSLog)
        return;
    const auto file = FUi->ChooseFile(true, QStringLiteral("Export Log as CSV"), CsvFileFilter,
                                      QStringLiteral("csv"));
    if (file)
        TSLog->ExportCsvFile(*file);
}

namespace {

// Reads a settings file for a comparison into Model; false (the error
// shown) when it cannot be read. Lines not taken are named in a warning.
bool ReadComparedFile(UserInteraction &Ui, const QString &Path, Tdata7300 &Model)
{
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(Path, lines, &error)) {
        Ui.ShowError(error);
        return false;
    }
    const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(Model, lines));
    if (!notTaken.isEmpty())
        Ui.ShowWarning(NotTakenMessage(Path, notTaken));
    return true;
}

} // namespace

// The file is read first, so an unreadable file stops the comparison before the indicator is
// queried. ReadSettings refills the editor's settings from the indicator, so any edits are copied
// beforehand and put back afterwards when the pages were visible. The file is applied onto a copy
// of the indicator's settings, so values the file lacks keep the indicator's value and show no
// difference.
void TFrmMain::CompareWithFile1Click()
{
    const auto file = FUi->ChooseFile(false, QStringLiteral("Compare with Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (!file)
        return;
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(*file, lines, &error)) {
        FUi->ShowError(error);
        return;
    }
    // The read refills the editor; edits not yet written stay.
    ControlsToSettings();
    const bool edited = FSession->FSettingsPagesVisible;
    const Tdata7300 editorSettings = FSession->FSettings;
    if (!FSession->ReadSettings())
        return;
    if (edited) {
        // All of them, the setpoint shown included.
        FSession->FSettings = editorSettings;
        SettingsToControls();
        FSession->CheckSettingsSent();
    }
    Tdata7300 fromFile = FSession->FInstrumentSettings;
    const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(fromFile, lines));
    if (!notTaken.isEmpty())
        FUi->ShowWarning(NotTakenMessage(*file, notTaken));
    ShowComparison(CompareSettings(FSession->FInstrumentSettings, fromFile, FStore.GetDecimalPointChar()),
                   QStringLiteral("In the indicator"), QFileInfo(*file).fileName());
}

void TFrmMain::CompareFiles1Click()
{
    const auto first = FUi->ChooseFile(false, QStringLiteral("Compare Setting Files: First File"),
                                       SettingsFileFilter, QStringLiteral("ris"));
    if (!first)
        return;
    const auto second = FUi->ChooseFile(false, QStringLiteral("Compare Setting Files: Second File"),
                                        SettingsFileFilter, QStringLiteral("ris"));
    if (!second)
        return;
    // Both start from default-constructed settings, so a value missing from one file compares
    // against the default. The second file is not read if the first fails.
    Tdata7300 a, b;
    if (!ReadComparedFile(*FUi, *first, a) || !ReadComparedFile(*FUi, *second, b))
        return;
    ShowComparison(CompareSettings(a, b, FStore.GetDecimalPointChar()), QFileInfo(*first).fileName(),
                   QFileInfo(*second).fileName());
}

// Non-modal and deleted on close, so several comparisons can be open at once.
void TFrmMain::ShowComparison(const std::vector<SettingDifference> &Differences, const QString &FirstTitle,
                              const QString &SecondTitle)
{
    auto *window = new TFrmSettingsChanges(TFrmSettingsChanges::Comparison, Differences, FirstTitle,
                                           SecondTitle, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

// When review is switched off or there are no changes, the base ViewerHooks answer is used. A
// cancelled dialog gives nullopt. Otherwise the dialog's ticked flags are returned, and choosing
// not to be asked again clears the stored option for later writes.
std::optional<std::vector<bool>> TFrmMain::ReviewChanges(const std::vector<SettingDifference> &Changes)
{
    if (!FStore.GetReviewBeforeWriting() || Changes.empty())
        return ViewerHooks::ReviewChanges(Changes);
    TFrmSettingsChanges review(TFrmSettingsChanges::Review, Changes, QStringLiteral("In the indicator"),
                               QStringLiteral("New value"), this);
    if (review.exec() != QDialog::Accepted)
        return std::nullopt;
    if (review.DontAskAgain())
        FStore.SetReviewBeforeWriting(false);
    return review.Ticked();
}

void TFrmMain::SettingsToControls(bool ScaledOnly) { TSSettings->SettingsToControls(ScaledOnly); }

void TFrmMain::ControlsToSettingsEditor() { TSSettings->ControlsToSettings(); }

bool TFrmMain::EditorLoaded() const { return TSSettings->FEditorLoaded; }

// Write Settings and saving a file take the editor's values first.
void TFrmMain::ControlsToSettings()
{
    // Does nothing before the editor is loaded. The setpoint tab's controls are read only once
    // that tab is loaded as well.
    if (!TSSettings->FEditorLoaded)
        return;
    TSSettings->ControlsToSettings();
    if (TSSettings->FSetpointLoaded)
        TSSettings->ControlsToSetpoint(TSSettings->SetpointTab());
}

// After a read or a settings file: everything, and the setpoint shown.
void TFrmMain::SettingsToControls()
{
    TSSettings->SettingsToControls(false);
    TSSettings->SetpointToControls(TSSettings->SetpointTab());
}

// Every callback is set before TSSettings->Attach, so the page can call any of them from the
// moment it is attached.
void TFrmMain::AttachSettingsEditor()
{
    TSSettings->DecimalSeparator = [this] { return FStore.GetDecimalPointChar(); };
    TSSettings->UpdateStatusPanel = [this] { UpdateStatusPanel(); };
    TSSettings->UnitsChanged = [this](int Index) { TSCal->ShowLinearisationPoints(Index); };
    // The Calibration page's values: the direct calibration in mV/V with the
    // system's decimal mark, the span weight scaled, the linearisation list.
    TSSettings->ShowCalibrationValues = [this](bool ScaledOnly) {
        const Tdata7300 &s = FSession->FSettings;
        if (!ScaledOnly) {
            const QLocale locale;
            // The stored values are ten-thousandths of a mV/V: 20000 is shown as "2.0000" with the
            // system's decimal mark. MvvToInt below reverses this, and text it cannot parse leaves
            // the stored value unchanged.
            TSCal->edtCalDirectZero->setText(locale.toString(s.DirectZero / 10000.0, 'f', 4));
            TSCal->edtCalDirectSpan->setText(locale.toString(s.DirectSpan / 10000.0, 'f', 4));
        }
        TSCal->ShowLinearisationPoints(s.Units);
        TSCal->EdtCalWeight->setText(
            QString::fromLatin1(FormatScaled(s.CalWeight, s.DecimalPoint, FStore.GetDecimalPointChar())));
    };
    TSSettings->ReadCalibrationValues = [this] {
        Tdata7300 &s = FSession->FSettings;
        if (const std::optional<int> v = TCalibration::MvvToInt(TSCal->edtCalDirectZero->text(), QLocale()))
            s.DirectZero = *v;
        if (const std::optional<int> v = TCalibration::MvvToInt(TSCal->edtCalDirectSpan->text(), QLocale()))
            s.DirectSpan = *v;
    };
    // The status panel turns red as soon as a value differs from the
    // indicator's, not only when the page is left.
    TSSettings->ValueEdited = [this] {
        if (TSSettings->FEditorLoaded)
            FSession->NoteEditedSettings(TSSettings->EditedSettings());
    };
    TSSettings->ClockFromSystemChanged = [this](bool FromSystem) { FSession->ClockFromSystem = FromSystem; };
    TSSettings->Attach(FSession->FSettings);
}

// The page is remembered only when the pages are hidden while Settings or Calibration is current
// and visible; Reconnected uses it. AlsoLog only ever shows the Log tab, and hiding never hides
// it.
void TFrmMain::ShowSettingsPages(bool Visible, bool AlsoLog)
{
    // Hiding the pages while one of them is shown: remembered for a
    // reconnection to the same indicator.
    if (!Visible && (PageShown() == TSSettings || PageShown() == TSCal) && IsTabShown(PageShown()))
        FPageAtLoss = PageShown();
    SetTabShown(TSSettings, Visible);
    SetTabShown(TSCal, Visible);
    if (AlsoLog && Visible)
        SetTabShown(TSLog, true);
    UpdatePrintActions();
}

void TFrmMain::ConfigureChartFromSettings() { TSLog->ConfigureChart(true); }

void TFrmMain::ClearClockEdited() { TSSettings->FClockEdited = false; }

// The traffic dialog is created on first use by FrmTraffic.
bool TFrmMain::RunTransfer(SettingsTransfer &Transfer) { return FrmTraffic()->Run(Transfer); }

void TFrmMain::BusyCursor(bool On)
{
    // Qt keeps a stack of override cursors; restoring only while one is set keeps an unmatched
    // false call harmless.
    if (On)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool TFrmMain::DisplayPageShown() const { return PageShown() == TSDisplay; }

// ---------------------------------------------------------------- status bar

void TFrmMain::StatusPanelChanged(const QString &Text, bool SettingsSent)
{
    // The repaint request makes the status bar show the new text and colour at once.
    StatusPanel2->SetText(Text);
    StatusPanel2->SetSettingsSent(SettingsSent);
    statusBar()->update();
}

QString TFrmMain::StatusPanelText(int Panel) const
{
    // Any panel number other than 0 or 1 reads the settings panel.
    switch (Panel) {
    case 0:
        return StatusPanel0->text();
    case 1:
        return StatusPanel1->text();
    default:
        return StatusPanel2->Text();
    }
}

bool TFrmMain::StatusPanelRed() const { return StatusPanel2->Red(); }

// ---------------------------------------------------------------- decimal point

void TFrmMain::mnuDPPointClick()
{
    // The store is updated before DecimalSeparatorChanged, which reads the character back from it.
    mnuDPPoint->setChecked(true);
    FStore.SetDecimalPointChar('.');
    DecimalSeparatorChanged();
}

void TFrmMain::mnuDPCommaClick()
{
    mnuDPComma->setChecked(true);
    FStore.SetDecimalPointChar(',');
    DecimalSeparatorChanged();
}

void TFrmMain::DecimalSeparatorChanged()
{
    // The decimal-point items are refilled with the new character before the page refreshes its
    // values.
    TSSettings->FillDecimalPointItems(FStore.GetDecimalPointChar());
    TSSettings->DecimalPointRefresh();
    TSLog->DecimalSeparatorChanged();
}

// ---------------------------------------------------------------- sizing

namespace {

// The top-left corner that puts Frame inside Area, moved as little as
// possible (to Area's top-left corner when it is larger).
QPoint PlaceInside(const QRect &Frame, const QRect &Area)
{
    // With an area from 0 to 1919 and a frame 400 wide at left 1800, the largest allowed left is
    // 1920 - 400 = 1520, so the frame moves to 1520. A frame 2000 wide gives max(0, -80) = 0,
    // which is the area's left edge.
    return {std::clamp(Frame.left(), Area.left(),
                       std::max(Area.left(), Area.right() + 1 - Frame.width())),
            std::clamp(Frame.top(), Area.top(),
                       std::max(Area.top(), Area.bottom() + 1 - Frame.height()))};
}

} // namespace

void TFrmMain::RestoreGeometry()
{
    // An invalid stored rectangle, or one whose corner and middle are both off every screen, falls
    // back to the primary screen with the default size centred. If there is no screen at all, only
    // the default size is applied. Maximised is restored only for a place found on a screen.
    const QRect stored = FStore.GetWindowRect();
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
    r.moveTopLeft(PlaceInside(r, avail));
    resize(r.size());
    move(r.topLeft());
    if (onScreen && FStore.GetWindowMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmMain::FitToScreen()
{
    // A maximised or full-screen window is sized by the window system, so it is left alone.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QScreen *s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry();
    // The frame (title bar, borders) is known only once the window is shown.
    const QSize extra = frame.size() - size();
    // The frame's extra size is subtracted so the whole frame fits. With 1920x1040 available, 2x32
    // extra and a client of 1920x1040, the result is 1918x1008, never below minimumSize.
    const QSize fit = size().boundedTo(avail.size() - extra).expandedTo(minimumSize());
    if (fit != size())
        resize(fit);
    const QRect now = frameGeometry();
    const QPoint at = PlaceInside(now, avail);
    if (at != now.topLeft())
        move(at);
}

void TFrmMain::SaveGeometry()
{
    // Full screen counts as maximised, so the next start restores it maximised.
    const bool maximized = isMaximized() || isFullScreen();
    FStore.SetWindowMaximized(maximized);
    // The normal size and place, also when maximised, for the next start.
    const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
    // An invalid rectangle is not stored, so the previous place survives for the next start.
    if (normal.isValid())
        FStore.SetWindowRect(normal);
}

// ---------------------------------------------------------------- about

void TFrmMain::About1Click() { FrmAbout()->exec(); }
