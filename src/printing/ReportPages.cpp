#include "printing/ReportPages.h"

#include "config/FileIo.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString NotStarted = QStringLiteral("Printing could not start.");

void Fail(QString *Error, const QString &Text)
{
    if (Error)
        *Error = Text;
}

// Paints the PDF into memory, where writing cannot fail half-way, then
// saves it through the checked whole-file writer, which replaces Path only
// once every byte is on the disk.
bool WritePdf(const QString &Path, QString *Error,
              const std::function<bool(QPagedPaintDevice &, QString &)> &Paint)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    bool painted = false;
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Z810 Viewer"));
        SetPdfPageLayout(writer);
        painted = Paint(writer, error);
    } // the writer finishes the document here
    if (!painted) {
        Fail(Error, QStringLiteral("Cannot write file \"%1\". %2").arg(Path, error));
        return false;
    }
    return WriteWholeFile(Path, pdf, Error);
}

} // namespace

QFont ReportFont()
{
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Courier New")))
        font = QFont(QStringLiteral("Courier New"));
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

QStringList PrintedReportLines(const QByteArrayList &Report)
{
    QStringList lines{QString(), QString(), QString()};
    for (const QByteArray &line : Report)
        lines << QStringLiteral("     ") + QString::fromLatin1(line);
    return lines;
}

namespace {

// The smallest size the report shrinks to so that its widest line fits.
constexpr qreal SmallestPointSize = 7.0;

// Font, made smaller (down to SmallestPointSize) when the widest of Lines
// would not fit Width on Device.
QFont FittedFont(QFont Font, const QStringList &Lines, int Width, QPaintDevice &Device)
{
    qreal widest = 0;
    {
        const QFontMetricsF metrics(Font, &Device);
        for (const QString &line : Lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    if (widest <= Width || Font.pointSizeF() <= SmallestPointSize)
        return Font;
    // One step below the proportional size: advances do not scale exactly.
    const qreal fitted = std::floor(Font.pointSizeF() * Width / widest * 10.0 - 1.0) / 10.0;
    Font.setPointSizeF(std::max(SmallestPointSize, fitted));
    return Font;
}

// Line cut into pieces that fit Width; the pieces after the first are
// indented under the text of the first.
QStringList FittedPieces(const QString &Line, int Width, const QFontMetricsF &Metrics)
{
    if (Metrics.horizontalAdvance(Line) <= Width)
        return {Line};
    const QString indent(9, QLatin1Char(' '));
    QStringList pieces;
    QString rest = Line;
    QString piece;
    while (!rest.isEmpty()) {
        piece = pieces.isEmpty() ? QString() : indent;
        const qsizetype start = piece.size();
        // At least one character per piece, however narrow the page is.
        while (!rest.isEmpty() &&
               (piece.size() == start || Metrics.horizontalAdvance(piece + rest.front()) <= Width)) {
            piece += rest.front();
            rest.remove(0, 1);
        }
        pieces << piece;
    }
    return pieces;
}

} // namespace

bool PaintTextPages(QPagedPaintDevice &Device, const QStringList &Lines, const QFont &Font,
                    QString *Error, int *Pages, const std::function<void()> &Abandon)
{
    if (Pages)
        *Pages = 0;
    QPainter painter;
    if (!painter.begin(&Device)) {
        Fail(Error, NotStarted);
        return false;
    }
    const int width = Device.width();
    const int height = Device.height();
    painter.setFont(FittedFont(Font, Lines, width, Device));
    const QFontMetrics metrics = painter.fontMetrics();
    const QFontMetricsF exact(painter.font(), &Device);
    const int spacing = std::max(1, metrics.lineSpacing());
    int pages = 1;
    int y = 0;
    for (const QString &line : Lines) {
        for (const QString &piece : FittedPieces(line, width, exact)) {
            // A page takes at least one line, however small it is.
            if (y > 0 && y + spacing > height) {
                if (!Device.newPage()) {
                    if (Abandon)
                        Abandon();
                    painter.end();
                    Fail(Error, QStringLiteral("The printer refused page %1.").arg(pages + 1));
                    return false;
                }
                ++pages;
                y = 0;
            }
            if (!piece.isEmpty())
                painter.drawText(0, y + metrics.ascent(), piece);
            y += spacing;
        }
    }
    if (Pages)
        *Pages = pages;
    return painter.end();
}

QRect ChartPageRect(int Width, int Height)
{
    return QRect(QPoint(Width / 20, Height / 10),
                 QPoint(Width - Width / 20 - 1, Height - Height / 10 - 1));
}

bool PaintChartPage(QPagedPaintDevice &Device, const ChartPainter &Paint, QString *Error,
                    const std::function<void()> &Abandon)
{
    QPainter painter;
    if (!painter.begin(&Device)) {
        Fail(Error, NotStarted);
        return false;
    }
    QString failure;
    try {
        if (Paint)
            Paint(painter, ChartPageRect(Device.width(), Device.height()));
        else
            failure = QStringLiteral("There is no chart to print.");
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("The chart could not be drawn.");
    }
    if (!failure.isEmpty()) {
        if (Abandon)
            Abandon();
        painter.end();
        Fail(Error, failure);
        return false;
    }
    return painter.end();
}

void SetPdfPageLayout(QPagedPaintDevice &Device)
{
    Device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

bool WriteReportPdf(const QString &Path, const QByteArrayList &Report, QString *Error, int *Pages)
{
    return WritePdf(Path, Error, [&](QPagedPaintDevice &Device, QString &Failure) {
        return PaintTextPages(Device, PrintedReportLines(Report), ReportFont(), &Failure, Pages);
    });
}

bool WriteChartPdf(const QString &Path, const ChartPainter &Paint, QString *Error)
{
    return WritePdf(Path, Error, [&](QPagedPaintDevice &Device, QString &Failure) {
        return PaintChartPage(Device, Paint, &Failure);
    });
}
