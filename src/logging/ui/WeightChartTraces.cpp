// The chart's traces: the weight and the eight digital channels, each drawn
// from the chart's source reduced to a few points per pixel column.
#include "logging/ui/WeightChart.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Draws a polyline clipped to a rectangle. Points far outside the plot
// (a deep zoom) would overflow the rasteriser, so every segment is cut to
// the rectangle first (Liang-Barsky); the pieces inside are drawn.
class ClippedLine
{
public:
    ClippedLine(QCPPainter *Painter, const QRectF &Clip) : m_painter(Painter), m_clip(Clip) {}
    ~ClippedLine() { Break(); }

    void Add(QPointF P)
    {
        if (m_hasLast) {
            QPointF a = m_last, b = P;
            if (ClipSegment(a, b)) {
                if (m_piece.isEmpty() || m_piece.last() != a) {
                    Flush();
                    m_piece.append(a);
                }
                m_piece.append(b);
            } else {
                Flush();
            }
        }
        m_last = P;
        m_hasLast = true;
    }
    // The next point starts a new line.
    void Break()
    {
        Flush();
        m_hasLast = false;
    }

private:
    void Flush()
    {
        if (m_piece.size() >= 2)
            m_painter->drawPolyline(m_piece.constData(), int(m_piece.size()));
        m_piece.clear();
    }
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
        if (!edge(-dx, A.x() - m_clip.left()) || !edge(dx, m_clip.right() - A.x())
            || !edge(-dy, A.y() - m_clip.top()) || !edge(dy, m_clip.bottom() - A.y()))
            return false;
        const QPointF a = A;
        if (t1 < 1)
            B = QPointF(a.x() + t1 * dx, a.y() + t1 * dy);
        if (t0 > 0)
            A = QPointF(a.x() + t0 * dx, a.y() + t0 * dy);
        return true;
    }

    QCPPainter *m_painter;
    QRectF m_clip;
    QPolygonF m_piece;
    QPointF m_last;
    bool m_hasLast = false;
};

// Reduces a stream of points to at most four per pixel column (the first,
// the lowest, the highest and the last), which draws the same picture.
class ColumnReducer
{
public:
    explicit ColumnReducer(ClippedLine &Out) : m_out(Out) {}
    ~ColumnReducer() { Flush(); }

    void Add(double X, double Y)
    {
        const double c = std::floor(X);
        if (m_count > 0 && c == m_column) {
            m_last = QPointF(X, Y);
            m_min = std::min(m_min, Y);
            m_max = std::max(m_max, Y);
            ++m_count;
            return;
        }
        Flush();
        m_column = c;
        m_first = m_last = QPointF(X, Y);
        m_min = m_max = Y;
        m_count = 1;
    }
    void Break()
    {
        Flush();
        m_out.Break();
    }

private:
    void Flush()
    {
        if (m_count == 0)
            return;
        m_out.Add(m_first);
        if (m_count > 1) {
            if (m_count > 2) {
                // Up and down within the column, in the order the first
                // point leads into.
                const bool upFirst = std::fabs(m_first.y() - m_min) > std::fabs(m_first.y() - m_max);
                m_out.Add(QPointF(m_first.x(), upFirst ? m_max : m_min));
                m_out.Add(QPointF(m_first.x(), upFirst ? m_min : m_max));
            }
            m_out.Add(m_last);
        }
        m_count = 0;
    }

    ClippedLine &m_out;
    double m_column = 0;
    QPointF m_first, m_last;
    double m_min = 0, m_max = 0;
    qsizetype m_count = 0;
};

// A linear map from axis coordinates to pixels.
struct AxisMap
{
    explicit AxisMap(const QCPAxis *Axis)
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

// What the chart's traces share: they read the chart's source, span the
// weight trace's times and cannot be selected.
class WeightChart::ChartTrace : public QCPAbstractPlottable
{
public:
    explicit ChartTrace(WeightChart *Chart) : QCPAbstractPlottable(Chart->xAxis, Chart->yAxis), m_chart(Chart)
    {
        setSelectable(QCP::stNone);
    }

    double selectTest(const QPointF &, bool, QVariant *) const override { return -1; }

protected:
    // The trace's pen, antialiased, unless the trace has more than a row per
    // pixel column. A dense trace is mostly vertical strokes a pixel apart,
    // which look the same drawn plainly with a cosmetic pen of one device
    // pixel: blending each of their pixels took most of a replot of a long
    // log, and on a scaled screen (device pixel ratio 2) a pen wider than a
    // device pixel is stroked as an outline, which took seconds.
    void SetTracePen(QCPPainter *Painter, double RowsPerColumn) const
    {
        if (RowsPerColumn > 1) {
            QPen pen = mPen;
            pen.setWidth(1);
            pen.setCosmetic(true);
            Painter->setPen(pen);
            Painter->setAntialiasing(false);
        } else {
            Painter->setPen(mPen);
            applyDefaultAntialiasingHint(Painter);
        }
    }

public:
    QCPRange getKeyRange(bool &Found, QCP::SignDomain) const override
    {
        double first = 0, last = 0;
        Found = m_chart->WeightTimeSpan(first, last);
        return QCPRange(first, last);
    }

protected:
    WeightChart *m_chart;
};

// The weight trace: a line through every row with a weight, drawn reduced
// per pixel column.
class WeightChart::WeightTrace : public ChartTrace
{
public:
    using ChartTrace::ChartTrace;

    QCPRange getValueRange(bool &Found, QCP::SignDomain, const QCPRange &) const override
    {
        double lo = 0, hi = 0;
        Found = m_chart->ValueSpan(lo, hi);
        return QCPRange(lo, hi);
    }

protected:
    void draw(QCPPainter *Painter) override
    {
        if (!m_chart->m_source)
            return;
        const ChartView view = m_chart->m_source();
        const LogRows &rows = view.Rows;
        const qsizetype n = rows.Size();
        if (n == 0)
            return;
        const QCPRange keys = keyAxis()->range();
        // The visible rows, with the row with a weight on either side so
        // that the line runs to the edges.
        qsizetype first = rows.LowerRow(keys.lower);
        qsizetype last = rows.UpperRow(keys.upper);
        while (first > 0 && !rows.HasWeight(--first)) {
        }
        while (last < n && !rows.HasWeight(last))
            ++last;
        last = std::min(last + 1, n);

        const AxisMap x(keyAxis()), y(valueAxis());
        const double width = std::max(1.0, double(clipRect().width()));
        SetTracePen(Painter, double(last - first) / width);
        Painter->setBrush(Qt::NoBrush);
        ClippedLine line(Painter, QRectF(clipRect()).adjusted(-2, -2, 2, 2));
        ColumnReducer columns(line);
        const auto addRow = [&](qsizetype Row) {
            if (rows.HasWeight(Row))
                columns.Add(x(rows.Time(Row)), y(rows.Weight(Row)));
        };
        // Blocks of at most a pixel column's rows (one to Factor blocks a
        // column): each column still gets its first, lowest, highest and
        // last weight, from a few blocks instead of every row.
        const WeightEnvelope *envelope = view.Envelope;
        const int level = envelope && envelope->RowCount() <= n
                              ? envelope->LevelFor(double(last - first) / width)
                              : -1;
        if (level < 0) {
            for (qsizetype i = first; i < last; ++i)
                addRow(i);
            return;
        }
        const qsizetype perBlock = WeightEnvelope::LevelRows(level);
        const RowColumn<WeightEnvelope::Block> &blocks = envelope->Blocks(level);
        const qsizetype whole = qsizetype(blocks.size());
        const qsizetype a = std::min((first + perBlock - 1) / perBlock, whole);
        const qsizetype b = std::max(a, std::min(last / perBlock, whole));
        for (qsizetype i = first; i < std::min(a * perBlock, last); ++i)
            addRow(i);
        for (qsizetype k = a; k < b; ++k) {
            const WeightEnvelope::Block &block = blocks[size_t(k)];
            if (block.First == WeightEnvelope::NoRow)
                continue;
            // The block's rows in their order, each once.
            std::array<uint32_t, 4> r{block.First, block.Min, block.Max, block.Last};
            std::sort(r.begin(), r.end());
            for (size_t i = 0; i < r.size(); ++i) {
                if (i == 0 || r[i] != r[i - 1])
                    addRow(r[i]);
            }
        }
        for (qsizetype i = std::max(b * perBlock, first); i < last; ++i)
            addRow(i);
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
class WeightChart::DigitalTrace : public ChartTrace
{
public:
    DigitalTrace(WeightChart *Chart, int Index) : ChartTrace(Chart), m_index(Index) {}

    QCPRange getValueRange(bool &Found, QCP::SignDomain, const QCPRange &) const override
    {
        Found = true;
        const double m = m_chart->m_digitalMultiplier;
        const double base = m_chart->m_source ? m_chart->m_source().Channels[size_t(m_index)].Base : 1;
        return QCPRange(base * m, (base + 1) * m);
    }

protected:
    void draw(QCPPainter *Painter) override
    {
        if (!m_chart->m_source)
            return;
        const ChartView view = m_chart->m_source();
        const ChartChannelView &ch = view.Channels[size_t(m_index)];
        const LogRows &rows = view.Rows;
        const qsizetype n = rows.Size();
        const qsizetype changes = qsizetype(std::min(ch.Rows.size(), ch.States.size()));
        if (ch.Kind == 0 || n == 0 || changes == 0)
            return;
        const QCPRange keys = keyAxis()->range();
        // Rows from the one before the visible range to the one after it.
        const qsizetype firstRow = std::max<qsizetype>(rows.LowerRow(keys.lower) - 1, 0);
        const qsizetype endRow = std::min<qsizetype>(rows.UpperRow(keys.upper) + 1, n);
        // The change in force at the first row.
        qsizetype j = std::upper_bound(ch.Rows.begin(), ch.Rows.begin() + changes, uint32_t(firstRow))
                      - ch.Rows.begin() - 1;
        j = std::max<qsizetype>(j, 0);

        const AxisMap x(keyAxis()), y(valueAxis());
        const double m = m_chart->m_digitalMultiplier;
        SetTracePen(Painter, double(endRow - firstRow) / std::max(1.0, double(clipRect().width())));
        Painter->setBrush(Qt::NoBrush);
        ClippedLine line(Painter, QRectF(clipRect()).adjusted(-2, -2, 2, 2));
        ColumnReducer columns(line);
        double column = std::nan("");
        int inColumn = 0;
        // A column that holds more than three changes draws its first
        // point, the levels between and its last point (ColumnReducer keeps
        // no more): the points between take the first point's x instead of
        // reading their rows' times, scattered over a long log.
        qsizetype nextRow = 0; // first row of the column after this one
        double firstX = 0;
        bool crowded = false;
        const auto xOf = [&](qsizetype Row) { return crowded && Row < nextRow ? firstX : x(rows.Time(Row)); };
        for (; j < changes; ++j) {
            qsizetype from = std::max<qsizetype>(ch.Rows[size_t(j)], firstRow);
            if (from >= endRow)
                break;
            if (crowded && from < nextRow) {
                ++inColumn;
            } else {
                const double fx = x(rows.Time(from));
                const double c = std::floor(fx);
                if (c != column) {
                    column = c;
                    inColumn = 1;
                    crowded = false;
                    if (x.Scale > 0) {
                        nextRow = m_chart->ColumnStartRow(rows, x.Origin, x.Start, x.Scale, c + 1);
                        crowded = j + 3 < changes && qsizetype(ch.Rows[size_t(j + 3)]) < nextRow;
                        for (qsizetype k = j; crowded && k <= j + 3; ++k)
                            crowded = ch.States[size_t(k)] >= 0;
                        firstX = fx;
                    }
                } else {
                    ++inColumn;
                }
            }
            if (inColumn > 3 && x.Scale > 0) {
                // Past the third change in one pixel column the later ones
                // draw nothing new there: go on from the last change in the
                // column, searched outwards from this one in the change rows
                // against the next column's first row (the changes are
                // long, the jump is short).
                const auto before = [&](qsizetype k) { return qsizetype(ch.Rows[size_t(k)]) < nextRow; };
                qsizetype lo = j, step = 1;
                while (lo + step < changes && before(lo + step)) {
                    lo += step;
                    step *= 2;
                }
                qsizetype hi = std::min(lo + step, changes); // before(lo), !before(hi) or hi == changes
                while (hi - lo > 1) {
                    const qsizetype mid = lo + (hi - lo) / 2;
                    (before(mid) ? lo : hi) = mid;
                }
                if (lo > j) {
                    j = lo;
                    from = std::max<qsizetype>(ch.Rows[size_t(j)], firstRow);
                }
                // The column's last change: its own place counts.
                crowded = false;
            }
            const int8_t state = ch.States[size_t(j)];
            const qsizetype next = j + 1 < changes ? qsizetype(ch.Rows[size_t(j + 1)]) : n;
            if (state < 0 || next <= from) {
                columns.Break();
                continue;
            }
            // A stair runs to the next point: the next change's row when
            // that has a point, else this run's last row.
            const bool joined = j + 1 < changes && ch.States[size_t(j + 1)] >= 0 && next < n;
            const qsizetype to = joined ? next : next - 1;
            const double level = y((ch.Base + state) * m);
            columns.Add(xOf(from), level);
            columns.Add(xOf(std::min(to, n - 1)), level);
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
    int m_index;
};

void WeightChart::CreateTraces()
{
    m_weight = new WeightTrace(this);
    for (int i = 0; i < ChartChannelCount; ++i)
        m_digital[size_t(i)] = new DigitalTrace(this, i);
}

qsizetype WeightChart::ColumnStartRow(const LogRows &Rows, double Origin, double Start, double Scale, double Column)
{
    const auto search = [&] { return Rows.LowerRow(Origin + (Column - Start) / Scale); };
    if (Rows.Empty())
        return 0;
    ColumnStarts &k = m_columnStarts;
    const double firstTime = Rows.Time(0), lastTime = Rows.Time(Rows.Size() - 1);
    if (k.RowCount != Rows.Size() || k.FirstTime != firstTime || k.LastTime != lastTime || k.Origin != Origin
        || k.Start != Start || k.Scale != Scale) {
        // The columns of the axis rect, and one on either side.
        k.RowCount = Rows.Size();
        k.FirstTime = firstTime;
        k.LastTime = lastTime;
        k.Origin = Origin;
        k.Start = Start;
        k.Scale = Scale;
        const QRect r = axisRect()->rect();
        k.FirstColumn = std::floor(double(r.left())) - 1;
        k.Rows.assign(size_t(std::max(r.width(), 0) + 3), -1);
    }
    const double i = Column - k.FirstColumn;
    if (!(i >= 0 && i < double(k.Rows.size())))
        return search();
    const size_t c = size_t(i);
    qsizetype &row = k.Rows[c];
    if (row >= 0)
        return row;
    if (c >= 2 && k.Rows[c - 1] >= 0 && k.Rows[c - 2] >= 0) {
        // Columns are asked for left to right and the rows come at a steady
        // rate: the row the last two columns' rows point to is a near
        // guess, searched outwards from (a few reads, not a bisection of a
        // week's rows).
        const double t = Origin + (Column - Start) / Scale;
        const qsizetype n = Rows.Size();
        const qsizetype guess = std::clamp<qsizetype>(2 * k.Rows[c - 1] - k.Rows[c - 2], 0, n);
        qsizetype lo = -1, hi = n; // Time(lo) < t <= Time(hi), -1 and n standing for the ends
        qsizetype step = 1;
        if (guess < n && Rows.Time(guess) < t) {
            lo = guess;
            while (lo + step < n && Rows.Time(lo + step) < t) {
                lo += step;
                step *= 2;
            }
            hi = std::min(lo + step, n);
        } else {
            hi = guess;
            while (hi - step >= 0 && Rows.Time(hi - step) >= t) {
                hi -= step;
                step *= 2;
            }
            lo = std::max<qsizetype>(hi - step, -1);
        }
        while (hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            (Rows.Time(mid) < t ? lo : hi) = mid;
        }
        row = hi;
    } else {
        row = search();
    }
    return row;
}
