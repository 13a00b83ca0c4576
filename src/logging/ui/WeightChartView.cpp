// The weight chart's view: its axes, zoom and undo, keys, the measuring
// cursors, the mouse, and drawing onto a page.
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

// ---------------------------------------------------------------- axes

void WeightChart::SetTimeMin(double Value) { xAxis->setRangeLower(Value); }
void WeightChart::SetTimeMax(double Value) { xAxis->setRangeUpper(Value); }
void WeightChart::SetWeightMin(double Value) { yAxis->setRangeLower(Value); }
void WeightChart::SetWeightMax(double Value) { yAxis->setRangeUpper(Value); }
void WeightChart::SetTimeRange(double Min, double Max) { xAxis->setRange(Min, Max); }
void WeightChart::SetWeightRange(double Min, double Max) { yAxis->setRange(Min, Max); }
void WeightChart::SetWeightTitle(const QString &Title) { yAxis->setLabel(Title); }

// The time step comes from the m_tickStep callback applied to the visible time span, and only when
// one is set. m_digitalMultiplier is a thirtieth of the visible weight span: for example, 0 to 300
// gives 10.
void WeightChart::UpdateSteps()
{
    const QCPRange t = xAxis->range();
    const double span = t.upper - t.lower;
    if (m_tickStep)
        m_timeTicker->setTickStep(m_tickStep(span));
    const QCPRange w = yAxis->range();
    m_digitalMultiplier = (w.upper - w.lower) / 30;
}

double WeightChart::TimeIncrement() const { return m_timeTicker->tickStep(); }

// A plot 500 pixels wide gets 8 ticks, and one narrower than 120 pixels still gets 2.
void WeightChart::SetTickCount()
{
    // About one label per 60 pixels at most.
    m_timeTicker->setTickCount(std::max(2, axisRect()->width() / 60));
}

void WeightChart::SetComment(const QString &Text) { m_title->setText(Text); }

QString WeightChart::Comment() const { return m_title->text(); }

void WeightChart::SetDecimalSeparator(char Separator)
{
    // Any separator other than a comma becomes a point. Each format setter re-emits the cursor
    // text so the readout shows the new format at once.
    m_separator = Separator == ',' ? ',' : '.';
    EmitCursorText();
}

void WeightChart::SetUnitsName(const QString &Name)
{
    m_unitsName = Name;
    EmitCursorText();
}

void WeightChart::SetWeightDecimals(int Decimals)
{
    // Out-of-range counts are pinned, so for example 9 becomes 6.
    m_weightDecimals = std::clamp(Decimals, 0, 6);
    EmitCursorText();
}

// ---------------------------------------------------------------- zoom

void WeightChart::RememberUnzoomed()
{
    // Only the first of several nested zoom steps stores the ranges, so an undo returns to the
    // view before all of them. UndoZoom and ForgetZoom clear the flag.
    if (m_zoomed)
        return;
    m_unzoomedTime = xAxis->range();
    m_unzoomedWeight = yAxis->range();
    m_zoomed = true;
}

void WeightChart::ZoomToRect(const QRect &Pixels)
{
    // Normalising lets a drag in any direction work. An empty rectangle is ignored before any
    // range is stored.
    const QRect r = Pixels.normalized();
    if (r.width() < 1 || r.height() < 1)
        return;
    RememberUnzoomed();
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    // Pixel y grows downward, so the rectangle's bottom edge gives the lower weight.
    yAxis->setRange(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    ChartZoom();
}

void WeightChart::UndoZoom()
{
    // Even when nothing is stored, the chart still clears its panned flag and replots.
    if (m_zoomed) {
        xAxis->setRange(m_unzoomedTime);
        yAxis->setRange(m_unzoomedWeight);
        m_zoomed = false;
    }
    ChartUndoZoom();
}

void WeightChart::ForgetZoom()
{
    // The stored ranges are dropped without moving the axes.
    m_zoomed = false;
    m_chartPanned = false;
}

void WeightChart::ChartZoom()
{
    UpdateSteps();
    ReplotNow();
}

void WeightChart::ChartUndoZoom()
{
    m_chartPanned = false;
    UpdateSteps();
    ReplotNow();
}

void WeightChart::ShowWeightRange(double Lowest, double Highest)
{
    // Lowest 10 and highest 30 give d = 2 and a range of 8 to 32. A flat 5 to 5 gives 4 to 6.
    const double d = (Highest - Lowest) / 10;
    // A flat trace still gets a range to be seen in.
    if (d > 0)
        yAxis->setRange(Lowest - d, Highest + d);
    else
        yAxis->setRange(Lowest - 1, Highest + 1);
}

void WeightChart::ChartDblClick()
{
    double lo = 0, hi = 0, first = 0, last = 0;
    if (ValueSpan(lo, hi))
        ShowWeightRange(lo, hi);
    if (WeightTimeSpan(first, last))
        xAxis->setRange(first, last > first ? last : first + 1);
    ReplotNow();
}

void WeightChart::ResetChartAxes()
{
    double lo = 0, hi = 0, first = 0, last = 0;
    if (ValueSpan(lo, hi))
        ShowWeightRange(lo, hi);
    if (WeightTimeSpan(first, last))
        xAxis->setRange(0, last > 0 ? last : 1);
    ReplotNow();
}

bool WeightChart::ChartKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    const QCPRange t = xAxis->range(), w = yAxis->range();
    // Each step is a tenth of the visible span. Shift makes an arrow step ten tenths, which is a
    // whole span.
    const double tenthT = (t.upper - t.lower) / 10, tenthW = (w.upper - w.lower) / 10;
    const double times = (Modifiers & Qt::ShiftModifier) ? 10 : 1;
    switch (Key) {
    case Qt::Key_PageUp:
        RememberUnzoomed();
        // Trimming a quarter from each end halves the span: 0 to 100 becomes 25 to 75.
        xAxis->setRange(t.lower + 2.5 * tenthT, t.upper - 2.5 * tenthT);
        yAxis->setRange(w.lower + 2.5 * tenthW, w.upper - 2.5 * tenthW);
        ChartZoom();
        break;
    case Qt::Key_PageDown:
        RememberUnzoomed();
        // Widening by half a span at each end doubles it: 0 to 100 becomes -50 to 150.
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
        // Keys not handled here return false so the caller can handle them itself.
        return false;
    }
    ReplotNow();
    setFocus();
    return true;
}

// ---------------------------------------------------------------- cursors

QRect WeightChart::PlotRect() const { return axisRect()->rect(); }

QPoint WeightChart::CursorPixel(const ChartCursor &Cursor) const
{
    const double x = xAxis->coordToPixel(Cursor.Time), y = yAxis->coordToPixel(Cursor.Weight);
    // Coordinates far off the plot are pinned to a million pixels before rounding, so the
    // conversion to int cannot overflow.
    const auto pixel = [](double V) { return int(std::lround(std::clamp(V, -1e6, 1e6))); };
    return QPoint(pixel(x), pixel(y));
}

WeightChart::ChartCursor WeightChart::CursorAt(QPoint Pos) const
{
    ChartCursor c;
    c.Shown = true;
    c.Time = xAxis->pixelToCoord(Pos.x());
    c.Weight = yAxis->pixelToCoord(Pos.y());
    if (!m_source)
        return c;
    // The weight trace's sample nearest in time, when it is drawn within a
    // few pixels of the press: the cursor then reads what the indicator sent.
    const ChartView view = m_source();
    const LogRows &rows = view.Rows;
    const qsizetype n = rows.Size();
    // The forward scan starts at this row and the backward scan at the row before it. Each stops
    // at its first row with a weight, so there is at most one candidate on each side.
    const qsizetype at = rows.LowerRow(c.Time);
    qsizetype best = -1;
    double bestDistance = 0;
    const auto consider = [&](qsizetype Row) {
        if (Row < 0 || Row >= n || !rows.HasWeight(Row))
            return false;
        const double d = std::fabs(rows.Time(Row) - c.Time);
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
    // Six pixels converted to time. The cursor snaps to the sample only when the sample's time
    // lies within that reach; the vertical distance is not checked.
    const double reach = std::fabs(xAxis->pixelToCoord(Pos.x() + 6) - c.Time);
    if (best >= 0 && bestDistance <= reach) {
        c.Time = rows.Time(best);
        c.Weight = rows.Weight(best);
    }
    return c;
}

void WeightChart::ChartMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)
{
    const bool shift = Modifiers & Qt::ShiftModifier;
    // Without Shift, any press clears the cursors, and a right press also marks the chart as
    // panned.
    if (!shift) {
        if (Button == Qt::RightButton)
            m_chartPanned = true;
        ClearCursors();
        return;
    }
    // With Shift, a press outside the plot rectangle does nothing.
    if (!PlotRect().contains(Pos))
        return;
    const ChartCursor c = CursorAt(Pos);
    if (Button == Qt::RightButton) {
        m_cursor2 = c;
    } else if (Button == Qt::LeftButton) {
        if (!m_cursor1.Shown) {
            m_cursor1 = c;
        } else if (!m_cursor2.Shown) {
            m_cursor2 = c;
        } else {
            // Both placed: the nearer one moves.
            const int d1 = std::abs(CursorPixel(m_cursor1).x() - Pos.x());
            const int d2 = std::abs(CursorPixel(m_cursor2).x() - Pos.x());
            (d1 <= d2 ? m_cursor1 : m_cursor2) = c;
        }
    } else {
        // Other buttons leave both cursors as they are, without a repaint or a new text.
        return;
    }
    update();
    EmitCursorText();
}

void WeightChart::ClearCursors()
{
    const bool shown = m_cursor1.Shown || m_cursor2.Shown;
    m_cursor1 = ChartCursor();
    m_cursor2 = ChartCursor();
    // The repaint happens only if a cursor was visible. The text, an empty one here, is always
    // emitted.
    if (shown)
        update();
    EmitCursorText();
}

QString WeightChart::CursorText() const
{
    const auto weight = [this](double W) { return FormatChartWeight(W, m_weightDecimals, m_separator); };
    const auto time = [this](double T) { return FormatChartNumber(T, m_separator); };
    if (!m_cursor1.Shown && !m_cursor2.Shown)
        return QString();
    if (m_cursor1.Shown != m_cursor2.Shown) {
        const ChartCursor &c = m_cursor1.Shown ? m_cursor1 : m_cursor2;
        return weight(c.Weight) + QLatin1Char(' ') + m_unitsName + QStringLiteral("   at   ") + time(c.Time)
               + QStringLiteral(" sec");
    }
    // The difference is cursor 2 minus cursor 1, for both weight and time.
    const double dw = m_cursor2.Weight - m_cursor1.Weight;
    const QString dwText = weight(dw);
    // A plus sign is added only for a positive difference whose formatted text has a digit from 1
    // to 9. A tiny difference that prints as zeros gets no sign.
    return QStringLiteral("1: %1 %2 at %3 s    2: %4 %2 at %5 s    \u0394t %6 s    \u0394weight %7 %2")
        .arg(weight(m_cursor1.Weight), m_unitsName, time(m_cursor1.Time), weight(m_cursor2.Weight),
             time(m_cursor2.Time), time(m_cursor2.Time - m_cursor1.Time),
             (dw > 0 && dwText.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QStringLiteral("+")
                                                                                       : QString())
                 + dwText);
}

void WeightChart::EmitCursorText()
{
    emit cursorTextChanged(CursorText());
}

void WeightChart::paintEvent(QPaintEvent *Event)
{
    // The cursors are painted straight onto the widget after the plot has drawn itself.
    QCustomPlot::paintEvent(Event);
    if (!m_cursor1.Shown && !m_cursor2.Shown)
        return;
    QPainter p(this);
    PaintCursors(p);
}

void WeightChart::PaintCursors(QPainter &Painter)
{
    // Each cursor a cross over the plot in its own colour, numbered at the
    // top of its vertical line; dashed so the traces under it stay visible.
    const QRect r = PlotRect();
    // Saving and restoring keeps the clip, pen and font from leaking into later painting.
    Painter.save();
    Painter.setClipRect(r);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    QFont f = font();
    f.setBold(true);
    Painter.setFont(f);
    const QFontMetrics m(f);
    const struct
    {
        const ChartCursor *Cursor;
        QColor Colour;
        const char *Number;
    } cursors[] = {{&m_cursor1, QColor(214, 96, 0), "1"}, {&m_cursor2, QColor(0, 102, 204), "2"}};
    for (const auto &c : cursors) {
        if (!c.Cursor->Shown)
            continue;
        const QPoint at = CursorPixel(*c.Cursor);
        QPen pen(c.Colour, 1, Qt::DashLine);
        Painter.setPen(pen);
        // Each line is drawn only when its crossing lies inside the plot. A cursor off to one side
        // still shows its horizontal line.
        if (at.x() >= r.left() && at.x() <= r.right())
            Painter.drawLine(at.x(), r.top(), at.x(), r.bottom());
        if (at.y() >= r.top() && at.y() <= r.bottom())
            Painter.drawLine(r.left(), at.y(), r.right(), at.y());
        // The number box is skipped when the vertical line is off the plot.
        if (at.x() < r.left() || at.x() > r.right())
            continue;
        // The number in a small filled box at the top of the line.
        const QString number = QString::fromLatin1(c.Number);
        const int w = m.horizontalAdvance(number) + 6, h = m.height() + 2;
        // The box is 6 pixels wider and 2 pixels taller than the text, centred on the line and 1
        // pixel below the plot's top.
        const QRect box(at.x() - w / 2, r.top() + 1, w, h);
        Painter.fillRect(box, c.Colour);
        Painter.setPen(Qt::white);
        Painter.drawText(box, Qt::AlignCenter, number);
    }
    Painter.restore();
}

void WeightChart::resizeEvent(QResizeEvent *Event)
{
    QCustomPlot::resizeEvent(Event);
    // The axis rectangle's width is known after the layout.
    plotLayout()->update(QCPLayoutElement::upLayout);
    SetTickCount();
}

// ---------------------------------------------------------------- mouse

void WeightChart::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // Cursors are placed or cleared before the drag starts. A left press starts a rectangle drag
    // even when Shift placed a cursor.
    ChartMouseDown(Event->button(), Event->modifiers(), pos);
    m_dragStart = pos;
    if (Event->button() == Qt::LeftButton) {
        m_drag = DragMode::Rectangle;
    } else if (Event->button() == Qt::RightButton) {
        m_drag = DragMode::Move;
        // The ranges at the press are kept so that each move offsets from the start rather than
        // adding up steps.
        m_dragTime = xAxis->range();
        m_dragWeight = yAxis->range();
    }
    Event->accept();
}

void WeightChart::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // The rubber band appears only after more than 3 pixels of movement, so a click placing a
    // cursor shows none.
    if (m_drag == DragMode::Rectangle && (pos - m_dragStart).manhattanLength() > 3) {
        m_rubberBand->setGeometry(QRect(m_dragStart, pos).normalized());
        m_rubberBand->show();
    } else if (m_drag == DragMode::Move) {
        // Start coordinate minus current coordinate means dragging right shifts the range left, so
        // the traces follow the mouse.
        const double dt = xAxis->pixelToCoord(m_dragStart.x()) - xAxis->pixelToCoord(pos.x());
        const double dw = yAxis->pixelToCoord(m_dragStart.y()) - yAxis->pixelToCoord(pos.y());
        if (dt != 0 || dw != 0) {
            xAxis->setRange(m_dragTime.lower + dt, m_dragTime.upper + dt);
            yAxis->setRange(m_dragWeight.lower + dw, m_dragWeight.upper + dw);
            // A queued replot lets a stream of moves share one redraw.
            replot(rpQueuedReplot);
        }
    }
    Event->accept();
}

void WeightChart::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (m_drag == DragMode::Rectangle && Event->button() == Qt::LeftButton) {
        m_rubberBand->hide();
        const QPoint d = pos - m_dragStart;
        // Down and to the right zooms in; to the left undoes the zoom.
        if (d.x() > 3 && d.y() > 3)
            ZoomToRect(QRect(m_dragStart, pos));
        else if (d.x() < -3)
            UndoZoom();
    }
    // A drag ends only when the button that began it is released. Releasing the other button
    // leaves it running.
    if ((m_drag == DragMode::Rectangle && Event->button() == Qt::LeftButton)
        || (m_drag == DragMode::Move && Event->button() == Qt::RightButton))
        m_drag = DragMode::None;
    Event->accept();
}

void WeightChart::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        ChartDblClick();
    Event->accept();
}

void WeightChart::PaintInto(QPainter &Painter, const QRect &Area)
{
    // The chart lays itself out at its on-screen size (or a sensible one
    // when hidden), recorded once and played back scaled into the area.
    const int w = std::max(width(), 800);
    // A widget 600 pixels wide and an area of 1000 by 500 give w = 800 and h = 400. A very wide
    // area still gets at least 300.
    const int h = std::max(int(std::lround(double(w) * Area.height() / std::max(Area.width(), 1))), 300);
    QPicture picture;
    {
        // The recorder must end, here at the closing brace, before the picture is played back.
        QCPPainter recorder(&picture);
        toPainter(&recorder, w, h);
    }
    // A picture plays back scaled by the device's resolution over its own:
    // that part of the scaling is left to it.
    const QPaintDevice *device = Painter.device();
    // Without a device, no resolution correction is made.
    const double dpiX = device ? double(device->logicalDpiX()) / picture.logicalDpiX() : 1.0;
    const double dpiY = device ? double(device->logicalDpiY()) / picture.logicalDpiY() : 1.0;
    Painter.save();
    Painter.translate(Area.topLeft());
    // With the numbers above, the scale is 1000/800 = 1.25 on x and 500/400 = 1.25 on y, each
    // divided by its resolution ratio.
    Painter.scale(double(Area.width()) / w / dpiX, double(Area.height()) / h / dpiY);
    Painter.drawPicture(0, 0, picture);
    Painter.restore();
}
