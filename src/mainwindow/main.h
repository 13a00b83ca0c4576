// TFrmMain: the program's main window. It holds the actions, the tool bar, the
// main menu, a three-panel status bar and the page control PgCMain with its
// five pages (Display, Settings, Calibration, Log, Test), each a class of its
// own, and the lifetimes of the dialogs. The page shown decides the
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
class QDate;
class QPainter;
class QPrinter;
struct PageTitle;
class QLabel;
class QMenu;
class QMessageBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class GuiInteraction;
class TdatViewer;
class TFrmPasscode;
class TFrmTraffic;
class TRecentFilesMenu;
class TfrmAbout;
class TTerminalPage;
class TStatusPanel;
class UserInteraction;
class TDisplayPage;
class TSettingsPage;
class TCalibrationPage;
class TLogPage;
class TMimicErrors;

class TFrmMain : public QMainWindow, public ViewerHooks
{
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 1017;
    static constexpr int DefaultHeight = 666;
    static constexpr int MinimumWidth = 400;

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
    TRecentFilesMenu &RecentFiles() { return *FRecentFiles; }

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
    bool EditorLoaded() const;

    // The window's size and place at start: the stored ones when they are on
    // a screen, else the default size centred; never larger than the
    // screen's available area.
    void RestoreGeometry();
    // Keeps the size, place and maximised state in the configuration store.
    void SaveGeometry();
    // Shrinks and moves the shown window, frame included, into its screen's
    // available area (not while maximised or full-screen).
    void FitToScreen();
    // Question before closing while the status panel is red (settings changed,
    // neither written to the indicator nor saved to a file).
    static const QString UnsentChangesQuestion;
    // Asked before a settings file (File > Open, a recent file) replaces
    // edits not written or saved.
    static const QString ReplaceChangesQuestion;
    // True when edits not written or saved may go: there are none, or the
    // person said so to Question.
    bool MayDiscardEdits(const QString &Question);
    // After a settings file was opened: its settings count as saved.
    void NoteSettingsFileOpened();
    // The error shown when closing cannot write the configuration file.
    static QString ConfigurationNotSavedText(const QString &Reason);
    // The status bar's note after a successful Write Settings.
    static const QString SettingsWrittenNote;

    // --- handlers (named after their controls)
    void PgCMainChange();
    void Connect2Click() { ToggleConnection(); }
    void ReadSettings1Click();
    void WriteSettings1Click();
    void Open1Click();
    void Save1Click();
    // The log's samples as a CSV file (Log page).
    void ExportCsv1Click();
    // The indicator's settings (read now) against a settings file opened
    // over them, and two settings files; both only show the list.
    void CompareWithFile1Click();
    void CompareFiles1Click();
    void ShowComparison(const std::vector<SettingDifference> &Differences, const QString &FirstTitle,
                        const QString &SecondTitle);
    void Exit1Click();
    // A terminating signal (SIGHUP from a closed session, SIGTERM, ...): a
    // running transfer is cancelled, an indicator that a passcode unlocked is
    // locked again, the link closes, open dialogs are cancelled and the
    // window closes without questions, keeping its configuration. Once only;
    // the program then ends its event loop.
    void Terminate(int Signal);
    // The signal that ended the window, or 0.
    int TerminatedBy() const { return FTerminatedBy; }
    // File > Print: the settings report as text pages, or, while the Log page
    // is shown, the chart on one page; after the print dialog (ChoosePrinter).
    void Print1Click();
    // File > "Export PDF...": the same pages to a PDF file, without the print
    // dialog.
    void ExportPdf1Click();
    // Print and Export PDF are enabled while settings are present (read or
    // opened), and on the Log page while a chart can be printed.
    void UpdatePrintActions();
    // The report of the working settings, with what the editor's controls
    // show for the lines that print a control's text.
    QByteArrayList SettingsReportLines();
    // "<serial number>_<yyyy-MM-dd>.pdf" (the chart: "..._log.pdf"); "Z810"
    // stands for an empty serial number, "_" for characters a file name
    // should not hold; dots and dashes at the start are left out, so the
    // name never begins with "." (hidden) or "-".
    static QString ExportPdfFileName(const QByteArray &SerialNumber, const QDate &Date, bool Log);
    // The title block of the printed pages: the settings report names the
    // working settings' indicator, the chart its log's indicator and start.
    PageTitle PrintTitle(bool Log) const;
    // Draws the weight chart into a rectangle of a page; set by the chart.
    // While unset the Log page has nothing to print.
    std::function<void(QPainter &, const QRect &)> PrintChart;
    // The print dialog: true when the person chose a printer for Printer.
    std::function<bool(QPrinter &Printer)> ChoosePrinter;
    void About1Click();
    // The device finder; on Connect the chosen indicator is connected to.
    void MnuDeviceFinderClick();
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

    // Text of status panel 0, 1 or 2, and whether panel 2 is drawn red.
    QString StatusPanelText(int Panel) const;
    bool StatusPanelRed() const;

    // --- window state (the editor's own flags, FEditorLoaded, FSetpointLoaded
    // and FClockEdited, are kept by the Settings page)
    bool FClosing = false;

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
    std::optional<std::vector<bool>> ReviewChanges(const std::vector<SettingDifference> &Changes) override;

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
    QAction *ExportCsv1;
    QMenu *MnuRecentFiles;
    QAction *Print1;
    QAction *ExportPdf1;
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
    QAction *CompareWithFile1;
    QAction *CompareFiles1;
    QMenu *Help1;
    QAction *About1;

    QLabel *StatusPanel0;
    QLabel *StatusPanel1;
    TStatusPanel *StatusPanel2;

    QTabWidget *PgCMain;
    TDisplayPage *TSDisplay;
    TSettingsPage *TSSettings;
    TCalibrationPage *TSCal;
    TLogPage *TSLog;
    TTerminalPage *TSTest;

protected:

    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePages();
    // The Display and Calibration mimics with their files, registered as the
    // channel's LCDs.
    void CreateMimics();
    // The Settings page's binding to FSettings and to the Calibration page.
    void AttachSettingsEditor();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    // Stops reception and polling before anything is freed; once.
    void BeginClosing();
    void FormDestroy();
    void PageChangedByToolkit();
    void SetConnectCaption(const QString &Caption, const QString &Hint);
    // A lost link: the notice and the status bar say so while the session
    // retries; once it is open again the page shown takes its mode again.
    void ReconnectingChanged(bool Reconnecting, const QString &Text);
    void Reconnected();
    // At least 128 wide, and as wide as its caption needs.
    static void FitToolButton(QToolButton *Button);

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
    // File > "Recent Files".
    TRecentFilesMenu *FRecentFiles = nullptr;
    // The notice shown while a lost link is being opened again (not modal).
    QPointer<QMessageBox> FReconnectNotice;
    // Page changes made by code (or by the tool kit when a tab is hidden) do
    // not run the page-change logic.
    int FPageChangeFromCode = 0;
    bool FShown = false;
    // The settings lines last saved to a file: closing asks nothing while
    // the settings are still those.
    QByteArrayList FSavedLines;
    QWidget *FLastPage = nullptr;
    int FTerminatedBy = 0;
    // The Settings or Calibration page shown when the pages were last hidden.
    QWidget *FPageAtLoss = nullptr;
};
