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

} // namespace

bool WritePdfFile(const QString &Path, QString *Error,
                  const std::function<bool(QPagedPaintDevice &, QString &)> &Paint, const QString &Title)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    bool painted = false;
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Z810 Viewer"));
        if (!Title.isEmpty())
            writer.setTitle(Title);
        SetPdfPageLayout(writer);
        painted = Paint(writer, error);
    } // the writer finishes the document here
    if (!painted) {
        Fail(Error, QStringLiteral("Cannot write file \"%1\". %2").arg(Path, error));
        return false;
    }
    return WriteWholeFile(Path, pdf, Error);
}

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

// The smallest size the report shrinks to so that its widest line fits: a
// size that still reads well; longer lines go on over a further line.
constexpr qreal SmallestPointSize = 9.0;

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

// Line cut into pieces that fit Width, at a blank where one lies after some
// text (else at the last character that fits); the pieces after the first
// are indented under the text of the first.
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
        // A line that goes on breaks at its last blank, where there is one
        // after some text.
        if (!rest.isEmpty() && rest.front() != QLatin1Char(' ')) {
            const qsizetype blank = piece.lastIndexOf(QLatin1Char(' '));
            if (blank > start && !piece.left(blank).trimmed().isEmpty()) {
                rest.prepend(piece.mid(blank + 1));
                piece.truncate(blank);
            }
        }
        // The next piece starts at the text after the break.
        while (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
        pieces << piece;
    }
    return pieces;
}

} // namespace

namespace {

// Fonts of the title block and the page number: the system's general font
// (a report line's font is fixed-width; these read better proportional).
QFont TitleFont(qreal Points, bool Bold)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(Points);
    f.setBold(Bold);
    return f;
}
QFont HeadingFont() { return TitleFont(13, true); }
QFont IndicatorFont() { return TitleFont(10, false); }
QFont NoteFont() { return TitleFont(9, false); }

QString PrintedText(const PageTitle &Title)
{
    return QStringLiteral("Printed ") + Title.Printed.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString IndicatorText(const PageTitle &Title)
{
    const auto shown = [](const QByteArray &Text) {
        return Text.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(Text);
    };
    return QStringLiteral("Indicator SN %1   Version %2   ID %3")
        .arg(shown(Title.SerialNumber), shown(Title.FirmwareVersion), shown(Title.UnitId));
}

int LineHeight(const QFont &Font, QPaintDevice &Device) { return QFontMetrics(Font, &Device).lineSpacing(); }

// Height of the title block with the gap below its rule.
int TitleBlockHeight(const PageTitle &Title, QPaintDevice &Device)
{
    const int gap = LineHeight(NoteFont(), Device) / 2;
    int h = LineHeight(HeadingFont(), Device) + LineHeight(IndicatorFont(), Device);
    if (!Title.Note.isEmpty())
        h += LineHeight(NoteFont(), Device);
    return h + 2 * gap;
}

// Height of the page number line with the gap above it.
int FooterHeight(QPaintDevice &Device) { return LineHeight(NoteFont(), Device) * 3 / 2; }

// The title block from the top of Area, and the page number at its foot.
void PaintTitleBlock(QPainter &Painter, const QRect &Area, const PageTitle &Title, int Page, int Pages)
{
    QPaintDevice &device = *Painter.device();
    Painter.save();
    Painter.setPen(Qt::black);
    int y = Area.top();
    const auto line = [&](const QFont &Font, const QString &Left, const QString &Right) {
        Painter.setFont(Font);
        const int h = LineHeight(Font, device);
        const QRect row(Area.left(), y, Area.width(), h);
        Painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, Left);
        if (!Right.isEmpty()) {
            Painter.setFont(NoteFont());
            Painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, Right);
        }
        y += h;
    };
    line(HeadingFont(), Title.Heading, PrintedText(Title));
    line(IndicatorFont(), IndicatorText(Title), QString());
    if (!Title.Note.isEmpty())
        line(NoteFont(), Title.Note, QString());
    y += LineHeight(NoteFont(), device) / 4;
    const int rule = std::max(1, device.logicalDpiY() / 144);
    Painter.fillRect(QRect(Area.left(), y, Area.width(), rule), Qt::black);

    Painter.setFont(NoteFont());
    const int h = LineHeight(NoteFont(), device);
    Painter.drawText(QRect(Area.left(), Area.bottom() + 1 - h, Area.width(), h), Qt::AlignHCenter | Qt::AlignBottom,
                     PageNumberText(Page, Pages));
    Painter.restore();
}

} // namespace

QStringList PageTitleLines(const PageTitle &Title)
{
    QStringList lines{Title.Heading + QLatin1Char(' ') + PrintedText(Title), IndicatorText(Title)};
    if (!Title.Note.isEmpty())
        lines << Title.Note;
    return lines;
}

QString PageNumberText(int Page, int Pages) { return QStringLiteral("Page %1 of %2").arg(Page).arg(Pages); }

bool PaintTextPages(QPagedPaintDevice &Device, const QStringList &Lines, const QFont &Font,
                    QString *Error, int *Pages, const std::function<void()> &Abandon, const PageTitle *Title)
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
    const int top = Title ? TitleBlockHeight(*Title, Device) : 0;
    const int bottom = Title ? height - FooterHeight(Device) : height;
    painter.setFont(FittedFont(Font, Lines, width, Device));
    const QFontMetrics metrics = painter.fontMetrics();
    const QFontMetricsF exact(painter.font(), &Device);
    const int spacing = std::max(1, metrics.lineSpacing());
    // The pages are laid out first, so that each can say how many there are.
    QList<QStringList> pages{QStringList()};
    int y = top;
    for (const QString &line : Lines) {
        for (const QString &piece : FittedPieces(line, width, exact)) {
            // A page takes at least one line, however small it is.
            if (y > top && y + spacing > bottom) {
                pages.append(QStringList());
                y = top;
            }
            pages.last() << piece;
            y += spacing;
        }
    }
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !Device.newPage()) {
            if (Abandon)
                Abandon();
            painter.end();
            Fail(Error, QStringLiteral("The printer refused page %1.").arg(p + 1));
            return false;
        }
        if (Title)
            PaintTitleBlock(painter, QRect(0, 0, width, height), *Title, int(p + 1), int(pages.size()));
        y = top;
        for (const QString &piece : pages[p]) {
            if (!piece.isEmpty())
                painter.drawText(0, y + metrics.ascent(), piece);
            y += spacing;
        }
    }
    if (Pages)
        *Pages = int(pages.size());
    return painter.end();
}

QRect ChartPageRect(int Width, int Height)
{
    return QRect(QPoint(Width / 20, Height / 10),
                 QPoint(Width - Width / 20 - 1, Height - Height / 10 - 1));
}

bool PaintChartPage(QPagedPaintDevice &Device, const ChartPainter &Paint, QString *Error,
                    const std::function<void()> &Abandon, const PageTitle *Title)
{
    QPainter painter;
    if (!painter.begin(&Device)) {
        Fail(Error, NotStarted);
        return false;
    }
    const QRect chart = ChartPageRect(Device.width(), Device.height());
    if (Title && Paint)
        PaintTitleBlock(painter, QRect(chart.left(), 0, chart.width(), Device.height()), *Title, 1, 1);
    QString failure;
    try {
        if (Paint)
            Paint(painter, chart);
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

bool WriteReportPdf(const QString &Path, const QByteArrayList &Report, QString *Error, int *Pages,
                    const PageTitle *Title)
{
    return WritePdfFile(Path, Error, [&](QPagedPaintDevice &Device, QString &Failure) {
        return PaintTextPages(Device, PrintedReportLines(Report), ReportFont(), &Failure, Pages, {}, Title);
    });
}

bool WriteChartPdf(const QString &Path, const ChartPainter &Paint, QString *Error, const PageTitle *Title)
{
    return WritePdfFile(Path, Error, [&](QPagedPaintDevice &Device, QString &Failure) {
        return PaintChartPage(Device, Paint, &Failure, {}, Title);
    });
}
