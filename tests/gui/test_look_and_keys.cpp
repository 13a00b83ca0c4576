// What a person sees and types around the window: the connection dialog
// starts on a port that is there and has no empty area, message box titles
// are not cut, the finder's column titles are whole, and the keyboard steps
// through the pages.
#include "ConnectionParts.h"
#include "MainWindowRig.h"

#include "StoreFile.h"

#include "finder/ui/FinderWindow.h"
#include "mainwindow/GuiInteraction.h"
#include "session/ui/PasscodeDialog.h"
#include "WindowPart.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- connection

TEST(ComDialogPort, StartsOnAPortThatIsThereAndKnowsUnlistedDevices)
{
    // One scripted interaction serves all three cases.
    ScriptedInteraction ui;
    {
        SCOPED_TRACE("ports listed");
        // With ports listed, the dialog starts on the first one, and a listed port is not missing.
        ConnectionDialog d(ui, {QStringLiteral("ttyUSB1"), QStringLiteral("ttyACM0")});
        const ConnectionParts parts(d);
        EXPECT_EQ(parts.Port->currentText(), QStringLiteral("ttyUSB1"));
        EXPECT_FALSE(d.SerialPortMissing());
        EXPECT_TRUE(parts.PortMissing->text().isEmpty());
        // No port stored (the store's default is COM1): the first port.
        StoreFile s("[Connection]\r\n");
        parts.Port->setCurrentIndex(1);
        d.LoadFromStore(*s.Store);
        EXPECT_EQ(parts.Port->currentText(), QStringLiteral("ttyUSB1"));
        // A stored port stays, present or not.
        StoreFile other("[Connection]\r\nSerialPort=/dev/ttyUSB97\r\n");
        d.LoadFromStore(*other.Store);
        EXPECT_EQ(parts.Port->currentText(), QStringLiteral("/dev/ttyUSB97"));
        EXPECT_TRUE(d.SerialPortMissing());
    }
    {
        SCOPED_TRACE("no port at all");
        // With no ports, the field is empty but has a placeholder, and an empty field is not
        // flagged as missing.
        ConnectionDialog d(ui, QStringList());
        const ConnectionParts parts(d);
        EXPECT_TRUE(parts.Port->currentText().isEmpty());
        EXPECT_FALSE(parts.Port->lineEdit()->placeholderText().isEmpty()) << "the field says what to type";
        EXPECT_FALSE(d.SerialPortMissing());
        EXPECT_TRUE(parts.PortMissing->text().isEmpty());
    }
    {
        SCOPED_TRACE("a pty the system does not list");
        // Opens a pseudo-terminal and readies its slave device, whose path ptsname gives. Neither
        // that path nor a symlink to it is in the dialog's list, yet both must count as present.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const QString device = QString::fromLocal8Bit(::ptsname(master));
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("indicator"));
        ASSERT_TRUE(QFile::link(device, link));
        ConnectionDialog d(ui, {QStringLiteral("ttyS0")});
        const ConnectionParts parts(d);
        for (const QString &name : {device, link}) {
            SCOPED_TRACE(name.toStdString());
            parts.Port->setEditText(name);
            EXPECT_FALSE(d.SerialPortMissing());
            EXPECT_TRUE(parts.PortMissing->text().isEmpty());
        }
        ::close(master);
        QFile::remove(link);
        parts.Port->setEditText(link);
        EXPECT_TRUE(d.SerialPortMissing()) << "gone with its link";
    }
}

TEST(ComDialogPort, EachConnectionTypeIsAsHighAsItsGroup)
{
    ScriptedInteraction ui;
    ConnectionDialog d(ui, {QStringLiteral("ttyS0")});
    const ConnectionParts parts(d);
    d.show();
    QApplication::processEvents();
    // Distance from the bottom of the last group to the top of Ok. QRect::bottom() is top + height
    // - 1, which adds one to the gap the same way in both layouts.
    const auto gapBelow = [&parts](QWidget *Last) { return parts.Ok->y() - Last->geometry().bottom(); };
    const int serialHeight = d.height();
    // The serial layout ends with the unit address group; its gap and bottom margin are the
    // measures the TCP layout must match.
    const int serialGap = gapBelow(parts.AddressGroup);
    const int serialMargin = d.height() - parts.Ok->geometry().bottom();
    // Button 1 switches to TCP. The TCP group keeps the same spacing, the dialog shrinks, and
    // every visible direct child still fits inside it.
    parts.Connection->Button(1)->click();
    QApplication::processEvents();
    ASSERT_TRUE(parts.TcpGroup->isVisible());
    // The buttons follow the TCP group as they follow the unit address.
    EXPECT_EQ(gapBelow(parts.TcpGroup), serialGap);
    EXPECT_EQ(d.height() - parts.Ok->geometry().bottom(), serialMargin);
    EXPECT_LT(d.height(), serialHeight);
    for (QWidget *w : d.findChildren<QWidget *>())
        if (w->isVisible() && w->parentWidget() == &d) {
            EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    // Back on serial, the dialog returns to its first height, so the size follows the group shown.
    parts.Connection->Button(0)->click();
    QApplication::processEvents();
    EXPECT_EQ(d.height(), serialHeight);
}

// ---------------------------------------------------------------- titles

TEST(MessageBoxTitle, EveryBoxIsWideEnoughForItsTitle)
{
    // A shown parent window for the interaction's message boxes.
    QWidget window;
    window.show();
    GuiInteraction ui(&window);
    // Bold metrics estimate the title bar's font.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    struct Case
    {
        const char *Name;
        std::function<void()> Ask;
    };
    const Case cases[] = {
        {"message", [&] { ui.ShowMessage(QStringLiteral("Ok")); }},
        {"error", [&] { ui.ShowError(QStringLiteral("No")); }},
        {"warning", [&] { ui.ShowWarning(QStringLiteral("!")); }},
        {"question", [&] { ui.AskYesNo(QStringLiteral("?")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        int width = 0;
        QString title;
        // Ask() blocks in the box's own event loop, so a timer checks every 5 ms for a visible
        // modal QMessageBox, records its width and title, and rejects it to let Ask() return.
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer.stop();
            width = box->width();
            title = box->windowTitle();
            box->reject();
        });
        timer.start();
        c.Ask();
        ASSERT_FALSE(title.isEmpty());
        // The title in a bold face with room for the title bar's icon and
        // buttons (each about a line high).
        EXPECT_GE(width, metrics.horizontalAdvance(title) + 4 * metrics.height()) << title.toStdString();
    }
}

// ---------------------------------------------------------------- finder

TEST(FinderColumns, EveryTitleIsWhole)
{
    ScriptedInteraction ui;
    FinderWindow f(ui);
    f.show();
    QApplication::processEvents();
    // Each column must be at least as wide as its size hint and as its title's text in the header
    // font.
    const QHeaderView *header = WindowPart<QTableWidget>(f, "deviceTable")->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        const QString title = WindowPart<QTableWidget>(f, "deviceTable")->horizontalHeaderItem(c)->text();
        SCOPED_TRACE(title.toStdString());
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title));
    }
}

// ---------------------------------------------------------------- face

// At a device pixel ratio of 2 the face is drawn from the picture file at
// that resolution (not the window-sized picture enlarged); what is drawn on
// it (the display) still shows.
TEST(FacePicture, IsPaintedAtTheDevicePixelRatio)
{
    ViewerHarness h;
    FrontPanel *m = WindowPart<DisplayPage>(h.W(), "displayPage")->Mimic();
    // The window-sized face picture, with the display drawn on it.
    const QImage picture = m->Picture();
    ASSERT_FALSE(picture.isNull());
    const QImage face(QStringLiteral(Z810_BIN_DIR "/Z810Viewer.jpg"));
    ASSERT_FALSE(face.isNull());
    // Scales the face file smoothly to a given size. Sharp is the 2x reference and plain is the 1x
    // one, without anything drawn on it.
    const auto drawFace = [&face](QSize Size) {
        QImage out(Size, QImage::Format_RGB32);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(out.rect(), face);
        return out;
    };
    const QImage sharp = drawFace(picture.size() * 2);
    const QImage plain = drawFace(picture.size());

    // Renders the face into a 2x image with a device pixel ratio of 2, so that it paints at that
    // resolution.
    QImage shown(picture.size() * 2, QImage::Format_RGB32);
    shown.setDevicePixelRatio(2);
    shown.fill(Qt::black);
    m->render(&shown);

    int faceChecked = 0, faceWrong = 0, finer = 0, drawnChecked = 0, drawnWrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Where the picture differs from the plain face, something is drawn on it. One device
            // pixel, at the odd offset, must show the picture's colour there.
            if (picture.pixel(x, y) != plain.pixel(x, y)) {
                // Drawn on the face: shown as the picture holds it.
                ++drawnChecked;
                drawnWrong += shown.pixel(2 * x + 1, 2 * y + 1) != picture.pixel(x, y) ? 1 : 0;
                continue;
            }
            // Elsewhere, two of the four device pixels per picture pixel must match the 2x face.
            // Finer counts those where the 2x face differs from the 1x picture, which shows real
            // added detail.
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 1)}) {
                const QPoint at(2 * x + d.x(), 2 * y + d.y());
                ++faceChecked;
                faceWrong += shown.pixel(at) != sharp.pixel(at) ? 1 : 0;
                finer += sharp.pixel(at) != picture.pixel(x, y) ? 1 : 0;
            }
        }
    EXPECT_EQ(faceWrong, 0) << "of " << faceChecked << " face pixels";
    // More than a tenth of the checked pixels must differ from the 1x picture; for a 100 x 50
    // picture, that is more than 1000 of up to 10000.
    EXPECT_GT(finer, faceChecked / 10) << "the sharp face has detail the window-sized one lacks";
    EXPECT_EQ(drawnWrong, 0) << "of " << drawnChecked << " display pixels";
}

// In a dark window the face has no light border: the picture's backdrop and
// the housing's shadow on it stand on the window's colour; the housing stays.
TEST(FacePicture, StandsOnADarkWindowWithoutALightBorder)
{
    // The application palette is set dark for this test and put back at the end.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    const QColor window(45, 45, 48);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    {
        ViewerHarness h;
        FrontPanel *m = WindowPart<DisplayPage>(h.W(), "displayPage")->Mimic();
        const QImage picture = m->Picture();
        ASSERT_FALSE(picture.isNull());
        const int w = picture.width(), hgt = picture.height();
        int lighter = 0;
        // Checks the two outer rows at the top and bottom and the two outer columns on each side.
        // A pixel counts as lighter when its lightness is more than 2 above the window's.
        for (int x = 0; x < w; ++x)
            for (int y : {0, 1, hgt - 2, hgt - 1})
                lighter += QColor(picture.pixel(x, y)).lightness() > window.lightness() + 2 ? 1 : 0;
        for (int y = 0; y < hgt; ++y)
            for (int x : {0, 1, w - 2, w - 1})
                lighter += QColor(picture.pixel(x, y)).lightness() > window.lightness() + 2 ? 1 : 0;
        EXPECT_EQ(lighter, 0) << "edge pixels lighter than the window";
        // The corner takes the window colour exactly.
        EXPECT_EQ(QColor(picture.pixel(0, 0)), window);
        // The housing beside the display keeps its colour.
        const QImage face(QStringLiteral(Z810_BIN_DIR "/Z810Viewer.jpg"));
        QImage plain(picture.size(), QImage::Format_RGB32);
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(plain.rect(), face);
        }
        // A point at the middle, 95% of the way down; in a 400 x 300 picture, (200, 285). It must
        // match the plain scaled face, so the backdrop change leaves the housing alone.
        const QPoint housing(w / 2, hgt * 95 / 100);
        EXPECT_EQ(QColor(picture.pixel(housing)), QColor(plain.pixel(housing)));
    }
    QApplication::setPalette(before);
}

// ---------------------------------------------------------------- keys

TEST(PageKeys, CtrlTabAndCtrlPageStepThroughTheShownPages)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    // Not connected: Display and Log; the Test page shown too.
    w.SetTabShown(WindowPart<TerminalPage>(w, "testPage"), true);
    ASSERT_EQ(w.PageShown(), WindowPart<DisplayPage>(w, "displayPage"));
    // Ctrl+Tab and Ctrl+PgDn step forward, while Ctrl+Shift+Tab (which arrives as Backtab) and
    // Ctrl+PgUp step back, wrapping at either end.
    const struct
    {
        const char *Keys;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QWidget *Then;
    } steps[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, WindowPart<LogPage>(w, "logPage")},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, WindowPart<TerminalPage>(w, "testPage")},
        // (the Test page's field has the focus now)
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, WindowPart<DisplayPage>(w, "displayPage")},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, WindowPart<TerminalPage>(w, "testPage")},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, WindowPart<LogPage>(w, "logPage")},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, WindowPart<TerminalPage>(w, "testPage")},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, WindowPart<DisplayPage>(w, "displayPage")},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.Keys);
        // Keys go to the focused widget, so each step must also work from inside a page, such as
        // the Test page's field.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(target, s.Key, s.Modifiers);
        EXPECT_EQ(w.PageShown(), s.Then);
    }
    // A page stepped to runs its page logic as a click on its tab does.
    QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_EQ(w.PageShown(), WindowPart<TerminalPage>(w, "testPage"));
    EXPECT_EQ(QApplication::focusWidget(), WindowPart<QLineEdit>(w, "EdtSendStr"));
    // Not while an operation holds the window.
    WindowPart<QTabWidget>(w, "pages")->setEnabled(false);
    QTest::keyClick(&w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.PageShown(), WindowPart<TerminalPage>(w, "testPage"));
    WindowPart<QTabWidget>(w, "pages")->setEnabled(true);
}

} // namespace
