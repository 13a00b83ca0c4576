/*
 * Plots weight against time, and the digital channels as stairs, on a QCustomPlot. Every sample is
 * read on demand through the Source callback, whose times must ascend for the binary searches used
 * here. The custom traces map only the visible rows to pixels, thin them per pixel column and clip
 * them before drawing. The chart also handles zooming by rubber band, keys and double click,
 * right-drag panning, and two shift-click measuring cursors whose readout is emitted as text.
 * Replots are throttled while data arrives, and PaintInto replays the chart scaled into any
 * painter's rectangle.
 */
#include "mainwindow/WeightChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <QRubberBand>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

// ================================================================ numbers

QString FormatChartNumber(double Value, char Separator)
{
    // Infinity and NaN skip the grouping and are written as QString::number writes them.
    if (!std::isfinite(Value))
        return QString::number(Value);
    // Formatting the magnitude keeps the sign out of the digit grouping; the sign is put back at
    // the end. For example, -1234.5 with ',' becomes "1234.500", then "1234.5", then "1.234,5",
    // then "-1.234,5".
    QString text = QString::number(std::fabs(Value), 'f', 3);
    // At most three decimals: trailing zeros and a bare point go.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString decimals = point < 0 ? QString() : text.mid(point + 1);
    const QChar thousands = Separator == ',' ? QLatin1Char('.') : QLatin1Char(',');
    // Inserting from the right end leftwards keeps the earlier positions valid. For example,
    // "1234567" takes a mark at 4 and then at 1, giving "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, thousands);
    QString result = whole;
    if (!decimals.isEmpty())
        result += QLatin1Char(Separator) + decimals;
    // Comparing with "0" means -0.0001, which trims to "0", shows without a minus.
    if (Value < 0 && result != QLatin1String("0"))
        result.prepend(QLatin1Char('-'));
    return result;
}

QString FormatChartWeight(double Value, int Decimals, char Separator)
{
    // Unlike FormatChartNumber, exactly Decimals digits are kept. For example, 1234.5 with 2
    // decimals and ',' gives "1.234,50". The clamp keeps the precision passed to QString::number
    // within 0..6.
    Decimals = std::clamp(Decimals, 0, 6);
    if (!std::isfinite(Value))
        return QString::number(Value);
    const QString text = QString::number(std::fabs(Value), 'f', Decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QChar thousands = Separator == ',' ? QLatin1Char('.') : QLatin1Char(',');
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, thousands);
    QString result = whole;
    // A point exists exactly when Decimals is above zero.
    if (point >= 0)
        result += QLatin1Char(Separator) + text.mid(point + 1);
    // No "-0.00": a negative value that rounds to zero shows as zero.
    if (Value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        result.prepend(QLatin1Char('-'));
    return result;
}

namespace {

// Axis labels written with FormatChartNumber.
template <class Base>
class TLabelTicker : public Base
{
public:
    // The ticker holds a pointer to the chart's separator rather than a copy. A later
    // SetDecimalSeparator therefore changes the labels at the next replot without a new ticker.
    explicit TLabelTicker(const char *Separator) : FSeparator(Separator) {}

protected:
    // The locale, format character and precision arguments are ignored; every label goes through
    // FormatChartNumber.
    QString getTickLabel(double Tick, const QLocale &, QChar, int) override
    {
        return FormatChartNumber(Tick, *FSeparator);
    }

private:
    const char *FSeparator;
};

// Draws a polyline clipped to a rectangle. Points far outside the plot
// (a deep zoom) would overflow the rasteriser, so every segment is cut to
// the rectangle first (Liang-Barsky); the pieces inside are drawn.
class TClippedLine
{
public:
    TClippedLine(QCPPainter *Painter, const QRectF &Clip) : FPainter(Painter), FClip(Clip) {}
    // Destruction draws whatever piece is still pending, so a line is complete when its owner
    // leaves scope.
    ~TClippedLine() { Break(); }

    void Add(QPointF P)
    {
        // The first point after a Break only becomes FLast. Each later point clips the segment
        // from FLast. A clipped segment that starts where the current piece ends extends that
        // piece; otherwise the piece is drawn and a new one starts at the clipped start. A segment
        // wholly outside the rectangle ends the piece.
        if (FHasLast) {
            QPointF a = FLast, b = P;
            if (ClipSegment(a, b)) {
                if (FPiece.isEmpty() || FPiece.last() != a) {
                    Flush();
                    FPiece.append(a);
                }
                FPiece.append(b);
            } else {
                Flush();
            }
        }
        FLast = P;
        FHasLast = true;
    }
    // The next point starts a new line.
    void Break()
    {
        Flush();
        FHasLast = false;
    }

private:
    void Flush()
    {
        // A piece of a single point draws nothing.
        if (FPiece.size() >= 2)
            FPainter->drawPolyline(FPiece.constData(), int(FPiece.size()));
        FPiece.clear();
    }
    // The segment is A + t(B - A) for t in 0..1. Each edge gives p and q with p·t <= q. When p is
    // 0 the segment is parallel to the edge and is kept only if q >= 0. A negative p is an entry,
    // which raises t0; a positive p is an exit, which lowers t1. For example, x-clip 0..10 with A
    // (-5,5) and B (5,5): the left edge gives p -10, q -5, so t0 becomes 0.5 and A moves to (0,5).
    bool ClipSegment(QPointF &A, QPointF &B) const
    {
        const double dx = B.x() - A.x(), dy = B.y() - A.y();
        double t0 = 0, t1 = 1;
        const auto edge = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > t1)
                    return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0)
                    return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        if (!edge(-dx, A.x() - FClip.left()) || !edge(dx, FClip.right() - A.x())
            || !edge(-dy, A.y() - FClip.top()) || !edge(dy, FClip.bottom() - A.y()))
            return false;
        // Both new ends are computed from the original A, so moving A cannot shift B.
        const QPointF a = A;
        if (t1 < 1)
            B = QPointF(a.x() + t1 * dx, a.y() + t1 * dy);
        if (t0 > 0)
            A = QPointF(a.x() + t0 * dx, a.y() + t0 * dy);
        return true;
    }

    QCPPainter *FPainter;
    QRectF FClip;
    QPolygonF FPiece;
    QPointF FLast;
    bool FHasLast = false;
};

// Reduces a stream of points to at most four per pixel column (the first,
// the lowest, the highest and the last), which draws the same picture.
class TColumnReducer
{
public:
    explicit TColumnReducer(TClippedLine &Out) : FOut(Out) {}
    ~TColumnReducer() { Flush(); }

    void Add(double X, double Y)
    {
        // The column is the floor of the pixel x, so x 10.2 and x 10.9 share column 10.
        const double c = std::floor(X);
        if (FCount > 0 && c == FColumn) {
            FLast = QPointF(X, Y);
            FMin = std::min(FMin, Y);
            FMax = std::max(FMax, Y);
            ++FCount;
            return;
        }
        // A point in a new column flushes the previous column before starting its own.
        Flush();
        FColumn = c;
        FFirst = FLast = QPointF(X, Y);
        FMin = FMax = Y;
        FCount = 1;
    }
    void Break()
    {
        Flush();
        FOut.Break();
    }

private:
    void Flush()
    {
        if (FCount == 0)
            return;
        // Two points give only the first and last. With more, the extreme nearer the first point
        // comes next, then the other extreme, both at the first point's x. For example, first y 5,
        // min 2, max 6: the distances 3 and 1 send 6 before 2.
        FOut.Add(FFirst);
        if (FCount > 1) {
            if (FCount > 2) {
                // Up and down within the column, in the order the first
                // point leads into.
                const bool upFirst = std::fabs(FFirst.y() - FMin) > std::fabs(FFirst.y() - FMax);
                FOut.Add(QPointF(FFirst.x(), upFirst ? FMax : FMin));
                FOut.Add(QPointF(FFirst.x(), upFirst ? FMin : FMax));
            }
            FOut.Add(FLast);
        }
        FCount = 0;
    }

    TClippedLine &FOut;
    double FColumn = 0;
    QPointF FFirst, FLast;
    double FMin = 0, FMax = 0;
    qsizetype FCount = 0;
};

// A linear map from axis coordinates to pixels.
struct TAxisMap
{
    // Two coordToPixel calls give an origin and a scale, so each sample maps with one
    // multiply-add. For example, range 0..100 on pixels 50..850 gives Scale 8, and value 25 maps
    // to 250. A zero-width range gives Scale 0, which puts every value at Start.
    explicit TAxisMap(const QCPAxis *Axis)
    {
        const QCPRange r = Axis->range();
        Origin = r.lower;
        Start = Axis->coordToPixel(r.lower);
        const double span = r.upper - r.lower;
        Scale = span != 0 ? (Axis->coordToPixel(r.upper) - Start) / span : 0;
    }
    double operator()(double V) const { return Start + (V - Origin) * Scale; }
    double Origin, Start, Scale;
};

} // namespace

// ================================================================ traces

// What the chart's traces share: they read the chart's source, span the
// weight trace's times and cannot be selected.
class TWeightChart::TTrace : public QCPAbstractPlottable
{
public:
    explicit TTrace(TWeightChart *Chart) : QCPAbstractPlottable(Chart->xAxis, Chart->yAxis), FChart(Chart)
    {
        setSelectable(QCP::stNone);
    }

    // Returning -1 tells QCustomPlot that no point is on the trace, so clicks never select it.
    double selectTest(const QPointF &, bool, QVariant *) const override { return -1; }
    QCPRange getKeyRange(bool &Found, QCP::SignDomain) const override
    {
        // Every trace, digital ones included, reports the weight trace's first and last times with
        // a weight. Found is false when there is no Source or no weight.
        double first = 0, last = 0;
        Found = FChart->WeightTimeSpan(first, last);
        return QCPRange(first, last);
    }

protected:
    TWeightChart *FChart;
};

// The weight trace: a line through every row with a weight, drawn reduced
// per pixel column.
class TWeightChart::TWeightTrace : public TTrace
{
public:
    using TTrace::TTrace;

    QCPRange getValueRange(bool &Found, QCP::SignDomain, const QCPRange &) const override
    {
        double lo = 0, hi = 0;
        // ValueSpan covers the digital levels as well as the weights, so fitting the value axis to
        // this trace shows the stairs too.
        Found = FChart->ValueSpan(lo, hi);
        return QCPRange(lo, hi);
    }

protected:
    void draw(QCPPainter *Painter) override
    {
        if (!FChart->Source)
            return;
        const TChartView view = FChart->Source();
        const auto &times = view.Times;
        const auto &weights = view.Weights;
        // The shorter of the two arrays bounds every index, so a time without a weight slot is
        // never read.
        const qsizetype n = qsizetype(std::min(times.size(), weights.size()));
        if (n == 0)
            return;
        const QCPRange keys = keyAxis()->range();
        // The visible rows, with the row with a weight on either side so
        // that the line runs to the edges.
        qsizetype first = std::lower_bound(times.begin(), times.begin() + n, keys.lower) - times.begin();
        qsizetype last = std::upper_bound(times.begin(), times.begin() + n, keys.upper) - times.begin();
        // The pre-decrement steps back to the nearest earlier row with a weight, stopping at row 0
        // even if that row is NaN.
        while (first > 0 && std::isnan(weights[size_t(--first)])) {
        }
        while (last < n && std::isnan(weights[size_t(last)]))
            ++last;
        // The +1 turns last into an exclusive end that includes the row found. For example, rows
        // at seconds 0..9 viewed over 3..5, with no NaN: first becomes 2, last goes from 6 to 7,
        // and rows 2..6 are drawn.
        last = std::min(last + 1, n);

        const TAxisMap x(keyAxis()), y(valueAxis());
        applyDefaultAntialiasingHint(Painter);
        Painter->setPen(mPen);
        Painter->setBrush(Qt::NoBrush);
        // The rectangle is widened by 2 pixels on each side, so the cut ends fall just outside the
        // visible plot.
        TClippedLine line(Painter, QRectF(clipRect()).adjusted(-2, -2, 2, 2));
        // Columns is declared after line, so it is destroyed first. Its last column then flushes
        // into line before line draws its final piece.
        TColumnReducer columns(line);
        for (qsizetype i = first; i < last; ++i) {
            const double w = weights[size_t(i)];
            // NaN rows are skipped without a Break, so the line bridges gaps in the weight.
            if (!std::isnan(w))
                columns.Add(x(times[size_t(i)]), y(w));
        }
    }
    void drawLegendIcon(QCPPainter *Painter, const QRectF &Rect) const override
    {
        applyDefaultAntialiasingHint(Painter);
        Painter->setPen(mPen);
        Painter->drawLine(QLineF(Rect.left(), Rect.center().y(), Rect.right(), Rect.center().y()));
    }

};

// A digital trace: stairs between the levels Base and Base + 1 (times the
// chart's digital multiplier), drawn from the rows where the state changes.
class TWeightChart::TDigitalTrace : public TTrace
{
public:
    TDigitalTrace(TWeightChart *Chart, int Index) : TTrace(Chart), FIndex(Index) {}

    QCPRange getValueRange(bool &Found, QCP::SignDomain, const QCPRange &) const override
    {
        // The range is always the channel's two levels, with a base of 1 when there is no Source.
        // For example, base 2 with multiplier 0.5 gives 1..1.5.
        Found = true;
        const double m = FChart->FDigitalMultiplier;
        const double base = FChart->Source ? FChart->Source().Channels[size_t(FIndex)].Base : 1;
        return QCPRange(base * m, (base + 1) * m);
    }

protected:
    void draw(QCPPainter *Painter) override
    {
        if (!FChart->Source)
            return;
        const TChartView view = FChart->Source();
        const TChartChannelView &ch = view.Channels[size_t(FIndex)];
        const auto &times = view.Times;
        const qsizetype n = qsizetype(times.size());
        const qsizetype changes = qsizetype(std::min(ch.Rows.size(), ch.States.size()));
        // A channel of Kind 0 draws nothing. Rows lists the rows where the state changes, and
        // States holds the state from each such row.
        if (ch.Kind == 0 || n == 0 || changes == 0)
            return;
        const QCPRange keys = keyAxis()->range();
        // Rows from the one before the visible range to the one after it.
        qsizetype firstRow = std::lower_bound(times.begin(), times.end(), keys.lower) - times.begin();
        // Starting one row before the first visible row draws the stair that enters from the left
        // edge.
        firstRow = std::max<qsizetype>(firstRow - 1, 0);
        const qsizetype endRow =
            std::min<qsizetype>(std::upper_bound(times.begin(), times.end(), keys.upper) - times.begin() + 1, n);
        // The change in force at the first row.
        qsizetype j = std::upper_bound(ch.Rows.begin(), ch.Rows.begin() + changes, uint32_t(firstRow))
                      - ch.Rows.begin() - 1;
        // j is the last change at or before firstRow. For example, Rows {0,10,20} with firstRow 15
        // gives 1. When every change comes later, j is clamped to 0.
        j = std::max<qsizetype>(j, 0);

        const TAxisMap x(keyAxis()), y(valueAxis());
        const double m = FChart->FDigitalMultiplier;
        applyDefaultAntialiasingHint(Painter);
        Painter->setPen(mPen);
        Painter->setBrush(Qt::NoBrush);
        TClippedLine line(Painter, QRectF(clipRect()).adjusted(-2, -2, 2, 2));
        TColumnReducer columns(line);
        for (; j < changes; ++j) {
            // A run starts at its change row, or at firstRow when the change is earlier.
            const qsizetype from = std::max<qsizetype>(ch.Rows[size_t(j)], firstRow);
            if (from >= endRow)
                break;
            const int8_t state = ch.States[size_t(j)];
            const qsizetype next = j + 1 < changes ? qsizetype(ch.Rows[size_t(j + 1)]) : n;
            // A negative state, or a run with no rows, ends the line, so the stair shows a gap
            // there.
            if (state < 0 || next <= from) {
                columns.Break();
                continue;
            }
            // A stair runs to the next point: the next change's row when
            // that has a point, else this run's last row.
            const bool joined = j + 1 < changes && ch.States[size_t(j + 1)] >= 0 && next < n;
            const qsizetype to = joined ? next : next - 1;
            // The level is in axis units before mapping. For example, Base 3, state 1 and
            // multiplier 2 give 8.
            const double level = y((ch.Base + state) * m);
            // The two points form the tread. When joined, the next run's first point at the same x
            // gives the vertical riser.
            columns.Add(x(times[size_t(from)]), level);
            columns.Add(x(times[size_t(std::min(to, n - 1))]), level);
            if (!joined)
                columns.Break();
        }
    }
    void drawLegendIcon(QCPPainter *Painter, const QRectF &Rect) const override
    {
        applyDefaultAntialiasingHint(Painter);
        Painter->setPen(mPen);
        const double mid = Rect.center().x();
        const QPolygonF stairs{QPointF(Rect.left(), Rect.bottom() - 2), QPointF(mid, Rect.bottom() - 2),
                               QPointF(mid, Rect.top() + 2), QPointF(Rect.right(), Rect.top() + 2)};
        Painter->drawPolyline(stairs);
    }

private:
    int FIndex;
};

// ================================================================ chart

const QString TWeightChart::Hint =
    QStringLiteral("Click-drag and shift-click-drag to zoom. Double click to zoom out.");

TWeightChart::TWeightChart(QWidget *Parent) : QCustomPlot(Parent)
{
    setObjectName(QStringLiteral("Chart"));
    setToolTip(Hint);
    setFocusPolicy(Qt::StrongFocus);
    setBackground(Qt::white);
    setNoAntialiasingOnDrag(true);
    axisRect()->setBackground(Qt::white);

    // Title line on top (empty), legend at the bottom.
    plotLayout()->insertRow(0);
    FTitle = new QCPTextElement(this, QString());
    FTitle->setObjectName(QStringLiteral("ChartTitle"));
    plotLayout()->addElement(0, 0, FTitle);
    // The legend is taken out of the axis rectangle's inset layout, so it can sit in its own row
    // below the plot.
    axisRect()->insetLayout()->take(legend);
    // The legend sits in the middle of its row, between two fillers that
    // take the width it does not need.
    auto *bottom = new QCPLayoutGrid;
    plotLayout()->addElement(2, 0, bottom);
    bottom->setMargins(QMargins(6, 0, 6, 4));
    bottom->addElement(0, 0, new QCPLayoutElement(this));
    bottom->addElement(0, 1, legend);
    bottom->addElement(0, 2, new QCPLayoutElement(this));
    // The near-zero stretch keeps the legend row at its minimum height and leaves the rest to the
    // axis rectangle.
    plotLayout()->setRowStretchFactor(2, 0.001);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    // With columns-first filling, a row holds up to nine entries before the legend wraps.
    legend->setWrap(9);
    legend->setBorderPen(QPen(Qt::gray));

    yAxis->setRange(-10, 10);
    yAxis->setLabel(QStringLiteral("Weight (kg)"));
    yAxis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
    // Both tickers read FSeparator through a pointer, so the chart must outlive them.
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TLabelTicker<QCPAxisTicker>(&FSeparator)));
    xAxis->setRange(0, 100);
    xAxis->setLabel(QStringLiteral("Time (secs)"));
    FTimeTicker = QSharedPointer<QCPAxisTickerFixed>(new TLabelTicker<QCPAxisTickerFixed>(&FSeparator));
    FTimeTicker->setTickStep(10);
    // A step too fine for the axis's width takes a multiple of itself, so
    // labels never overlap.
    FTimeTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(FTimeTicker);
    xAxis->setSubTicks(false);
    xAxis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::DotLine));

    FWeight = new TWeightTrace(this);
    FWeight->setName(QStringLiteral("SeriesWeight"));
    FWeight->setPen(QPen(Qt::red, 1));
    // The weight trace starts outside the legend; ShowWeightInLegend adds it.
    FWeight->removeFromLegend();
    static const QColor colours[ChartChannelCount] = {
        QColor(0, 128, 0),   QColor(0, 0, 255),   QColor(128, 0, 0),     QColor(128, 0, 128),
        QColor(255, 255, 0), QColor(0, 255, 0),   QColor(255, 255, 255), QColor(128, 128, 0)};
    for (int i = 0; i < ChartChannelCount; ++i) {
        FDigital[size_t(i)] = new TDigitalTrace(this, i);
        FDigital[size_t(i)]->setName(QStringLiteral("SeriesDig%1").arg(i + 1));
        FDigital[size_t(i)]->setPen(QPen(colours[i], 1));
        FDigital[size_t(i)]->removeFromLegend();
    }

    // With no entries, OrderLegend hides the legend.
    OrderLegend();

    FRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    FRubberBand->hide();

    FReplotTimer.setSingleShot(true);
    FReplotTimer.setInterval(ReplotIntervalMs);
    // The timer marks the minimum gap between replots. If data arrived during the gap, its timeout
    // draws it.
    connect(&FReplotTimer, &QTimer::timeout, this, [this] {
        if (FReplotDue)
            ReplotNow();
    });
    SetTickCount();
    // UpdateSteps also sets the first digital multiplier. The initial weight range of -10..10
    // gives 20/30, about 0.667.
    UpdateSteps();
}

TWeightChart::~TWeightChart() = default;

// ---------------------------------------------------------------- axes

void TWeightChart::SetTimeMin(double Value) { xAxis->setRangeLower(Value); }
void TWeightChart::SetTimeMax(double Value) { xAxis->setRangeUpper(Value); }
void TWeightChart::SetWeightMin(double Value) { yAxis->setRangeLower(Value); }
void TWeightChart::SetWeightMax(double Value) { yAxis->setRangeUpper(Value); }
void TWeightChart::SetTimeRange(double Min, double Max) { xAxis->setRange(Min, Max); }
void TWeightChart::SetWeightRange(double Min, double Max) { yAxis->setRange(Min, Max); }
void TWeightChart::SetWeightTitle(const QString &Title) { yAxis->setLabel(Title); }

void TWeightChart::UpdateSteps()
{
    const QCPRange t = xAxis->range();
    const double span = t.upper - t.lower;
    // Without a TickStep callback, the time step keeps its last value.
    if (TickStep)
        FTimeTicker->setTickStep(TickStep(span));
    const QCPRange w = yAxis->range();
    // Each channel's stair is one thirtieth of the weight span tall. The multiplier follows the
    // range only when UpdateSteps runs; plain range setters leave it unchanged.
    FDigitalMultiplier = (w.upper - w.lower) / 30;
}

double TWeightChart::TimeIncrement() const { return FTimeTicker->tickStep(); }

void TWeightChart::SetTickCount()
{
    // About one label per 60 pixels at most.
    FTimeTicker->setTickCount(std::max(2, axisRect()->width() / 60));
}

void TWeightChart::SetComment(const QString &Text) { FTitle->setText(Text); }

QString TWeightChart::Comment() const { return FTitle->text(); }

void TWeightChart::SetDecimalSeparator(char Separator)
{
    // Any separator other than ',' becomes '.'. The tickers show it at the next replot, while the
    // cursor readout is re-emitted at once.
    FSeparator = Separator == ',' ? ',' : '.';
    EmitCursorText();
}

void TWeightChart::SetUnitsName(const QString &Name)
{
    FUnitsName = Name;
    EmitCursorText();
}

void TWeightChart::SetWeightDecimals(int Decimals)
{
    FWeightDecimals = std::clamp(Decimals, 0, 6);
    EmitCursorText();
}

// ---------------------------------------------------------------- legend

void TWeightChart::ShowWeightInLegend(bool Shown)
{
    // The name follows the legend state: "Weight" while listed, "SeriesWeight" otherwise.
    FWeight->setName(Shown ? QStringLiteral("Weight") : QStringLiteral("SeriesWeight"));
    if (Shown != legend->hasItemWithPlottable(FWeight)) {
        if (Shown)
            FWeight->addToLegend();
        else
            FWeight->removeFromLegend();
    }
    OrderLegend();
}

void TWeightChart::UpdateChannels()
{
    const TChartView view = Source ? Source() : TChartView{};
    for (int i = 0; i < ChartChannelCount; ++i) {
        const TChartChannelView &ch = view.Channels[size_t(i)];
        TDigitalTrace *t = FDigital[size_t(i)];
        // An empty title keeps the trace's current name.
        if (!ch.Title.isEmpty())
            t->setName(ch.Title);
        // Channels of Kind 0 leave the legend; all others are listed.
        const bool shown = ch.Kind != 0;
        if (shown != legend->hasItemWithPlottable(t)) {
            if (shown)
                t->addToLegend();
            else
                t->removeFromLegend();
        }
    }
    OrderLegend();
}

void TWeightChart::OrderLegend()
{
    // Entries in the order of the traces, whatever order they came in.
    std::vector<QCPAbstractLegendItem *> items;
    if (auto *item = legend->itemWithPlottable(FWeight))
        items.push_back(item);
    for (TDigitalTrace *t : FDigital)
        if (auto *item = legend->itemWithPlottable(t))
            items.push_back(item);
    // Every item is taken out, simplify() closes the gaps they leave, and the items are re-added
    // in trace order.
    for (QCPAbstractLegendItem *i : items)
        legend->take(i);
    legend->simplify();
    for (QCPAbstractLegendItem *i : items)
        legend->addElement(i);
    legend->setVisible(!items.empty());
    // The cap is lifted first, so the size hint is measured unconstrained. The legend is then
    // capped at its content size, so it does not stretch across the row between the fillers.
    legend->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize size = legend->minimumOuterSizeHint();
    legend->setMaximumSize(size.width() - legend->margins().left() - legend->margins().right(),
                           size.height() - legend->margins().top() - legend->margins().bottom());
}

QStringList TWeightChart::LegendTitles() const
{
    QStringList titles;
    // Only plottable items count, in legend order.
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i)))
            titles << item->plottable()->name();
    return titles;
}

// ---------------------------------------------------------------- data

void TWeightChart::DataAppended()
{
    // The first sample after a quiet spell is drawn at once, the rest at
    // most once per interval.
    FReplotDue = true;
    if (!FReplotTimer.isActive())
        ReplotNow();
}

void TWeightChart::ReplotNow()
{
    FReplotDue = false;
    // Every replot restarts the interval. DataAppended calls during the interval only set
    // FReplotDue, and the timeout then draws them once. Zooms and key moves restart the interval
    // too.
    FReplotTimer.start();
    ++FReplotCount;
    // rpImmediateRefresh repaints now instead of waiting for the event loop.
    replot(rpImmediateRefresh);
}

void TWeightChart::MoveTimeAxis(double Seconds)
{
    const QCPRange t = xAxis->range();
    xAxis->setRange(t.lower + Seconds, t.upper + Seconds);
}

bool TWeightChart::WeightTimeSpan(double &First, double &Last) const
{
    if (!Source)
        return false;
    const TChartView view = Source();
    const qsizetype n = qsizetype(std::min(view.Times.size(), view.Weights.size()));
    qsizetype a = 0, b = n - 1;
    while (a < n && std::isnan(view.Weights[size_t(a)]))
        ++a;
    // The b >= 0 test covers n == 0, where b starts at -1.
    while (b >= a && b >= 0 && std::isnan(view.Weights[size_t(b)]))
        --b;
    if (a >= n || b < a)
        return false;
    First = view.Times[size_t(a)];
    Last = view.Times[size_t(b)];
    return true;
}

bool TWeightChart::ValueSpan(double &Lowest, double &Highest) const
{
    if (!Source)
        return false;
    const TChartView view = Source();
    bool found = false;
    double lo = 0, hi = 0;
    const auto take = [&](double v) {
        if (std::isnan(v))
            return;
        if (!found) {
            lo = hi = v;
            found = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    for (double w : view.Weights)
        take(w);
    // A channel adds only the levels its states reach: base·m for some state 0, and (base + 1)·m
    // for some state 1. Other state values are ignored. The current FDigitalMultiplier is used, so
    // the result depends on the last UpdateSteps.
    if (!view.Times.empty()) {
        for (const TChartChannelView &ch : view.Channels) {
            if (ch.Kind == 0)
                continue;
            bool on = false, off = false;
            for (int8_t s : ch.States) {
                on = on || s == 1;
                off = off || s == 0;
            }
            if (off)
                take(ch.Base * FDigitalMultiplier);
            if (on)
                take((ch.Base + 1) * FDigitalMultiplier);
        }
    }
    Lowest = lo;
    Highest = hi;
    return found;
}

// ---------------------------------------------------------------- zoom

void TWeightChart::RememberUnzoomed()
{
    // Only the first zoom records the ranges, so UndoZoom after several zooms returns to the view
    // before the first.
    if (FZoomed)
        return;
    FUnzoomedTime = xAxis->range();
    FUnzoomedWeight = yAxis->range();
    FZoomed = true;
}

void TWeightChart::ZoomToRect(const QRect &Pixels)
{
    const QRect r = Pixels.normalized();
    // A press with no drag area is ignored.
    if (r.width() < 1 || r.height() < 1)
        return;
    RememberUnzoomed();
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    // Pixel y grows downward, so the bottom edge gives the lower weight.
    yAxis->setRange(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    ChartZoom();
}

void TWeightChart::UndoZoom()
{
    if (FZoomed) {
        xAxis->setRange(FUnzoomedTime);
        yAxis->setRange(FUnzoomedWeight);
        FZoomed = false;
    }
    // This runs even when not zoomed, so it always clears the pan flag and replots.
    ChartUndoZoom();
}

void TWeightChart::ForgetZoom()
{
    // The next zoom records fresh unzoomed ranges.
    FZoomed = false;
    FChartPanned = false;
}

void TWeightChart::ChartZoom()
{
    UpdateSteps();
    ReplotNow();
}

void TWeightChart::ChartUndoZoom()
{
    FChartPanned = false;
    UpdateSteps();
    ReplotNow();
}

void TWeightChart::ShowWeightRange(double Lowest, double Highest)
{
    // The margin is a tenth of the span on each side. For example, 0..50 gives -5..55, and a flat
    // 7..7 gives 6..8.
    const double d = (Highest - Lowest) / 10;
    // A flat trace still gets a range to be seen in.
    if (d > 0)
        yAxis->setRange(Lowest - d, Highest + d);
    else
        yAxis->setRange(Lowest - 1, Highest + 1);
}

void TWeightChart::ChartDblClick()
{
    double lo = 0, hi = 0, first = 0, last = 0;
    if (ValueSpan(lo, hi))
        ShowWeightRange(lo, hi);
    if (WeightTimeSpan(first, last))
        xAxis->setRange(first, last > first ? last : first + 1);
    ReplotNow();
}

void TWeightChart::ResetChartAxes()
{
    double lo = 0, hi = 0, first = 0, last = 0;
    if (ValueSpan(lo, hi))
        ShowWeightRange(lo, hi);
    if (WeightTimeSpan(first, last))
        xAxis->setRange(0, last > 0 ? last : 1);
    ReplotNow();
}

bool TWeightChart::ChartKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    const QCPRange t = xAxis->range(), w = yAxis->range();
    const double tenthT = (t.upper - t.lower) / 10, tenthW = (w.upper - w.lower) / 10;
    const double times = (Modifiers & Qt::ShiftModifier) ? 10 : 1;
    // PageUp keeps the middle half, so 0..100 becomes 25..75. PageDown doubles the view, so 0..100
    // becomes -50..150. The arrows move by a tenth of the span, or by the whole span with Shift.
    // Other keys return false and change nothing.
    switch (Key) {
    case Qt::Key_PageUp:
        RememberUnzoomed();
        xAxis->setRange(t.lower + 2.5 * tenthT, t.upper - 2.5 * tenthT);
        yAxis->setRange(w.lower + 2.5 * tenthW, w.upper - 2.5 * tenthW);
        ChartZoom();
        break;
    case Qt::Key_PageDown:
        RememberUnzoomed();
        xAxis->setRange(t.lower - 5 * tenthT, t.upper + 5 * tenthT);
        yAxis->setRange(w.lower - 5 * tenthW, w.upper + 5 * tenthW);
        ChartZoom();
        break;
    case Qt::Key_Home:
        ResetChartAxes();
        break;
    case Qt::Key_Left:
        MoveTimeAxis(-times * tenthT);
        break;
    case Qt::Key_Right:
        MoveTimeAxis(times * tenthT);
        break;
    case Qt::Key_Up:
        yAxis->setRange(w.lower + times * tenthW, w.upper + times * tenthW);
        break;
    case Qt::Key_Down:
        yAxis->setRange(w.lower - times * tenthW, w.upper - times * tenthW);
        break;
    default:
        return false;
    }
    ReplotNow();
    setFocus();
    return true;
}

// ---------------------------------------------------------------- cursors

QRect TWeightChart::PlotRect() const { return axisRect()->rect(); }

QPoint TWeightChart::CursorPixel(const TCursor &Cursor) const
{
    const double x = xAxis->coordToPixel(Cursor.Time), y = yAxis->coordToPixel(Cursor.Weight);
    // Clamping to ±1e6 before rounding keeps a cursor far outside a deep zoom within int range.
    const auto pixel = [](double V) { return int(std::lround(std::clamp(V, -1e6, 1e6))); };
    return QPoint(pixel(x), pixel(y));
}

TWeightChart::TCursor TWeightChart::CursorAt(QPoint Pos) const
{
    TCursor c;
    c.Shown = true;
    c.Time = xAxis->pixelToCoord(Pos.x());
    c.Weight = yAxis->pixelToCoord(Pos.y());
    if (!Source)
        return c;
    // The weight trace's sample nearest in time, when it is drawn within a
    // few pixels of the press: the cursor then reads what the indicator sent.
    const TChartView view = Source();
    const qsizetype n = qsizetype(std::min(view.Times.size(), view.Weights.size()));
    // at is the first row whose time is not before the click time.
    const qsizetype at = std::lower_bound(view.Times.begin(), view.Times.begin() + n, c.Time) - view.Times.begin();
    qsizetype best = -1;
    double bestDistance = 0;
    const auto consider = [&](qsizetype Row) {
        if (Row < 0 || Row >= n || std::isnan(view.Weights[size_t(Row)]))
            return false;
        const double d = std::fabs(view.Times[size_t(Row)] - c.Time);
        if (best < 0 || d < bestDistance) {
            best = Row;
            bestDistance = d;
        }
        return true;
    };
    // The nearest row with a weight on either side.
    for (qsizetype r = at; r < n && !consider(r); ++r) {
    }
    for (qsizetype r = at - 1; r >= 0 && !consider(r); --r) {
    }
    // Reach is the time width of 6 pixels at the current zoom; for example, 10 s per 100 pixels
    // gives 0.6 s. Only time distance is compared.
    const double reach = std::fabs(xAxis->pixelToCoord(Pos.x() + 6) - c.Time);
    if (best >= 0 && bestDistance <= reach) {
        c.Time = view.Times[size_t(best)];
        c.Weight = view.Weights[size_t(best)];
    }
    return c;
}

void TWeightChart::ChartMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)
{
    const bool shift = Modifiers & Qt::ShiftModifier;
    // A plain click clears both cursors, and a plain right press also marks the chart as panned.
    if (!shift) {
        if (Button == Qt::RightButton)
            FChartPanned = true;
        ClearCursors();
        return;
    }
    // A shift-click outside the plot leaves the cursors unchanged.
    if (!PlotRect().contains(Pos))
        return;
    const TCursor c = CursorAt(Pos);
    if (Button == Qt::RightButton) {
        FCursor2 = c;
    } else if (Button == Qt::LeftButton) {
        if (!FCursor1.Shown) {
            FCursor1 = c;
        } else if (!FCursor2.Shown) {
            FCursor2 = c;
        } else {
            // Both placed: the nearer one moves.
            const int d1 = std::abs(CursorPixel(FCursor1).x() - Pos.x());
            // On a tie, cursor 1 moves.
            const int d2 = std::abs(CursorPixel(FCursor2).x() - Pos.x());
            (d1 <= d2 ? FCursor1 : FCursor2) = c;
        }
    } else {
        // Other buttons change nothing and emit nothing.
        return;
    }
    update();
    EmitCursorText();
}

void TWeightChart::ClearCursors()
{
    const bool shown = FCursor1.Shown || FCursor2.Shown;
    FCursor1 = TCursor();
    FCursor2 = TCursor();
    // Repainting happens only if a cursor was shown. The text is always emitted, so listeners get
    // the empty readout.
    if (shown)
        update();
    EmitCursorText();
}

QString TWeightChart::CursorText() const
{
    const auto weight = [this](double W) { return FormatChartWeight(W, FWeightDecimals, FSeparator); };
    const auto time = [this](double T) { return FormatChartNumber(T, FSeparator); };
    // With one cursor the text reads like "12.50 kg   at   3.2 sec". With two it lists both
    // cursors plus Δt and Δweight, all in the chart's separator.
    if (!FCursor1.Shown && !FCursor2.Shown)
        return QString();
    if (FCursor1.Shown != FCursor2.Shown) {
        const TCursor &c = FCursor1.Shown ? FCursor1 : FCursor2;
        return weight(c.Weight) + QLatin1Char(' ') + FUnitsName + QStringLiteral("   at   ") + time(c.Time)
               + QStringLiteral(" sec");
    }
    const double dw = FCursor2.Weight - FCursor1.Weight;
    const QString dwText = weight(dw);
    return QStringLiteral("1: %1 %2 at %3 s    2: %4 %2 at %5 s    \u0394t %6 s    \u0394weight %7 %2")
        .arg(weight(FCursor1.Weight), FUnitsName, time(FCursor1.Time), weight(FCursor2.Weight),
             time(FCursor2.Time), time(FCursor2.Time - FCursor1.Time),
             (dw > 0 && dwText.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QStringLiteral("+")
                                                                                       : QString())
                 + dwText);
}

void TWeightChart::EmitCursorText()
{
    emit CursorTextChanged(CursorText());
}

void TWeightChart::paintEvent(QPaintEvent *Event)
{
    QCustomPlot::paintEvent(Event);
    // The cursors are painted after the plot, so they lie on top of it.
    if (!FCursor1.Shown && !FCursor2.Shown)
        return;
    QPainter p(this);
    PaintCursors(p);
}

void TWeightChart::PaintCursors(QPainter &Painter)
{
    // Each cursor a cross over the plot in its own colour, numbered at the
    // top of its vertical line; dashed so the traces under it stay visible.
    const QRect r = PlotRect();
    Painter.save();
    Painter.setClipRect(r);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    QFont f = font();
    f.setBold(true);
    Painter.setFont(f);
    const QFontMetrics m(f);
    const struct
    {
        const TCursor *Cursor;
        QColor Colour;
        const char *Number;
    } cursors[] = {{&FCursor1, QColor(214, 96, 0), "1"}, {&FCursor2, QColor(0, 102, 204), "2"}};
    for (const auto &c : cursors) {
        if (!c.Cursor->Shown)
            continue;
        const QPoint at = CursorPixel(*c.Cursor);
        QPen pen(c.Colour, 1, Qt::DashLine);
        Painter.setPen(pen);
        if (at.x() >= r.left() && at.x() <= r.right())
            Painter.drawLine(at.x(), r.top(), at.x(), r.bottom());
        if (at.y() >= r.top() && at.y() <= r.bottom())
            Painter.drawLine(r.left(), at.y(), r.right(), at.y());
        // A cursor left or right of the plot draws no number box, though its horizontal line may
        // still show.
        if (at.x() < r.left() || at.x() > r.right())
            continue;
        // The number in a small filled box at the top of the line.
        const QString number = QString::fromLatin1(c.Number);
        const int w = m.horizontalAdvance(number) + 6, h = m.height() + 2;
        // The box is centred on the line, one pixel below the plot's top edge.
        const QRect box(at.x() - w / 2, r.top() + 1, w, h);
        Painter.fillRect(box, c.Colour);
        Painter.setPen(Qt::white);
        Painter.drawText(box, Qt::AlignCenter, number);
    }
    Painter.restore();
}

void TWeightChart::resizeEvent(QResizeEvent *Event)
{
    QCustomPlot::resizeEvent(Event);
    // The axis rectangle's width is known after the layout.
    plotLayout()->update(QCPLayoutElement::upLayout);
    // The time tick count follows the new width.
    SetTickCount();
}

// ---------------------------------------------------------------- mouse

void TWeightChart::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // Cursor handling runs first, and then every press also starts a drag: left for the rubber
    // band, right for panning. A shift-left press therefore both places a cursor and can draw a
    // band.
    ChartMouseDown(Event->button(), Event->modifiers(), pos);
    FDragStart = pos;
    if (Event->button() == Qt::LeftButton) {
        FDrag = TDrag::Rectangle;
    } else if (Event->button() == Qt::RightButton) {
        FDrag = TDrag::Move;
        // The ranges at the press are saved, so each move offsets from them instead of adding up.
        FDragTime = xAxis->range();
        FDragWeight = yAxis->range();
    }
    Event->accept();
}

void TWeightChart::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // The band appears only after more than 3 pixels of Manhattan distance, so an ordinary click
    // does not flash it.
    if (FDrag == TDrag::Rectangle && (pos - FDragStart).manhattanLength() > 3) {
        FRubberBand->setGeometry(QRect(FDragStart, pos).normalized());
        FRubberBand->show();
    } else if (FDrag == TDrag::Move) {
        // dt is the coordinate distance from the press to the mouse. Dragging right makes it
        // negative, so the data follows the mouse.
        const double dt = xAxis->pixelToCoord(FDragStart.x()) - xAxis->pixelToCoord(pos.x());
        const double dw = yAxis->pixelToCoord(FDragStart.y()) - yAxis->pixelToCoord(pos.y());
        if (dt != 0 || dw != 0) {
            xAxis->setRange(FDragTime.lower + dt, FDragTime.upper + dt);
            yAxis->setRange(FDragWeight.lower + dw, FDragWeight.upper + dw);
            // rpQueuedReplot merges the replots of rapid moves into one per event-loop pass.
            replot(rpQueuedReplot);
        }
    }
    Event->accept();
}

void TWeightChart::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (FDrag == TDrag::Rectangle && Event->button() == Qt::LeftButton) {
        FRubberBand->hide();
        const QPoint d = pos - FDragStart;
        // Down and to the right zooms in; to the left undoes the zoom.
        if (d.x() > 3 && d.y() > 3)
            ZoomToRect(QRect(FDragStart, pos));
        else if (d.x() < -3)
            UndoZoom();
    }
    // Only the button that began a drag ends it.
    if ((FDrag == TDrag::Rectangle && Event->button() == Qt::LeftButton)
        || (FDrag == TDrag::Move && Event->button() == Qt::RightButton))
        FDrag = TDrag::None;
    Event->accept();
}

void TWeightChart::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        ChartDblClick();
    Event->accept();
}

void TWeightChart::PaintInto(QPainter &Painter, const QRect &Area)
{
    // The chart lays itself out at its on-screen size (or a sensible one
    // when hidden), recorded once and played back scaled into the area.
    const int w = std::max(width(), 800);
    // The height keeps the area's aspect ratio, with w at least 800 and h at least 300. For
    // example, a 600-wide widget and a 1600×900 area give 800×450.
    const int h = std::max(int(std::lround(double(w) * Area.height() / std::max(Area.width(), 1))), 300);
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        toPainter(&recorder, w, h);
    }
    // A picture plays back scaled by the device's resolution over its own:
    // that part of the scaling is left to it.
    const QPaintDevice *device = Painter.device();
    const double dpiX = device ? double(device->logicalDpiX()) / picture.logicalDpiX() : 1.0;
    const double dpiY = device ? double(device->logicalDpiY()) / picture.logicalDpiY() : 1.0;
    Painter.save();
    Painter.translate(Area.topLeft());
    // For example, an area 1600 wide with w 800, on a device at twice the picture's resolution,
    // gives a scale of 1 here; the playback supplies the factor of 2.
    Painter.scale(double(Area.width()) / w / dpiX, double(Area.height()) / h / dpiY);
    Painter.drawPicture(0, 0, picture);
    Painter.restore();
}
