// Index map files: reading, refusing malformed headers, rescaling, and the
// per-element pixel runs the renderer and the key handler draw with.
#include "mimic/PanelMap.h"
#include "MimicRig.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mimictest;

namespace {

class MapFile : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
};

// A map whose cell tells where it came from: column * 100 + row.
Map CoordinateMap(int Width, int Height)
{
    Map m(Width, Height, 60000);
    for (int x = 0; x < Width; ++x)
        for (int y = 0; y < Height; ++y)
            m.Cell(x, y) = quint16(x * 100 + y);
    return m;
}

PanelMap Loaded(const QString &Path)
{
    PanelMap b;
    b.LoadFromFile(Path);
    return b;
}

} // namespace

TEST_F(MapFile, ReadsHeaderAndCellsColumnByColumn)
{
    Map m(3, 2, 9);
    m.Cell(0, 0) = 1;
    m.Cell(0, 1) = 2;
    m.Cell(1, 0) = 3;
    m.Cell(1, 1) = 4;
    m.Cell(2, 0) = 0x1234;
    m.Cell(2, 1) = 0xFFFF;
    // A few bytes after the last cell are not read.
    WriteFile(Path("a.MB2"), m.Bytes() + QByteArray("\x07\x07\x07", 3));

    const PanelMap b = Loaded(Path("a.MB2"));
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Count(), 9);
    EXPECT_EQ(b.FileName(), Path("a.MB2"));
    EXPECT_EQ(b.CellAt(0, 0), 1);
    EXPECT_EQ(b.CellAt(0, 1), 2);
    EXPECT_EQ(b.CellAt(1, 0), 3);
    EXPECT_EQ(b.CellAt(1, 1), 4);
    EXPECT_EQ(b.CellAt(2, 0), 0x1234);
    EXPECT_EQ(b.CellAt(2, 1), 0xFFFF);
}

TEST_F(MapFile, NewMapIsEmptyWithCount500)
{
    PanelMap b;
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Count(), 500);
    EXPECT_TRUE(b.FileName().isEmpty());
}

TEST_F(MapFile, ShortFileLeavesMissingCellsZero)
{
    // Only the header: a 3 x 2 map of zeros, six pixels of element 0.
    WriteFile(Path("h.MB2"), Mb2Bytes(3, 2, 4, {}));
    const PanelMap h = Loaded(Path("h.MB2"));
    ASSERT_EQ(h.Width(), 3);
    ASSERT_EQ(h.Height(), 2);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(h.CellAt(x, y), 0) << x << "," << y;

    // 4 x 2 cells, the last two missing: the first columns are read, the rest stay 0.
    Map m(4, 2, 50);
    for (int i = 0; i < 8; ++i)
        m.Cells[size_t(i)] = quint16(10 + i);
    WriteFile(Path("s.MB2"), m.Bytes().chopped(4));
    const PanelMap s = Loaded(Path("s.MB2"));
    EXPECT_EQ(s.CellAt(0, 0), 10);
    EXPECT_EQ(s.CellAt(2, 1), 15);
    EXPECT_EQ(s.CellAt(3, 0), 0);
    EXPECT_EQ(s.CellAt(3, 1), 0);
}

struct BadHeader
{
    const char *Name;
    QByteArray Bytes;
    const char *Reason; // part of the message
};

TEST_F(MapFile, MalformedFilesAreRefusedNamingTheFile)
{
    const QByteArray cells12(12, '\0');
    const std::vector<BadHeader> cases = {
        {"empty", QByteArray(), "header"},
        {"short header", Le32(2) + Le32(2), "header"},
        {"negative width", Mb2Bytes(-1, 2, 5, cells12), "negative"},
        {"negative height", Mb2Bytes(2, -3, 5, cells12), "negative"},
        {"huge negative", Mb2Bytes(INT_MIN, INT_MIN, 5, {}), "negative"},
        {"count zero", Mb2Bytes(2, 3, 0, cells12), "count"},
        {"count negative", Mb2Bytes(2, 3, -7, cells12), "count"},
        {"count above 16 bits", Mb2Bytes(2, 3, 65536, cells12), "count"},
        {"count huge", Mb2Bytes(2, 3, INT_MAX, cells12), "count"},
        {"width above limit", Mb2Bytes(16385, 1, 5, QByteArray(2 * 16385, '\0')), "16384"},
        {"sides far beyond limit", Mb2Bytes(100000, 100000, 5, {}), "16384"},
        // 7 x 1 cells need 14 bytes; the file has none: short by more than the header.
        {"area beyond file", Mb2Bytes(7, 1, 5, {}), "need"},
        {"largest area, tiny file", Mb2Bytes(16384, 16384, 5, cells12), "need"},
        {"area overflowing 32 bits", Mb2Bytes(16384, 16384, 5, {}), "need"},
    };
    // A good map first: a refused file must leave it as it was.
    Map good(2, 2, 3);
    good.Fill(QRect(0, 0, 2, 2), 1);
    good.Save(Path("good.MB2"));

    for (const BadHeader &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QString("bad %1.MB2").arg(c.Name));
        WriteFile(path, c.Bytes);
        PanelMap b = Loaded(Path("good.MB2"));
        try {
            b.LoadFromFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const MimicFileError &e) {
            EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(path))) << e.Text().toStdString();
            EXPECT_TRUE(e.Text().contains(c.Reason, Qt::CaseInsensitive)) << e.Text().toStdString();
        }
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.Count(), 3);
        EXPECT_EQ(b.CellAt(1, 1), 1);
        EXPECT_EQ(b.FileName(), Path("good.MB2"));
    }
}

TEST_F(MapFile, LimitsThemselvesAreAccepted)
{
    // Count 65535 (cell 65535 still means none), one element, 16384 rows.
    WriteFile(Path("c.MB2"), Mb2Bytes(1, 1, 65535, QByteArray("\xFF\xFF", 2)));
    EXPECT_EQ(Loaded(Path("c.MB2")).Count(), 65535);
    WriteFile(Path("one.MB2"), Mb2Bytes(1, 1, 1, QByteArray(2, '\0')));
    EXPECT_EQ(Loaded(Path("one.MB2")).Count(), 1);
    WriteFile(Path("tall.MB2"), Mb2Bytes(1, 16384, 2, QByteArray(2 * 16384, '\0')));
    EXPECT_EQ(Loaded(Path("tall.MB2")).Height(), 16384);
    // Zero by zero is an empty map, not an error.
    WriteFile(Path("zero.MB2"), Mb2Bytes(0, 0, 2, {}));
    EXPECT_EQ(Loaded(Path("zero.MB2")).Width(), 0);
}

TEST_F(MapFile, MissingFileOrFolderNamesTheFile)
{
    for (const QString &path : {Path("nothere.MB2"), Dir.path()}) {
        PanelMap b;
        try {
            b.LoadFromFile(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const MimicFileError &e) {
            EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(path))) << e.Text().toStdString();
        }
        EXPECT_EQ(b.Width(), 0);
    }
}

struct ScaleCase
{
    int SrcWidth, SrcHeight, NewWidth, NewHeight;
    std::vector<int> Columns, Rows; // expected source column / row of each target one
};

TEST(MapScale, NearestNeighbourHoldsEndPoints)
{
    const std::vector<ScaleCase> cases = {
        {2, 2, 4, 4, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {5, 5, 3, 3, {0, 2, 4}, {0, 2, 4}},
        {3, 3, 5, 5, {0, 0, 1, 1, 2}, {0, 0, 1, 1, 2}},
        {4, 3, 4, 3, {0, 1, 2, 3}, {0, 1, 2}},            // same size: identical
        {6, 6, 1, 2, {0}, {0, 5}},                         // width 1 takes column 0
        {6, 6, 2, 1, {0, 5}, {0}},                         // height 1 takes row 0
        {1, 1, 3, 2, {0, 0, 0}, {0, 0}},                   // one source cell everywhere
        {10, 7, 4, 3, {0, 3, 6, 9}, {0, 3, 6}},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.SrcWidth << "x" << c.SrcHeight << " -> " << c.NewWidth
                                        << "x" << c.NewHeight);
        QTemporaryDir dir;
        CoordinateMap(c.SrcWidth, c.SrcHeight).Save(dir.filePath("m.MB2"));
        PanelMap source;
        source.LoadFromFile(dir.filePath("m.MB2"));
        PanelMap scaled;
        scaled.ScaleFrom(source, c.NewWidth, c.NewHeight);
        ASSERT_EQ(scaled.Width(), c.NewWidth);
        ASSERT_EQ(scaled.Height(), c.NewHeight);
        EXPECT_EQ(scaled.Count(), 60000);
        EXPECT_EQ(scaled.FileName(), dir.filePath("m.MB2"));
        for (int x = 0; x < c.NewWidth; ++x)
            for (int y = 0; y < c.NewHeight; ++y)
                EXPECT_EQ(scaled.CellAt(x, y), c.Columns[size_t(x)] * 100 + c.Rows[size_t(y)])
                    << "at " << x << "," << y;
    }
}

TEST(MapScale, TallTargetsNeedNoFixedRowTable)
{
    QTemporaryDir dir;
    Map tall(2, 4001, 10);
    for (int y = 0; y < 4001; ++y)
        tall.Cell(1, y) = quint16(y % 7);
    tall.Cell(1, 4000) = 9;
    tall.Save(dir.filePath("t.MB2"));
    PanelMap source;
    source.LoadFromFile(dir.filePath("t.MB2"));
    PanelMap scaled;
    scaled.ScaleFrom(source, 3, 6001);
    EXPECT_EQ(scaled.CellAt(2, 6000), 9);           // last row held
    EXPECT_EQ(scaled.CellAt(2, 4500), 3000 % 7);    // 4500 * 4000 / 6000 = 3000
    EXPECT_EQ(scaled.CellAt(0, 6000), 10);
}

TEST(MapScale, DegenerateSizesDoNotFault)
{
    PanelMap source;
    source.SetSize(4, 4, 7);
    PanelMap t;
    t.ScaleFrom(source, 0, 5);
    EXPECT_EQ(t.Width(), 0);
    t.ScaleFrom(source, 5, 0);
    EXPECT_EQ(t.Height(), 0);
    t.ScaleFrom(source, -3, -3);
    EXPECT_EQ(t.Width(), 0);

    // Nothing to take from an empty source: every cell names no element.
    PanelMap empty;
    empty.SetSize(0, 3, 7);
    t.ScaleFrom(empty, 2, 2);
    ASSERT_EQ(t.Width(), 2);
    EXPECT_EQ(t.CellAt(1, 1), 7);

    // Scaling a map from itself.
    source.SetSize(2, 2, 9);
    PanelMap self = source;
    self.ScaleFrom(self, 4, 4);
    EXPECT_EQ(self.Width(), 4);
    EXPECT_EQ(self.CellAt(3, 3), 0);
}

TEST(MapScale, CellOrNoneOutsideIsNoElement)
{
    PanelMap b;
    b.SetSize(2, 2, 5);
    EXPECT_EQ(b.CellOrNone(1, 1), 0);
    EXPECT_EQ(b.CellOrNone(-1, 0), 5);
    EXPECT_EQ(b.CellOrNone(2, 0), 5);
    EXPECT_EQ(b.CellOrNone(0, 2), 5);
}

TEST(ElementRunsTest, CollectsRunsOfElementsOnlyAndClips)
{
    QTemporaryDir dir;
    // Count 3: cells 3 (equal to Count) and 8 (above) belong to no element.
    Map m(6, 3, 3);
    const char *rows[3] = {"001122", "038802", "222222"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            m.Cell(x, y) = quint16(rows[y][x] - '0');
    m.Save(dir.filePath("r.MB2"));
    PanelMap b;
    b.LoadFromFile(dir.filePath("r.MB2"));

    auto runs = [](const ElementRuns &r, int e) {
        std::vector<std::pair<int, int>> out;
        for (auto *p = r.Begin(e); p != r.End(e); ++p)
            out.push_back({int(p->Offset), int(p->Length)});
        return out;
    };
    using V = std::vector<std::pair<int, int>>;

    ElementRuns r;
    r.Build(b, 100, 100, 10); // image larger than the map, 10 pixels per row
    ASSERT_EQ(r.ElementCount(), 3);
    EXPECT_EQ(runs(r, 0), (V{{0, 2}, {10, 1}, {14, 1}}));
    EXPECT_EQ(runs(r, 1), (V{{2, 2}}));
    EXPECT_EQ(runs(r, 2), (V{{4, 2}, {15, 1}, {20, 6}}));

    r.Build(b, 5, 2, 5); // image smaller than the map: runs stop at its edge
    EXPECT_EQ(runs(r, 0), (V{{0, 2}, {5, 1}, {9, 1}}));
    EXPECT_EQ(runs(r, 2), (V{{4, 1}}));
}
