// The weight chart of the Log page: the weight trace and eight digital step
// traces against time, with a legend at the bottom, axis titles and the
// chart's title line (the log's comment).
//
// The chart draws straight from the log's rows: the weight trace is reduced
// to the smallest and largest weight of every pixel column of the visible
// time range, read from the finest envelope level that still gives a few
// blocks per column, and a digital trace is drawn from its changes, at most
// a few per column, so a week of samples replots as fast as a minute. Appended samples are coalesced into at
// most one replot per ReplotIntervalMs.
//
// Mouse: dragging with the left button down and to the right zooms to the
// dragged rectangle, dragging to the left undoes the zoom; dragging with the
// right button moves the view; a double click shows all the data. Shift with
// a click places the two measuring cursors (see ChartMouseDown); they keep
// their place in the data through every replot.
#pragma once

#include "logging/WeightEnvelope.h"

#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <qcustomplot.h>
#include <span>
#include <vector>

class QRubberBand;

constexpr int ChartChannelCount = 8;

// One digital trace as the chart reads it.
struct ChartChannelView
{
    int Kind = 0;       // 0: not logged; not drawn, not in the legend
    QString Title;      // the kind's name
    double Base = 1;    // level of state off; on is Base + 1
    std::span<const uint32_t> Rows;  // rows at which the state changes, ascending
    std::span<const int8_t> States;  // state from that row on: 0, 1, or -1 (no point)
};

// The log's rows and channels; valid until the log next changes.
struct ChartView
{
    LogRows Rows; // seconds (never decreasing) and weights (NaN: no point)
    // The weights' envelopes; without them every visible row is read.
    const WeightEnvelope *Envelope = nullptr;
    std::array<ChartChannelView, ChartChannelCount> Channels;
};

// Writes a number as the chart's axes write their labels: thousands
// separators, at most three decimals ("#,##0.###"), Separator as the decimal
// separator (the thousands separator is then the other of "." and ",").
QString FormatChartNumber(double Value, char Separator);
// A weight with exactly Decimals decimals (the indicator's), thousands
// separators as FormatChartNumber.
QString FormatChartWeight(double Value, int Decimals, char Separator);

class WeightChart : public QCustomPlot
{
    Q_OBJECT
public:
    static constexpr int ReplotIntervalMs = 60;
    static const QString Hint;

    explicit WeightChart(QWidget *Parent = nullptr);
    ~WeightChart() override;

    // Where the traces come from; asked on every redraw.
    void SetSource(std::function<ChartView()> Source) { m_source = std::move(Source); }
    // The tick step of an axis span (the time axis increment).
    void SetTickStep(std::function<double(double Span)> TickStep) { m_tickStep = std::move(TickStep); }

    // --- axes
    QCPRange TimeRange() const { return xAxis->range(); }
    QCPRange WeightRange() const { return yAxis->range(); }
    // Sets one end; the other stays (so the caller orders the two calls to
    // keep the minimum below the maximum).
    void SetTimeMin(double Value);
    void SetTimeMax(double Value);
    void SetWeightMin(double Value);
    void SetWeightMax(double Value);
    void SetTimeRange(double Min, double Max);
    void SetWeightRange(double Min, double Max);
    void SetWeightTitle(const QString &Title);
    QString WeightTitle() const { return yAxis->label(); }

    // The part of setting up the chart that follows every zoom: the time
    // axis increment (the tick step of its span) and the digital traces' value
    // multiplier (a thirtieth of the weight span).
    void UpdateSteps();
    double TimeIncrement() const;
    double DigitalMultiplier() const { return m_digitalMultiplier; }

    // The chart's title (the log's comment); empty for none.
    void SetComment(const QString &Text);
    QString Comment() const;

    // Decimal separator of the axis labels and the cursor read-out.
    void SetDecimalSeparator(char Separator);
    char DecimalSeparator() const { return m_separator; }
    // Units name of the read-out ("kg").
    void SetUnitsName(const QString &Name);
    QString UnitsName() const { return m_unitsName; }
    // Decimals of the weights in the read-out (the indicator's).
    void SetWeightDecimals(int Decimals);
    int WeightDecimals() const { return m_weightDecimals; }

    // --- legend and traces
    // The weight trace's title "Weight" in the legend (a log started or
    // loaded); false keeps it out of the legend.
    void ShowWeightInLegend(bool Shown = true);
    // Titles and legend entries of the digital traces from their kinds.
    void UpdateChannels();
    // Titles of the legend's entries in order (tests, screenshots).
    QStringList LegendTitles() const;

    // Draws the chart as it is shown, scaled into Area of Painter (a printed
    // page or a PDF): vector drawing at the widget's own layout.
    void PaintInto(QPainter &Painter, const QRect &Area);

    // --- data
    // The log has new rows: replots within ReplotIntervalMs (coalesced).
    void DataAppended();
    // Replots now (also what the timer does).
    void ReplotNow();
    // Moves both ends of the time axis by Seconds (the log following its
    // samples, the arrow keys).
    void MoveTimeAxis(double Seconds);
    // Smallest and largest time of the weight trace; false when empty.
    bool WeightTimeSpan(double &First, double &Last) const;
    // Smallest and largest value of the traces on the weight axis (weights,
    // digital levels as drawn); false when no trace has a point.
    bool ValueSpan(double &Lowest, double &Highest) const;

    // --- zoom and moving
    bool IsZoomed() const { return m_zoomed; }
    bool ChartPanned() const { return m_chartPanned; }
    void SetChartPanned(bool Panned) { m_chartPanned = Panned; }
    // Zooms to the rectangle between two pixel positions (ChartZoom follows).
    void ZoomToRect(const QRect &Pixels);
    // Back to the ranges before the first zoom (ChartUndoZoom follows).
    void UndoZoom();
    // Forgets the zoom and a move by hand without going back to the ranges
    // before them (a new log sets its own).
    void ForgetZoom();
    // Time axis: all of the weight trace; weight axis: all values with a
    // tenth of their span to spare.
    void ChartDblClick();
    // Time axis: 0 to the last time of the weight trace; weight axis as for
    // the double click.
    void ResetChartAxes();
    // The Log page's keys; true when Key is one of them.
    bool ChartKey(int Key, Qt::KeyboardModifiers Modifiers);

    // --- measuring cursors
    // A cursor marks a point of the data: it stays there through replots,
    // zooms and the log's own moves.
    struct ChartCursor
    {
        bool Shown = false;
        double Time = 0;
        double Weight = 0;
    };
    const ChartCursor &Cursor1() const { return m_cursor1; }
    const ChartCursor &Cursor2() const { return m_cursor2; }
    // The pixel position of a cursor as the axes stand now.
    QPoint CursorPixel(const ChartCursor &Cursor) const;
    // The mouse press rule of the cursors. Without Shift a press removes both
    // (and the right button marks the chart as moved by hand). With Shift,
    // inside the plot: the left button places cursor 1, then cursor 2, then
    // moves the nearer of the two; the right button places cursor 2. A
    // cursor takes the time and weight of the weight trace's sample nearest
    // the pressed time (within a few pixels), else the position pressed.
    void ChartMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos);
    // Removes both cursors (a new or cleared log).
    void ClearCursors();
    // One cursor: "12.34 kg   at   5.2 sec". Both: each cursor's weight and
    // time, then "Δt" from cursor 1 to cursor 2 and "Δweight" (signed).
    QString CursorText() const;
    // The pixel rectangle of the plotting area.
    QRect PlotRect() const;

    // A replot in progress, done within the last interval, or due (tests).
    bool ReplotPending() const { return m_replotTimer.isActive(); }
    int ReplotCount() const { return m_replotCount; }

signals:
    // The read-out of the cursors changed (lblCsrPos).
    void cursorTextChanged(const QString &Text);
    // A key or a mouse action failed: the message for an error box.
    void actionFailed(const QString &Message);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    // The traces (WeightChartTraces.cpp).
    class ChartTrace;
    class WeightTrace;
    class DigitalTrace;
    // Makes the weight trace and the eight digital traces.
    void CreateTraces();

    void ChartZoom();
    void ChartUndoZoom();
    void RememberUnzoomed();
    void SetTickCount();
    void EmitCursorText();
    ChartCursor CursorAt(QPoint Pos) const;
    void PaintCursors(QPainter &Painter);
    void OrderLegend();
    void ShowWeightRange(double Lowest, double Highest);
    // First row with time >= the left edge of pixel column Column (x =
    // Start + (t - Origin) * Scale), kept for the traces of one drawing: the
    // eight digital traces ask for the same columns.
    qsizetype ColumnStartRow(const LogRows &Rows, double Origin, double Start, double Scale, double Column);

    std::function<ChartView()> m_source;
    std::function<double(double Span)> m_tickStep;
    QCPAbstractPlottable *m_weight = nullptr;
    std::array<QCPAbstractPlottable *, ChartChannelCount> m_digital{};
    QCPTextElement *m_title = nullptr;
    QSharedPointer<QCPAxisTickerFixed> m_timeTicker;
    QTimer m_replotTimer;
    bool m_replotDue = false;
    int m_replotCount = 0;
    char m_separator = '.';
    QString m_unitsName = QStringLiteral("kg");
    int m_weightDecimals = 2;
    double m_digitalMultiplier = 20.0 / 30;
    struct ColumnStarts
    {
        qsizetype RowCount = -1;
        double FirstTime = 0, LastTime = 0, Origin = 0, Start = 0, Scale = 0;
        double FirstColumn = 0;
        std::vector<qsizetype> Rows; // -1: not searched yet
    } m_columnStarts;

    bool m_zoomed = false;
    QCPRange m_unzoomedTime, m_unzoomedWeight;
    bool m_chartPanned = false;

    // Mouse: a rectangle dragged with the left button, a move with the right.
    enum class DragMode { None, Rectangle, Move };
    DragMode m_drag = DragMode::None;
    QPoint m_dragStart;
    QCPRange m_dragTime, m_dragWeight;
    QRubberBand *m_rubberBand = nullptr;

    ChartCursor m_cursor1, m_cursor2;
};
