// The mimic control: face and display set up at every size change, keys
// pressed with any mouse button (short and long presses), files that cannot
// be read reported once while the control keeps working.
#include "mimic/FrontPanel.h"
#include "common/ScriptedInteraction.h"
#include "MimicRig.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace mimictest;

namespace {

// Opaque black is the default segment-on colour (see NewControlDefaults), and a new renderer
// lights every segment, so a segment pixel equal to Black shows that the display was drawn at all.
constexpr QRgb Black = 0xFF000000;
constexpr QRgb Unlit = 0xFF2D3730; // QColor(45, 55, 48): unlit segments of the face

// Every test gets a fresh temporary folder holding the face picture as BMP and JPG, plus the
// display and key maps, all built from one Face. The fixture also holds a scripted interaction
// that records every report and a hand-driven clock.
class Mimic : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // The face is 700 x 325, the same as the default control size, so points taken from it need no
    // scaling at that size.
    Face F{700, 325};
    // Ui collects what each control reports; tests count its texts to prove a fault is reported
    // exactly once, or not at all.
    ScriptedInteraction Ui;
    // Controls read time only through this value, so tests move it by hand and then call
    // AutoReleaseTick to get exact press durations without waiting.
    qint64 Now = 5000;

    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    void SetUp() override
    {
        const QImage face = F.Picture();
        ASSERT_TRUE(face.save(Path("face.bmp"), "BMP"));
        // The JPG copy is lossy, which is why the key colour read from a face is compared within a
        // tolerance rather than exactly.
        ASSERT_TRUE(face.save(Path("face.jpg"), "JPG", 95));
        F.DisplayMap().Save(Path("lcd.MB2"));
        F.KeyMap().Save(Path("key.MB2"));
    }

    // The interaction and clock are attached before the files are given and the control is sized
    // and shown. Reports and timings from reading the files then go to Ui and Now.
    std::unique_ptr<FrontPanel> Make(const QString &Face, const QString &Lcd,
                                        const QString &Keys, QSize Size = QSize(700, 325))
    {
        auto m = std::make_unique<FrontPanel>();
        m->SetUserInteraction(&Ui);
        // The lambda reads Now each time it is called, so later changes to Now are seen by the
        // control; the fixture outlives the control, which the test body owns.
        m->SetClock([this] { return Now; });
        m->SetFiles(Face, Lcd, Keys);
        m->resize(Size);
        m->show();
        return m;
    }
    std::unique_ptr<FrontPanel> MakeDefault(QSize Size = QSize(700, 325))
    {
        return Make(Path("face.bmp"), Path("lcd.MB2"), Path("key.MB2"), Size);
    }

    // A point well inside segment s of character cell d, or inside key k,
    // on a control of size Size.
    QPoint Scaled(QPoint P, QSize Size) const
    {
        // Multiplying before dividing keeps integer precision. For example, the point (350, 160)
        // on a 1017 x 472 control gives 350 x 1017 / 700 = 508 and 160 x 472 / 325 = 232, rounded
        // down.
        return QPoint(P.x() * Size.width() / F.Width, P.y() * Size.height() / F.Height);
    }
    QPoint SegmentPoint(int d, int s, QSize Size = QSize(700, 325)) const
    {
        return Scaled(Face::Segments(F.CellRect(d))[size_t(s)].boundingRect().center(), Size);
    }
    QPoint KeyPoint(int k, QSize Size = QSize(700, 325)) const
    {
        return Scaled(F.KeyRect(k).center(), Size);
    }
    // A point of key k away from its label and border.
    QPoint KeyPlainPoint(int k, QSize Size = QSize(700, 325)) const
    {
        // Offsetting by a fifth of the key's size lands between the border and the label; a 100 x
        // 50 key is sampled 20 right and 10 down from its corner.
        const QRect r = F.KeyRect(k);
        return Scaled(r.topLeft() + QPoint(r.width() / 5, r.height() / 5), Size);
    }
};

} // namespace

// MimicDisplayRect takes each position and extent in thousandths of the control and rounds down.
// Width and height come from their own thousandths, not from right minus left: 803 x 250 / 1000 =
// 200, and 803 x 500 / 1000 = 401.
TEST(MimicRect, DisplayRectangleInThousandths)
{
    struct Case
    {
        QSize Control;
        int Left, Top, Width, Height;
        QRect Expected;
    };
    const Case cases[] = {
        {{803, 400}, 250, 0, 500, 1000, QRect(200, 0, 401, 400)},
        {{1017, 472}, 0, 0, 1000, 1000, QRect(0, 0, 1017, 472)},
        {{999, 333}, 1, 999, 1, 1, QRect(0, 332, 0, 0)},
        {{1920, 892}, 125, 333, 750, 333, QRect(240, 297, 1440, 297)},
        {{0, 0}, 500, 500, 500, 500, QRect(0, 0, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MimicDisplayRect(c.Control, c.Left, c.Top, c.Width, c.Height), c.Expected)
            << c.Control.width() << "x" << c.Control.height();

    // The control's setters give the same result; top and height keep their defaults of 0 and
    // 1000, so the rectangle spans the full 400 pixels.
    FrontPanel m;
    m.resize(803, 400);
    m.SetLCDLeft(250);
    m.SetLCDWidth(500);
    EXPECT_EQ(m.DisplayRect(), QRect(200, 0, 401, 400));
}

// Key indexes start at 0 but commands count from 1, so key 11 becomes FPL12. A long press appends
// ",1", and 2000 ms is the first duration that counts as long.
TEST(MimicKeys, KeyCommands)
{
    EXPECT_EQ(FormatKeyCommand(0, false), "FPL1");
    EXPECT_EQ(FormatKeyCommand(0, true), "FPL1,1");
    EXPECT_EQ(FormatKeyCommand(6, false), "FPL7");
    EXPECT_EQ(FormatKeyCommand(11, true), "FPL12,1");
    EXPECT_FALSE(IsLongPress(1999));
    EXPECT_TRUE(IsLongPress(2000));
}

TEST_F(Mimic, NewControlDefaults)
{
    FrontPanel m;
    EXPECT_EQ(m.size(), QSize(100, 100));
    EXPECT_EQ(m.LCDLeft(), 0);
    EXPECT_EQ(m.LCDTop(), 0);
    EXPECT_EQ(m.LCDWidth(), 1000);
    EXPECT_EQ(m.LCDHeight(), 1000);
    EXPECT_EQ(m.LCD().SegmentOnColor(), QColor(0, 0, 0));
    EXPECT_EQ(m.Buttons().PressedKey(), -1);
    // With no display map, the segment count matches the default Count of 500 that an unloaded
    // PanelMap has.
    EXPECT_EQ(m.SegmentCount(), 500);
    EXPECT_EQ(MainWindowSegmentOnColor(), QColor(208, 255, 0));
}

// Each size builds a new control: the face size, a larger one and a smaller one. The maps are
// scaled to the control, as the key map width check shows.
TEST_F(Mimic, FaceAndLiveDisplayAtAnySize)
{
    for (QSize size : {QSize(700, 325), QSize(1017, 472), QSize(350, 163)}) {
        SCOPED_TRACE(size.width());
        auto m = MakeDefault(size);
        EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join("|").toStdString();
        ASSERT_EQ(m->Picture().size(), size);
        EXPECT_EQ(m->SegmentCount(), Face::DisplayCount);
        EXPECT_TRUE(m->Buttons().Loaded());
        EXPECT_EQ(m->Buttons().KeyMap().Width(), size.width());

        // A new renderer lights everything.
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(0, 0, size)), Black);

        m->SetSegmentOnColor(MainWindowSegmentOnColor());
        // Each hex digit covers four segments, with the lowest-numbered segment as the top bit.
        // "2200" is one cell of 16 segments: '2' is 0010, which lights segment 2, and the next '2'
        // lights segment 6. Six such groups light cells 0 to 5, and the trailing zeros leave the
        // rest dark.
        m->SetSegmentsFromHex("22002200220022002200220000000000"); // six dashes
        m->UpdateDisplay();
        const QRgb lit = MainWindowSegmentOnColor().rgb();
        for (int d = 0; d < 6; ++d) {
            EXPECT_EQ(m->Picture().pixel(SegmentPoint(d, 2, size)), lit) << d;
            EXPECT_EQ(m->Picture().pixel(SegmentPoint(d, 6, size)), lit) << d;
            EXPECT_EQ(m->Picture().pixel(SegmentPoint(d, 0, size)), Unlit) << d;
        }
        // The keys keep the face's colours.
        EXPECT_EQ(m->Picture().pixel(KeyPlainPoint(3, size)) & 0xFFFFFF, 0xC8C8C4u);

        // After UpdateDisplay, BlankDisplay(false) shows segment 2 of cell 5 unlit, while
        // BlankDisplay(true) shows segment 11 of that cell in the on colour.
        m->BlankDisplay(false);
        m->UpdateDisplay();
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(5, 2, size)), Unlit);
        m->BlankDisplay(true);
        m->UpdateDisplay();
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(5, 15 - 4, size)), lit);
    }
}

// The segment text of a set of lit segments.
QByteArray HexOf(const std::vector<int> &Lit, int Count = Face::DisplayCount)
{
    QByteArray hex;
    // Produces Count / 4 digits, where digit k covers segments 4k to 4k + 3. For example, Lit {2,
    // 6} begins "22", because segment 2 is k = 0, j = 2, giving 8 >> 2 = 2.
    for (int k = 0; k < Count / 4; ++k) {
        int v = 0;
        for (int j = 0; j < 4; ++j)
            if (std::find(Lit.begin(), Lit.end(), 4 * k + j) != Lit.end())
                v |= 8 >> j;
        hex += "0123456789ABCDEF"[v];
    }
    return hex;
}

TEST_F(Mimic, PaintingShowsThePicture)
{
    // "  12.34" with the first annunciator: cells 2 to 5, point after cell 3.
    const std::vector<std::vector<int>> digits = {
        {5, 9}, {0, 1, 5, 2, 6, 7, 10, 11}, {0, 1, 5, 2, 6, 9, 10, 11}, {3, 5, 2, 6, 9}};
    // Segments are numbered 16 per cell, so 96 + 3 and 102 are segments 3 and 6 of cell 6; the
    // digits fill cells 2 to 5 through 16 x (d + 2) + s.
    std::vector<int> lit = {96 + 3, 102};
    for (int d = 0; d < 4; ++d)
        for (int s : digits[size_t(d)])
            lit.push_back(16 * (d + 2) + s);

    for (QSize size : {QSize(1017, 472), QSize(1920, 892)}) {
        auto m = MakeDefault(size);
        m->SetSegmentOnColor(MainWindowSegmentOnColor());
        m->SetSegmentsFromHex(HexOf(lit));
        m->UpdateDisplay();
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(2, 5, size)), MainWindowSegmentOnColor().rgb());
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(2, 0, size)), Unlit);
        // A key is held down before the grab, so the comparison also covers the pressed-key
        // highlight. The painted widget must match Picture() pixel for pixel once both are in
        // RGB32.
        QTest::mousePress(m.get(), Qt::LeftButton, {}, KeyPoint(1, size));
        const QImage shown = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, m->Picture());
        // The control is saved as mimic_WxH.png, but only when the variable names a folder.
        if (!qEnvironmentVariableIsEmpty("Z810_SCREENSHOT_DIR"))
            shown.save(QDir(qEnvironmentVariable("Z810_SCREENSHOT_DIR"))
                           .filePath(QString("mimic_%1x%2.png").arg(size.width()).arg(size.height())));
        QTest::mouseRelease(m.get(), Qt::LeftButton, {}, KeyPoint(1, size));
    }
}

TEST_F(Mimic, PictureFormatByExtension)
{
    const QImage face = F.Picture();
    struct Case
    {
        const char *Name;
        const char *SaveAs; // format of the bytes in the file
        bool Shown;
    };
    const Case cases[] = {
        {"a.bmp", "BMP", true},  {"b.BMP", "BMP", true},  {"c.Bmp", "BMP", true},
        {"d.jpg", "JPG", true},  {"e.JPG", "JPG", true},  {"f.png", "PNG", false},
        {"g.jpeg", "JPG", false}, {"h.gif.bak", "BMP", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing per case makes the single expected report belong to this file alone.
        Ui.Clear();
        ASSERT_TRUE(face.save(Path(c.Name), c.SaveAs));
        auto m = Make(Path(c.Name), Path("lcd.MB2"), Path("key.MB2"));
        if (c.Shown) {
            EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join("|").toStdString();
            EXPECT_TRUE(m->Buttons().Loaded());
            EXPECT_EQ(m->Picture().pixel(SegmentPoint(2, 4)), Black);
            const QColor key = m->Picture().pixelColor(KeyPlainPoint(0));
            EXPECT_NEAR(key.red(), 200, 6);
        } else {
            EXPECT_EQ(Ui.Texts(), QStringList{UnknownImageFormatText(Path(c.Name))});
            EXPECT_FALSE(m->Buttons().Loaded());
            // Without a readable face no display is drawn, and a later UpdateDisplay does not draw
            // one either.
            EXPECT_NE(m->Picture().pixel(SegmentPoint(2, 4)), Black); // no display
            m->UpdateDisplay();
            EXPECT_NE(m->Picture().pixel(SegmentPoint(2, 4)), Black);
        }
    }
}

TEST_F(Mimic, FolderAsFaceIsNotRecognisedAndReportedOnce)
{
    // An empty picture setting leaves the program's folder as the face file.
    auto m = Make(Dir.path() + "/", Path("lcd.MB2"), Path("key.MB2"));
    // Every size change reads the files again, yet the five resizes here must still leave only one
    // report.
    for (int w = 600; w < 700; w += 20)
        m->resize(w, 300);
    const QString folderText = UnknownImageFormatText(Dir.path() + "/");
    EXPECT_EQ(Ui.Texts(), QStringList{folderText});
    EXPECT_TRUE(folderText.startsWith(QStringLiteral("Image format not recognised")));
    EXPECT_TRUE(folderText.contains(QDir::toNativeSeparators(Dir.path())));
    EXPECT_FALSE(m->Buttons().Loaded());

    // A good face clears it; a bad one later is shown again.
    m->SetBackgroundFile(Path("face.bmp"));
    EXPECT_TRUE(m->Buttons().Loaded());
    m->SetBackgroundFile(Path("face.txt"));
    // After a good face has been loaded, a different bad file is reported once, and the folder's
    // report is not repeated.
    EXPECT_EQ(Ui.Count(folderText), 1);
    const QString named = UnknownImageFormatText(Path("face.txt"));
    EXPECT_EQ(Ui.Count(named), 1);
    // The report quotes the bare file name and carries the folder in native separators.
    EXPECT_TRUE(named.contains(QStringLiteral("\"face.txt\"")));
    EXPECT_TRUE(named.contains(QDir::toNativeSeparators(Dir.path())));
}

TEST_F(Mimic, NoFaceFileNothingHappens)
{
    // An empty face name yields a null picture and no report; the keys stay unloaded even though
    // the key map file exists.
    auto m = Make(QString(), Path("lcd.MB2"), Path("key.MB2"));
    m->resize(400, 200);
    EXPECT_TRUE(m->Picture().isNull());
    EXPECT_FALSE(m->Buttons().Loaded());
    EXPECT_TRUE(Ui.Texts().isEmpty());
    m->UpdateDisplay(); // nothing to draw on, no fault
}

TEST_F(Mimic, CollapsedControlDoesNotFault)
{
    auto m = MakeDefault();
    QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
    m->resize(0, 0);
    m->UpdateDisplay();
    // On a 0 x 0 control no key can be found, so the press and release emit nothing.
    m->Buttons().MouseDown(10, 10);
    m->Buttons().MouseUp();
    EXPECT_TRUE(pressed.isEmpty());
    m->resize(1, 1); // the one pixel takes map row and column 0
    m->UpdateDisplay();
    // Back at full size the maps are read again: key 5 works and the display is drawn.
    m->resize(700, 325);
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, KeyPoint(5));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), 5);
    EXPECT_EQ(m->Picture().pixel(SegmentPoint(3, 3)), Black);
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(Mimic, UnreadableFilesReportedOnceNamingTheFile)
{
    // A height of -1 makes this map refused as malformed.
    WriteFile(Path("bad.MB2"), Mb2Bytes(100, -1, 7, {}));
    WriteFile(Path("broken.bmp"), QByteArray("BM this is no picture"));
    // A FIFO would block the program when opened; no writer ever comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.bmp")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.MB2")).constData(), 0600), 0);
    struct Case
    {
        const char *Name;
        QString FaceFile, LcdFile, KeyFile;
        QString Named;       // the file the error names
        bool DisplayDrawn, KeysWork;
    };
    // The cases show that a face which is missing, broken or a FIFO still leaves the display drawn
    // and the keys working. A failed display map or key map disables only its own part.
    const Case cases[] = {
        {"missing face", Path("none.bmp"), Path("lcd.MB2"), Path("key.MB2"), Path("none.bmp"), true, true},
        {"broken face", Path("broken.bmp"), Path("lcd.MB2"), Path("key.MB2"), Path("broken.bmp"), true, true},
        {"missing display map", Path("face.bmp"), Path("none.MB2"), Path("key.MB2"), Path("none.MB2"), false, true},
        {"bad display map", Path("face.bmp"), Path("bad.MB2"), Path("key.MB2"), Path("bad.MB2"), false, true},
        {"missing key map", Path("face.bmp"), Path("lcd.MB2"), Path("none.MB2"), Path("none.MB2"), true, false},
        {"bad key map", Path("face.jpg"), Path("lcd.MB2"), Path("bad.MB2"), Path("bad.MB2"), true, false},
        {"face is a FIFO", Path("fifo.bmp"), Path("lcd.MB2"), Path("key.MB2"), Path("fifo.bmp"), true, true},
        {"display map is a FIFO", Path("face.bmp"), Path("fifo.MB2"), Path("key.MB2"), Path("fifo.MB2"), false, true},
        {"key map is a FIFO", Path("face.bmp"), Path("lcd.MB2"), Path("fifo.MB2"), Path("fifo.MB2"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Clear();
        auto m = Make(c.FaceFile, c.LcdFile, c.KeyFile);
        // Seven sizes keep the face's 140:65 ratio, and each size change reads the files again.
        // Together with the two UpdateDisplay calls, this must still yield exactly one report.
        for (int w = 500; w <= 800; w += 50)
            m->resize(w, w * 65 / 140);
        m->resize(700, 325);
        m->UpdateDisplay();
        m->UpdateDisplay();

        ASSERT_EQ(Ui.Texts().size(), 1) << Ui.Texts().join("|").toStdString();
        // The single report must be of the Error kind.
        EXPECT_EQ(Ui.Events.front().first, ScriptedInteraction::Error);
        EXPECT_TRUE(Ui.Texts().front().contains(QDir::toNativeSeparators(c.Named)))
            << Ui.Texts().front().toStdString();

        // The control goes on with what it has.
        EXPECT_EQ(m->Picture().pixel(SegmentPoint(1, 0)) == Black, c.DisplayDrawn);
        QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
        QTest::mouseClick(m.get(), Qt::LeftButton, {}, KeyPoint(2));
        EXPECT_EQ(pressed.size(), c.KeysWork ? 1 : 0);
    }
}

TEST_F(Mimic, ShortAndLongPress)
{
    auto m = MakeDefault();
    QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
    QSignalSpy down(m.get(), &FrontPanel::keyDown);
    const QPoint tare = KeyPoint(1);
    const QRgb before = m->Picture().pixel(tare);

    // Released after 1999 ms: a short press of key 1 ("FPL2").
    QTest::mousePress(m.get(), Qt::LeftButton, {}, tare);
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(m->Buttons().PressedKey(), 1);
    // The held key is drawn with its colour bits flipped by 0x444444; on release the original
    // pixel comes back exactly.
    EXPECT_EQ(m->Picture().pixel(tare), before ^ 0x444444);
    Now += 1999;
    // After 1999 ms nothing is sent yet, because IsLongPress(1999) is false.
    m->AutoReleaseTick();
    EXPECT_TRUE(pressed.isEmpty());
    QTest::mouseRelease(m.get(), Qt::LeftButton, {}, tare);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), 1);
    EXPECT_FALSE(pressed[0][1].toBool());
    EXPECT_EQ(FormatKeyCommand(pressed[0][0].toInt(), pressed[0][1].toBool()), "FPL2");
    EXPECT_EQ(m->Picture().pixel(tare), before);

    // Held 2000 ms: the tick releases it at once as a long press ("FPL2,1");
    // the mouse-up later finds no key held.
    Now += 100;
    QTest::mousePress(m.get(), Qt::LeftButton, {}, tare);
    Now += 1000;
    m->AutoReleaseTick();
    EXPECT_EQ(pressed.size(), 1);
    Now += 1000;
    // The second tick brings the total to 2000 ms, which counts as long. The key is sent and
    // released without any mouse-up.
    m->AutoReleaseTick();
    ASSERT_EQ(pressed.size(), 2);
    EXPECT_TRUE(pressed[1][1].toBool());
    EXPECT_EQ(FormatKeyCommand(pressed[1][0].toInt(), pressed[1][1].toBool()), "FPL2,1");
    EXPECT_EQ(m->Buttons().PressedKey(), -1);
    EXPECT_EQ(m->Picture().pixel(tare), before);
    // With no key held, neither a later tick nor the mouse-up sends anything.
    Now += 5000;
    m->AutoReleaseTick();
    QTest::mouseRelease(m.get(), Qt::LeftButton, {}, tare);
    EXPECT_EQ(pressed.size(), 2);
}

TEST_F(Mimic, AnyButtonPressesAKey)
{
    auto m = MakeDefault();
    QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
    int k = 0;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Spacing the clicks apart keeps each one a separate short press.
        Now += 500;
        QTest::mouseClick(m.get(), b, {}, KeyPoint(k));
        ASSERT_EQ(pressed.size(), k + 1);
        EXPECT_EQ(pressed.back()[0].toInt(), k);
        ++k;
    }
}

TEST_F(Mimic, ClickOnNoKey)
{
    auto m = MakeDefault();
    QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
    QSignalSpy down(m.get(), &FrontPanel::keyDown);
    const QImage before = m->Picture();
    // The corner at (5, 5) maps to no key, and neither does a point on the display.
    const QPoint nothing(5, 5);
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, nothing);
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, SegmentPoint(0, 0)); // the display is no key
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_TRUE(down.isEmpty());
    EXPECT_EQ(m->Picture(), before);

    // With a key held, a press on no key releases it (and sends it) first.
    QTest::mousePress(m.get(), Qt::LeftButton, {}, KeyPoint(4));
    Now += 300;
    // This press releases key 4 after 300 ms and sends it. The picture returns to exactly its
    // state before any press.
    QTest::mousePress(m.get(), Qt::RightButton, {}, nothing);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), 4);
    EXPECT_EQ(m->Buttons().PressedKey(), -1);
    EXPECT_EQ(m->Picture(), before);

    // A press on another key while one is held: release, then press.
    QTest::mousePress(m.get(), Qt::LeftButton, {}, KeyPoint(0));
    // Key 0 is sent and its highlight removed before key 6 is taken as held.
    QTest::mousePress(m.get(), Qt::MiddleButton, {}, KeyPoint(6));
    EXPECT_EQ(pressed.size(), 2);
    EXPECT_EQ(m->Buttons().PressedKey(), 6);
    EXPECT_EQ(m->Picture().pixel(KeyPoint(0)), before.pixel(KeyPoint(0)));
    EXPECT_NE(m->Picture().pixel(KeyPoint(6)), before.pixel(KeyPoint(6)));
}

TEST_F(Mimic, CalibrationMimicIgnoresClicks)
{
    // As the Calibration page has it: no key map, clicks ignored.
    auto cal = Make(Path("face.bmp"), Path("lcd.MB2"), QString());
    cal->SetIgnoreClicks(true);
    // Even with keys, a control that ignores clicks presses none.
    auto keyed = MakeDefault();
    keyed->SetIgnoreClicks(true);
    for (FrontPanel *m : {cal.get(), keyed.get()}) {
        QSignalSpy down(m, &FrontPanel::keyDown);
        QSignalSpy pressed(m, &FrontPanel::keyPressed);
        const QImage before = m->Picture();
        QTest::mousePress(m, Qt::LeftButton, {}, KeyPoint(1));
        // Ignored clicks draw no highlight and emit neither keyDown nor keyPressed.
        EXPECT_EQ(m->Picture(), before);
        QTest::mouseRelease(m, Qt::LeftButton, {}, KeyPoint(1));
        EXPECT_TRUE(down.isEmpty());
        EXPECT_TRUE(pressed.isEmpty());
    }
    EXPECT_FALSE(cal->Buttons().Loaded());
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(Mimic, EverySizeChangeReadsTheMapsAgain)
{
    auto m = MakeDefault();
    // Move key 0 to where key 6 was; the next size change picks it up.
    Map moved(F.Width, F.Height, Face::KeyCount);
    moved.Fill(F.KeyRect(6), 0);
    moved.Save(Path("key.MB2"));
    QSignalSpy pressed(m.get(), &FrontPanel::keyPressed);
    // The control has not changed size since the file was rewritten, so it still uses the map it
    // read first.
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, KeyPoint(6));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), 6);

    // Qt sends no resize event for an unchanged size, so the first resize is what triggers the
    // reread. Returning to 700 x 325 keeps KeyPoint valid.
    m->resize(710, 330);
    m->resize(700, 325);
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, KeyPoint(6));
    ASSERT_EQ(pressed.size(), 2);
    EXPECT_EQ(pressed[1][0].toInt(), 0);
}
