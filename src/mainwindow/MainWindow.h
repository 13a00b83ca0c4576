// MainWindow: the program's main window. It holds the actions, the tool bar, the
// main menu, a three-panel status bar and the page control m_pages with its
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
#include <array>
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
class ConfigStore;
class PasscodeDialog;
class TransferProgressDialog;
class RecentFilesMenu;
class AboutDialog;
class TerminalPage;
class StatusPanel;
class UserInteraction;
class DisplayPage;
class SettingsPage;
class CalibrationPage;
class LogPage;
class MimicErrorReporter;
class HistoryStore;
class HistoryRecorder;
class HistoryDialog;
class CertificateDialog;

class MainWindow : public QMainWindow, public ViewerHooks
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
    explicit MainWindow(ConfigStore &Store, UserInteraction *Ui = nullptr,
                      const QString &ProgramPath = QString(), QWidget *Parent = nullptr);
    ~MainWindow() override;

    // The dialogs made at start-up by the program entry; any left unset is
    // made by the window when it is first needed.
    void AttachDialogs(TransferProgressDialog *Traffic, AboutDialog *About, PasscodeDialog *Passcode);
    TransferProgressDialog *FrmTraffic();
    PasscodeDialog *FrmPasscode();
    AboutDialog *FrmAbout();

    ViewerSession &Session() { return *m_session; }
    CommandChannel &Channel() { return m_session->Channel(); }
    UserInteraction &Ui() { return *m_ui; }
    ConfigStore &Store() { return m_store; }
    TerminalPage *Terminal() const { return m_testPage; }
    RecentFilesMenu &RecentFiles() { return *m_recentFiles; }
    // The change history the window records its writes and calibration steps
    // into (HistoryStore::DefaultPath()), and lists in the History window.
    HistoryStore &History() { return *m_history; }

    // Files beside the program (start-up step 3 to 5): the face picture named
    // by "BackgroundImage", and the display and key maps.
    QString FacePicturePath() const { return m_facePicturePath; }
    QString DisplayMapPath() const { return m_displayMapPath; }
    QString KeyMapPath() const { return m_keyMapPath; }

    // --- operations of the window
    void ToggleConnection();
    void UpdateStatusPanel() { m_session->UpdateStatusPanel(); }
    void CheckSettingsSent() { m_session->CheckSettingsSent(); }
    void DecimalSeparatorChanged();
    void ShowOptions();
    void UpdateLogButtons();
    // Read / Write Settings: enabled while connected (Connected, else the
    // link's state) and no request or transfer holds the link.
    void UpdateInstrumentActions(std::optional<bool> Connected = std::nullopt);

    // The settings editor binding: shows the working settings in the editor
    // controls (only the values that depend on the decimal places when
    // ScaledOnly). The controls write each edit into the settings themselves.
    void SettingsToControls(bool ScaledOnly);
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
    // Where the logs keep their journals, and where the window looks for
    // those left unfinished once it is shown; empty (the default): no
    // journals. The program gives LogJournal::DefaultFolder().
    void SetJournalFolder(const QString &Folder);
    // At the start: for each unfinished journal, oldest first, the question
    // whether to open it (on the Log page) or discard it; one without
    // samples is removed unasked. After an Open the rest wait for the next
    // start (the Log page holds one log).
    void OfferUnfinishedJournals();
    // "A log from 2026-12-17 14:02 (5 h 12 min, 936 000 samples) was not
    // saved. Open it?", the start in local time.
    static QString RecoveryQuestion(qint64 StartMs, double Duration, qint64 Samples);
    // Asked before closing while the log holds samples not saved.
    static const QString UnsavedLogQuestion;
    // The error shown when closing cannot write the configuration file.
    static QString ConfigurationNotSavedText(const QString &Reason);
    // The status bar's note after a successful Write Settings.
    static const QString SettingsWrittenNote;

    // --- handlers (named after their controls)
    void PageChanged();
    void ReadSettings();
    void WriteSettings();
    void OpenFile();
    void SaveFile();
    // The log's samples as a CSV file (Log page).
    void ExportCsv();
    // The indicator's settings (read now) against a settings file opened
    // over them, and two settings files; both only show the list.
    void CompareWithFile();
    void CompareFiles();
    void ShowComparison(const std::vector<SettingDifference> &Differences, const QString &FirstTitle,
                        const QString &SecondTitle);
    void ExitProgram();
    // A terminating signal (SIGHUP from a closed session, SIGTERM, ...): a
    // running transfer is cancelled, an indicator that a passcode unlocked is
    // locked again, the link closes, open dialogs are cancelled and the
    // window closes without questions, keeping its configuration. Once only;
    // the program then ends its event loop.
    void Terminate(int Signal);
    // True once the window began closing (reception and polling stopped).
    bool Closing() const { return m_closing; }
    // The signal that ended the window, or 0.
    int TerminatedBy() const { return m_terminatedBy; }
    // File > Print: the settings report as text pages, or, while the Log page
    // is shown, the chart on one page; after the print dialog (or SetPrinterChooser's).
    void PrintPages();
    // File > "Export PDF...": the same pages to a PDF file, without the print
    // dialog.
    void ExportPdf();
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
    // Painter draws the weight chart into a rectangle of a page (the chart's
    // own by default); while none is set the Log page has nothing to print.
    void SetChartPainter(std::function<void(QPainter &, const QRect &)> Painter) { m_printChart = std::move(Painter); }
    // Chooser replaces the print dialog: true when a printer was chosen for
    // Printer.
    void SetPrinterChooser(std::function<bool(QPrinter &Printer)> Chooser) { m_choosePrinter = std::move(Chooser); }
    void ShowAbout();
    // Instrument > "History...": the History window, one only, not modal.
    void ShowHistory();
    // Calibration > "Certificate...": reads the indicator's calibration and
    // its last calibration's events, then shows the certificate (modal).
    void ShowCertificate();
    // The device finder; on Connect the chosen indicator is connected to.
    void ShowDeviceFinder();
    void UseDecimalPoint();
    void UseDecimalComma();
    void LogPageShown();
    void LogPageHidden();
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

    // --- ViewerHooks
    void SettingsToControls() override;
    bool RunTransfer(SettingsTransfer &Transfer) override;
    std::optional<std::vector<bool>> ReviewChanges(const std::vector<SettingDifference> &Changes) override;

    // --- what the session tells
    // The connected or disconnected look: Test tab, Read/Write enabled, the
    // Connect button's caption and hint.
    void ConnectedChanged(bool Connected);
    // Settings and Calibration tabs (and the Log tab after a file load).
    void ShowSettingsPages(bool Visible, bool AlsoLog);
    // Status panel 2: the instrument's identity, red while settings are unsent.
    void StatusPanelChanged(const QString &Text, bool SettingsSent);
    // The weight chart's axes from the settings.
    void ConfigureChartFromSettings();
    void BusyCursor(bool On);
    // The weight log stopped with the link.
    void StopLogging();
    void ClearClockEdited();

protected:

    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    std::function<void(QPainter &, const QRect &)> m_printChart;
    std::function<bool(QPrinter &Printer)> m_choosePrinter;
    // --- window state (the editor's own flags, m_editorLoaded, m_setpointLoaded
    // and m_clockEdited, are kept by the Settings page)
    bool m_closing = false;
    // The direct calibration's zero and span as the Calibration page's edits
    // last showed them: what a text that is no number leaves in the model.
    std::array<int, 2> m_directShown{};

    // --- controls
    QToolBar *m_toolBar;
    QToolButton *m_openButton;
    QToolButton *m_saveButton;
    QToolButton *m_finderButton;
    QToolButton *m_connectButton;
    QToolButton *m_readButton;
    QToolButton *m_writeButton;

    QMenu *m_fileMenu;
    QAction *m_openAction;
    QAction *m_saveAction;
    QAction *m_exportCsvAction;
    QMenu *m_recentFilesMenu;
    QAction *m_printAction;
    QAction *m_exportPdfAction;
    QAction *m_finderAction;
    QAction *m_connectAction;
    QAction *m_exitAction;
    QMenu *m_editMenu;
    QAction *m_chartSetupAction;
    QAction *m_clearChartAction;
    QMenu *m_decimalPointMenu;
    QActionGroup *m_decimalPointGroup;
    QAction *m_pointAction;
    QAction *m_commaAction;
    QAction *m_optionsAction;
    QMenu *m_instrumentMenu;
    QAction *m_readSettingsAction;
    QAction *m_writeSettingsAction;
    QAction *m_compareWithFileAction;
    QAction *m_compareFilesAction;
    QAction *m_historyAction;
    QMenu *m_calibrationMenu;
    QAction *m_certificateAction;
    QMenu *m_helpMenu;
    QAction *m_aboutAction;

    QLabel *m_statusPanel0;
    QLabel *m_statusPanel1;
    StatusPanel *m_statusPanel2;

    QTabWidget *m_pages;
    DisplayPage *m_displayPage;
    SettingsPage *m_settingsPage;
    CalibrationPage *m_calibrationPage;
    LogPage *m_logPage;
    TerminalPage *m_testPage;

    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePages();
    // The Display and Calibration mimics with their files, registered as the
    // channel's LCDs.
    void CreateMimics();
    // The Settings page's binding to m_settings and to the Calibration page.
    void AttachSettingsEditor();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    // Stops reception and polling before anything is freed; once.
    void BeginClosing();
    void FormDestroy();
    void PageChangedByToolkit();
    // The session's name for a page of the window.
    ViewerPage PageKind(const QWidget *Page) const;
    void SetConnectCaption(const QString &Caption, const QString &Hint);
    // A lost link: the notice and the status bar say so while the session
    // retries; once it is open again the page shown takes its mode again.
    void ReconnectingChanged(bool Reconnecting, const QString &Text);
    void Reconnected();
    // At least 128 wide, and as wide as its caption needs.
    static void FitToolButton(QToolButton *Button);

    ConfigStore &m_store;
    UserInteraction *m_ui = nullptr;
    std::unique_ptr<GuiInteraction> m_guiUi;
    std::unique_ptr<ViewerSession> m_session;
    QString m_programPath;
    QString m_facePicturePath;
    QString m_displayMapPath;
    QString m_keyMapPath;
    // The mimics' file errors, shown once each; the channel's view of their LCDs.
    std::unique_ptr<MimicErrorReporter> m_mimicErrors;
    std::unique_ptr<LcdSink> m_displayLcd;
    std::unique_ptr<LcdSink> m_calibrationLcd;
    QPointer<TransferProgressDialog> m_traffic;
    QPointer<AboutDialog> m_about;
    QPointer<PasscodeDialog> m_passcode;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<HistoryRecorder> m_historyRecorder;
    QPointer<HistoryDialog> m_historyDialog;
    // File > "Recent Files".
    RecentFilesMenu *m_recentFiles = nullptr;
    // The notice shown while a lost link is being opened again (not modal).
    QPointer<QMessageBox> m_reconnectNotice;
    // Page changes made by code (or by the tool kit when a tab is hidden) do
    // not run the page-change logic.
    int m_pageChangeFromCode = 0;
    bool m_shown = false;
    // The settings lines last saved to a file: closing asks nothing while
    // the settings are still those.
    QByteArrayList m_savedLines;
    QWidget *m_lastPage = nullptr;
    int m_terminatedBy = 0;
    // The Settings or Calibration page shown when the pages were last hidden.
    QWidget *m_pageAtLoss = nullptr;
};
