// The face files the build puts beside the viewer: both maps read back in the
// index map format with the right sizes and counts, every segment and key has
// pixels where the layout says, the calibration pattern lights exactly the six
// middle bars, and the pictures and the starter configuration are readable.
#include "face_layout.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <vector>

namespace {

// A decoded map file: the three header values and one 16-bit value per pixel.
struct Map
{
    qint32 width = 0, height = 0, count = 0;
    std::vector<quint16> cells;  // column by column
    qint64 fileSize = 0;
    // Column-major lookup: pixel (x, y) sits at x * height + y. The index is computed in size_t so
    // the product cannot overflow int.
    quint16 at(int x, int y) const { return cells[size_t(x) * size_t(height) + size_t(y)]; }
};

// Paths are resolved against the build's binary directory, given by Z810_BIN_DIR.
QString binFile(const char *name) { return QStringLiteral(Z810_BIN_DIR "/") + QString::fromLatin1(name); }

// Layout read here: three little-endian 32-bit integers (width, height, count) in the first 12
// bytes, then width * height little-endian 16-bit cells. A file that cannot be opened, or is too
// short, yields a map with zero sizes or no cells, and the size test then reports it instead of
// indexing out of bounds.
Map loadMap(const char *name)
{
    Map m;
    QFile f(binFile(name));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    const QByteArray bytes = f.readAll();
    // fileSize is recorded before any check, so a truncated file still shows its real size in the
    // failure.
    m.fileSize = bytes.size();
    if (bytes.size() < 12)
        return m;
    m.width = qFromLittleEndian<qint32>(bytes.constData());
    m.height = qFromLittleEndian<qint32>(bytes.constData() + 4);
    m.count = qFromLittleEndian<qint32>(bytes.constData() + 8);
    // The cell count is computed in 64 bits because the product of two qint32 values can exceed 32
    // bits.
    const qint64 cells = qint64(m.width) * m.height;
    if (bytes.size() < 12 + 2 * cells)
        return m;
    m.cells.resize(size_t(cells));
    for (qint64 i = 0; i < cells; ++i)
        m.cells[size_t(i)] = qFromLittleEndian<quint16>(bytes.constData() + 12 + 2 * i);
    return m;
}

// Bounding box and pixel count of each element of a map.
struct Extent
{
    // The box starts inverted (left and top at INT_MAX, right and bottom at -1) so that an
    // element's first pixel sets all four sides.
    int pixels = 0, left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

std::map<int, Extent> extents(const Map &m)
{
    std::map<int, Extent> e;
    for (int x = 0; x < m.width; ++x) {
        for (int y = 0; y < m.height; ++y) {
            const int v = m.at(x, y);
            // Values of count or above are background and belong to no element.
            if (v >= m.count)
                continue;
            Extent &x0 = e[v];
            ++x0.pixels;
            x0.left = std::min(x0.left, x);
            x0.right = std::max(x0.right, x);
            x0.top = std::min(x0.top, y);
            x0.bottom = std::max(x0.bottom, y);
        }
    }
    return e;
}

// Segments a front-panel hex text lights: digit k carries 4k (value 8) .. 4k+3 (value 1).
std::set<int> litSegments(const QByteArray &hex)
{
    std::set<int> lit;
    // Worked example: for "2" at k = 0, v is 2, and only b = 2 gives 8 >> b == 2, so segment 2 is
    // lit. A character that is not hex reads as 0 and lights nothing.
    for (int k = 0; k < hex.size(); ++k) {
        const int v = QByteArray(1, hex[k]).toInt(nullptr, 16);
        for (int b = 0; b < 4; ++b) {
            if (v & (8 >> b))
                lit.insert(4 * k + b);
        }
    }
    return lit;
}

class FaceFiles : public ::testing::Test
{
protected:
    // Both maps are loaded once for the whole suite and shared by its tests; TearDownTestSuite
    // frees them.
    static void SetUpTestSuite()
    {
        display = new Map(loadMap(face::DisplayMapFile));
        keys = new Map(loadMap(face::KeyMapFile));
    }
    static void TearDownTestSuite()
    {
        delete display;
        delete keys;
    }
    static Map *display;
    static Map *keys;
};
Map *FaceFiles::display = nullptr;
Map *FaceFiles::keys = nullptr;

TEST_F(FaceFiles, MapsHaveTheFaceSizeAndTheirCounts)
{
    for (const Map *m : {display, keys}) {
        EXPECT_EQ(m->width, face::Width);
        EXPECT_EQ(m->height, face::Height);
        EXPECT_EQ(m->fileSize, 12 + 2 * qint64(face::Width) * face::Height);
        ASSERT_EQ(m->cells.size(), size_t(face::Width) * face::Height);
    }
    EXPECT_EQ(display->count, face::SegmentCount);
    EXPECT_LE(display->count, 400) << "a front-panel reply switches at most 400 segments";
    EXPECT_EQ(keys->count, face::KeyCount);
    // A cell may equal count, the background value, but never exceed it.
    for (const Map *m : {display, keys}) {
        for (quint16 v : m->cells)
            ASSERT_LE(v, m->count);
    }
    // The picture's corners are background in both maps.
    for (const Map *m : {display, keys}) {
        EXPECT_EQ(m->at(0, 0), m->count);
        EXPECT_EQ(m->at(face::Width - 1, face::Height - 1), m->count);
    }
}

TEST_F(FaceFiles, EveryKeyHasPixelsAroundItsCentre)
{
    const auto e = extents(*keys);
    ASSERT_EQ(e.size(), size_t(face::KeyCount));
    for (int k = 0; k < face::KeyCount; ++k) {
        const face::Rect r = face::keyRect(k);
        ASSERT_TRUE(e.count(k)) << face::keyLabel(k);
        // Worked example: for a 40 by 30 key, more than 960 of its pixels must be present. The
        // key's centre pixel must belong to it, and its bounding box must lie inside the
        // rectangle, whose right and bottom edges are exclusive.
        EXPECT_GT(e.at(k).pixels, r.w * r.h * 8 / 10) << face::keyLabel(k);
        EXPECT_EQ(keys->at(r.centreX(), r.centreY()), k) << face::keyLabel(k);
        EXPECT_GE(e.at(k).left, r.x);
        EXPECT_LT(e.at(k).right, r.right());
        EXPECT_GE(e.at(k).top, r.y);
        EXPECT_LT(e.at(k).bottom, r.bottom());
    }
    // Keys lie below the display window.
    for (int k = 0; k < face::KeyCount; ++k)
        EXPECT_GE(face::keyRect(k).y, face::DisplayWindow.bottom());
}

TEST_F(FaceFiles, EverySegmentHasPixelsInsideTheDisplayWindow)
{
    const auto e = extents(*display);
    std::set<int> expected;
    // The expected set is every number below DecimalPointBase + Cells, plus the annunciator block.
    // Because present must equal it exactly, both gaps and stray values fail.
    for (int s = 0; s < face::DecimalPointBase + face::Cells; ++s)
        expected.insert(s);
    for (int s = face::FirstAnnunciator; s < face::FirstAnnunciator + face::Annunciators; ++s)
        expected.insert(s);
    std::set<int> present;
    for (const auto &[segment, extent] : e)
        present.insert(segment);
    EXPECT_EQ(present, expected);
    for (const auto &[segment, extent] : e) {
        // Each element needs more than 20 pixels, and both corners of its bounding box must lie
        // inside the display window.
        EXPECT_GT(extent.pixels, 20) << segment;
        EXPECT_TRUE(face::DisplayWindow.contains(extent.left, extent.top)) << segment;
        EXPECT_TRUE(face::DisplayWindow.contains(extent.right, extent.bottom)) << segment;
    }
    // Cells go left to right, each with its decimal point to its right.
    for (int cell = 0; cell + 1 < face::Cells; ++cell) {
        // Order checks: each cell's A1 segment starts left of the next cell's, and each decimal
        // point lies between its own C segment and the next cell's E segment.
        EXPECT_LT(e.at(face::segmentOf(cell, face::SlotA1)).left, e.at(face::segmentOf(cell + 1, face::SlotA1)).left);
        EXPECT_GT(e.at(face::decimalPointOf(cell)).left, e.at(face::segmentOf(cell, face::SlotC)).left);
        EXPECT_LT(e.at(face::decimalPointOf(cell)).right, e.at(face::segmentOf(cell + 1, face::SlotE)).left);
    }
}

TEST_F(FaceFiles, CalibrationPatternLightsExactlyTheSixMiddleBars)
{
    // Worked example: the pattern has twelve '2' digits, each lighting only segment 4k + 2, so
    // twelve segments are lit. These must be exactly G1 and G2 of every cell.
    const std::set<int> lit = litSegments("22002200220022002200220000000000");
    std::set<int> middleBars;
    for (int cell = 0; cell < face::Cells; ++cell) {
        middleBars.insert(face::segmentOf(cell, face::SlotG1));
        middleBars.insert(face::segmentOf(cell, face::SlotG2));
    }
    EXPECT_EQ(lit, middleBars);

    // On the picture they are the two halves of one horizontal bar across the
    // middle of each cell: left half left of the right half, at the same height.
    const auto e = extents(*display);
    for (int cell = 0; cell < face::Cells; ++cell) {
        const Extent &left = e.at(face::segmentOf(cell, face::SlotG1));
        const Extent &right = e.at(face::segmentOf(cell, face::SlotG2));
        const face::Rect box = face::cellRect(cell);
        for (const Extent *half : {&left, &right}) {
            // Each half must be more than twice as wide as it is tall and must span the cell's
            // centre row.
            EXPECT_GT(half->right - half->left, 2 * (half->bottom - half->top)) << "wider than tall, cell " << cell;
            EXPECT_LE(half->top, box.centreY()) << cell;
            EXPECT_GE(half->bottom, box.centreY()) << cell;
        }
        EXPECT_LT(left.right, right.left) << cell;
        EXPECT_EQ(left.top, right.top) << cell;
        EXPECT_EQ(left.bottom, right.bottom) << cell;
    }
}

TEST_F(FaceFiles, FontShowsDigitsAsIndicatorsDo)
{
    // Digits are distinct, and 8 lights every outer stroke and the middle bar.
    std::set<uint16_t> seen;
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(seen.insert(face::glyph(c)).second) << c;
    EXPECT_EQ(face::glyph('-'), face::bit(face::SlotG1) | face::bit(face::SlotG2));
    EXPECT_EQ(face::glyph(' '), 0);
    // 8 may light nothing outside the strokes of 0 and the minus sign together.
    EXPECT_EQ(face::glyph('8') & ~(face::glyph('0') | face::glyph('-')), 0);
    EXPECT_EQ(face::glyph('a'), face::glyph('A'));
    EXPECT_EQ(face::hexDigitOf(face::AnnKg), 26);
    // G1 of cell 0 has bit value 2, the same bit the calibration pattern's '2' sets in
    // litSegments.
    EXPECT_EQ(face::bitValueOf(face::segmentOf(0, face::SlotG1)), 2);
}

TEST(FacePictures, BmpAndJpegShowTheSameFace)
{
    const QImage bmp(binFile(face::PictureBmp));
    const QImage jpg(binFile(face::PictureJpg));
    ASSERT_FALSE(bmp.isNull());
    ASSERT_FALSE(jpg.isNull());
    EXPECT_EQ(bmp.size(), QSize(face::Width, face::Height));
    EXPECT_EQ(jpg.size(), bmp.size());
    // The same picture, within JPEG's losses.
    qint64 difference = 0;
    // Every fifth pixel is sampled in each direction, and the mean absolute gray difference per
    // sample must stay under 4.
    for (int y = 0; y < bmp.height(); y += 5) {
        for (int x = 0; x < bmp.width(); x += 5) {
            const QRgb a = bmp.pixel(x, y), b = jpg.pixel(x, y);
            difference += std::abs(qGray(a) - qGray(b));
        }
    }
    const qint64 samples = qint64(bmp.height() / 5 + 1) * (bmp.width() / 5 + 1);
    EXPECT_LT(difference / samples, 4);
    // The display window is dark, the keys lighter than it.
    const QRgb glass = bmp.pixel(face::DisplayWindow.x + 20, face::DisplayWindow.bottom() - 20);
    EXPECT_LT(qGray(glass), 30);
    const face::Rect key = face::keyRect(face::KeyTare);
    EXPECT_GT(qGray(bmp.pixel(key.x + 8, key.y + 30)), qGray(glass) + 20);
}

TEST(FacePictures, StarterConfigurationNamesTheJpeg)
{
    QFile f(binFile(face::StarterIni));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    const qsizetype section = lines.indexOf("[General]");
    ASSERT_GE(section, 0);
    EXPECT_EQ(lines.value(section + 1), QByteArray("BackgroundImage=") + face::PictureJpg);
}

}  // namespace
