#include "mainwindow/main.h"

#include "widgets/AppTitle.h"
#include "config/ui/about.h"
#include "config/dmViewer.h"
#include "config/ui/option.h"
#include "mainwindow/terminal.h"
#include "link/CommsLog.h"
#include "link/ui/comdialog.h"
#include "mainwindow/GuiInteraction.h"
#include "mimic/moxMimicDisp.h"
#include "session/ui/passcode.h"
#include "session/ui/trafficdlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString SettingsFileFilter =
    QStringLiteral("Indicator Settings (*.ris)|*.ris|All Files (*.*)|*.*");

QWidget *NamedPage(const QString &Name, QWidget *Parent)
{
    auto *w = new QWidget(Parent);
    w->setObjectName(Name);
    return w;
}

QGroupBox *NamedGroup(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    return g;
}

// A mimic's LCD as the command channel sees it: segment states from the
// front-panel replies, blanking, and redrawing the display.
class MimicLcd : public LcdSink
{
public:
    explicit MimicLcd(TMoxMimicDisp *Mimic) : FMimic(Mimic) {}
    int SegmentCount() const override { return FMimic->SegmentCount(); }
    void SetSegmentsFromHex(const QByteArray &Hex) override { FMimic->SetSegmentsFromHex(Hex); }
    void Redraw() override { FMimic->UpdateDisplay(); }

private:
    TMoxMimicDisp *FMimic; // a child of the window, which outlives the channel
};

// The panel of the Calibration mimic: as wide as its place, as high as the
// face's proportion asks for the mimic inside its frame.
class TMimicPanel : public QFrame
{
public:
    explicit TMimicPanel(QWidget *Parent) : QFrame(Parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override
    {
        const int frame = 2 * frameWidth();
        return TFrmMain::MimicHeightFor(std::max(Width - frame, 0)) + frame;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    // The mimic fills the panel inside its frame. (A layout would answer for
    // the panel's height and so hide heightForWidth from the page's layout.)
    void resizeEvent(QResizeEvent *Event) override
    {
        QFrame::resizeEvent(Event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(contentsRect());
    }
};

} // namespace

// The file errors of both mimics. They read the same face picture and display
// map, and each reports a failure again at its own first set-up, so every
// text reaches the person once per run. The box opens after the resize or
// show that found the error, never inside it.
class TMimicErrors : public UserInteraction
{
public:
    TMimicErrors(UserInteraction &Ui, QObject *Context) : FUi(Ui), FContext(Context) {}

    void ShowError(const QString &Text) override
    {
        if (FShown.contains(Text))
            return;
        FShown.insert(Text);
        FQueued.append(Text);
        if (FQueued.size() == 1)
            QTimer::singleShot(0, FContext, [this] { Flush(); });
    }
    void ShowMessage(const QString &Text) override { FUi.ShowMessage(Text); }
    void ShowWarning(const QString &Text) override { FUi.ShowWarning(Text); }
    bool AskYesNo(const QString &) override { return false; }
    std::optional<QByteArray> AskPasscode() override { return std::nullopt; }
    std::optional<QString> ChooseFile(bool, const QString &, const QString &,
                                      const QString &) override
    {
        return std::nullopt;
    }

private:
    void Flush()
    {
        const QStringList texts = std::exchange(FQueued, QStringList());
        for (const QString &text : texts)
            FUi.ShowError(text);
    }

    UserInteraction &FUi;
    QObject *FContext;
    QSet<QString> FShown;
    QStringList FQueued;
};

// ================================================================ status panel

TStatusPanel::TStatusPanel(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("StatusPanel2"));
    setMinimumWidth(100);
}

void TStatusPanel::SetText(const QString &Text)
{
    FText = Text;
    update();
}

void TStatusPanel::SetSettingsSent(bool Sent)
{
    FSettingsSent = Sent;
    update();
}

QSize TStatusPanel::sizeHint() const
{
    return {300, fontMetrics().height() + 6};
}

void TStatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool red = Red();
    p.fillRect(rect(), red ? QColor(Qt::red) : palette().color(QPalette::Button));
    p.setPen(red ? QColor(Qt::yellow) : QColor(Qt::black));
    p.setFont(font());
    const QRect text = rect().adjusted(30, 2, 0, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FText);
}

// ================================================================ window

TFrmMain::TFrmMain(TdatViewer &Store, UserInteraction *Ui, const QString &ProgramPath,
                   QWidget *Parent)
    : QMainWindow(Parent), FStore(Store), FProgramPath(ProgramPath)
{
    setObjectName(QStringLiteral("FrmMain"));
    if (FProgramPath.isEmpty())
        FProgramPath = QCoreApplication::applicationFilePath();
    if (Ui) {
        FUi = Ui;
    } else {
        FGuiUi = std::make_unique<GuiInteraction>(this);
        FUi = FGuiUi.get();
    }

    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreatePages();

    FSession = std::make_unique<ViewerSession>(FStore, *FUi, *this);
    ChannelConsumers &c = Channel().Consumers;
    c.ShowTraffic = [this](const QByteArray &Text) { TSTest->ShowTraffic(Text); };
    c.StatusText = [this](int Panel, const QString &Text) {
        (Panel == 0 ? StatusPanel0 : StatusPanel1)->setText(Text);
    };
    TSTest->SendCommand = [this](const QByteArray &Text, bool StxEtx) {
        Channel().SendCommand(Text, StxEtx);
    };
    TSTest->IsPageShown = [this] { return PageShown() == TSTest; };

    FormCreate();
    qApp->installEventFilter(this);
}

TFrmMain::~TFrmMain()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    // The session (and with it the channel, the link and the poll thread) goes
    // before the controls it reports to.
    FSession.reset();
    // The mimics (child widgets) outlive the members; nothing they find now
    // reaches the person.
    for (TMoxMimicDisp *m : {DisplayMimic, CalibrationMimic})
        if (m)
            m->SetUserInteraction(nullptr);
}

void TFrmMain::AttachDialogs(TFrmTraffic *Traffic, TfrmAbout *About, TFrmPasscode *Passcode)
{
    FTraffic = Traffic;
    FAbout = About;
    FPasscode = Passcode;
    if (FGuiUi)
        FGuiUi->SetPasscodeDialog(Passcode);
}

TFrmTraffic *TFrmMain::FrmTraffic()
{
    if (!FTraffic)
        FTraffic = new TFrmTraffic(this);
    return FTraffic;
}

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
    const auto action = [this](const QString &Name, const QString &Caption) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(Name);
        return a;
    };
    Open1 = action(QStringLiteral("Open1"), QStringLiteral("&Open"));
    Open1->setShortcut(QKeySequence(Qt::Key_F3));
    Save1 = action(QStringLiteral("Save1"), QStringLiteral("&Save"));
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Print1 = action(QStringLiteral("Print1"), QStringLiteral("&Print Settings"));
    MnuDeviceFinder = action(QStringLiteral("MnuDeviceFinder"), QStringLiteral("&Device Finder..."));
    Connect2 = action(QStringLiteral("Connect2"), QStringLiteral("&Connect..."));
    Exit1 = action(QStringLiteral("Exit1"), QStringLiteral("&Exit"));
    Exit1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ChartSetup = action(QStringLiteral("ChartSetup"), QStringLiteral("&Setup Chart"));
    ClearChart1 = action(QStringLiteral("ClearChart1"), QStringLiteral("Clear Chart"));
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
    About1 = action(QStringLiteral("About1"), QStringLiteral("&About"));

    // Printing, the device finder and the chart come with their own windows.
    for (QAction *a : {Print1, MnuDeviceFinder, ChartSetup, ClearChart1})
        a->setEnabled(false);

    connect(Open1, &QAction::triggered, this, &TFrmMain::Open1Click);
    connect(Save1, &QAction::triggered, this, &TFrmMain::Save1Click);
    connect(Connect2, &QAction::triggered, this, &TFrmMain::Connect2Click);
    connect(Exit1, &QAction::triggered, this, &TFrmMain::Exit1Click);
    connect(mnuDPPoint, &QAction::triggered, this, &TFrmMain::mnuDPPointClick);
    connect(mnuDPComma, &QAction::triggered, this, &TFrmMain::mnuDPCommaClick);
    connect(MnuOptions, &QAction::triggered, this, &TFrmMain::MnuOptionsClick);
    connect(ReadSettings1, &QAction::triggered, this, &TFrmMain::ReadSettings1Click);
    connect(WriteSettings1, &QAction::triggered, this, &TFrmMain::WriteSettings1Click);
    connect(About1, &QAction::triggered, this, &TFrmMain::About1Click);
}

void TFrmMain::CreateMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(Open1);
    File1->addAction(Save1);
    File1->addSeparator();
    File1->addAction(Print1);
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

    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(About1);
}

void TFrmMain::CreateToolBar()
{
    ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setIconSize(QSize(24, 24));
    QStyle *s = style();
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
        b->setMinimumWidth(128);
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

    // Display: the mimic fills the page above the filler panel; FormResize
    // sizes the filler so that the mimic keeps its proportion.
    TSDisplay = NamedPage(QStringLiteral("TSDisplay"), PgCMain);
    {
        auto *v = new QVBoxLayout(TSDisplay);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addStretch(1); // the mimic takes this place (index 0)
        pnlDispFill = new QFrame(TSDisplay);
        pnlDispFill->setObjectName(QStringLiteral("pnlDispFill"));
        pnlDispFill->setFixedHeight(0);
        v->addWidget(pnlDispFill);
    }

    TSSettings = CreateSettingsPage();
    TSCal = CreateCalibrationPage();
    TSLog = CreateLogPage();
    TSTest = new TTerminalPage(PgCMain);

    PgCMain->addTab(TSDisplay, QStringLiteral("Display"));
    PgCMain->addTab(TSSettings, QStringLiteral("Settings"));
    PgCMain->addTab(TSCal, QStringLiteral("Calibration"));
    PgCMain->addTab(TSLog, QStringLiteral("Log"));
    PgCMain->addTab(TSTest, QStringLiteral("Test"));
    setCentralWidget(PgCMain);

    // The mimic's proportion is kept from the size the pages really have.
    for (int i = 0; i < PgCMain->count(); ++i)
        PgCMain->widget(i)->installEventFilter(this);
    connect(PgCMain, &QTabWidget::currentChanged, this, [this] {
        if (FPageChangeFromCode == 0)
            PgCMainChange();
        PageChangedByToolkit();
    });
}

QWidget *TFrmMain::CreateSettingsPage()
{
    QWidget *page = NamedPage(QStringLiteral("TSSettings"), PgCMain);
    PgCSettings = new QTabWidget(page);
    PgCSettings->setObjectName(QStringLiteral("PgCSettings"));
    QFont tabs = font();
    tabs.setPixelSize(13);
    PgCSettings->tabBar()->setFont(tabs);
    // Narrow padding, so that all eleven tabs fit in one row at the default width.
    PgCSettings->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 5px; margin-right: 1px; border: 1px solid palette(mid);"
        " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " background: palette(button); }"
        "QTabBar::tab:selected { background: palette(base); }"
        "QTabBar::tab:!selected { margin-top: 2px; }"));
    const struct
    {
        QWidget **Page;
        const char *Name;
        const char *Caption;
    } pages[] = {
        {&TSBuild, "TSBuild", "BUILD"},
        {&TSOption, "TSOption", "OPTION"},
        {&TSSerialPorts, "TSSerialPorts", "SERIAL (Ports)"},
        {&TSSerialSettings, "TSSerialSettings", "SERIAL (Settings)"},
        {&TSSerialNet, "TSSerialNet", "SERIAL (Net)"},
        {&tsEthernet, "tsEthernet", "ETH.NET (Ethernet)"},
        {&TSSpecial, "TSSpecial", "SPEC"},
        {&TSSetpoint, "TSSetpoint", "SET.PTS (Setpoints)"},
        {&TSSetpOpt, "TSSetpOpt", "SET.PTS (Options)"},
        {&TSAnalog, "TSAnalog", "ANALOG"},
        {&TSClock, "TSClock", "CLOCK"},
    };
    for (const auto &p : pages) {
        *p.Page = NamedPage(QString::fromLatin1(p.Name), PgCSettings);
        PgCSettings->addTab(*p.Page, QString::fromLatin1(p.Caption));
    }

    // BUILD: the decimal-point list, whose items follow the separator.
    CBxDP = new QComboBox(TSBuild);
    CBxDP->setObjectName(QStringLiteral("CBxDP"));
    CBxDP->setMinimumContentsLength(12);
    auto *form = new QFormLayout(TSBuild);
    form->setContentsMargins(16, 16, 16, 16);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    FillDecimalPointItems('.');
    auto *lblDP = new QLabel(QStringLiteral("Decimal Point"), TSBuild);
    lblDP->setBuddy(CBxDP);
    form->addRow(lblDP, CBxDP);

    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(PgCSettings);
    return page;
}

QWidget *TFrmMain::CreateCalibrationPage()
{
    QWidget *page = NamedPage(QStringLiteral("TSCal"), PgCMain);
    gbxCal = NamedGroup(QStringLiteral("gbxCal"), QStringLiteral("Calibration"), page);
    gbxMVCal = NamedGroup(QStringLiteral("gbxMVCal"), QStringLiteral("Direct mV/V Calibration"), page);
    GBxLin = NamedGroup(QStringLiteral("GBxLin"), QStringLiteral("Linearisation"), page);
    gbxBackupCal = NamedGroup(QStringLiteral("gbxBackupCal"),
                              QStringLiteral("Backup and Restore Calibration"), page);
    pnlDispCal = new TMimicPanel(page);
    pnlDispCal->setObjectName(QStringLiteral("pnlDispCal"));
    pnlDispCal->setFrameShape(QFrame::StyledPanel);

    auto *groups = new QVBoxLayout;
    groups->addWidget(gbxCal, 2);
    groups->addWidget(gbxMVCal, 2);
    groups->addWidget(GBxLin, 3);
    groups->addWidget(gbxBackupCal, 1);
    // The Calibration mimic at the top of the column beside the groups.
    auto *display = new QVBoxLayout;
    display->addWidget(pnlDispCal);
    display->addStretch(1);
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);
    h->addLayout(groups, 0);
    h->addLayout(display, 1);
    for (QGroupBox *g : {gbxCal, gbxMVCal, GBxLin, gbxBackupCal})
        g->setMinimumWidth(340);
    return page;
}

QWidget *TFrmMain::CreateLogPage()
{
    QWidget *page = NamedPage(QStringLiteral("TSLog"), PgCMain);
    pnlChartHost = new QFrame(page);
    pnlChartHost->setObjectName(QStringLiteral("pnlChartHost"));
    pnlChartHost->setFrameShape(QFrame::StyledPanel);
    pnlChartHost->setFocusPolicy(Qt::StrongFocus);
    pnlChartHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *bottom = new QWidget(page);
    bottom->setObjectName(QStringLiteral("pnlLogButtons"));
    BtnStart = new QPushButton(QStringLiteral("Start"), bottom);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStop = new QPushButton(QStringLiteral("Stop"), bottom);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    lblCsrPos = new QLabel(bottom);
    lblCsrPos->setObjectName(QStringLiteral("lblCsrPos"));
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(BtnStart);
    h->addWidget(BtnStop);
    h->addSpacing(20);
    h->addWidget(lblCsrPos, 1);

    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(pnlChartHost, 1);
    v->addWidget(bottom);
    return page;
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
    const QString folder = program.absolutePath() + QLatin1Char('/');
    const QString base = folder + program.completeBaseName();
    const QString picture = FStore.GetBackgroundImage();
    // A name with a folder of its own is taken as it is.
    FFacePicturePath = QDir::isAbsolutePath(picture) ? picture : folder + picture;
    FDisplayMapPath = base + QStringLiteral("lcd.MB2");
    FKeyMapPath = base + QStringLiteral("key.MB2");
    CreateMimics();
    // 6. There is no help file on this platform.
    // 7, 8.
    Channel().ResetChannel();
    Channel().SetMode(cmIdle);
    // 10. Window state.
    FEditorLoaded = false;
    FSetpointLoaded = false;
    FSession->FSettingsSent = true;
    Channel().SetUnitAddress(99);
    // Read / Write wait while a request or a transfer holds the link.
    connect(&Channel(), &CommandChannel::BusyChanged, this,
            [this] { UpdateInstrumentActions(); });
    SetTabShown(TSSettings, false);
    SetTabShown(TSCal, false);
    SetTabShown(TSTest, false);
    SelectPage(TSDisplay);
    PgCSettings->setCurrentWidget(TSBuild);
    CBxDP->setCurrentIndex(0);
    resize(DefaultWidth, DefaultHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(DefaultWidth / 2, DefaultHeight / 2));
    }
    // 12. The connection controls in the closed state.
    FSession->SetConnected(false);
    // 13. The decimal separator.
    (FStore.GetDecimalPointChar() == '.' ? mnuDPPoint : mnuDPComma)->setChecked(true);
    DecimalSeparatorChanged();
    // 14. The comms traffic log.
    if (FStore.GetCommsLoggingEnabled())
        CommsLoggingInit(FStore.GetCommsLoggingFile(), FUi);
}

void TFrmMain::CreateMimics()
{
    FMimicErrors = std::make_unique<TMimicErrors>(*FUi, this);
    const auto make = [this](QWidget *Parent, const QString &Name) {
        auto *m = new TMoxMimicDisp(Parent);
        m->setObjectName(Name);
        m->SetUserInteraction(FMimicErrors.get());
        m->SetSegmentOnColor(MainWindowSegmentOnColor());
        m->SetLCDLeft(0);
        m->SetLCDTop(0);
        m->SetLCDWidth(1000);
        m->SetLCDHeight(1000);
        m->setEnabled(true);
        return m;
    };

    // Display: fills the page above the filler panel, in place of the stretch
    // that held its place.
    DisplayMimic = make(TSDisplay, QStringLiteral("DisplayMimic"));
    auto *v = static_cast<QVBoxLayout *>(TSDisplay->layout());
    delete v->takeAt(0);
    v->insertWidget(0, DisplayMimic, 1);
    DisplayMimic->SetFiles(FFacePicturePath, FDisplayMapPath, FKeyMapPath);
    connect(DisplayMimic, &TMoxMimicDisp::KeyPressed, this, &TFrmMain::DisplayKeyPressed);

    // Calibration: fills pnlDispCal; display only.
    CalibrationMimic = make(pnlDispCal, QStringLiteral("CalibrationMimic"));
    CalibrationMimic->SetIgnoreClicks(true);
    CalibrationMimic->setGeometry(pnlDispCal->contentsRect());
    CalibrationMimic->SetFiles(FFacePicturePath, FDisplayMapPath, QString());

    FDisplayLcd = std::make_unique<MimicLcd>(DisplayMimic);
    FCalibrationLcd = std::make_unique<MimicLcd>(CalibrationMimic);
    ChannelConsumers &consumers = Channel().Consumers;
    consumers.DisplayLcd = FDisplayLcd.get();
    consumers.CalibrationLcd = FCalibrationLcd.get();
    consumers.AutoReleaseKey = [this] { DisplayMimic->AutoReleaseTick(); };
}

void TFrmMain::DisplayKeyPressed(int Key, bool LongPress)
{
    if (!Channel().LinkOpen()) {
        FUi->ShowMessage(QStringLiteral("Instrument must be connected"));
        return;
    }
    Channel().SendCommand(FormatKeyCommand(Key, LongPress), false);
}

void TFrmMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        // After the window is on screen, not inside its show.
        QTimer::singleShot(0, this, &TFrmMain::FormShow);
    }
}

void TFrmMain::FormShow()
{
    if (FStore.GetFirstRun())
        ShowOptions();
}

void TFrmMain::ShowOptions()
{
    {
        TfrmOptions dialog(FStore, *FUi, this);
        dialog.exec();
    }
    Channel().SetTimeoutTicks(FStore.GetActiveTimeout());
}

// ---------------------------------------------------------------- closing

void TFrmMain::closeEvent(QCloseEvent *Event)
{
    if (FormCloseQuery())
        Event->accept();
    else
        Event->ignore();
}

bool TFrmMain::FormCloseQuery()
{
    FClosing = true;
    Channel().SetClosing(true);
    if (FGuiUi)
        FGuiUi->SetQuiet(true);
    // The poll thread reads the channel: it ends before anything is freed.
    Channel().StopPolling();
    return true;
}

void TFrmMain::FormDestroy()
{
    CommsLoggingDestroy();
}

void TFrmMain::Exit1Click() { close(); }

// ---------------------------------------------------------------- pages

QWidget *TFrmMain::PageShown() const { return PgCMain->currentWidget(); }

bool TFrmMain::IsTabShown(QWidget *Page) const
{
    return PgCMain->isTabVisible(PgCMain->indexOf(Page));
}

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

void TFrmMain::ClickPage(QWidget *Page)
{
    if (!IsTabShown(Page) || PgCMain->currentWidget() == Page)
        return;
    PgCMain->setCurrentWidget(Page);
}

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

void TFrmMain::TSLogShow() { Print1->setText(QStringLiteral("&Print Log")); }

void TFrmMain::TSLogHide() { Print1->setText(QStringLiteral("&Print Settings")); }

void TFrmMain::PgCMainChange()
{
    QWidget *page = PgCMain->currentWidget();
    if (page != TSSettings) {
        if (FEditorLoaded)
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
        PgCSettings->setCurrentWidget(TSBuild);
    } else if (page == TSLog) {
        ConfigureChartFromSettings();
        FSession->EnterPage(ViewerPage::Log);
        pnlChartHost->setFocus();
    }
}

// ---------------------------------------------------------------- connection

void TFrmMain::ToggleConnection()
{
    FSession->ToggleConnection([this](int &UnitAddress) {
        return CreateLinkFromDialog(this, FStore, *FUi, UnitAddress);
    });
}

void TFrmMain::SetConnectCaption(const QString &Caption, const QString &Hint)
{
    ToolButton4->setText(Caption);
    ToolButton4->setToolTip(Hint);
    Connect2->setText(Caption);
}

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

void TFrmMain::UpdateInstrumentActions(std::optional<bool> Connected)
{
    const bool on = Connected.value_or(FSession->Connected()) && !Channel().Busy();
    ReadSettings1->setEnabled(on);
    WriteSettings1->setEnabled(on);
}

void TFrmMain::UpdateLogButtons()
{
    const bool open = Channel().LinkOpen();
    const bool logging = Channel().LogMode() != 0;
    BtnStart->setEnabled(!logging && open);
    BtnStop->setEnabled(logging && open);
}

void TFrmMain::StopLogging()
{
    Channel().SetLogMode(0);
    UpdateLogButtons();
}

// ---------------------------------------------------------------- settings

void TFrmMain::ReadSettings1Click() { FSession->ReadSettings(); }

void TFrmMain::WriteSettings1Click() { FSession->WriteSettings(); }

void TFrmMain::Open1Click()
{
    if (PageShown() == TSLog)
        return; // weight log files belong to the Log page's own commands
    const auto file = FUi->ChooseFile(false, QStringLiteral("Open Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (file)
        FSession->OpenSettingsFile(*file);
}

void TFrmMain::Save1Click()
{
    if (PageShown() == TSLog)
        return;
    const auto file = FUi->ChooseFile(true, QStringLiteral("Save Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (file)
        FSession->SaveSettingsFile(*file);
}

void TFrmMain::SettingsToControls(bool ScaledOnly)
{
    if (FInSettingsToControls)
        return;
    FInSettingsToControls = true;
    if (!ScaledOnly) {
        const QSignalBlocker block(CBxDP);
        CBxDP->setCurrentIndex(FSession->FSettings.DecimalPoint);
    }
    FInSettingsToControls = false;
    FEditorLoaded = true;
}

void TFrmMain::ControlsToSettingsEditor()
{
    FSession->FSettings.DecimalPoint = CBxDP->currentIndex();
    UpdateStatusPanel();
}

void TFrmMain::ControlsToSettings()
{
    if (FEditorLoaded)
        ControlsToSettingsEditor();
}

void TFrmMain::SettingsToControls() { SettingsToControls(false); }

void TFrmMain::ShowSettingsPages(bool Visible, bool AlsoLog)
{
    SetTabShown(TSSettings, Visible);
    SetTabShown(TSCal, Visible);
    if (AlsoLog && Visible)
        SetTabShown(TSLog, true);
}

void TFrmMain::ConfigureChartFromSettings() {}

void TFrmMain::ClearClockEdited() { FClockEdited = false; }

bool TFrmMain::RunTransfer(SettingsTransfer &Transfer) { return FrmTraffic()->Run(Transfer); }

void TFrmMain::BusyCursor(bool On)
{
    if (On)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool TFrmMain::DisplayPageShown() const { return PageShown() == TSDisplay; }

// ---------------------------------------------------------------- status bar

void TFrmMain::StatusPanelChanged(const QString &Text, bool SettingsSent)
{
    StatusPanel2->SetText(Text);
    StatusPanel2->SetSettingsSent(SettingsSent);
    statusBar()->update();
}

QString TFrmMain::StatusPanelText(int Panel) const
{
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
    FillDecimalPointItems(FStore.GetDecimalPointChar());
    SettingsToControls(true);
}

void TFrmMain::FillDecimalPointItems(char Separator)
{
    const QSignalBlocker block(CBxDP);
    const int index = CBxDP->currentIndex();
    CBxDP->clear();
    const QString sep = QString(QLatin1Char(Separator));
    CBxDP->addItem(QStringLiteral("123456"));
    for (const char *format : {"12345 %1 6", "1234 %1 56", "123 %1 456", "12 %1 3456", "1 %1 23456"})
        CBxDP->addItem(QString::fromLatin1(format).arg(sep));
    CBxDP->setCurrentIndex(index);
}

// ---------------------------------------------------------------- sizing

void TFrmMain::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    // The width rule here; the proportion once the page shown has its new
    // size (the pages are laid out after the window's own resize).
    if (width() < MinimumWidth)
        resize(MinimumWidth, height());
}

void TFrmMain::FormResize()
{
    if (width() < MinimumWidth) {
        resize(MinimumWidth, height());
        return;
    }
    if (!isVisible())
        return;
    const int h = MimicHeightFor(PgCMain->currentWidget()->width());
    const int clientHeight = PgCMain->currentWidget()->height();
    if (clientHeight < h) {
        pnlDispFill->setFixedHeight(0);
        // The window grows once the layout has settled: resizing it from
        // inside the resize of one of its pages would act on stale sizes.
        if (!FGrowPending) {
            FGrowPending = true;
            QTimer::singleShot(0, this, [this] {
                FGrowPending = false;
                const QWidget *page = PgCMain->currentWidget();
                const int need = MimicHeightFor(page->width()) - page->height();
                if (need > 0)
                    resize(width(), height() + need);
            });
        }
    } else {
        pnlDispFill->setFixedHeight(clientHeight - h);
    }
}

// ---------------------------------------------------------------- keys

bool TFrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Resize && Watched == PgCMain->currentWidget()) {
        FormResize();
        return false;
    }
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(Watched);
        // Seen once, at the control that has the focus (the event then travels
        // up through the parents, which must not act on it again).
        const QWidget *focus = QApplication::focusWidget();
        if (w->window() == this && (w == focus || (!focus && w == this))) {
            auto *k = static_cast<QKeyEvent *>(Event);
            if (FormKeyDown(k->key(), k->modifiers()))
                return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TFrmMain::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    if (PageShown() != TSLog || !ChartKeyHandler)
        return false;
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return ChartKeyHandler(Key, Modifiers);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- about

void TFrmMain::About1Click() { FrmAbout()->exec(); }
