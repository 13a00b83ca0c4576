// The main window's pages and tabs, its status bar and the decimal separator
// of shown numbers.
#include "mainwindow/MainWindow.h"

#include "calibration/ui/CalibrationPage.h"
#include "config/ConfigStore.h"
#include "config/ui/AboutDialog.h"
#include "link/ui/TerminalPage.h"
#include "logging/ui/LogPage.h"
#include "mainwindow/GuiInteraction.h"
#include "mainwindow/StatusPanel.h"
#include "mimic/DisplayPage.h"
#include "session/ui/PasscodeDialog.h"
#include "session/ui/TransferProgressDialog.h"
#include "settings/ui/SettingsPage.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

// ---------------------------------------------------------------- pages

QWidget *MainWindow::PageShown() const { return m_pages->currentWidget(); }

bool MainWindow::IsTabShown(QWidget *Page) const
{
    // For a widget not in the tab widget, indexOf gives -1, and isTabVisible of -1 is false.
    return m_pages->isTabVisible(m_pages->indexOf(Page));
}

void MainWindow::SetTabShown(QWidget *Page, bool Shown)
{
    // The counter marks page changes the toolkit reports during this call as coming from code. A
    // counter rather than a flag keeps nested calls marked until the outermost one ends.
    ++m_pageChangeFromCode;
    m_pages->setTabVisible(m_pages->indexOf(Page), Shown);
    --m_pageChangeFromCode;
}

void MainWindow::SelectPage(QWidget *Page)
{
    ++m_pageChangeFromCode;
    m_pages->setCurrentWidget(Page);
    --m_pageChangeFromCode;
}

void MainWindow::ClickPage(QWidget *Page)
{
    // Unlike SelectPage, this leaves the counter alone, so the change is treated as a user's
    // click. Hidden or already current pages are ignored.
    if (!IsTabShown(Page) || m_pages->currentWidget() == Page)
        return;
    m_pages->setCurrentWidget(Page);
}

ViewerPage MainWindow::PageKind(const QWidget *Page) const
{
    if (Page == m_displayPage)
        return ViewerPage::Display;
    if (Page == m_settingsPage)
        return ViewerPage::Settings;
    if (Page == m_calibrationPage)
        return ViewerPage::Calibration;
    if (Page == m_logPage)
        return ViewerPage::Log;
    if (Page == m_testPage)
        return ViewerPage::Terminal;
    // Any other widget, including nullptr when no tab is current, maps to None.
    return ViewerPage::None;
}

void MainWindow::PageChangedByToolkit()
{
    QWidget *page = m_pages->currentWidget();
    // Also a page shown by code, or because the tab shown was hidden: the
    // session knows which page a link that opens finds.
    if (m_session)
        m_session->SetPageShown(PageKind(page));
    if (page == m_lastPage)
        return;
    if (m_lastPage == m_logPage)
        LogPageHidden();
    m_lastPage = page;
    if (page == m_logPage)
        LogPageShown();
}

void MainWindow::LogPageShown()
{
    m_printAction->setText(QStringLiteral("&Print Log"));
    UpdatePrintActions();
    m_exportCsvAction->setEnabled(true);
}

void MainWindow::LogPageHidden()
{
    m_printAction->setText(QStringLiteral("&Print Settings"));
    UpdatePrintActions();
    m_exportCsvAction->setEnabled(false);
}

void MainWindow::PageChanged()
{
    QWidget *page = m_pages->currentWidget();
    // The model holds every edit already; leaving the editor checks it
    // against the indicator's settings.
    if (page != m_settingsPage)
        CheckSettingsSent();
    if (page == m_displayPage) {
        m_session->EnterPage(ViewerPage::Display);
    } else if (page == m_calibrationPage) {
        m_session->EnterPage(ViewerPage::Calibration, [this] {
            // Sending is offered on entering Calibration only when the third status panel has text
            // and the session reports the settings as not sent.
            if (!m_statusPanel2->Text().isEmpty() && !m_session->SettingsSent()
                && m_ui->AskYesNo(QStringLiteral("Current Settings not sent to instrument.  Send now?")))
                WriteSettings();
        });
    } else if (page == m_testPage) {
        m_testPage->FocusCommand();
        m_session->EnterPage(ViewerPage::Terminal);
    } else if (page == m_settingsPage) {
        m_session->EnterPage(ViewerPage::Settings);
        // The editor is refilled from the model each time it is entered, then opens at its first
        // sub-page.
        SettingsToControls(false);
        m_settingsPage->SelectFirstSubPage();
    } else if (page == m_logPage) {
        // The chart is configured from the settings before the session enters the Log page.
        ConfigureChartFromSettings();
        m_session->EnterPage(ViewerPage::Log);
        m_logPage->FocusChart();
    }
}

// ---------------------------------------------------------------- status bar

void MainWindow::StatusPanelChanged(const QString &Text, bool SettingsSent)
{
    m_statusPanel2->SetText(Text);
    m_statusPanel2->SetSettingsSent(SettingsSent);
    // The status bar is repainted so a change of the panel's red state shows at once.
    statusBar()->update();
}

QString MainWindow::StatusPanelText(int Panel) const
{
    // Panels 0 and 1 are plain labels; any other number reads the third panel.
    switch (Panel) {
    case 0:
        return m_statusPanel0->text();
    case 1:
        return m_statusPanel1->text();
    default:
        return m_statusPanel2->Text();
    }
}

bool MainWindow::StatusPanelRed() const { return m_statusPanel2->Red(); }

// ---------------------------------------------------------------- decimal point

void MainWindow::UseDecimalPoint()
{
    // The menu check, the stored character and the refresh of every shown number change together.
    m_pointAction->setChecked(true);
    m_store.SetDecimalPointChar('.');
    DecimalSeparatorChanged();
}

void MainWindow::UseDecimalComma()
{
    m_commaAction->setChecked(true);
    m_store.SetDecimalPointChar(',');
    DecimalSeparatorChanged();
}

void MainWindow::DecimalSeparatorChanged()
{
    // The decimal-point items are rebuilt with the new character before the editor and log redraw
    // their numbers.
    m_settingsPage->FillDecimalPointItems(m_store.GetDecimalPointChar());
    m_settingsPage->DecimalPointRefresh();
    m_logPage->DecimalSeparatorChanged();
}
