// The main window's side of the instrument: connecting, reading and writing
// settings, settings files, comparisons, and the settings editor's binding.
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
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

const QString SettingsFileFilter =
    QStringLiteral("Indicator Settings (*.ris)|*.ris|All Files (*.*)|*.*");
const QString LogFileFilter = QStringLiteral("Indicator Log (*.log)|*.log|All Files (*.*)|*.*");
const QString CsvFileFilter = QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*");

} // namespace

// ---------------------------------------------------------------- connection

void MainWindow::ShowDeviceFinder()
{
    FinderWindow finder(*m_ui, this);
    // Connecting is offered only while no link is open.
    finder.SetConnectAllowed(!m_session->Connected());
    // A true result from RunDeviceFinder means another indicator was chosen in the finder, and
    // only then is a new connection started here.
    if (RunDeviceFinder(finder, m_store)) {
        // Another connection was chosen: the lost one is not retried.
        m_session->StopReconnecting();
        // StopReconnecting comes first so that ToggleConnection below does not take its early
        // return for a link still being retried.
        ToggleConnection();
    }
}

void MainWindow::ToggleConnection()
{
    // While a lost link is retried the button reads "Disconnect" and ends
    // the retries.
    if (m_session->Reconnecting()) {
        m_session->StopReconnecting();
        return;
    }
    // The session gets a factory rather than a link. The connection dialog opens only if the
    // session calls the lambda. UnitAddress is passed by reference so CreateLinkFromDialog can set
    // it for the session.
    m_session->ToggleConnection([this](int &UnitAddress) {
        return CreateLinkFromDialog(this, m_store, *m_ui, UnitAddress);
    });
}

void MainWindow::SetConnectCaption(const QString &Caption, const QString &Hint)
{
    m_connectButton->setText(Caption);
    m_connectButton->setToolTip(Hint);
    // The button is refitted after its text changes, because "&Disconnect" and "&Connect" differ
    // in width. The menu action below gets the same caption so the two always agree.
    FitToolButton(m_connectButton);
    m_connectAction->setText(Caption);
}

void MainWindow::ReconnectingChanged(bool Reconnecting, const QString &Text)
{
    if (Reconnecting) {
        SetConnectCaption(QStringLiteral("&Disconnect"),
                          QStringLiteral("Stop reconnecting to instrument"));
        statusBar()->showMessage(Text);
        // One notice box is kept. A later report while retrying only replaces its text and shows
        // it again, rather than stacking a second box.
        if (!m_reconnectNotice) {
            m_reconnectNotice = new QMessageBox(QMessageBox::Warning, windowTitle(), Text,
                                               QMessageBox::Ok, this);
            m_reconnectNotice->setObjectName(QStringLiteral("reconnectNotice"));
            m_reconnectNotice->setAttribute(Qt::WA_DeleteOnClose);
            // The box is not modal, so the main window stays usable and its Disconnect button can
            // end the retries while the warning is up.
            m_reconnectNotice->setModal(false);
            GuiInteraction::KeepTitleWhole(*m_reconnectNotice);
        }
        m_reconnectNotice->setText(Text);
        m_reconnectNotice->show();
        return;
    }
    statusBar()->clearMessage();
    if (m_reconnectNotice)
        m_reconnectNotice->close();
    // When retrying ends with a link open, the Disconnect caption stays; only a lost link gets the
    // Connect caption back.
    if (!m_session->Connected())
        SetConnectCaption(QStringLiteral("&Connect"), QStringLiteral("Connect to instrument"));
}

void MainWindow::Reconnected()
{
    // The same indicator again brings back the Settings and Calibration
    // pages: the page shown at the loss is shown again.
    if (m_pageAtLoss && m_pageAtLoss != PageShown() && IsTabShown(m_pageAtLoss))
        SelectPage(m_pageAtLoss);
    // Cleared in every case, so a later reconnection never returns to a page remembered from an
    // earlier loss.
    m_pageAtLoss = nullptr;
    // The Display page's mode and identification came with the connection;
    // any other page shown is entered again (a log stays stopped).
    if (PageShown() != m_displayPage)
        PageChanged();
}

void MainWindow::ConnectedChanged(bool Connected)
{
    // The Terminal page follows the link. Settings and Calibration are hidden on any change of
    // connection and come back only through ShowSettingsPages.
    SetTabShown(m_testPage, Connected);
    SetTabShown(m_calibrationPage, false);
    SetTabShown(m_settingsPage, false);
    UpdateInstrumentActions(Connected);
    if (Connected)
        SetConnectCaption(QStringLiteral("&Disconnect"), QStringLiteral("Disconnect from instrument"));
    else
        SetConnectCaption(QStringLiteral("&Connect"), QStringLiteral("Connect to instrument"));
    UpdateLogButtons();
}

void MainWindow::UpdateInstrumentActions(std::optional<bool> Connected)
{
    // The actions need both an open link and an idle channel. For example, Connected true with
    // Channel().Busy() true disables all three. With no argument, the session's own state is used.
    const bool on = Connected.value_or(m_session->Connected()) && !Channel().Busy();
    m_readSettingsAction->setEnabled(on);
    m_writeSettingsAction->setEnabled(on);
    m_compareWithFileAction->setEnabled(on);
}

void MainWindow::UpdateLogButtons()
{
    // A log mode other than 0 counts as logging.
    m_logPage->UpdateButtons(Channel().LinkOpen(), Channel().LogMode() != 0);
}

void MainWindow::StopLogging()
{
    // Mode 0 stops logging. The buttons are refreshed right after so they show the stopped state
    // at once.
    Channel().SetLogMode(0);
    UpdateLogButtons();
}

// ---------------------------------------------------------------- settings

void MainWindow::ReadSettings() { m_session->ReadSettings(); }

const QString MainWindow::SettingsWrittenNote =
    QStringLiteral("Settings written and saved in the indicator");

void MainWindow::WriteSettings()
{
    // The note stays in the status bar for 5000 ms and only after a write the session reports as
    // done.
    if (m_session->WriteSettings())
        statusBar()->showMessage(SettingsWrittenNote, 5000);
}

void MainWindow::OpenFile()
{
    // The page shown decides the kind of file. The Log page opens a log file, any other page a
    // settings file. A file enters the recent list only when it was opened.
    if (PageShown() == m_logPage) {
        const auto file = m_ui->ChooseFile(false, QStringLiteral("Open Indicator Log File"), LogFileFilter,
                                          QStringLiteral("log"));
        if (file && m_logPage->OpenLogFile(*file))
            m_recentFiles->Add(*file);
        return;
    }
    const auto file = m_ui->ChooseFile(false, QStringLiteral("Open Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    // The order matters. A cancelled file dialog never asks about edits, and a refused question
    // never opens the file.
    if (file && MayDiscardEdits(ReplaceChangesQuestion) && m_session->OpenSettingsFile(*file)) {
        m_recentFiles->Add(*file);
        NoteSettingsFileOpened();
    }
}

void MainWindow::SaveFile()
{
    if (PageShown() == m_logPage) {
        const auto file = m_ui->ChooseFile(true, QStringLiteral("Save Indicator Log File"), LogFileFilter,
                                          QStringLiteral("log"));
        if (file && m_logPage->SaveLogFile(*file))
            m_recentFiles->Add(*file);
        return;
    }
    const auto file = m_ui->ChooseFile(true, QStringLiteral("Save Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (file && m_session->SaveSettingsFile(*file)) {
        m_recentFiles->Add(*file);
        // The saved set commands are rebuilt from the current model. The list is emptied first so
        // no lines from an earlier save remain.
        m_savedLines.clear();
        m_session->Settings().BuildSetCommands(m_savedLines);
    }
}

void MainWindow::ExportCsv()
{
    // Exporting CSV only applies to the Log page; on any other page the command does nothing.
    if (PageShown() != m_logPage)
        return;
    const auto file = m_ui->ChooseFile(true, QStringLiteral("Export Log as CSV"), CsvFileFilter,
                                      QStringLiteral("csv"));
    if (file)
        m_logPage->ExportCsvFile(*file);
}

namespace {

// Reads a settings file for a comparison into Model; false (the error
// shown) when it cannot be read. Lines not taken are named in a warning.
bool ReadComparedFile(UserInteraction &Ui, const QString &Path, IndicatorSettings &Model)
{
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(Path, lines, &error)) {
        Ui.ShowError(error);
        return false;
    }
    // ApplyComparedFile fills Model from the lines. NotTakenLines uses its result to pick out the
    // lines that were not applied, for the warning.
    const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(Model, lines));
    if (!notTaken.isEmpty())
        Ui.ShowWarning(NotTakenMessage(Path, notTaken));
    return true;
}

} // namespace

void MainWindow::CompareWithFile()
{
    const auto file = m_ui->ChooseFile(false, QStringLiteral("Compare with Indicator Setting File"),
                                      SettingsFileFilter, QStringLiteral("ris"));
    if (!file)
        return;
    // The file is read before the indicator, so a file that cannot be read costs no read from the
    // instrument.
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(*file, lines, &error)) {
        m_ui->ShowError(error);
        return;
    }
    // The read refills the editor; edits not yet written stay.
    const bool edited = m_session->SettingsPagesVisible();
    // The editor's model is copied before the read because ReadSettings refills it. It is put back
    // only when the settings pages were shown, and the controls and sent state are then redone
    // from it.
    const IndicatorSettings editorSettings = m_session->Settings();
    if (!m_session->ReadSettings())
        return;
    if (edited) {
        // All of them, the setpoint shown included.
        m_session->Settings() = editorSettings;
        SettingsToControls();
        m_session->CheckSettingsSent();
    }
    // The file is applied on top of a copy of the indicator's settings. A setting the file lacks
    // therefore keeps the indicator's value and shows no difference.
    IndicatorSettings fromFile = m_session->InstrumentSettings();
    const QStringList notTaken = NotTakenLines(lines, ApplyComparedFile(fromFile, lines));
    if (!notTaken.isEmpty())
        m_ui->ShowWarning(NotTakenMessage(*file, notTaken));
    ShowComparison(CompareSettings(m_session->InstrumentSettings(), fromFile, m_store.GetDecimalPointChar()),
                   QStringLiteral("In the indicator"), QFileInfo(*file).fileName());
}

void MainWindow::CompareFiles()
{
    const auto first = m_ui->ChooseFile(false, QStringLiteral("Compare Setting Files: First File"),
                                       SettingsFileFilter, QStringLiteral("ris"));
    if (!first)
        return;
    const auto second = m_ui->ChooseFile(false, QStringLiteral("Compare Setting Files: Second File"),
                                        SettingsFileFilter, QStringLiteral("ris"));
    if (!second)
        return;
    // Both files start from default settings, so a setting missing in only one file is compared
    // against the default. If the first file fails, the second is not read.
    IndicatorSettings a, b;
    if (!ReadComparedFile(*m_ui, *first, a) || !ReadComparedFile(*m_ui, *second, b))
        return;
    ShowComparison(CompareSettings(a, b, m_store.GetDecimalPointChar()), QFileInfo(*first).fileName(),
                   QFileInfo(*second).fileName());
}

void MainWindow::ShowComparison(const std::vector<SettingDifference> &Differences, const QString &FirstTitle,
                              const QString &SecondTitle)
{
    // Each comparison window is non-modal and deleted when closed, so several can stay open side
    // by side.
    auto *window = new SettingsChangesDialog(SettingsChangesDialog::Comparison, Differences, FirstTitle,
                                           SecondTitle, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

std::optional<std::vector<bool>> MainWindow::ReviewChanges(const std::vector<SettingDifference> &Changes)
{
    // With review turned off in the store, or nothing changed, ViewerHooks decides. Otherwise a
    // cancelled dialog gives nullopt and an accepted one gives its ticked flags.
    if (!m_store.GetReviewBeforeWriting() || Changes.empty())
        return ViewerHooks::ReviewChanges(Changes);
    SettingsChangesDialog review(SettingsChangesDialog::Review, Changes, QStringLiteral("In the indicator"),
                               QStringLiteral("New value"), this);
    if (review.exec() != QDialog::Accepted)
        return std::nullopt;
    // "Don't ask again" is honoured only on acceptance; a cancel has already returned.
    if (review.DontAskAgain())
        m_store.SetReviewBeforeWriting(false);
    return review.Ticked();
}

void MainWindow::SettingsToControls(bool ScaledOnly) { m_settingsPage->SettingsToControls(ScaledOnly); }

bool MainWindow::EditorLoaded() const { return m_settingsPage->EditorLoaded(); }

// After a read or a settings file: everything, and the setpoint shown.
void MainWindow::SettingsToControls()
{
    m_settingsPage->SettingsToControls(false);
    // The setpoint values go to the setpoint sub-tab now selected in the editor.
    m_settingsPage->SetpointToControls(m_settingsPage->SetpointTab());
}

void MainWindow::AttachSettingsEditor()
{
    m_settingsPage->DecimalSeparator = [this] { return m_store.GetDecimalPointChar(); };
    m_settingsPage->UpdateStatusPanel = [this] { UpdateStatusPanel(); };
    m_settingsPage->UnitsChanged = [this](int Index) { m_calibrationPage->ShowLinearisationPoints(Index); };
    // The Calibration page's values: the direct calibration in mV/V with the
    // system's decimal mark, the span weight scaled, the linearisation list.
    m_settingsPage->ShowCalibrationValues = [this](bool ScaledOnly) {
        const IndicatorSettings &s = m_session->Settings();
        if (!ScaledOnly) {
            const QLocale locale;
            // Shown, not typed: nothing goes back into the model.
            const QSignalBlocker zero(m_calibrationPage->edtCalDirectZero);
            const QSignalBlocker span(m_calibrationPage->edtCalDirectSpan);
            // DirectZero and DirectSpan are held as integers in 1/10000 mV/V. For example, 20000
            // shows as "2.0000", or "2,0000" where the default locale uses a comma.
            m_calibrationPage->edtCalDirectZero->setText(locale.toString(s.DirectZero / 10000.0, 'f', 4));
            m_calibrationPage->edtCalDirectSpan->setText(locale.toString(s.DirectSpan / 10000.0, 'f', 4));
            // These remember the integers just shown. The textChanged handlers fall back to them
            // when the typed text does not parse.
            m_directShown = {s.DirectZero, s.DirectSpan};
        }
        m_calibrationPage->ShowLinearisationPoints(s.Units);
        m_calibrationPage->EdtCalWeight->setText(
            QString::fromLatin1(FormatScaled(s.CalWeight, s.DecimalPoint, m_store.GetDecimalPointChar())));
    };
    // The direct calibration in mV/V goes into the model as it is typed; a
    // text that is no number leaves the value the edit showed.
    const auto commitDirect = [this](QLineEdit *Edit, int IndicatorSettings::*Value, int Shown) {
        connect(Edit, &QLineEdit::textChanged, this, [this, Value, Shown](const QString &Text) {
            const std::optional<int> v = Calibrator::MvvToInt(Text, QLocale());
            // A pointer to member lets one helper serve both fields, and Shown picks the fallback:
            // 0 for zero, 1 for span. Parsing uses the default QLocale, the same one that
            // formatted the text. So "abc" leaves the model at the value last shown.
            m_session->Settings().*Value = v ? *v : m_directShown[Shown];
        });
    };
    commitDirect(m_calibrationPage->edtCalDirectZero, &IndicatorSettings::DirectZero, 0);
    commitDirect(m_calibrationPage->edtCalDirectSpan, &IndicatorSettings::DirectSpan, 1);
    // The status panel turns red as soon as a value differs from the
    // indicator's, not only when the page is left.
    m_settingsPage->ValueEdited = [this] {
        // An edit reaches the session only once the editor reports itself loaded.
        if (m_settingsPage->EditorLoaded())
            m_session->NoteEditedSettings();
    };
    m_settingsPage->ClockFromSystemChanged = [this](bool FromSystem) { m_session->SetClockFromSystem(FromSystem); };
    m_settingsPage->Attach(m_session->Settings());
}

void MainWindow::ShowSettingsPages(bool Visible, bool AlsoLog)
{
    // Hiding the pages while one of them is shown: remembered for a
    // reconnection to the same indicator.
    if (!Visible && (PageShown() == m_settingsPage || PageShown() == m_calibrationPage) && IsTabShown(PageShown()))
        m_pageAtLoss = PageShown();
    SetTabShown(m_settingsPage, Visible);
    SetTabShown(m_calibrationPage, Visible);
    // AlsoLog can only show the Log tab; hiding the settings pages never hides it.
    if (AlsoLog && Visible)
        SetTabShown(m_logPage, true);
    // The print actions depend on whether the settings pages are visible, so they are refreshed
    // after every change here.
    UpdatePrintActions();
}

void MainWindow::ConfigureChartFromSettings() { m_logPage->ConfigureChart(true); }

void MainWindow::ClearClockEdited() { m_settingsPage->SetClockEdited(false); }

bool MainWindow::RunTransfer(SettingsTransfer &Transfer) { return FrmTraffic()->Run(Transfer); }

void MainWindow::BusyCursor(bool On)
{
    // Qt stacks override cursors. The restore runs only when one is active, so an extra
    // BusyCursor(false) does nothing.
    if (On)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
