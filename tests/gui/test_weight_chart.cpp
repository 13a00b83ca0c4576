// The weight chart on its own (data from plain vectors): number labels, keys,
// zooming and its undo, the double click, the measuring cursors and their
// read-out, the legend, and what the reduced drawing shows; the chart set-up
// dialog's field rules and the log dialog's choices.
#include "ScriptedInteraction.h"
#include "common/Screenshot.h"
#include "common/Wait.h"

#include "logging/WeightLog.h"
#include "logging/ui/ChartSetupDialog.h"
#include "logging/ui/LogStartDialog.h"
#include "logging/ui/WeightChart.h"

#include "WindowPart.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// FormatChartNumber rounds to at most three decimals, drops trailing zeros and groups thousands
// with the other mark. Rounding can carry up, turning 999.9996 into "1,000", and a value that
// rounds to zero is written "0" with no minus.
TEST(WeightChart, NumbersAreWrittenAsTheAxisLabels)
{
    const struct
    {
        double Value;
        char Separator;
        const char *Text;
    } rows[] = {
        {0, '.', "0"},
        {0.1, '.', "0.1"},
        {12.5, '.', "12.5"},
        {1234.5678, '.', "1,234.568"},
        {-1234567, '.', "-1,234,567"},
        {999.9996, '.', "1,000"},
        {-0.0001, '.', "0"},
        {12.5, ',', "12,5"},
        {1234.5, ',', "1.234,5"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(FormatChartNumber(r.Value, r.Separator), QString::fromLatin1(r.Text))
            << r.Value << " " << r.Separator;
}

// A chart on the screen at a fixed size over plain vectors.
class ChartTest : public ::testing::Test
{
protected:
    // The chart is shown and events are processed before the first replot, so the layout, PlotRect
    // and the axes' pixel conversions are settled for every test.
    void SetUp() override
    {
        Chart.SetTickStep(NiceStep);
        // The source is called at each replot and reads the fixture's vectors at that moment. A
        // test changes Times, Weights or Channels and then replots to see them.
        Chart.SetSource([this] {
            ChartView v;
            v.Rows = LogRows(Times, Weights);
            if (UseEnvelope) {
                // Extend is given the rows at each call of the source.
                Envelope.Extend(LogRows(Times, Weights));
                v.Envelope = &Envelope;
            }
            for (size_t i = 0; i < Channels.size(); ++i) {
                v.Channels[i].Kind = Channels[i].Kind;
                v.Channels[i].Title = ChannelKindName(Channels[i].Kind);
                // Channel i is drawn as channel i + 1 on its own base level. A Kind of 0 leaves
                // the channel out, as the legend test shows.
                v.Channels[i].Base = ChannelBase(int(i) + 1);
                v.Channels[i].Rows = Channels[i].Rows;
                v.Channels[i].States = Channels[i].States;
            }
            return v;
        });
        Chart.resize(800, 500);
        Chart.show();
        QApplication::processEvents();
        Chart.ReplotNow();
    }
    // Times and Weights must stay the same length, so each sample is pushed to both.
    void Add(double T, double W)
    {
        Times.push_back(T);
        Weights.push_back(W);
    }
    // Both ranges are compared within 1e-9 rather than exactly, since zooms and moves compute them
    // in floating point.
    void ExpectRanges(QCPRange Time, QCPRange Weight)
    {
        EXPECT_NEAR(Chart.TimeRange().lower, Time.lower, 1e-9);
        EXPECT_NEAR(Chart.TimeRange().upper, Time.upper, 1e-9);
        EXPECT_NEAR(Chart.WeightRange().lower, Weight.lower, 1e-9);
        EXPECT_NEAR(Chart.WeightRange().upper, Weight.upper, 1e-9);
    }

    // Declared before Chart, so it is destroyed after it and the address the chart gets stays
    // valid.
    WeightEnvelope Envelope;
    bool UseEnvelope = false;

    struct Channel
    {
        int Kind = 0;
        std::vector<uint32_t> Rows;
        std::vector<int8_t> States;
    };
    std::vector<double> Times, Weights;
    std::array<Channel, ChartChannelCount> Channels;
    WeightChart Chart;
};

// From 0..100 and -10..10, PageUp halves both spans about their centres, Shift or not, and
// PageDown doubles them. Left and Right move the time by a tenth of its span (10), or by all of it
// (100) with Shift. Up and Down move the weight by a tenth (2), or by 20 with Shift. Only the Page
// keys count as a zoom.
TEST_F(ChartTest, KeysMoveAndZoomBothAxes)
{
    const struct
    {
        int Key;
        bool Shift;
        QCPRange Time, Weight;
        bool Zoomed;
    } rows[] = {
        {Qt::Key_PageUp, false, {25, 75}, {-5, 5}, true},
        {Qt::Key_PageUp, true, {25, 75}, {-5, 5}, true},
        {Qt::Key_PageDown, false, {-50, 150}, {-20, 20}, true},
        {Qt::Key_Left, false, {-10, 90}, {-10, 10}, false},
        {Qt::Key_Left, true, {-100, 0}, {-10, 10}, false},
        {Qt::Key_Right, false, {10, 110}, {-10, 10}, false},
        {Qt::Key_Right, true, {100, 200}, {-10, 10}, false},
        {Qt::Key_Up, false, {0, 100}, {-8, 12}, false},
        {Qt::Key_Up, true, {0, 100}, {10, 30}, false},
        {Qt::Key_Down, false, {0, 100}, {-12, 8}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(QTest::toString(QKeySequence(r.Key)));
        // Each row starts unzoomed from the same ranges, so rows do not build on one another.
        Chart.UndoZoom();
        Chart.SetTimeRange(0, 100);
        Chart.SetWeightRange(-10, 10);
        EXPECT_TRUE(Chart.ChartKey(r.Key, r.Shift ? Qt::ShiftModifier : Qt::NoModifier));
        ExpectRanges(r.Time, r.Weight);
        EXPECT_EQ(Chart.IsZoomed(), r.Zoomed);
        // A zoom key sets the steps as a zoom does.
        if (r.Zoomed) {
            EXPECT_DOUBLE_EQ(Chart.TimeIncrement(), NiceStep(r.Time.upper - r.Time.lower));
        }
    }
    // ChartKey returns false for a key it does not handle.
    EXPECT_FALSE(Chart.ChartKey(Qt::Key_End, Qt::NoModifier));
}

TEST_F(ChartTest, DraggingZoomsToTheRectangleAndDraggingLeftUndoesIt)
{
    Chart.SetTimeRange(0, 100);
    Chart.SetWeightRange(-10, 10);
    const QRect plot = Chart.PlotRect();
    const QPoint from = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 4);
    const QPoint to = plot.topLeft() + QPoint(plot.width() / 2, plot.height() / 2);
    const double t0 = Chart.xAxis->pixelToCoord(from.x()), t1 = Chart.xAxis->pixelToCoord(to.x());
    // Weight grows upward while pixel y grows downward, so the lower weight comes from the lower
    // point, to.
    const double w0 = Chart.yAxis->pixelToCoord(to.y()), w1 = Chart.yAxis->pixelToCoord(from.y());

    // A right press moves the view by hand: the log no longer moves it.
    QTest::mousePress(&Chart, Qt::RightButton, {}, from);
    QTest::mouseRelease(&Chart, Qt::RightButton, {}, from);
    // A press and release without any move already counts as a move by hand.
    EXPECT_TRUE(Chart.ChartPanned());

    QTest::mousePress(&Chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(&Chart, to);
    QTest::mouseRelease(&Chart, Qt::LeftButton, {}, to);
    EXPECT_TRUE(Chart.IsZoomed());
    ExpectRanges({t0, t1}, {w0, w1});
    // A zoom sets the time step to NiceStep of the new span and the digital multiplier to a
    // thirtieth of the weight span.
    EXPECT_DOUBLE_EQ(Chart.TimeIncrement(), NiceStep(t1 - t0));
    EXPECT_DOUBLE_EQ(Chart.DigitalMultiplier(), (w1 - w0) / 30);

    // Zooming again and undoing goes back to before the first zoom.
    Chart.ZoomToRect(QRect(from, to));
    // A drag from lower right to upper left undoes every zoom at once, here two, and clears the
    // hand-move flag. The step returns to 10 for the span of 100.
    QTest::mousePress(&Chart, Qt::LeftButton, {}, to);
    QTest::mouseMove(&Chart, from);
    QTest::mouseRelease(&Chart, Qt::LeftButton, {}, from);
    EXPECT_FALSE(Chart.IsZoomed());
    EXPECT_FALSE(Chart.ChartPanned());
    ExpectRanges({0, 100}, {-10, 10});
    EXPECT_DOUBLE_EQ(Chart.TimeIncrement(), 10);
}

TEST_F(ChartTest, RightDragMovesTheView)
{
    Chart.SetTimeRange(0, 100);
    Chart.SetWeightRange(-10, 10);
    const QPoint from = Chart.PlotRect().center();
    const QPoint to = from + QPoint(100, 0);
    // dt is negative because the view follows the mouse. Dragging right by 100 pixels shows
    // earlier times, and the range shifts by dt while keeping its width of 100.
    const double dt = Chart.xAxis->pixelToCoord(from.x()) - Chart.xAxis->pixelToCoord(to.x());
    QTest::mousePress(&Chart, Qt::RightButton, {}, from);
    QTest::mouseMove(&Chart, to);
    QTest::mouseRelease(&Chart, Qt::RightButton, {}, to);
    EXPECT_NEAR(Chart.TimeRange().lower, dt, 1e-9);
    EXPECT_NEAR(Chart.TimeRange().upper, 100 + dt, 1e-9);
    EXPECT_FALSE(Chart.IsZoomed());
    EXPECT_TRUE(Chart.ChartPanned());
}

TEST_F(ChartTest, DoubleClickAndHomeShowAllTheData)
{
    // 61 samples run from 5 s to 65 s at 4 kg, with -3 at 15 s and 17 at 55 s.
    for (int i = 0; i <= 60; ++i)
        Add(5 + i, i == 10 ? -3 : i == 50 ? 17 : 4);
    Channels[0] = {1, {0, 30}, {0, 1}};
    Chart.SetWeightRange(-10, 10);
    Chart.UpdateSteps();
    // Values: weights -3..17, the channel's levels 1 and 2 times 20/30.
    QTest::mouseDClick(&Chart, Qt::LeftButton, {}, Chart.PlotRect().center());
    // Time fits the data exactly. The weights -3..17 span 20 and get a tenth of that, 2, on each
    // side, giving -5..19.
    ExpectRanges({5, 65}, {-5, 19});
    Chart.SetTimeRange(30, 40);
    // Home gives the same ranges but starts the time at 0.
    Chart.ChartKey(Qt::Key_Home, Qt::NoModifier);
    ExpectRanges({0, 65}, {-5, 19});

    // Digital levels count as values on the weight axis.
    Weights.assign(Weights.size(), 0.5);
    Chart.ChartDblClick();
    const double m = Chart.DigitalMultiplier();
    // With every weight at 0.5, the channel's upper level, 2 times the multiplier, is the top
    // value before the margin is added.
    const double lo = 0.5, hi = 2 * m, d = (hi - lo) / 10;
    ExpectRanges({5, 65}, {lo - d, hi + d});

    // Without data nothing moves.
    Times.clear();
    Weights.clear();
    Chart.SetTimeRange(1, 2);
    Chart.ChartDblClick();
    // With no samples the double click leaves the range as it was.
    EXPECT_EQ(Chart.TimeRange(), QCPRange(1, 2));
}

TEST(WeightChart, WeightsAreWrittenAtTheIndicatorsDecimals)
{
    const struct
    {
        double Value;
        int Decimals;
        char Separator;
        const char *Text;
    } rows[] = {
        {12.3, 2, '.', "12.30"},       {-0.004, 2, '.', "0.00"},     {-0.005001, 2, '.', "-0.01"},
        {1234.5, 0, '.', "1,235"},     {1234.5678, 3, ',', "1.234,568"}, {-5, 1, '.', "-5.0"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(FormatChartWeight(r.Value, r.Decimals, r.Separator), QString::fromLatin1(r.Text))
            << r.Value << " " << r.Decimals;
}

TEST_F(ChartTest, ShiftClicksPlaceTwoCursorsThatStayOnTheirSamples)
{
    // A ramp: 0.5 kg a second from 10 kg, a sample every 0.1 s.
    for (int i = 0; i <= 1000; ++i)
        Add(i * 0.1, 10 + i * 0.05);
    Chart.SetTimeRange(0, 100);
    Chart.SetWeightRange(0, 80);
    Chart.SetWeightDecimals(2);
    Chart.ReplotNow();
    QString label;
    QObject::connect(&Chart, &WeightChart::cursorTextChanged, [&label](const QString &T) { label = T; });
    const QRect plot = Chart.PlotRect();
    // Presses away from the trace, at about 20 s and 60 s.
    const auto at = [&](double T) { return QPoint(int(Chart.xAxis->coordToPixel(T)), plot.top() + 20); };
    const auto expectOn = [](const WeightChart::ChartCursor &C, const char *Name) {
        // On a sample: a whole tenth of a second and the ramp's weight there.
        EXPECT_TRUE(C.Shown) << Name;
        EXPECT_NEAR(C.Time * 10, std::round(C.Time * 10), 1e-6) << Name;
        EXPECT_NEAR(C.Weight, 10 + C.Time * 0.5, 1e-9) << Name;
    };

    QTest::mouseClick(&Chart, Qt::LeftButton, Qt::ShiftModifier, at(20));
    expectOn(Chart.Cursor1(), "cursor 1");
    EXPECT_FALSE(Chart.Cursor2().Shown);
    EXPECT_NEAR(Chart.Cursor1().Time, 20, 0.5);
    const WeightChart::ChartCursor c1 = Chart.Cursor1();
    // With one cursor the read-out shows the weight at the set decimals with its unit, then "at"
    // and the time in seconds, each part spaced by three blanks.
    EXPECT_EQ(label, FormatChartWeight(c1.Weight, 2, '.') + " kg   at   " + FormatChartNumber(c1.Time, '.') + " sec");
    EXPECT_TRUE(label.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d kg")))) << label.toStdString();

    // The second Shift + click places cursor 2; the read-out measures from 1 to 2.
    QTest::mouseClick(&Chart, Qt::LeftButton, Qt::ShiftModifier, at(60));
    expectOn(Chart.Cursor2(), "cursor 2");
    EXPECT_EQ(Chart.Cursor1().Time, c1.Time) << "cursor 1 stays";
    const WeightChart::ChartCursor c2 = Chart.Cursor2();
    // With two cursors the read-out shows both positions, the time from 1 to 2, and the weight
    // change with its sign. The ramp rises, so the change carries "+".
    const QString both = QStringLiteral("1: %1 kg at %2 s    2: %3 kg at %4 s    \u0394t %5 s    \u0394weight +%6 kg")
                             .arg(FormatChartWeight(c1.Weight, 2, '.'), FormatChartNumber(c1.Time, '.'),
                                  FormatChartWeight(c2.Weight, 2, '.'), FormatChartNumber(c2.Time, '.'),
                                  FormatChartNumber(c2.Time - c1.Time, '.'),
                                  FormatChartWeight(c2.Weight - c1.Weight, 2, '.'));
    EXPECT_EQ(label, both);

    // Replots, new samples and a moved axis keep both where they were in the
    // data; their crosses follow the axis.
    const QPoint pixel1 = Chart.CursorPixel(Chart.Cursor1());
    for (int i = 1001; i <= 1100; ++i)
        Add(i * 0.1, 10 + i * 0.05);
    Chart.DataAppended();
    Chart.MoveTimeAxis(10);
    Chart.ReplotNow();
    EXPECT_EQ(Chart.Cursor1().Time, c1.Time);
    EXPECT_EQ(Chart.Cursor2().Time, c2.Time);
    EXPECT_EQ(label, both);
    EXPECT_LT(Chart.CursorPixel(Chart.Cursor1()).x(), pixel1.x());
    // The crosses are drawn where the cursors are.
    const QImage shot = Chart.grab().toImage();
    // grab gives device pixels, so widget points are scaled by devicePixelRatioF to find the same
    // spot.
    const QPoint p2 = Chart.CursorPixel(Chart.Cursor2()) * Chart.devicePixelRatioF();
    const QColor top = shot.pixelColor(p2.x(), int((plot.top() + 3) * Chart.devicePixelRatioF()));
    // A pixel just below the plot's top, above cursor 2, is strongly blue because its number box
    // is drawn there.
    EXPECT_GT(top.blue(), 150) << "cursor 2's number box";
    SaveScreenshot(&Chart, QStringLiteral("chart_two_cursors"));
    {
        // The same under a dark palette, for a person to look at.
        const QPalette light = QApplication::palette();
        QPalette dark(QColor(53, 53, 53));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Base, QColor(35, 35, 35));
        QApplication::setPalette(dark);
        Chart.ReplotNow();
        SaveScreenshot(&Chart, QStringLiteral("chart_two_cursors_dark"));
        // Putting the light palette back keeps later steps from drawing on the dark one.
        QApplication::setPalette(light);
        Chart.ReplotNow();
    }

    // A third Shift + click moves the nearer cursor; Shift + right places
    // cursor 2; a press outside the plot changes nothing.
    QTest::mouseClick(&Chart, Qt::LeftButton, Qt::ShiftModifier, at(70));
    // At 70 s cursor 2, at about 60, is nearer than cursor 1, at about 20, so cursor 2 moves.
    EXPECT_EQ(Chart.Cursor1().Time, c1.Time);
    EXPECT_NEAR(Chart.Cursor2().Time, 70, 0.5);
    // Shift + right at 40 s sets cursor 2 even though cursor 1, at about 20, is nearer. It does
    // not count as a move by hand.
    QTest::mouseClick(&Chart, Qt::RightButton, Qt::ShiftModifier, at(40));
    EXPECT_NEAR(Chart.Cursor2().Time, 40, 0.5);
    EXPECT_FALSE(Chart.ChartPanned()) << "a cursor press is no move by hand";
    // The point (2, 2) lies outside the plot area, so this Shift click changes neither cursor.
    QTest::mouseClick(&Chart, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    EXPECT_TRUE(Chart.Cursor1().Shown && Chart.Cursor2().Shown);

    // The decimal separator and the units follow at once.
    Chart.SetUnitsName(QStringLiteral("lb"));
    Chart.SetDecimalSeparator(',');
    // Changing the units or the separator rewrites the read-out without a new click.
    EXPECT_TRUE(label.startsWith("1: " + FormatChartWeight(c1.Weight, 2, ',') + " lb at ")) << label.toStdString();

    // Without Shift a press removes both; far from any sample the cursor
    // takes the position pressed.
    QTest::mouseClick(&Chart, Qt::LeftButton, {}, at(50));
    EXPECT_FALSE(Chart.Cursor1().Shown);
    EXPECT_FALSE(Chart.Cursor2().Shown);
    EXPECT_EQ(label, QString());
    Chart.SetDecimalSeparator('.');
    // The data ends at 110 s, so between 200 and 300 no sample is near. The cursor takes the
    // pressed time and the weight under the pressed pixel.
    Chart.SetTimeRange(200, 300);
    Chart.ReplotNow();
    QTest::mouseClick(&Chart, Qt::LeftButton, Qt::ShiftModifier, at(250));
    EXPECT_NEAR(Chart.Cursor1().Time, 250, 0.5);
    EXPECT_NEAR(Chart.Cursor1().Weight, Chart.yAxis->pixelToCoord(plot.top() + 20), 1e-9);
}

// Titles come from ChannelKindName and follow channel index, so channel 1's "Motion" comes before
// channel 4's "I/O 1" even though it was set later.
TEST_F(ChartTest, LegendListsTheWeightAndTheChannelsInUseInTraceOrder)
{
    EXPECT_TRUE(Chart.LegendTitles().isEmpty());
    Channels[3].Kind = 3;
    Channels[0].Kind = 1;
    Chart.UpdateChannels();
    // "Weight" heads the list once ShowWeightInLegend is called. A channel set back to kind 0
    // leaves the list at the next UpdateChannels.
    Chart.ShowWeightInLegend();
    EXPECT_EQ(Chart.LegendTitles(), (QStringList{"Weight", "Motion", "I/O 1"}));
    Channels[0].Kind = 0;
    Chart.UpdateChannels();
    EXPECT_EQ(Chart.LegendTitles(), (QStringList{"Weight", "I/O 1"}));
}

// True when a pixel near (X, Y) is clearly of the colour C's hue (pure red,
// green or blue; lines are drawn smoothed, so lighter at their edges).
bool ColourNear(const QImage &Image, double X, double Y, QColor C, int Reach = 2)
{
    // Strength is the weakest of the hue's own components minus the strongest of the others. Pure
    // red (255, 0, 0) gives 255, while a pale edge (255, 200, 200) gives only 55 and misses the
    // threshold of 60.
    const auto strength = [](QColor Q, QColor Hue) {
        const int rgb[3] = {Q.red(), Q.green(), Q.blue()};
        const int hue[3] = {Hue.red(), Hue.green(), Hue.blue()};
        int in = 255, out = 0;
        for (int i = 0; i < 3; ++i) {
            if (hue[i] > 0)
                in = std::min(in, rgb[i]);
            else
                out = std::max(out, rgb[i]);
        }
        return in - out;
    };
    // X and Y are widget coordinates; a grab on a scaled screen has more
    // pixels than the widget has points.
    const double ratio = Image.devicePixelRatio();
    // Reach is given in widget points. At a ratio of 2, a reach of 2 becomes 4 pixels, which
    // searches a 9 by 9 block.
    const int reach = int(std::lround(Reach * ratio));
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint p(int(std::lround(X * ratio)) + dx, int(std::lround(Y * ratio)) + dy);
            // Points off the image are skipped, so a search near the edge only looks at the part
            // inside.
            if (Image.rect().contains(p) && strength(Image.pixelColor(p), C) > 60)
                return true;
        }
    return false;
}

TEST_F(ChartTest, ReducedDrawingKeepsEverySpikeAndStep)
{
    // A million samples at 0 with a spike up and one down, far more than
    // pixel columns; drawn from every row and from the envelopes.
    const int n = 1000000;
    // n samples 0.01 s apart span 10000 s. The spike is at row 333333 and the dip at row 500005.
    Times.resize(n);
    Weights.assign(n, 0);
    for (int i = 0; i < n; ++i)
        Times[size_t(i)] = i * 0.01;
    Weights[size_t(n / 3)] = 8;
    Weights[size_t(n / 2 + 5)] = -6;
    // Channel 2 (blue) goes on two thirds in. Channel 1 (green) toggles at
    // every row for the first tenth, many times per pixel column, then stays
    // off.
    Channels[1] = {2, {0, uint32_t(2 * n / 3)}, {0, 1}};
    // Rows give the row at which each state in States begins. Channel 2 is off from row 0 and on
    // from row 666666, while busy gets one entry per row.
    Channel &busy = Channels[0];
    busy.Kind = 1;
    for (int i = 0; i < n / 10; ++i) {
        busy.Rows.push_back(uint32_t(i));
        busy.States.push_back(int8_t(i % 2));
    }
    // This last entry turns busy off at row 100000, and it stays off for the rest.
    busy.Rows.push_back(uint32_t(n / 10));
    busy.States.push_back(0);
    Chart.UpdateChannels();
    const auto px = [this](double T) { return Chart.xAxis->coordToPixel(T); };
    const auto py = [this](double W) { return Chart.yAxis->coordToPixel(W); };
    const double m = Chart.DigitalMultiplier();
    const double base = ChannelBase(2), busyBase = ChannelBase(1);
    // Both ways of drawing must give the same picture. The envelope is built from the same rows in
    // SetUp's source.
    for (const bool envelope : {false, true}) {
        SCOPED_TRACE(envelope ? "from the envelopes" : "from every row");
        UseEnvelope = envelope;
        Chart.SetTimeRange(0, n * 0.01);
        Chart.SetWeightRange(-10, 10);
        Chart.UpdateSteps();
        Chart.ReplotNow();
        const QImage image = Chart.grab().toImage();
        EXPECT_TRUE(ColourNear(image, px(n / 3 * 0.01), py(8), Qt::red)) << "the spike's top";
        EXPECT_TRUE(ColourNear(image, px((n / 2 + 5) * 0.01), py(-6), Qt::red)) << "the dip's bottom";
        // Far from both peaks the trace sits at 0 and does not reach 8, so the spike is not
        // smeared across the plot.
        EXPECT_TRUE(ColourNear(image, px(n / 6 * 0.01), py(0), Qt::red));
        EXPECT_FALSE(ColourNear(image, px(n / 6 * 0.01), py(8), Qt::red));
        // At 3333 s channel 2 is still off, at its base level. At 9000 s it is on, one level up.
        EXPECT_TRUE(ColourNear(image, px(n / 3 * 0.01), py(base * m), Qt::blue));
        EXPECT_TRUE(ColourNear(image, px(n * 0.009), py((base + 1) * m), Qt::blue));
        EXPECT_FALSE(ColourNear(image, px(n / 3 * 0.01), py((base + 1) * m), Qt::blue));
        // The toggling channel fills both its levels early on, then runs off.
        EXPECT_TRUE(ColourNear(image, px(n / 20 * 0.01), py(busyBase * m), Qt::green));
        EXPECT_TRUE(ColourNear(image, px(n / 20 * 0.01), py((busyBase + 1) * m), Qt::green));
        EXPECT_TRUE(ColourNear(image, px(n / 2 * 0.01), py(busyBase * m), Qt::green));
        EXPECT_FALSE(ColourNear(image, px(n / 2 * 0.01), py((busyBase + 1) * m), Qt::green));

        // Zoomed far into the spike the line still reaches its top (points
        // far outside the plot are cut to it, not lost).
        Chart.SetTimeRange(n / 3 * 0.01 - 0.001, n / 3 * 0.01 + 0.001);
        // The window is 0.002 s wide, narrower than the 0.01 s step, so the spike's row is the
        // only sample inside it.
        Chart.ReplotNow();
        const QImage zoomed = Chart.grab().toImage();
        // The flank check looks 0.0005 s before the top, which is 5% of the step, where the line
        // from 0 rises to 8 × 0.95 = 7.6.
        EXPECT_TRUE(ColourNear(zoomed, px(n / 3 * 0.01), py(8), Qt::red));
        // The flank from the sample before (0.01 s earlier, at 0).
        EXPECT_TRUE(ColourNear(zoomed, px(n / 3 * 0.01 - 0.0005), py(8 * 0.95), Qt::red)) << "the flank";
    }
}

TEST_F(ChartTest, AppendedSamplesReplotAtMostOncePerInterval)
{
    // Waiting out any replot left from SetUp lets the count start from rest.
    ASSERT_TRUE(RunUntil([this] { return !Chart.ReplotPending(); }, 2000));
    const int before = Chart.ReplotCount();
    for (int i = 0; i < 200; ++i) {
        Add(i * 0.001, i);
        Chart.DataAppended();
    }
    // The first at once, the rest wait for the interval.
    EXPECT_EQ(Chart.ReplotCount(), before + 1);
    EXPECT_TRUE(RunUntil([&] { return Chart.ReplotCount() == before + 2; }, 2000));
    // This passes when nothing is pending, or when no further replot follows within 300 ms.
    EXPECT_FALSE(Chart.ReplotPending() && RunUntil([&] { return Chart.ReplotCount() > before + 2; }, 300));
}

// ---------------------------------------------------------------- dialogs

TEST(ChartSetup, FieldsAreNormalisedAndRangeChecked)
{
    // Time fields take whole seconds, cutting "12.7" to "12", within 0 to 1000. Weight fields use
    // the set decimals and separator, and their limits keep six digits in all: 9999.99 at two
    // decimals, 99999.9 at one, so -999999 passes at none.
    const struct
    {
        const char *Field;
        int Decimals;
        char Separator;
        const char *Typed;
        const char *Shown;
        const char *Error; // empty when in range
    } rows[] = {
            {"timeStartEdit", 2, '.', "12.7", "12", ""},
            {"timeEndEdit", 0, '.', "1000", "1000", ""},
            {"timeEndEdit", 0, '.', "1001", "1001", "Out of Range: (0 to 1000)"},
            {"timeStartEdit", 0, '.', "-1", "-1", "Out of Range: (0 to 1000)"},
            {"minWeightEdit", 2, '.', "12.3", "12.30", ""},
            {"maxWeightEdit", 2, ',', "12,3", "12,30", ""},
            {"maxWeightEdit", 2, '.', "10000", "10000.00", "Out of Range: (-9999.99 to 9999.99)"},
            {"minWeightEdit", 0, '.', "-999999", "-999999", ""},
            {"minWeightEdit", 1, ',', "-100000", "-100000,0", "Out of Range: (-99999,9 to 99999,9)"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.Field) + " " + r.Typed);
        ScriptedInteraction ui;
        ChartSetupDialog d(ui);
        d.SetNumberFormat(r.Decimals, r.Separator);
        auto *edit = d.findChild<QLineEdit *>(QString::fromLatin1(r.Field));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(r.Typed));
        // EdtExit returns true only when the field is in range. An out-of-range value keeps its
        // text and shows one message through the interaction.
        EXPECT_EQ(d.EdtExit(edit), *r.Error == 0);
        EXPECT_EQ(edit->text(), QString::fromLatin1(r.Shown));
        EXPECT_EQ(ui.Texts(), *r.Error ? QStringList{QString::fromLatin1(r.Error)} : QStringList{});
    }
}

TEST(ChartSetup, OkRefusesEmptyOrReversedRanges)
{
    const struct
    {
        const char *Start, *End, *Min, *Max;
        const char *Warning; // empty: the dialog closes with Ok
    } rows[] = {
        {"0", "100", "-10.00", "10.00", ""},
        {"100", "100", "-10.00", "10.00", "Start time MUST be less than End time!"},
        {"200", "100", "-10.00", "10.00", "Start time MUST be less than End time!"},
        {"0", "100", "10.00", "10.00", "Min weight MUST be less than Max weight!"},
        {"0", "100", "10.00", "-10.00", "Min weight MUST be less than Max weight!"},
        // Both decimals count ("10.5" is above "10.25").
        {"0", "100", "10.25", "10.50", ""},
    };
    // Each row gets a new dialog and a new ScriptedInteraction, so messages from one row cannot
    // show up in the next.
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.Start) + ".." + r.End + " " + r.Min + ".." + r.Max);
        ScriptedInteraction ui;
        ChartSetupDialog d(ui);
        d.SetNumberFormat(2, '.');
        WindowPart<QLineEdit>(d, "timeStartEdit")->setText(QString::fromLatin1(r.Start));
        WindowPart<QLineEdit>(d, "timeEndEdit")->setText(QString::fromLatin1(r.End));
        WindowPart<QLineEdit>(d, "minWeightEdit")->setText(QString::fromLatin1(r.Min));
        WindowPart<QLineEdit>(d, "maxWeightEdit")->setText(QString::fromLatin1(r.Max));
        d.show();
        WindowPart<QPushButton>(d, "okButton")->click();
        // A refused Ok shows one warning and leaves the dialog open.
        if (*r.Warning) {
            EXPECT_EQ(ui.Texts(), QStringList{QString::fromLatin1(r.Warning)});
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
    }
}

TEST(ChartSetup, KeysAutoAndComment)
{
    ScriptedInteraction ui;
    ChartSetupDialog d(ui);
    d.SetNumberFormat(0, ',');
    // The extent gives the data's end time, 65, and its weights, -3 to 17.
    d.SetDataRange([] { return ChartSetupDialog::DataExtent {65, -3, 17}; });
    auto *end = WindowPart<QLineEdit>(d, "timeEndEdit");
    d.show();
    QApplication::processEvents();
    // Auto starts the time at 0 and widens the weights by a tenth of their span, 2, on each side,
    // giving -5 to 19.
    WindowPart<QPushButton>(d, "autoButton")->click();
    EXPECT_EQ(WindowPart<QLineEdit>(d, "timeStartEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(end->text(), QStringLiteral("65,00"));
    EXPECT_EQ(WindowPart<QLineEdit>(d, "minWeightEdit")->text(), QStringLiteral("-5,00"));
    EXPECT_EQ(WindowPart<QLineEdit>(d, "maxWeightEdit")->text(), QStringLiteral("19,00"));
    EXPECT_DOUBLE_EQ(d.TimeEnd(), 65);
    EXPECT_DOUBLE_EQ(d.MinWeight(), -5);

    // Only the characters of a number are typed; Enter normalises the field
    // and does not close the dialog.
    end->clear();
    end->setFocus();
    // Keys that are not part of a number are dropped as they are typed: "a" and "x" go, while the
    // digits and the separator stay.
    QTest::keyClicks(end, QStringLiteral("a1x2,5"));
    EXPECT_EQ(end->text(), QStringLiteral("12,5"));
    QTest::keyClick(end, Qt::Key_Return);
    // Return makes the time field whole seconds, turning 12,5 into 12.
    EXPECT_EQ(end->text(), QStringLiteral("12"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(WindowPart<QLineEdit>(d, "commentEdit")->maxLength(), 60);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Chart Setup"));
}

TEST(LogDialog, RateAndChannelsGiveTheLogsSetUp)
{
    LogStartDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Logging"));
    ASSERT_EQ(WindowPart<QComboBox>(d, "rateCombo")->count(), 4);
    const struct
    {
        const char *Rate;
        int Interval, Mode;
    } rows[] = {{"Auto", 0, 1}, {"10 Hz", 100, 2}, {"1 Hz", 1000, 2}, {"10 Seconds", 10000, 2}};
    // Auto has no interval and log mode 1. Each fixed rate gives its period in milliseconds and
    // mode 2.
    for (int i = 0; i < 4; ++i) {
        WindowPart<QComboBox>(d, "rateCombo")->setCurrentIndex(i);
        EXPECT_EQ(WindowPart<QComboBox>(d, "rateCombo")->currentText(), QString::fromLatin1(rows[i].Rate));
        EXPECT_EQ(d.SampleInterval(), rows[i].Interval);
        EXPECT_EQ(d.LogMode(), rows[i].Mode);
    }
    for (int i = 0; i < LogChannelCount; ++i) {
        QComboBox *c = d.findChild<QComboBox *>(QStringLiteral("channelCombo%1").arg(i + 1));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->count(), ChannelKindCount);
        EXPECT_EQ(c->currentText(), QStringLiteral("None"));
        EXPECT_EQ(c->itemText(10), QStringLiteral("I/O 8"));
        // Channel i gets kind 10 - i, so every channel ends with a different kind and a mix-up
        // between channels would show.
        c->setCurrentIndex(10 - i);
    }
    for (int i = 0; i < LogChannelCount; ++i)
        EXPECT_EQ(d.ChannelKind(i), 10 - i);
    // An index outside the channels gives kind 0.
    EXPECT_EQ(d.ChannelKind(8), 0);
    EXPECT_EQ(d.ChannelKind(-1), 0);
    // Setup carries the chosen kinds, so channel index 2 holds 10 - 2 = 8.
    EXPECT_EQ(d.Setup().Kinds[2], 8);
}

} // namespace
