// The LCD renderer: segment states from hexadecimal text, map reloads only on
// a size change, and drawings identical to painting pixel by pixel.
#include "mimic/SegmentDisplay.h"
#include "mimic/FrontPanel.h"
#include "MimicRig.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace mimictest;

namespace {

// One segment per column band: segment s covers column s of a Count-wide map.
Map BandMap(int Count, int Height = 2)
{
    Map m(Count, Height, Count);
    for (int s = 0; s < Count; ++s)
        m.Fill(QRect(s, 0, 1, Height), s);
    return m;
}

class Lcd : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    // A renderer with a Count-segment map loaded at its own size.
    void LoadBands(SegmentDisplay &Lcd, int Count)
    {
        BandMap(Count).Save(Path("bands.MB2"));
        Lcd.Load(Count, 2, Path("bands.MB2"));
    }
    static QString States(const SegmentDisplay &Lcd, int From, int To)
    {
        QString s;
        for (int i = From; i < To; ++i)
            s += Lcd.Segment(i) ? '1' : '0';
        return s;
    }
};

// The drawing as painted pixel by pixel, the slow and obvious way.
QImage ReferenceDraw(const SegmentDisplay &Lcd, QImage Canvas, int x, int y)
{
    QImage work = Lcd.BackgroundBitmap();
    const PanelMap &map = Lcd.Map();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !Lcd.SegmentOffColor())
            break;
        const QRgb colour = pass == 0 ? Lcd.SegmentOnColor().rgb() : Lcd.SegmentOffColor()->rgb();
        for (int px = 0; px < map.Width(); ++px)
            for (int py = 0; py < map.Height(); ++py) {
                const int s = map.CellAt(px, py);
                if (s < map.Count() && Lcd.Segment(s) == (pass == 0) && work.valid(px, py))
                    work.setPixel(px, py, colour);
            }
    }
    QPainter p(&Canvas);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, work);
    return Canvas;
}

QImage Noise(int Width, int Height, std::mt19937 &Rng, QImage::Format Format = QImage::Format_RGB32)
{
    QImage img(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            img.setPixel(x, y, qRgb(int(Rng() % 256), int(Rng() % 256), int(Rng() % 256)));
    return img.convertToFormat(Format);
}

} // namespace

TEST_F(Lcd, NewRendererHas500SegmentsAllOn)
{
    SegmentDisplay lcd;
    EXPECT_EQ(lcd.SegmentCount(), 500);
    EXPECT_EQ(States(lcd, 0, 500), QString(500, '1'));
    EXPECT_EQ(lcd.SegmentOnColor(), QColor(255, 255, 0));
    EXPECT_FALSE(lcd.SegmentOffColor().has_value());
    EXPECT_EQ(lcd.MapWidth(), 0);
}

TEST_F(Lcd, HexTextSwitchesFourSegmentsPerCharacter)
{
    struct Case
    {
        const char *Text;
        const char *First20; // segments 0..19 after the text, all on before it
    };
    const Case cases[] = {
        // Four digits reach segments 0..15: 2 and 6 on, the rest of them off.
        {"2200", "00100010000000001111"},
        {"8", "10001111111111111111"},
        {"1", "00011111111111111111"},
        {"aF", "10101111111111111111"},
        {"Af", "10101111111111111111"},
        {"G", "00001111111111111111"}, // not a digit: its four segments off
        {" 9", "00001001111111111111"},
        {"00F", "00000000111111111111"},
        {"", "11111111111111111111"},
        {"5a3", "01011010001111111111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        SegmentDisplay lcd;
        LoadBands(lcd, 40);
        lcd.SetSegmentsFromHex(QByteArray(40, 'F'));
        lcd.SetSegmentsFromHex(c.Text);
        EXPECT_EQ(States(lcd, 0, 20), QString(c.First20));
        EXPECT_EQ(States(lcd, 20, 40), QString(20, '1'));
    }
}

TEST_F(Lcd, SegmentsBeyondCountAreIgnored)
{
    SegmentDisplay lcd;
    // Count 30, with pixels of cell values 30 (= Count) and 31 (above) as well.
    Map m(32, 2, 30);
    for (int s = 0; s < 32; ++s)
        m.Fill(QRect(s, 0, 1, 2), s);
    m.Save(Path("m30.MB2"));
    lcd.Load(32, 2, Path("m30.MB2"));
    ASSERT_EQ(lcd.SegmentCount(), 30);

    lcd.SetSegmentsFromHex("00000000");
    lcd.SetSegmentsFromHex("FFFFFFFF"); // 32 segments; 30 and 31 do not exist
    EXPECT_EQ(States(lcd, 0, 30), QString(30, '1'));
    lcd.SetSegment(30, false);
    lcd.SetSegment(-1, true);
    lcd.SetSegment(100000, true);

    QImage face(32, 2, QImage::Format_RGB32);
    face.fill(qRgb(1, 2, 3));
    lcd.CaptureBackground(0, 0, 32, 2, face);
    QImage canvas(32, 2, QImage::Format_RGB32);
    lcd.Draw(0, 0, 32, 2, canvas);
    EXPECT_EQ(canvas.pixel(29, 1), qRgb(255, 255, 0));
    EXPECT_EQ(canvas.pixel(30, 1), qRgb(1, 2, 3)); // cell equal to Count: background
    EXPECT_EQ(canvas.pixel(31, 1), qRgb(1, 2, 3)); // cell above Count: background
}

TEST_F(Lcd, BlankingTextReachesWholeDigitsOnly)
{
    EXPECT_EQ(BlankSegmentsText(128, false), QByteArray(32, '0'));
    EXPECT_EQ(BlankSegmentsText(128, true), QByteArray(32, 'F'));
    EXPECT_EQ(BlankSegmentsText(3, true), QByteArray());
    EXPECT_EQ(BlankSegmentsText(0, true), QByteArray());

    // 30 segments: 7 digits reach 0..27; 28 and 29 keep their states.
    SegmentDisplay lcd;
    LoadBands(lcd, 30);
    lcd.SetSegmentsFromHex(BlankSegmentsText(30, false));
    EXPECT_EQ(States(lcd, 0, 30), QString(28, '0') + "11");
}

TEST_F(Lcd, ReloadKeepsStatesAndNewSegmentsStartOff)
{
    SegmentDisplay lcd;
    LoadBands(lcd, 8);
    lcd.SetSegmentsFromHex("A5");
    EXPECT_EQ(States(lcd, 0, 8), "10100101");

    BandMap(16).Save(Path("b16.MB2"));
    lcd.Load(16, 2, Path("b16.MB2"));
    EXPECT_EQ(lcd.SegmentCount(), 16);
    EXPECT_EQ(States(lcd, 0, 8), "10100101");
    EXPECT_EQ(States(lcd, 9, 16), "0000000");

    BandMap(4).Save(Path("b4.MB2"));
    lcd.Load(4, 2, Path("b4.MB2"));
    EXPECT_EQ(lcd.SegmentCount(), 4);
    lcd.SetSegment(5, true); // beyond Count now
    EXPECT_EQ(States(lcd, 0, 4), "1010");
}

TEST_F(Lcd, DrawingAtTheSameSizeReadsTheMapOnce)
{
    // Segment 0 on the left half, 1 on the right half.
    Map left(4, 4, 2);
    left.Fill(QRect(0, 0, 2, 4), 0);
    left.Fill(QRect(2, 0, 2, 4), 1);
    left.Save(Path("d.MB2"));

    SegmentDisplay lcd;
    lcd.SetSegmentsFromHex("8"); // segment 0 on, 1 off
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::white);
    lcd.Load(4, 4, Path("d.MB2"));
    lcd.CaptureBackground(0, 0, 4, 4, face);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    lcd.Draw(0, 0, 4, 4, canvas);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(canvas.pixel(3, 0), qRgb(255, 255, 255));

    // The file now swaps the halves; the same size keeps the map in memory.
    Map swapped(4, 4, 2);
    swapped.Fill(QRect(0, 0, 2, 4), 1);
    swapped.Fill(QRect(2, 0, 2, 4), 0);
    swapped.Save(Path("d.MB2"));
    lcd.Draw(0, 0, 4, 4, canvas);
    lcd.Draw(0, 0, 4, 4, canvas);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(canvas.pixel(3, 0), qRgb(255, 255, 255));

    // A new size reads the file again.
    lcd.Draw(0, 0, 2, 4, canvas);
    EXPECT_EQ(lcd.MapWidth(), 2);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(255, 255, 0)); // source column 3, now segment 0

    // Gone file: the same size draws on, a new size reports it and still
    // draws the background.
    QFile::remove(Path("d.MB2"));
    EXPECT_NO_THROW(lcd.Draw(0, 0, 2, 4, canvas));
    canvas.fill(Qt::black);
    try {
        lcd.Draw(0, 0, 3, 4, canvas);
        ADD_FAILURE() << "no error";
    } catch (const MimicFileError &e) {
        EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(Path("d.MB2"))));
    }
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(255, 255, 255)); // background, no segments
    // ... once: the failed size is not tried again at every drawing.
    EXPECT_NO_THROW(lcd.Draw(0, 0, 3, 4, canvas));
}

TEST_F(Lcd, OffColourNoneShowsTheFaceAgain)
{
    SegmentDisplay lcd;
    LoadBands(lcd, 4);
    QImage face(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            face.setPixel(x, y, qRgb(10 * x, 20 * y, 7));
    lcd.CaptureBackground(0, 0, 4, 2, face);
    QImage canvas(4, 2, QImage::Format_RGB32);

    lcd.SetSegmentsFromHex("F");
    lcd.Draw(0, 0, 4, 2, canvas);
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 255, 0));

    lcd.SetSegment(1, false);
    lcd.Draw(0, 0, 4, 2, canvas);
    EXPECT_EQ(canvas.pixel(1, 1), face.pixel(1, 1));
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(255, 255, 0));

    lcd.SetSegmentOffColor(QColor(0, 0, 90));
    lcd.Draw(0, 0, 4, 2, canvas);
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 0, 90));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 0));

    lcd.SetSegmentOffColor(std::nullopt);
    lcd.Draw(0, 0, 4, 2, canvas);
    EXPECT_EQ(canvas.pixel(1, 0), face.pixel(1, 0));
}

TEST_F(Lcd, DrawMatchesPixelByPixelPainting)
{
    std::mt19937 rng(810);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int count = 1 + int(rng() % 40);
        const int srcW = 1 + int(rng() % 40), srcH = 1 + int(rng() % 30);
        Map m(srcW, srcH, count);
        for (quint16 &c : m.Cells)
            c = quint16(rng() % (count + 3)); // some cells at and above Count
        // Runs of equal cells, as real maps have.
        for (int x = 1; x < srcW; ++x)
            for (int y = 0; y < srcH; ++y)
                if (rng() % 3)
                    m.Cell(x, y) = m.Cell(x - 1, y);
        m.Save(Path("r.MB2"));

        const int mapW = 1 + int(rng() % 50), mapH = 1 + int(rng() % 40);
        // The background may be smaller or larger than the map.
        const int bgW = mapW + int(rng() % 11) - 5, bgH = mapH + int(rng() % 11) - 5;
        const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                          QImage::Format_RGB888};
        QImage canvas = Noise(60, 50, rng, formats[round % 3]);

        SegmentDisplay lcd;
        lcd.SetSegmentOnColor(QColor(208, 255, 0));
        if (round % 2)
            lcd.SetSegmentOffColor(QColor(20, 30, 40));
        lcd.Load(mapW, mapH, Path("r.MB2"));
        lcd.CaptureBackground(int(rng() % 20) - 5, int(rng() % 20) - 5, std::max(bgW, 1),
                              std::max(bgH, 1), Noise(60, 50, rng));
        for (int s = 0; s < count + 2; ++s)
            lcd.SetSegment(s, rng() % 2);

        const int x = int(rng() % 30) - 8, y = int(rng() % 30) - 8;
        const QImage expected = ReferenceDraw(lcd, canvas, x, y);
        lcd.Draw(x, y, mapW, mapH, canvas);
        ASSERT_EQ(canvas, expected);
        // A second drawing after a change of states only.
        lcd.SetSegmentsFromHex("5A5A5A5A5A5");
        const QImage again = ReferenceDraw(lcd, canvas, x, y);
        lcd.Draw(x, y, mapW, mapH, canvas);
        ASSERT_EQ(canvas, again);
    }
}

TEST_F(Lcd, BareRendererDrawsTheBackgroundOnly)
{
    SegmentDisplay lcd;
    QImage canvas(5, 5, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    EXPECT_NO_THROW(lcd.Draw(0, 0, 5, 5, canvas)); // nothing captured, nothing loaded
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 0, 0));

    QImage face(5, 5, QImage::Format_RGB32);
    face.fill(Qt::blue);
    lcd.CaptureBackground(0, 0, 5, 5, face);
    EXPECT_NO_THROW(lcd.Draw(0, 0, 5, 5, canvas));
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 255));
}

TEST_F(Lcd, FailedLoadKeepsStatesAndDrawsNoSegments)
{
    SegmentDisplay lcd;
    LoadBands(lcd, 8);
    lcd.SetSegmentsFromHex("F0");
    WriteFile(Path("bad.MB2"), Mb2Bytes(-4, 2, 8, {}));
    EXPECT_THROW(lcd.Load(8, 2, Path("bad.MB2")), MimicFileError);
    EXPECT_EQ(States(lcd, 0, 8), "11110000");
    EXPECT_EQ(lcd.SegmentCount(), 8);

    QImage face(8, 2, QImage::Format_RGB32);
    face.fill(Qt::gray);
    lcd.CaptureBackground(0, 0, 8, 2, face);
    QImage canvas(8, 2, QImage::Format_RGB32);
    EXPECT_NO_THROW(lcd.Draw(0, 0, 8, 2, canvas));
    EXPECT_EQ(canvas, face);
}
