// File > Print and File > "Export PDF..." of the main window: the settings
// report as text pages and the Log page's chart on one page.
#include "mainwindow/MainWindow.h"

#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "calibration/ui/CalibrationPage.h"
#include "logging/ui/LogPage.h"
#include "settings/ui/SettingsPage.h"
#include "printing/ReportPages.h"
#include "session/ViewerSession.h"
#include "settings/SettingsReport.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

namespace {

const QString PdfFileFilter = QStringLiteral("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*");

} // namespace

void MainWindow::UpdatePrintActions()
{
    // Before the session exists, the actions are left as they are.
    if (!m_session)
        return;
    // On the Log page, printing needs a chart; on any other page it needs the settings pages
    // shown.
    const bool on = PageShown() == m_logPage ? bool(m_printChart) : m_session->SettingsPagesVisible();
    m_printAction->setEnabled(on);
    m_exportPdfAction->setEnabled(on);
}

QByteArrayList MainWindow::SettingsReportLines()
{
    const IndicatorSettings &settings = m_session->Settings();
    // ShownControlTexts gives the base. The direct calibration texts are replaced by exactly what
    // the Calibration page shows.
    ReportControlTexts controls = ShownControlTexts(settings);
    controls.DirectZero = m_calibrationPage->edtCalDirectZero->text().toLatin1();
    controls.DirectSpan = m_calibrationPage->edtCalDirectSpan->text().toLatin1();
    // The editor's choices, where the Settings page has them.
    if (const auto *buzzer = m_settingsPage->findChild<QComboBox *>(QStringLiteral("cbBuzEn")))
        controls.Buzzer = buzzer->currentText().toLatin1();
    if (const auto *dhcp = m_settingsPage->findChild<QComboBox *>(QStringLiteral("cbEthDHCP")))
        controls.Dhcp = dhcp->currentText().toLatin1();
    QByteArrayList lines;
    BuildSettingsReport(settings, controls, m_store.GetDecimalPointChar(), lines);
    return lines;
}

QString MainWindow::ExportPdfFileName(const QByteArray &SerialNumber, const QDate &Date, bool Log)
{
    QString serial;
    for (const char c : SerialNumber) {
        // Only ASCII letters, digits, '-' and '.' are kept; every other byte becomes '_'. For
        // example, ".-X 1" becomes ".-X_1", then loses its leading ".-" to give "X_1".
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '.';
        serial += plain ? QLatin1Char(c) : QLatin1Char('_');
    }
    // A leading dot would hide the file, a leading dash read as an option.
    while (serial.startsWith(QLatin1Char('.')) || serial.startsWith(QLatin1Char('-')))
        serial.remove(0, 1);
    // When nothing is left, for example a serial of only dots, the fixed name is used.
    if (serial.isEmpty())
        serial = QStringLiteral("Z810");
    return serial + QLatin1Char('_') + Date.toString(QStringLiteral("yyyy-MM-dd")) +
           (Log ? QStringLiteral("_log.pdf") : QStringLiteral(".pdf"));
}

PageTitle MainWindow::PrintTitle(bool Log) const
{
    PageTitle t;
    t.Printed = QDateTime::currentDateTime();
    if (!Log) {
        const IndicatorSettings &settings = m_session->Settings();
        t.Heading = QStringLiteral("Z810 Settings Report");
        t.SerialNumber = settings.SerialNumber;
        t.FirmwareVersion = settings.FirmwareVersion;
        t.UnitId = settings.UnitId;
        return t;
    }
    const WeightLog &log = m_session->Log();
    const LogOrigin &origin = log.Origin();
    t.Heading = QStringLiteral("Z810 Weight Log");
    t.SerialNumber = origin.SerialNumber;
    t.FirmwareVersion = origin.FirmwareVersion;
    t.UnitId = origin.UnitId;
    // A start time of 0 or more is a recorded start. A negative one with entries in the store
    // means the log came from a file. An empty log with no start gets no note.
    if (origin.StartMs >= 0)
        t.Note = QStringLiteral("Log started ")
                 + QDateTime::fromMSecsSinceEpoch(origin.StartMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (!log.Store().Empty())
        t.Note = QStringLiteral("Log loaded from a file (its start is not recorded)");
    return t;
}

void MainWindow::PrintPages()
{
    const bool log = PageShown() == m_logPage;
    if (log && !m_printChart)
        return;
    // The report is taken from the controls before the printer dialog opens.
    const QByteArrayList report = log ? QByteArrayList() : SettingsReportLines();
    QPrinter printer(QPrinter::HighResolution);
    // When m_choosePrinter is set, it replaces the print dialog in choosing the printer.
    const bool chosen = m_choosePrinter ? m_choosePrinter(printer) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    BusyCursor(true);
    QString error;
    // The abort lambda lets the painting code abort the print job.
    const auto abort = [&printer] { printer.abort(); };
    const PageTitle title = PrintTitle(log);
    const bool printed = log ? PaintChartPage(printer, m_printChart, &error, abort, &title)
                             : PaintTextPages(printer, PrintedReportLines(report), ReportFont(), &error,
                                              nullptr, abort, &title);
    BusyCursor(false);
    if (!printed)
        m_ui->ShowError(error);
}

void MainWindow::ExportPdf()
{
    const bool log = PageShown() == m_logPage;
    if (log && !m_printChart)
        return;
    const QByteArrayList report = log ? QByteArrayList() : SettingsReportLines();
    // The suggested name comes from the settings' serial number, today's date, and a "_log" suffix
    // on the Log page.
    const auto file = m_ui->ChooseSaveFile(
        QStringLiteral("Export PDF"), PdfFileFilter, QStringLiteral("pdf"),
        ExportPdfFileName(m_session->Settings().SerialNumber, QDate::currentDate(), log));
    if (!file)
        return;
    BusyCursor(true);
    QString error;
    const PageTitle title = PrintTitle(log);
    // Unlike PrintPages, the report lines go to WriteReportPdf without passing through
    // PrintedReportLines.
    const bool written = log ? WriteChartPdf(*file, m_printChart, &error, &title)
                             : WriteReportPdf(*file, report, &error, nullptr, &title);
    BusyCursor(false);
    if (written)
        statusBar()->showMessage(QStringLiteral("Exported to %1").arg(*file), 5000);
    else
        m_ui->ShowError(error);
}
