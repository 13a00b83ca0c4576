/*
 * Formats axis and weight numbers, and builds the chart widget: a title row, a centred legend row
 * below the plot, axes whose tickers label through FormatChartNumber, the weight and digital
 * traces, and a single-shot timer that throttles replots. WeightTimeSpan and ValueSpan call the
 * source callback afresh each time they run. Each legend change ends in OrderLegend, which
 * re-sorts the entries and shrinks the legend to fit them. DataAppended, ReplotNow and the timer
 * share m_replotDue, so after the first sample, appended samples cause at most one replot per
 * interval.
 */
#include "logging/ui/WeightChart.h"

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
    // NaN and infinities skip grouping and come back as QString::number writes them.
    if (!std::isfinite(Value))
        return QString::number(Value);
    // Works on the magnitude so the sign is added after grouping; 1234.5678 gives "1234.568" here.
    QString text = QString::number(std::fabs(Value), 'f', 3);
    // At most three decimals: trailing zeros and a bare point go.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Example: 1234567.5 with '.' gives whole "1234567" and decimals "5", grouped to "1,234,567"
    // and joined as "1,234,567.5".
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString decimals = point < 0 ? QString() : text.mid(point + 1);
    const QChar thousands = Separator == ',' ? QLatin1Char('.') : QLatin1Char(',');
    // Inserting from the right end leftwards keeps the earlier insert positions valid.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, thousands);
    QString result = whole;
    if (!decimals.isEmpty())
        result += QLatin1Char(Separator) + decimals;
    // A tiny negative such as -0.0001 rounds to "0" and gets no minus sign.
    if (Value < 0 && result != QLatin1String("0"))
        result.prepend(QLatin1Char('-'));
    return result;
}

QString FormatChartWeight(double Value, int Decimals, char Separator)
{
    // Keeps Decimals within 0 to 6; a larger request shows six decimals.
    Decimals = std::clamp(Decimals, 0, 6);
    if (!std::isfinite(Value))
        return QString::number(Value);
    // Example: 1234.5 with two decimals and ',' gives "1234.50", then "1.234,50".
    const QString text = QString::number(std::fabs(Value), 'f', Decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QChar thousands = Separator == ',' ? QLatin1Char('.') : QLatin1Char(',');
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, thousands);
    QString result = whole;
    // With zero decimals the number has no point, so no separator is appended.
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
class LabelTicker : public Base
{
public:
    // Keeps a pointer to the chart's separator, so a later separator change shows at the next
    // relabel without a new ticker.
    explicit LabelTicker(const char *Separator) : m_separator(Separator) {}

protected:
    // The locale, format character and precision passed in are ignored.
    QString getTickLabel(double Tick, const QLocale &, QChar, int) override
    {
        return FormatChartNumber(Tick, *m_separator);
    }

private:
    const char *m_separator;
};

} // namespace

// ================================================================ chart

const QString WeightChart::Hint =
    QStringLiteral("Click-drag and shift-click-drag to zoom. Double click to zoom out.");

WeightChart::WeightChart(QWidget *Parent) : QCustomPlot(Parent)
{
    setObjectName(QStringLiteral("Chart"));
    setToolTip(Hint);
    setFocusPolicy(Qt::StrongFocus);
    setBackground(Qt::white);
    setNoAntialiasingOnDrag(true);
    // The column rows hold for one drawing of the data as it is.
    connect(this, &QCustomPlot::beforeReplot, this, [this] { m_columnStarts.RowCount = -1; });
    axisRect()->setBackground(Qt::white);

    // Title line on top (empty), legend at the bottom.
    plotLayout()->insertRow(0);
    // The layout rows become 0 title, 1 axis rect, 2 legend.
    m_title = new QCPTextElement(this, QString());
    m_title->setObjectName(QStringLiteral("ChartTitle"));
    plotLayout()->addElement(0, 0, m_title);
    // The legend leaves the axis rect's inset layout so it can move into the bottom grid.
    axisRect()->insetLayout()->take(legend);
    // The legend sits in the middle of its row, between two fillers that
    // take the width it does not need.
    auto *bottom = new QCPLayoutGrid;
    plotLayout()->addElement(2, 0, bottom);
    bottom->setMargins(QMargins(6, 0, 6, 4));
    bottom->addElement(0, 0, new QCPLayoutElement(this));
    bottom->addElement(0, 1, legend);
    bottom->addElement(0, 2, new QCPLayoutElement(this));
    // The tiny stretch keeps the legend row near its minimum height, leaving the rest to the axis
    // rect.
    plotLayout()->setRowStretchFactor(2, 0.001);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    // Filled columns first with a wrap of 9, so all nine traces fit in one row.
    legend->setWrap(9);
    legend->setBorderPen(QPen(Qt::gray));

    yAxis->setRange(-10, 10);
    yAxis->setLabel(QStringLiteral("Weight (kg)"));
    yAxis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
    // The ticker reads m_separator through a pointer, so it depends on this chart staying alive.
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new LabelTicker<QCPAxisTicker>(&m_separator)));
    xAxis->setRange(0, 100);
    xAxis->setLabel(QStringLiteral("Time (secs)"));
    m_timeTicker = QSharedPointer<QCPAxisTickerFixed>(new LabelTicker<QCPAxisTickerFixed>(&m_separator));
    m_timeTicker->setTickStep(10);
    // A step too fine for the axis's width takes a multiple of itself, so
    // labels never overlap.
    m_timeTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(m_timeTicker);
    xAxis->setSubTicks(false);
    xAxis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::DotLine));

    CreateTraces();
    m_weight->setName(QStringLiteral("SeriesWeight"));
    m_weight->setPen(QPen(Qt::red, 1));
    // The weight stays out of the legend until ShowWeightInLegend, and the channels stay out until
    // UpdateChannels.
    m_weight->removeFromLegend();
    // Colour i goes to channel i + 1.
    static const QColor colours[ChartChannelCount] = {
        QColor(0, 128, 0),   QColor(0, 0, 255),   QColor(128, 0, 0),     QColor(128, 0, 128),
        QColor(255, 255, 0), QColor(0, 255, 0),   QColor(255, 255, 255), QColor(128, 128, 0)};
    for (int i = 0; i < ChartChannelCount; ++i) {
        m_digital[size_t(i)]->setName(QStringLiteral("SeriesDig%1").arg(i + 1));
        m_digital[size_t(i)]->setPen(QPen(colours[i], 1));
        m_digital[size_t(i)]->removeFromLegend();
    }

    OrderLegend();

    m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    m_rubberBand->hide();

    m_replotTimer.setSingleShot(true);
    m_replotTimer.setInterval(ReplotIntervalMs);
    // On timeout the chart replots only if a sample came during the interval; otherwise the timer
    // lapses and the next DataAppended draws at once.
    connect(&m_replotTimer, &QTimer::timeout, this, [this] {
        if (m_replotDue)
            ReplotNow();
    });
    SetTickCount();
    UpdateSteps();
}

WeightChart::~WeightChart() = default;

// ---------------------------------------------------------------- legend

void WeightChart::ShowWeightInLegend(bool Shown)
{
    // The name changes whether or not the entry is shown.
    m_weight->setName(Shown ? QStringLiteral("Weight") : QStringLiteral("SeriesWeight"));
    // The comparison avoids adding a second entry for the same trace.
    if (Shown != legend->hasItemWithPlottable(m_weight)) {
        if (Shown)
            m_weight->addToLegend();
        else
            m_weight->removeFromLegend();
    }
    OrderLegend();
}

void WeightChart::UpdateChannels()
{
    // Without a source, the default view has every Kind 0, so all digital entries are removed.
    const ChartView view = m_source ? m_source() : ChartView {};
    for (int i = 0; i < ChartChannelCount; ++i) {
        const ChartChannelView &ch = view.Channels[size_t(i)];
        QCPAbstractPlottable *t = m_digital[size_t(i)];
        // An empty title keeps the trace's previous name.
        if (!ch.Title.isEmpty())
            t->setName(ch.Title);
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

void WeightChart::OrderLegend()
{
    // Entries in the order of the traces, whatever order they came in.
    std::vector<QCPAbstractLegendItem *> items;
    if (auto *item = legend->itemWithPlottable(m_weight))
        items.push_back(item);
    for (QCPAbstractPlottable *t : m_digital)
        if (auto *item = legend->itemWithPlottable(t))
            items.push_back(item);
    // Taking every entry out and adding it back gives the order weight, then channels 1 to 8.
    for (QCPAbstractLegendItem *i : items)
        legend->take(i);
    // Removes the empty cells left behind by take.
    legend->simplify();
    for (QCPAbstractLegendItem *i : items)
        legend->addElement(i);
    legend->setVisible(!items.empty());
    // Lifting the maximum first keeps the old limit from capping the size hint. The new maximum is
    // then the hint minus the margins, so the fillers on either side keep the legend centred.
    legend->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize size = legend->minimumOuterSizeHint();
    legend->setMaximumSize(size.width() - legend->margins().left() - legend->margins().right(),
                           size.height() - legend->margins().top() - legend->margins().bottom());
}

QStringList WeightChart::LegendTitles() const
{
    QStringList titles;
    // Only plottable entries are listed; other legend items are skipped.
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i)))
            titles << item->plottable()->name();
    return titles;
}

// ---------------------------------------------------------------- data

void WeightChart::DataAppended()
{
    // The first sample after a quiet spell is drawn at once, the rest at
    // most once per interval.
    m_replotDue = true;
    // An inactive timer means no replot happened in the last interval.
    if (!m_replotTimer.isActive())
        ReplotNow();
}

void WeightChart::ReplotNow()
{
    m_replotDue = false;
    // Restarting the timer opens a new interval; samples arriving during it only set m_replotDue.
    m_replotTimer.start();
    ++m_replotCount;
    replot(rpImmediateRefresh);
}

void WeightChart::MoveTimeAxis(double Seconds)
{
    const QCPRange t = xAxis->range();
    xAxis->setRange(t.lower + Seconds, t.upper + Seconds);
}

bool WeightChart::WeightTimeSpan(double &First, double &Last) const
{
    if (!m_source)
        return false;
    const ChartView view = m_source();
    const LogRows &rows = view.Rows;
    const qsizetype n = rows.Size();
    // Scans inward from both ends for the first and last rows with a weight.
    qsizetype a = 0, b = n - 1;
    while (a < n && !rows.HasWeight(a))
        ++a;
    // The b >= 0 check covers an empty log, where b starts at -1.
    while (b >= a && b >= 0 && !rows.HasWeight(b))
        --b;
    // Returns false when no row has a weight, leaving First and Last untouched.
    if (a >= n || b < a)
        return false;
    First = rows.Time(a);
    Last = rows.Time(b);
    return true;
}

bool WeightChart::ValueSpan(double &Lowest, double &Highest) const
{
    if (!m_source)
        return false;
    const ChartView view = m_source();
    bool found = false;
    double lo = 0, hi = 0;
    // NaN values are ignored; the first real value sets both ends.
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
    const LogRows &rows = view.Rows;
    double wLo = 0, wHi = 0;
    // The envelope is used only when it covers no more rows than the view has.
    if (view.Envelope && view.Envelope->RowCount() <= rows.Size()) {
        // Every row's weight from the envelopes, not row by row.
        if (view.Envelope->WeightRange(rows, 0, rows.Size(), wLo, wHi)) {
            take(wLo);
            take(wHi);
        }
    } else {
        for (qsizetype r = 0; r < rows.Size(); ++r)
            take(rows.Weight(r));
    }
    if (!rows.Empty()) {
        for (const ChartChannelView &ch : view.Channels) {
            if (ch.Kind == 0)
                continue;
            bool on = false, off = false;
            // A state of -1 sets neither flag, so it adds no level.
            for (int8_t s : ch.States) {
                on = on || s == 1;
                off = off || s == 0;
            }
            // Example: Base 1 with the default multiplier 20/30 gives an off level of about 0.667
            // and an on level of about 1.333.
            if (off)
                take(ch.Base * m_digitalMultiplier);
            if (on)
                take((ch.Base + 1) * m_digitalMultiplier);
        }
    }
    // When nothing was found, both are set to 0 and the result is false.
    Lowest = lo;
    Highest = hi;
    return found;
}
