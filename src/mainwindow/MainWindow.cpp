#include "mainwindow/MainWindow.h"

#include "finder/ui/FinderWindow.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/CalibrationCertificate.h"
#include "history/ui/CertificateDialog.h"
#include "history/ui/HistoryDialog.h"
#include "widgets/AppTitle.h"
#include "config/ui/AboutDialog.h"
#include "config/ConfigStore.h"
#include "config/ui/OptionsDialog.h"
#include "calibration/ui/CalibrationPage.h"
#include "mimic/DisplayPage.h"
#include "logging/LogJournal.h"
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
#include <QDateTime>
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

// ================================================================ window

MainWindow::MainWindow(ConfigStore &Store, UserInteraction *Ui, const QString &ProgramPath,
                   QWidget *Parent)
    : QMainWindow(Parent), m_store(Store), m_programPath(ProgramPath)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (m_programPath.isEmpty())
        m_programPath = QCoreApplication::applicationFilePath();
    if (Ui) {
        m_ui = Ui;
    } else {
        m_guiUi = std::make_unique<GuiInteraction>(this);
        m_guiUi->SetFolderStore(&m_store);
        m_ui = m_guiUi.get();
    }

    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreatePages();

    m_session = std::make_unique<ViewerSession>(m_store, *m_ui, *this);
    m_session->SetPageShown(PageKind(PageShown()));
    ViewerSession *session = m_session.get();
    connect(session, &ViewerSession::linkOpenChanged, this, &MainWindow::ConnectedChanged);
    connect(session, &ViewerSession::settingsAvailableChanged, this, &MainWindow::ShowSettingsPages);
    connect(session, &ViewerSession::settingsReplaced, this, &MainWindow::ConfigureChartFromSettings);
    connect(session, &ViewerSession::statusChanged, this, &MainWindow::StatusPanelChanged);
    connect(session, &ViewerSession::busyChanged, this, &MainWindow::BusyCursor);
    connect(session, &ViewerSession::logEndedWithLink, this, &MainWindow::StopLogging);
    connect(session, &ViewerSession::clockEditsEnded, this, &MainWindow::ClearClockEdited);
    // The Calibration page's operations lock the window while they run.
    m_calibrationPage->Attach(*m_session);
    // Every write and calibration step goes into the change history; a record
    // that fails is a warning, and the operation ends as it would without.
    // The database is opened at the first record.
    m_history = std::make_unique<HistoryStore>(HistoryStore::DefaultPath());
    m_historyRecorder = std::make_unique<HistoryRecorder>(*m_session, *m_history);
    if (Calibrator *calibration = m_calibrationPage->Calibration())
        m_historyRecorder->Watch(*calibration);
    // An open History window lists what was just recorded.
    connect(m_historyRecorder.get(), &HistoryRecorder::eventRecorded, this, [this] {
        if (m_historyDialog && m_historyDialog->isVisible())
            m_historyDialog->Reload();
    });
    m_calibrationPage->OnLockWindow = [this](bool Locked) {
        BusyCursor(Locked);
        m_pages->setEnabled(!Locked);
        m_toolBar->setEnabled(!Locked);
        for (QMenu *m : {m_fileMenu, m_instrumentMenu, m_calibrationMenu, m_helpMenu})
            m->menuAction()->setEnabled(!Locked);
    };
    m_calibrationPage->OnSettingsToControls = [this] { SettingsToControls(false); };
    m_logPage->Attach(*m_session, *m_ui);
    m_logPage->SetDecimalSeparator([this] { return m_store.GetDecimalPointChar(); });
    m_logPage->SetEditorDecimals([this] { return std::max(m_settingsPage->CBxDP->currentIndex(), 0); });
    connect(m_logPage, &LogPage::logStateChanged, this, [this] { UpdateLogButtons(); });
    m_printChart = [this](QPainter &Painter, const QRect &Area) {
        m_logPage->Chart()->PaintInto(Painter, Area);
    };
    m_calibrationPage->DecimalSeparator = [this] { return m_store.GetDecimalPointChar(); };
    m_calibrationPage->EditorDecimals = [this] { return std::max(m_settingsPage->CBxDP->currentIndex(), 0); };
    // The entry rules of both pages tidy numbers to the editor's decimals.
    const EntryRulesContext rules{m_calibrationPage->EditorDecimals, m_calibrationPage->DecimalSeparator, m_ui};
    m_settingsPage->EntryRules->SetContext(rules);
    m_calibrationPage->EntryRules->SetContext(rules);
    m_settingsPage->RunFieldExitCheck = [this](QLineEdit *Edit) { m_settingsPage->EntryRules->LeaveEdit(Edit); };
    AttachSettingsEditor();
    CommandChannel *channel = &Channel();
    connect(channel, &CommandChannel::trafficLine, m_testPage, &TerminalPage::ShowTraffic);
    connect(channel, &CommandChannel::commandSent, m_statusPanel0, &QLabel::setText);
    connect(channel, &CommandChannel::replyReceived, m_statusPanel1, &QLabel::setText);
    connect(m_testPage, &TerminalPage::commandEntered, this,
            [this](const QByteArray &Text, bool StxEtx) { Channel().SendCommand(Text, StxEtx); });
    m_testPage->SetIsPageShown([this] { return PageShown() == m_testPage; });
    m_recentFiles = new RecentFilesMenu(m_recentFilesMenu, m_store, *m_ui, this);
    // A weight log (".log") opens on the Log page, anything else as settings.
    m_recentFiles->SetOpener([this](const QString &File) {
        if (!File.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive))
        {
            if (!MayDiscardEdits(ReplaceChangesQuestion) || !m_session->OpenSettingsFile(File))
                return false;
            NoteSettingsFileOpened();
            return true;
        }
        ClickPage(m_logPage);
        return PageShown() == m_logPage && m_logPage->OpenLogFile(File);
    });
    // A passcode kept by an older version leaves the file now.
    const QStringList history = m_store.GetTerminalHistory();
    const QStringList storable = TerminalPage::StorableHistory(history);
    if (storable != history)
        m_store.SetTerminalHistory(storable);
    m_testPage->SetHistory(storable);
    connect(m_testPage, &TerminalPage::historyChanged, this,
            [this](const QStringList &History) { m_store.SetTerminalHistory(History); });
    m_testPage->SetChooseLogFile([this] {
        return m_ui->ChooseFile(true, QStringLiteral("Save Log"),
                               QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt"))
            .value_or(QString());
    });
    connect(m_testPage, &TerminalPage::saveFailed, this,
            [this](const QString &Text) { m_ui->ShowError(Text); });
    connect(m_session.get(), &ViewerSession::reconnectingChanged, this,
            &MainWindow::ReconnectingChanged);
    connect(m_session.get(), &ViewerSession::reconnected, this, &MainWindow::Reconnected);

    FormCreate();
}

MainWindow::~MainWindow()
{
    BeginClosing();
    FormDestroy();
    // The session (and with it the channel, the link and the poll thread) goes
    // before the controls it reports to; the recorder, which watches it, and
    // the History window, which reads the store, before them.
    delete m_historyDialog;
    m_historyRecorder.reset();
    m_settingsPage->Detach();
    m_session.reset();
    m_history.reset();
    // The mimics (child widgets) outlive the members; nothing they find now
    // reaches the person.
    for (FrontPanel *m : {m_displayPage->Mimic(), m_calibrationPage->CalibrationMimic})
        if (m)
            m->SetUserInteraction(nullptr);
}

void MainWindow::AttachDialogs(TransferProgressDialog *Traffic, AboutDialog *About, PasscodeDialog *Passcode)
{
    m_traffic = Traffic;
    m_about = About;
    m_passcode = Passcode;
    if (m_guiUi)
        m_guiUi->SetPasscodeDialog(Passcode);
}

TransferProgressDialog *MainWindow::FrmTraffic()
{
    if (!m_traffic)
        m_traffic = new TransferProgressDialog(this);
    return m_traffic;
}

PasscodeDialog *MainWindow::FrmPasscode()
{
    if (!m_passcode) {
        m_passcode = new PasscodeDialog(this);
        if (m_guiUi)
            m_guiUi->SetPasscodeDialog(m_passcode);
    }
    return m_passcode;
}

AboutDialog *MainWindow::FrmAbout()
{
    if (!m_about)
        m_about = new AboutDialog(this);
    return m_about;
}

// ---------------------------------------------------------------- start-up

void MainWindow::FormCreate()
{
    // 1. Caption.
    setWindowTitle(ApplicationTitle());
    // 2. The null link is in place from the session's start.
    m_closing = false;
    Channel().SetClosing(false);
    // 3 to 5. The face picture and the map files beside the program, and the
    // two mimics that show them.
    const QFileInfo program(m_programPath);
    const QString folder = program.absolutePath() + QLatin1Char('/');
    const QString base = folder + program.completeBaseName();
    const QString picture = m_store.GetBackgroundImage();
    // A name with a folder of its own is taken as it is.
    m_facePicturePath = QDir::isAbsolutePath(picture) ? picture : folder + picture;
    m_displayMapPath = base + QStringLiteral("lcd.MB2");
    m_keyMapPath = base + QStringLiteral("key.MB2");
    CreateMimics();
    // 6. There is no help file on this platform.
    // 7, 8.
    Channel().ResetChannel();
    Channel().SetMode(cmIdle);
    // 10. Window state.
    m_settingsPage->SetEditorLoaded(false);
    m_settingsPage->SetSetpointLoaded(false);
    m_session->SetSettingsSent(true);
    Channel().SetUnitAddress(99);
    // Read / Write wait while a request or a transfer holds the link.
    connect(&Channel(), &CommandChannel::busyChanged, this,
            [this] { UpdateInstrumentActions(); });
    SetTabShown(m_settingsPage, false);
    SetTabShown(m_calibrationPage, false);
    SetTabShown(m_testPage, false);
    SelectPage(m_displayPage);
    m_settingsPage->SelectFirstSubPage();
    m_settingsPage->CBxDP->setCurrentIndex(0);
    setMinimumWidth(MinimumWidth);
    RestoreGeometry();
    // 12. The connection controls in the closed state.
    m_session->SetConnected(false);
    // 13. The decimal separator.
    (m_store.GetDecimalPointChar() == '.' ? m_pointAction : m_commaAction)->setChecked(true);
    DecimalSeparatorChanged();
    // 14. The comms traffic log. The first line that cannot be written (a
    // full disk) is shown once, on this thread whichever thread wrote it.
    if (m_store.GetCommsLoggingEnabled()) {
        CommsLoggingOnWriteFailure([this](const QString &Message) {
            QMetaObject::invokeMethod(
                this, [this, Message] { m_ui->ShowError(Message); }, Qt::QueuedConnection);
        });
        CommsLoggingInit(m_store.GetCommsLoggingFile(), m_ui);
    }
}

void MainWindow::CreateMimics()
{
    m_mimicErrors = std::make_unique<MimicErrorReporter>(*m_ui, this);
    m_displayPage->CreateMimic(m_mimicErrors.get(), m_facePicturePath, m_displayMapPath, m_keyMapPath);
    connect(m_displayPage->Mimic(), &FrontPanel::keyPressed, this, &MainWindow::DisplayKeyPressed);
    m_calibrationPage->CreateMimic(m_mimicErrors.get(), m_facePicturePath, m_displayMapPath);

    m_displayLcd = std::make_unique<MimicLcd>(m_displayPage->Mimic());
    m_calibrationLcd = std::make_unique<MimicLcd>(m_calibrationPage->CalibrationMimic);
    Channel().SetDisplayLcd(m_displayLcd.get());
    Channel().SetCalibrationLcd(m_calibrationLcd.get());
    // Once a tick the Display mimic releases a key held too long.
    connect(&Channel(), &CommandChannel::ticked, m_displayPage->Mimic(), &FrontPanel::AutoReleaseTick);
}

void MainWindow::DisplayKeyPressed(int Key, bool LongPress)
{
    if (!Channel().LinkOpen()) {
        m_ui->ShowMessage(QStringLiteral("Instrument must be connected"));
        return;
    }
    Channel().SendCommand(FormatKeyCommand(Key, LongPress), false);
}

void MainWindow::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!m_shown && !Event->spontaneous()) {
        m_shown = true;
        // After the window is on screen, not inside its show.
        QTimer::singleShot(0, this, &MainWindow::FormShow);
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
    FitWhenFramed(QWidget *Window, std::function<void()> Fit, int Limit)
        : QObject(Window), m_window(Window), m_fit(std::move(Fit))
    {
        Window->installEventFilter(this);
        QTimer::singleShot(Limit, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == m_window && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize)
            && m_window->frameGeometry().size() != m_window->size()) {
            m_window->removeEventFilter(this);
            // After the event: the fit moves and resizes the window itself.
            QTimer::singleShot(0, m_window, m_fit);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_fit;
};

} // namespace

void MainWindow::FormShow()
{
    FitToScreen();
    if (frameGeometry().size() == size())
        new FitWhenFramed(this, [this] { FitToScreen(); }, 3000);
    if (m_store.GetFirstRun())
        ShowOptions();
    OfferUnfinishedJournals();
}

// ---------------------------------------------------------------- journals

void MainWindow::SetJournalFolder(const QString &Folder) { m_session->Log().SetJournalFolder(Folder); }

QString MainWindow::RecoveryQuestion(qint64 StartMs, double Duration, qint64 Samples)
{
    const QString start = QDateTime::fromMSecsSinceEpoch(StartMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const qint64 seconds = std::max<qint64>(0, qint64(Duration));
    QString span;
    if (seconds >= 3600)
        span = QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    else if (seconds >= 60)
        span = QStringLiteral("%1 min").arg(seconds / 60);
    else
        span = QStringLiteral("%1 s").arg(seconds);
    // Groups of three digits parted by a space.
    QString count = QString::number(Samples);
    for (qsizetype i = count.size() - 3; i > 0; i -= 3)
        count.insert(i, QLatin1Char(' '));
    return QStringLiteral("A log from %1 (%2, %3 %4) was not saved. Open it?")
        .arg(start, span, count, Samples == 1 ? QStringLiteral("sample") : QStringLiteral("samples"));
}

void MainWindow::OfferUnfinishedJournals()
{
    const QString folder = m_session->Log().JournalFolder();
    if (folder.isEmpty())
        return;
    for (const UnfinishedJournal &j : FindUnfinishedJournals(folder)) {
        QString error;
        if (j.SampleCount == 0) {
            LogJournal::Remove(j.Path, nullptr);
            continue;
        }
        const qint64 start =
                j.Header.Origin.StartMs >= 0 ? j.Header.Origin.StartMs
                                             : QFileInfo(j.Path).lastModified().toMSecsSinceEpoch();
        const std::optional<bool> open = m_ui->AskChoice(RecoveryQuestion(start, j.Duration, j.SampleCount),
                                                         QStringLiteral("Open"), QStringLiteral("Discard"));
        if (!open)
            continue; // asked again at the next start
        if (!*open) {
            if (!LogJournal::Remove(j.Path, &error))
                m_ui->ShowError(error);
            continue;
        }
        SetTabShown(m_logPage, true);
        ClickPage(m_logPage);
        m_logPage->OpenJournalFile(j.Path);
        return;
    }
}

void MainWindow::ShowOptions()
{
    bool accepted = false;
    {
        OptionsDialog dialog(m_store, *m_ui, this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    Channel().SetTimeoutTicks(m_store.GetActiveTimeout());
    // The traffic log starts or stops at once.
    if (accepted && m_store.GetCommsLoggingEnabled() != CommsLoggingActive()) {
        if (m_store.GetCommsLoggingEnabled())
            CommsLoggingInit(m_store.GetCommsLoggingFile(), m_ui);
        else
            CommsLoggingDestroy();
    }
}

// ---------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent *Event)
{
    if (FormCloseQuery())
        Event->accept();
    else
        Event->ignore();
}

QString MainWindow::ConfigurationNotSavedText(const QString &Reason)
{
    return QStringLiteral("The configuration could not be saved, so the options, connection "
                          "and window settings of this run are lost.\n%1")
        .arg(Reason);
}

const QString MainWindow::UnsentChangesQuestion = QStringLiteral(
    "The settings were changed and not written to the indicator or saved. Exit anyway?");
const QString MainWindow::UnsavedLogQuestion =
    QStringLiteral("The log was not saved. Exit anyway and lose it?");
const QString MainWindow::ReplaceChangesQuestion = QStringLiteral(
    "The settings were changed and not written to the indicator or saved. Open the file and "
    "lose the changes?");

bool MainWindow::MayDiscardEdits(const QString &Question)
{
    // Edits just made in the editor count as changes, whether or not the
    // status panel has caught up with them.
    if (EditorLoaded() && PageShown() == m_settingsPage)
        CheckSettingsSent();
    if (!m_statusPanel2->Red())
        return true;
    QByteArrayList lines;
    m_session->Settings().BuildSetCommands(lines);
    return lines == m_savedLines || m_ui->AskYesNo(Question);
}

void MainWindow::NoteSettingsFileOpened()
{
    // The settings are those of a file on disk: nothing of them is unsaved.
    m_savedLines.clear();
    m_session->Settings().BuildSetCommands(m_savedLines);
}

bool MainWindow::FormCloseQuery()
{
    // Ended by a signal, nobody may be there to answer.
    if (!m_terminatedBy && !MayDiscardEdits(UnsentChangesQuestion))
        return false;
    // A log with a journal may go only when the person says so; ended by a
    // signal, its journal stays to be offered at the next start.
    WeightLog &log = m_session->Log();
    if (!m_terminatedBy && !log.JournalPath().isEmpty()) {
        if (log.Unsaved() && !m_ui->AskYesNo(UnsavedLogQuestion))
            return false;
        log.FinishJournal();
    }
    SaveGeometry();
    // The store writes the file once more when it goes; a failure here is the
    // last moment the person can still be told.
    QString error;
    if (!m_store.Save(&error))
        m_ui->ShowError(ConfigurationNotSavedText(error));
    BeginClosing();
    return true;
}

void MainWindow::BeginClosing()
{
    if (m_closing)
        return;
    m_closing = true;
    m_session->StopReconnecting();
    Channel().SetClosing(true);
    if (m_guiUi)
        m_guiUi->SetQuiet(true);
    // The poll thread reads the channel: it ends before anything is freed.
    Channel().StopPolling();
}

void MainWindow::FormDestroy()
{
    // Nobody is left to be told about the last line.
    CommsLoggingOnWriteFailure(nullptr);
    CommsLoggingDestroy();
}

void MainWindow::ExitProgram() { close(); }

void MainWindow::Terminate(int Signal)
{
    if (m_terminatedBy)
        return;
    m_terminatedBy = Signal;
    // No box may wait for a person from here on.
    if (m_guiUi)
        m_guiUi->SetQuiet(true);
    m_session->StopReconnecting();
    m_session->RelockForExit();
    if (m_session->Connected())
        ToggleConnection();
    // A dialog still open (a message, the passcode, a file choice) ends as
    // cancelled.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    close();
}

// ---------------------------------------------------------------- about

void MainWindow::ShowAbout() { FrmAbout()->exec(); }

void MainWindow::ShowCertificate()
{
    Calibrator *calibration = m_calibrationPage->Calibration();
    if (!calibration || calibration->Running())
        return;
    if (!m_session->Connected()) {
        m_ui->ShowError(QStringLiteral("No instrument connected"));
        return;
    }
    CalibrationCertificate certificate;
    BusyCursor(true);
    const std::optional<QString> error =
            GatherCertificate(*m_session, *calibration, *m_history, m_store.GetCertificateTechnician(), certificate);
    BusyCursor(false);
    if (error) {
        if (!error->isEmpty())
            m_ui->ShowError(*error);
        return;
    }
    CertificateDialog dialog(certificate, *m_ui, this);
    connect(&dialog, &CertificateDialog::technicianChanged, this,
            [this](const QString &Name) { m_store.SetCertificateTechnician(Name); });
    dialog.exec();
}

void MainWindow::ShowHistory()
{
    if (!m_historyDialog) {
        m_historyDialog = new HistoryDialog(*m_history, *m_ui, this);
        m_historyDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_historyDialog->Reload();
    m_historyDialog->show();
    m_historyDialog->raise();
    m_historyDialog->activateWindow();
}
