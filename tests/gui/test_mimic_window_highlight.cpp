// A key held on the mimic stays highlighted while the live display is drawn
// again and again over it (the main window draws it at every front-panel
// reply), whether the display rectangle covers the key, part of it or none of
// it; released, the face is as it was.
#include "mimic/FrontPanel.h"
#include "MimicRig.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimictest;

namespace {

// The picture with every pixel of Key XORed with the highlight.
QImage Highlighted(QImage Picture, const PanelMap &Keys, int Key)
{
    for (int x = 0; x < Keys.Width(); ++x)
        for (int y = 0; y < Keys.Height(); ++y)
            if (Keys.CellAt(x, y) == Key)
                Picture.setPixel(x, y, Picture.pixel(x, y) ^ PanelKeys::HighlightXor);
    return Picture;
}

} // namespace

TEST(MimicHighlight, HeldKeyStaysHighlightedThroughDisplayDrawings)
{
    QTemporaryDir dir;
    const Face f(700, 325);
    ASSERT_TRUE(f.Picture().save(dir.filePath("face.bmp"), "BMP"));
    f.DisplayMap().Save(dir.filePath("lcd.MB2"));
    f.KeyMap().Save(dir.filePath("key.MB2"));
    const int key = 2;
    const QRect keyRect = f.KeyRect(key);

    // Display rectangle height in thousandths: the whole face (the main
    // window's mimics), down through the middle of the keys, above the keys.
    for (const int lcdHeight : {1000, 740, 500}) {
        SCOPED_TRACE(lcdHeight);
        FrontPanel m;
        m.SetLCDHeight(lcdHeight);
        m.SetFiles(dir.filePath("face.bmp"), dir.filePath("lcd.MB2"), dir.filePath("key.MB2"));
        m.resize(700, 325);
        m.show();
        const QRect display = m.DisplayRect();
        ASSERT_EQ(display.bottom() >= keyRect.bottom(), lcdHeight == 1000);
        ASSERT_EQ(display.bottom() < keyRect.top(), lcdHeight == 500);

        m.SetSegmentsFromHex("F0F0F0F0");
        m.UpdateDisplay();
        const QImage plain = m.Picture();
        const QImage held = Highlighted(plain, m.Buttons().KeyMap(), key);
        ASSERT_NE(held, plain);

        QTest::mousePress(&m, Qt::LeftButton, {}, keyRect.center());
        ASSERT_EQ(m.Buttons().PressedKey(), key);
        EXPECT_EQ(m.Picture(), held);
        for (int i = 0; i < 3; ++i) {
            m.UpdateDisplay();
            EXPECT_EQ(m.Picture(), held) << "drawing " << i;
        }
        QTest::mouseRelease(&m, Qt::LeftButton, {}, keyRect.center());
        EXPECT_EQ(m.Picture(), plain);
        m.UpdateDisplay();
        EXPECT_EQ(m.Picture(), plain);

        // Segments that change while the key is held show, the key stays lit.
        QTest::mousePress(&m, Qt::LeftButton, {}, keyRect.center());
        m.SetSegmentsFromHex("0F0F0F0F");
        m.UpdateDisplay();
        const QImage changed = m.LCD().WorkBitmap();
        QTest::mouseRelease(&m, Qt::LeftButton, {}, keyRect.center());
        m.UpdateDisplay();
        const QImage after = m.Picture();
        EXPECT_NE(after, plain);
        EXPECT_EQ(m.LCD().WorkBitmap(), changed);
        QTest::mousePress(&m, Qt::LeftButton, {}, keyRect.center());
        m.UpdateDisplay();
        EXPECT_EQ(m.Picture(), Highlighted(after, m.Buttons().KeyMap(), key));
        QTest::mouseRelease(&m, Qt::LeftButton, {}, keyRect.center());
    }
}
