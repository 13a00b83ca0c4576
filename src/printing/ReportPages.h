// Pages of the settings report and of the chart, painted on any paged device:
// the printer chosen in the print dialog, a PDF file from the window, or a
// PDF file from z810ctl. Needs Qt Gui (fonts, painter), never widgets; a
// program without a display runs it on the offscreen platform.
#pragma once

#include <QByteArrayList>
#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QPagedPaintDevice;
class QPainter;

// Paints a PDF with Paint into memory, where writing cannot fail half-way,
// then saves it through the checked whole-file writer, which replaces Path
// only once every byte is on the disk. Paint returns false with its reason
// when it cannot paint. Title becomes the document's title when given.
bool WritePdfFile(const QString &Path, QString *Error,
                  const std::function<bool(QPagedPaintDevice &, QString &)> &Paint,
                  const QString &Title = {});

// The report's font: Courier New where it is installed, else the system's
// fixed-width font; 10 points.
QFont ReportFont();

// The title block at the top of every printed page (and "Page N of M" at its
// foot): what was printed, from which indicator, and when.
struct PageTitle
{
    QString Heading; // "Z810 Settings Report", "Z810 Weight Log"
    // The indicator's; an empty one prints as "-".
    QByteArray SerialNumber;
    QByteArray FirmwareVersion;
    QByteArray UnitId;
    // A further line under the indicator's (the log's start); may be empty.
    QString Note;
    QDateTime Printed;
};
// The block's lines as they print: Heading and "Printed yyyy-MM-dd hh:mm",
// "Indicator SN %1   Version %2   ID %3", then Note when there is one.
QStringList PageTitleLines(const PageTitle &Title);
// "Page 2 of 5".
QString PageNumberText(int Page, int Pages);

// The lines as printed: three empty lines, then each report line after five
// blanks. Report lines are single bytes of the indicator's code page.
QStringList PrintedReportLines(const QByteArrayList &Report);

// Paints Lines from the top of the page's paint area, one line each at the
// font's line spacing, starting a new page whenever the next line would not
// fit. When the widest line is wider than the page the font shrinks to fit it
// (to 7 points at the least); a line still too wide goes on over further
// lines, indented. False with *Error set when the device cannot be painted on or refuses
// a new page; Abandon (when given) runs then, before the painter ends, so a
// printer can abort its job. *Pages gets the number of pages begun.
// With Title, every page begins with the title block and ends with "Page N
// of M"; the lines fill the space between.
bool PaintTextPages(QPagedPaintDevice &Device, const QStringList &Lines, const QFont &Font,
                    QString *Error = nullptr, int *Pages = nullptr,
                    const std::function<void()> &Abandon = {}, const PageTitle *Title = nullptr);

// Draws the chart into Area of a page opened by the caller.
using ChartPainter = std::function<void(QPainter &Painter, const QRect &Area)>;

// The chart's rectangle on a page of Width x Height device pixels: a
// twentieth of the width left and right, a tenth of the height above and
// below.
QRect ChartPageRect(int Width, int Height);

// One page with the chart drawn into ChartPageRect of the paint area. A
// painter that throws (std::exception) or a device that cannot be painted on
// gives false and *Error; Abandon (when given) runs before the painter ends,
// so that a printer aborts the job rather than print half a chart. With
// Title, the title block fills the space above the chart and "Page 1 of 1"
// the space below it.
bool PaintChartPage(QPagedPaintDevice &Device, const ChartPainter &Paint, QString *Error = nullptr,
                    const std::function<void()> &Abandon = {}, const PageTitle *Title = nullptr);

// The layout of the PDF files written without a print dialog: A4 portrait,
// 15 mm margins.
void SetPdfPageLayout(QPagedPaintDevice &Device);

// Writes the report pages to a PDF file at Path: painted in memory, then saved
// with WriteWholeFile. On failure (a page refused, a full disk) the file at
// Path is as it was, no new file is left behind, and *Error names the file
// and the system's reason.
bool WriteReportPdf(const QString &Path, const QByteArrayList &Report, QString *Error = nullptr,
                    int *Pages = nullptr, const PageTitle *Title = nullptr);
// The chart page to a PDF file at Path, likewise.
bool WriteChartPdf(const QString &Path, const ChartPainter &Paint, QString *Error = nullptr,
                   const PageTitle *Title = nullptr);
