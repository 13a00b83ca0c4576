// TFrmMain: the program's main window. It holds the tool bar, the main menu, a
// three-panel status bar and the page control PgCMain with its five pages
// (Display, Settings, Calibration, Log, Test). The page shown decides the
// communication mode of the command channel. The instrument-facing work
// (connecting, identifying, reading and writing settings, settings files)
// is done by the window's ViewerSession; the window implements the session's
// hooks (tabs, progress dialog, status panel, cursor) and the person's side
// (dialogs and message boxes through a UserInteraction).
#pragma once

#include "session/ViewerSession.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class GuiInteraction;
class TdatViewer;
class TFrmPasscode;
class TFrmTraffic;
class TfrmAbout;
class TTerminalPage;
class TStatusPanel;
class UserInteraction;
class TMoxMimicDisp;
class TMimicErrors;

class TFrmMain : public QMainWindow, public ViewerHooks
{
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 1017;
    static constexpr int DefaultHeight = 666;
    static constexpr int MinimumWidth = 400;
    // The front-panel mimic keeps the proportion 140 : 65 (width : height).
    static constexpr int MimicRatioWidth = 140;
    static constexpr int MimicRatioHeight = 65;
    static constexpr int MimicHeightFor(int Width)
    {
        return Width * MimicRatioHeight / MimicRatioWidth;
    }

    // Store is the configuration; Ui the way to the person (the window's own
    // message boxes and dialogs when null); ProgramPath names the program file
    // whose folder and name give the face picture and the map files (the
    // running program when empty).
    explicit TFrmMain(TdatViewer &Store, UserInteraction *Ui = nullptr,
                      const QString &ProgramPath = QString(), QWidget *Parent = nullptr);
    ~TFrmMain() override;

    // The dialogs made at start-up by the program entry; any left unset is
    // made by the window when it is first needed.
    void AttachDialogs(TFrmTraffic *Traffic, TfrmAbout *About, TFrmPasscode *Passcode);
    TFrmTraffic *FrmTraffic();
    TFrmPasscode *FrmPasscode();
    TfrmAbout *FrmAbout();

    ViewerSession &Session() { return *FSession; }
    CommandChannel &Channel() { return FSession->Channel(); }
    UserInteraction &Ui() { return *FUi; }
    TdatViewer &Store() { return FStore; }
    TTerminalPage *Terminal() const { return TSTest; }

    // Files beside the program (start-up step 3 to 5): the face picture named
    // by "BackgroundImage", and the display and key maps.
    QString FacePicturePath() const { return FFacePicturePath; }
    QString DisplayMapPath() const { return FDisplayMapPath; }
    QString KeyMapPath() const { return FKeyMapPath; }

    // --- operations of the window
    void ToggleConnection();
    void UpdateStatusPanel() { FSession->UpdateStatusPanel(); }
    void CheckSettingsSent() { FSession->CheckSettingsSent(); }
    void DecimalSeparatorChanged();
    void FillDecimalPointItems(char Separator);
    void ShowOptions();
    void UpdateLogButtons();
    // Read / Write Settings: enabled while connected (Connected, else the
    // link's state) and no request or transfer holds the link.
    void UpdateInstrumentActions(std::optional<bool> Connected = std::nullopt);

    // The settings editor binding: shows FSettings in the editor controls
    // (only the values that depend on the decimal places when ScaledOnly) and
    // copies them back. Runs through the bound controls of the Settings page.
    void SettingsToControls(bool ScaledOnly);
    void ControlsToSettingsEditor();

    // --- handlers (named after their controls)
    void PgCMainChange();
    void FormResize();
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void Connect2Click() { ToggleConnection(); }
    void ReadSettings1Click();
    void WriteSettings1Click();
    void Open1Click();
    void Save1Click();
    void Exit1Click();
    void About1Click();
    void MnuOptionsClick() { ShowOptions(); }
    void mnuDPPointClick();
    void mnuDPCommaClick();
    void TSLogShow();
    void TSLogHide();
    // A key of the Display mimic was released: "Instrument must be connected"
    // without a link, else the key command ("FPL<n>", or "FPL<n>,1" for a
    // press of 2000 ms or more).
    void DisplayKeyPressed(int Key, bool LongPress);

    // Shows or hides a page's tab; the page-change logic does not run.
    void SetTabShown(QWidget *Page, bool Shown);
    // Selects a page from code: the page-change logic does not run.
    void SelectPage(QWidget *Page);
    // Selects a page as the person does by its tab: the page-change logic runs.
    void ClickPage(QWidget *Page);
    QWidget *PageShown() const;
    bool IsTabShown(QWidget *Page) const;

    // The chart's keys on the Log page (Page Up, Page Down, Home, arrows);
    // set by the weight chart. True when the key was used.
    std::function<bool(int Key, Qt::KeyboardModifiers Modifiers)> ChartKeyHandler;

    // Text of status panel 0, 1 or 2, and whether panel 2 is drawn red.
    QString StatusPanelText(int Panel) const;
    bool StatusPanelRed() const;

    // --- window state
    bool FEditorLoaded = false;
    bool FSetpointLoaded = false;
    bool FClosing = false;
    bool FClockEdited = false;

    // --- ViewerHooks
    void ControlsToSettings() override;
    void SettingsToControls() override;
    void ConnectedChanged(bool Connected) override;
    void ShowSettingsPages(bool Visible, bool AlsoLog) override;
    void StatusPanelChanged(const QString &Text, bool SettingsSent) override;
    void ConfigureChartFromSettings() override;
    void BusyCursor(bool On) override;
    bool DisplayPageShown() const override;
    bool RunTransfer(SettingsTransfer &Transfer) override;
    void StopLogging() override;
    void ClearClockEdited() override;

    // --- controls
    QToolBar *ToolBar;
    QToolButton *ToolButton1;
    QToolButton *ToolButton2;
    QToolButton *ToolButtonDeviceFinder;
    QToolButton *ToolButton4;
    QToolButton *ToolButton6;
    QToolButton *ToolButton7;

    QMenu *File1;
    QAction *Open1;
    QAction *Save1;
    QAction *Print1;
    QAction *MnuDeviceFinder;
    QAction *Connect2;
    QAction *Exit1;
    QMenu *Edit1;
    QAction *ChartSetup;
    QAction *ClearChart1;
    QMenu *mnuDecimalPoint;
    QActionGroup *DecimalPointGroup;
    QAction *mnuDPPoint;
    QAction *mnuDPComma;
    QAction *MnuOptions;
    QMenu *In1;
    QAction *ReadSettings1;
    QAction *WriteSettings1;
    QMenu *Help1;
    QAction *About1;

    QLabel *StatusPanel0;
    QLabel *StatusPanel1;
    TStatusPanel *StatusPanel2;

    QTabWidget *PgCMain;
    QWidget *TSDisplay;
    TMoxMimicDisp *DisplayMimic = nullptr;
    QFrame *pnlDispFill;
    QWidget *TSSettings;
    QTabWidget *PgCSettings;
    QWidget *TSBuild;
    QWidget *TSOption;
    QWidget *TSSerialPorts;
    QWidget *TSSerialSettings;
    QWidget *TSSerialNet;
    QWidget *tsEthernet;
    QWidget *TSSpecial;
    QWidget *TSSetpoint;
    QWidget *TSSetpOpt;
    QWidget *TSAnalog;
    QWidget *TSClock;
    QComboBox *CBxDP;
    QWidget *TSCal;
    QGroupBox *gbxCal;
    QGroupBox *gbxMVCal;
    QGroupBox *GBxLin;
    QGroupBox *gbxBackupCal;
    QFrame *pnlDispCal;
    TMoxMimicDisp *CalibrationMimic = nullptr;
    QWidget *TSLog;
    QFrame *pnlChartHost;
    QPushButton *BtnStart;
    QPushButton *BtnStop;
    QLabel *lblCsrPos;
    TTerminalPage *TSTest;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePages();
    QWidget *CreateSettingsPage();
    QWidget *CreateCalibrationPage();
    QWidget *CreateLogPage();
    // The Display and Calibration mimics with their files, registered as the
    // channel's LCDs.
    void CreateMimics();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void PageChangedByToolkit();
    void SetConnectCaption(const QString &Caption, const QString &Hint);

    TdatViewer &FStore;
    UserInteraction *FUi = nullptr;
    std::unique_ptr<GuiInteraction> FGuiUi;
    std::unique_ptr<ViewerSession> FSession;
    QString FProgramPath;
    QString FFacePicturePath;
    QString FDisplayMapPath;
    QString FKeyMapPath;
    // The mimics' file errors, shown once each; the channel's view of their LCDs.
    std::unique_ptr<TMimicErrors> FMimicErrors;
    std::unique_ptr<LcdSink> FDisplayLcd;
    std::unique_ptr<LcdSink> FCalibrationLcd;
    QPointer<TFrmTraffic> FTraffic;
    QPointer<TfrmAbout> FAbout;
    QPointer<TFrmPasscode> FPasscode;
    // Page changes made by code (or by the tool kit when a tab is hidden) do
    // not run the page-change logic.
    int FPageChangeFromCode = 0;
    bool FInSettingsToControls = false;
    bool FShown = false;
    bool FGrowPending = false;
    QWidget *FLastPage = nullptr;
};

// The instrument status panel, drawn by the window: red with yellow text
// while it shows something and the settings are not sent, otherwise the
// button-face colour with black text; the text starts 30 pixels right of the
// left edge and 2 pixels below the top.
class TStatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget *Parent = nullptr);

    void SetText(const QString &Text);
    QString Text() const { return FText; }
    void SetSettingsSent(bool Sent);
    bool SettingsSent() const { return FSettingsSent; }
    // True while the panel is drawn red.
    bool Red() const { return !FText.isEmpty() && !FSettingsSent; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QString FText;
    bool FSettingsSent = true;
};
