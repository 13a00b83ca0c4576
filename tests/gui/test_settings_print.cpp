// File > Print and File > "Export PDF..." of the main window: when they can
// be used, the report pages (what the controls show included), the chart page
// of the Log page, and failures.
#include "MainWindowRig.h"

#include "common/ChildProcess.h"
#include "common/PdfText.h"
#include "link/ui/TerminalPage.h"
#include "printing/ReportPages.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <cstring>
#include <stdexcept>

namespace {

const QString Shots = QStringLiteral("/tmp/shots-report");

// Renders a PDF's pages to PNG files to look at, when the folder exists.
void Look(const QString &Pdf, const QString &Name)
{
    if (QFileInfo(Shots).isDir())
        pdf_text::Run(QStringLiteral("pdftoppm"), {"-r", "70", "-png", Pdf, Shots + QLatin1Char('/') + Name});
}

// The lines of a settings file with values that show in the report.
QByteArrayList SiteSettings()
{
    IndicatorSettings m;
    m.WeighMode = 2;
    m.OperatingMode = 1;
    m.DecimalPoint = 2;
    m.FullScale1 = 30000;
    m.Resolution1 = 2;
    m.FullScale2 = 60000;
    m.Resolution2 = 3;
    m.Units = 3;
    m.Ports[12].PortType = 5;
    m.Ports[12].TcpPort = 5000;
    m.Ports[12].DestAddress = "10.0.0.9";
    m.Setpoints[3] = {.SetpointType = 2, .Source = 1, .Logic = 0, .Lock = 1, .Alarm = 4, .Timing = 1,
                      .Reset = 2, .Inflight = 15, .Hysteresis = 3, .Target = -250};
    m.HeaderLines[1] = "M\xFCller, Hafen";
    m.BuzzerEnable = true;
    QByteArrayList lines;
    m.BuildSetCommands(lines);
    return lines;
}

// The printer of the print dialog: PDF pages into Path.
std::function<bool(QPrinter &)> PrintTo(const QString &Path)
{
    return [Path](QPrinter &Printer) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Path);
        SetPdfPageLayout(Printer);
        return true;
    };
}

class SettingsPrintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettingsFile(Path("site.ris"), SiteSettings()));
    }
    QString Path(const QString &Name) const { return H.Dir.filePath(Name); }
    void OpenSite()
    {
        H.Ui.Files.enqueue(Path("site.ris"));
        WindowPart<QAction>(H.W(), "openAction")->trigger();
    }

    ViewerHarness H;
};

TEST_F(SettingsPrintTest, ReportPagesFromExportAndPrintHoldTheReport)
{
    MainWindow &w = H.W();
    EXPECT_FALSE(WindowPart<QAction>(w, "printAction")->isEnabled());
    EXPECT_FALSE(WindowPart<QAction>(w, "exportPdfAction")->isEnabled());
    OpenSite();
    ASSERT_TRUE(WindowPart<QAction>(w, "printAction")->isEnabled());
    ASSERT_TRUE(WindowPart<QAction>(w, "exportPdfAction")->isEnabled());

    // A line that prints what a control shows follows the control.
    WindowPart<CalibrationPage>(w, "calibrationPage")->edtCalDirectZero->setText(QStringLiteral("0.1234"));
    const QByteArrayList report = w.SettingsReportLines();
    for (const QByteArray &line : {QByteArray("  Direct Cal mV/V Zero: 0.1234"),
                                   QByteArray("  Max2 = 600.00, e2 = 0.10"),
                                   QByteArray("  Serial UDP.O.2: Type: Net UDP Destination: 10.0.0.9:5000"),
                                   QByteArray("      Header: M\xFCller, Hafen"),
                                   QByteArray("  Buzzer enable: On")})
        EXPECT_TRUE(report.contains(line)) << line.constData();

    H.Ui.Files.enqueue(Path("export.pdf"));
    WindowPart<QAction>(w, "exportPdfAction")->trigger();
    EXPECT_EQ(H.Ui.LastProposed,
              QStringLiteral("Z810_%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const int pages = pdf_text::Pages(Path("export.pdf"));
    EXPECT_GE(pages, 2);
    // Every page: the title block (the file's settings name no indicator),
    // the report's lines exactly, "Page N of M".
    const QList<QRegularExpression> title =
        pdf_text::TitleBlock(QStringLiteral("Z810 Settings Report"), QStringLiteral("Indicator SN - Version - ID "));
    QList<QStringList> pageLines = pdf_text::PageLines(Path("export.pdf"));
    QStringList problems = pdf_text::FrameProblems(pageLines, title);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    QStringList differences = pdf_text::Differences(report, pdf_text::PageBodies(pageLines, title));
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    Look(Path("export.pdf"), QStringLiteral("window-export"));

    // Cancelling the print dialog prints nothing.
    {
        OnModal<QPrintDialog> cancel([](QPrintDialog *D) { D->reject(); });
        WindowPart<QAction>(w, "printAction")->trigger();
        EXPECT_TRUE(cancel.Seen());
    }
    w.SetPrinterChooser(PrintTo(Path("printed.pdf")));
    WindowPart<QAction>(w, "printAction")->trigger();
    EXPECT_EQ(pdf_text::Pages(Path("printed.pdf")), pages);
    pageLines = pdf_text::PageLines(Path("printed.pdf"));
    problems = pdf_text::FrameProblems(pageLines, title);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    differences = pdf_text::Differences(report, pdf_text::PageBodies(pageLines, title));
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    Look(Path("printed.pdf"), QStringLiteral("window-printed"));
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join('\n').toStdString();
}

TEST_F(SettingsPrintTest, LogPagePrintsTheChartIntoItsRectangle)
{
    MainWindow &w = H.W();
    OpenSite();
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    ASSERT_EQ(w.PageShown(), WindowPart<LogPage>(w, "logPage"));
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Log"));
    // The window's own chart prints, empty or not, as one page with its axes.
    ASSERT_TRUE(WindowPart<QAction>(w, "printAction")->isEnabled());
    w.SetPrinterChooser(PrintTo(Path("real-chart.pdf")));
    WindowPart<QAction>(w, "printAction")->trigger();
    EXPECT_EQ(pdf_text::Pages(Path("real-chart.pdf")), 1);
    const QString chartText = pdf_text::PageLines(Path("real-chart.pdf")).value(0).join('\n');
    EXPECT_TRUE(chartText.contains(QStringLiteral("Time (secs)"))) << chartText.toStdString();
    // The log's indicator and start head the page.
    LogOrigin origin;
    origin.SerialNumber = "81000417";
    origin.FirmwareVersion = "1.5.3";
    origin.UnitId = "SCALE1";
    origin.StartMs = QDateTime(QDate(2026, 12, 14), QTime(13, 46, 59)).toMSecsSinceEpoch();
    w.Session().Log().SetOrigin(origin);
    const QList<QRegularExpression> title =
        pdf_text::TitleBlock(QStringLiteral("Z810 Weight Log"), QStringLiteral("Indicator SN 81000417 Version 1.5.3 ID SCALE1"))
        << QRegularExpression(QStringLiteral("Log started 2026-12-14 13:46:59"));
    const auto expectFrame = [&](const QString &Pdf) {
        const QList<QStringList> lines = pdf_text::PageLines(Pdf);
        const QStringList problems = pdf_text::FrameProblems(lines, title);
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        return pdf_text::PageBodies(lines, title);
    };
    WindowPart<QAction>(w, "printAction")->trigger();
    expectFrame(Path("real-chart.pdf"));
    Look(Path("real-chart.pdf"), QStringLiteral("window-real-chart"));

    QRect area;
    QSize page;
    w.SetChartPainter([&](QPainter &P, const QRect &Area) {
        area = Area;
        page = QSize(P.device()->width(), P.device()->height());
        P.drawRect(Area);
        P.drawText(Area, Qt::AlignCenter, QStringLiteral("CHART AREA"));
    });
    w.UpdatePrintActions();
    ASSERT_TRUE(WindowPart<QAction>(w, "printAction")->isEnabled());
    w.SetPrinterChooser(PrintTo(Path("chart.pdf")));
    WindowPart<QAction>(w, "printAction")->trigger();
    EXPECT_EQ(pdf_text::Pages(Path("chart.pdf")), 1);
    EXPECT_EQ(expectFrame(Path("chart.pdf")), QList<QStringList>{{"CHART AREA"}});
    EXPECT_EQ(area, QRect(QPoint(page.width() / 20, page.height() / 10),
                          QPoint(page.width() - page.width() / 20 - 1, page.height() - page.height() / 10 - 1)));
    Look(Path("chart.pdf"), QStringLiteral("window-chart"));

    H.Ui.Files.enqueue(Path("chart-export.pdf"));
    WindowPart<QAction>(w, "exportPdfAction")->trigger();
    EXPECT_TRUE(H.Ui.LastProposed.endsWith(QStringLiteral("_log.pdf"))) << H.Ui.LastProposed.toStdString();
    EXPECT_EQ(expectFrame(Path("chart-export.pdf")), QList<QStringList>{{"CHART AREA"}});

    // A chart that fails to draw: the job is given up with the message, and an
    // export leaves no file.
    w.SetChartPainter([](QPainter &, const QRect &) { throw std::runtime_error("The chart has no data"); });
    WindowPart<QAction>(w, "printAction")->trigger();
    H.Ui.Files.enqueue(Path("failed.pdf"));
    WindowPart<QAction>(w, "exportPdfAction")->trigger();
    EXPECT_EQ(H.Ui.Texts().filter(QStringLiteral("The chart has no data")).size(), 2) << H.Ui.Texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("failed.pdf")));

    // Back on another page the report is printed again.
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_EQ(WindowPart<QAction>(w, "printAction")->text(), QStringLiteral("&Print Settings"));
    EXPECT_TRUE(WindowPart<QAction>(w, "printAction")->isEnabled());
}

TEST(SettingsPrint, ExportFileNameFromSerialNumberAndDate)
{
    const QDate date(2026, 3, 9);
    const struct { QByteArray Serial; bool Log; const char *Name; } cases[] = {
        {"81000417", false, "81000417_2026-03-09.pdf"},
        {"81000417", true, "81000417_2026-03-09_log.pdf"},
        {"", false, "Z810_2026-03-09.pdf"},
        {"A/B:C.d-\xE9", false, "A_B_C.d-__2026-03-09.pdf"},
        // Never a hidden name or one read as an option.
        {".hidden", false, "hidden_2026-03-09.pdf"},
        {"-rf", false, "rf_2026-03-09.pdf"},
        {"..-.", true, "Z810_2026-03-09_log.pdf"},
        {"/..x", false, "_..x_2026-03-09.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindow::ExportPdfFileName(c.Serial, date, c.Log), QLatin1String(c.Name)) << c.Name;
}

// The window's exports on a full disk (a file size limit in a child process):
// the file there before stays as it was, no temporary is left, and the
// message names the file and the system's reason.
TEST(WindowSaves, AFullDiskLeavesTheOldFileAndSaysWhy)
{
    QByteArrayList report;
    for (int i = 0; i < 200; ++i)
        report << "  a report line of some length, number " + QByteArray::number(i);
    const struct {
        const char *name;
        std::function<bool(const QString &Path, QString &Error)> save;
    } saves[] = {
        {"report PDF",
         [&](const QString &path, QString &error) { return WriteReportPdf(path, report, &error); }},
        {"chart PDF",
         [](const QString &path, QString &error) {
             return WriteChartPdf(path, [](QPainter &p, const QRect &r) { p.drawRect(r); }, &error);
         }},
        {"terminal log",
         [](const QString &path, QString &error) {
             TerminalPage page;
             QObject::connect(&page, &TerminalPage::saveFailed,
                              [&error](const QString &Text) { error = Text; });
             for (int i = 0; i < 100; ++i)
                 page.ShowTraffic(">>>MSV?; and a reply of some length " + QByteArray::number(i));
             return page.SaveLog(path);
         }},
    };
    for (const auto &s : saves) {
        SCOPED_TRACE(s.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.file"));
        const QByteArray old = "the previous file\n";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        const ChildOutcome full = RunInChild([&](QString &error) { return s.save(path, error); }, 600);
        ASSERT_TRUE(full.Finished);
        EXPECT_FALSE(full.Ok);
        EXPECT_EQ(full.Text, QStringLiteral("Cannot write file \"%1\". %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.file"});

        // With room the same save goes through.
        QString error;
        EXPECT_TRUE(s.save(path, error)) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 600);
    }
}

TEST(ReportPages, PagingAndLinesWiderThanThePage)
{
    QTemporaryDir dir;
    // Short pages: the report goes over several, each line once, in order.
    QByteArrayList report;
    for (int i = 1; i <= 60; ++i)
        report << "line " + QByteArray::number(i);
    // Wider than any page at the smallest size: it goes on over more lines.
    const QByteArray wide = "  Search Domain: " + QByteArray(230, 'x') + "END";
    report << wide;
    const QString path = dir.filePath(QStringLiteral("short.pdf"));
    {
        QPdfWriter writer(path);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(100, 80), QPageSize::Millimeter), QPageLayout::Portrait,
                                         QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        QString error;
        int pages = 0;
        ASSERT_TRUE(PaintTextPages(writer, PrintedReportLines(report), ReportFont(), &error, &pages))
            << error.toStdString();
        EXPECT_GE(pages, 3);
    }
    const QList<QStringList> pageLines = pdf_text::PageLines(path);
    EXPECT_EQ(pageLines.size(), pdf_text::Pages(path));
    QStringList found;
    for (const QStringList &p : pageLines)
        found += p;
    // Every page but the last is full: the same number of lines, the first
    // page three fewer below its three empty lines.
    ASSERT_GE(pageLines.size(), 3);
    EXPECT_EQ(pageLines[0].size(), pageLines[1].size() - 3);
    for (qsizetype i = 2; i + 1 < pageLines.size(); ++i)
        EXPECT_EQ(pageLines[i].size(), pageLines[1].size()) << "page " << i + 1;
    ASSERT_GE(found.size(), 62);
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(found[i - 1], QStringLiteral("line %1").arg(i));
    EXPECT_EQ(found.mid(60).join(QString()).remove(QLatin1Char(' ')),
              QString::fromLatin1(wide).remove(QLatin1Char(' ')));
    Look(path, QStringLiteral("short-pages"));
}

} // namespace
