// The front-panel mimics of the main window against the simulated indicator:
// the live display on the Display and Calibration pages, keys pressed in the
// picture, blanking, and face or map files that are missing. With
// Z810_SCREENSHOT_DIR set, the Display page is saved there as PNGs at the
// default size, maximised, and with a key held.
#include "MainWindowRig.h"
#include "common/Screenshot.h"

#include "face_layout.h"
#include "mimic/FrontPanel.h"
#include "WindowPart.h"

#include <QDir>
#include <QFrame>
#include <QTcpSocket>
#include <QTest>
#include <map>

namespace {

const QRgb OnColour = MainWindowSegmentOnColor().rgb();

// What the six character cells of an LCD show, with its decimal points:
// " 125.40"; '?' for a pattern that is no character of the font.
QString Shown(const SegmentDisplay &Lcd)
{
    static const char Font[] = "0123456789-ABCDEFGHIJKLMNPQRTUVWXYZ";
    QString out;
    for (int d = 0; d < face::Cells; ++d) {
        uint16_t mask = 0;
        for (int s = 0; s < face::SlotsPerCell; ++s)
            if (Lcd.Segment(face::segmentOf(d, s)))
                mask |= face::bit(s);
        QChar c = mask == 0 ? QChar(' ') : QChar('?');
        for (const char *f = Font; mask && *f; ++f)
            if (face::glyph(*f) == mask) {
                c = QChar(*f);
                break;
            }
        out += c;
        if (Lcd.Segment(face::decimalPointOf(d)))
            out += QChar('.');
    }
    return out.trimmed();
}

// The segment states as the front-panel reply's hex text carries them.
QByteArray SegmentsHex(const SegmentDisplay &Lcd)
{
    QByteArray hex;
    for (int k = 0; k < face::HexDigits; ++k) {
        int v = 0;
        for (int b = 0; b < 4; ++b)
            if (Lcd.Segment(4 * k + b))
                v |= 8 >> b;
        hex += face::hexChar(v);
    }
    return hex;
}

// One pixel inside each segment (its four neighbours belong to it too), in
// the control's coordinates: the display rectangle covers the control.
std::map<int, QPoint> SegmentPixels(const PanelMap &Map)
{
    std::map<int, QPoint> at;
    for (int x = 1; x + 1 < Map.Width(); ++x)
        for (int y = 1; y + 1 < Map.Height(); ++y) {
            const int s = Map.CellAt(x, y);
            if (s >= Map.Count() || at.count(s))
                continue;
            if (Map.CellAt(x - 1, y) == s && Map.CellAt(x + 1, y) == s && Map.CellAt(x, y - 1) == s
                && Map.CellAt(x, y + 1) == s)
                at[s] = QPoint(x, y);
        }
    return at;
}

// Every segment of the picture is drawn in the on colour exactly when the
// LCD has it on; the number of segments that differ.
int SegmentsDrawnWrong(FrontPanel &Mimic)
{
    const std::map<int, QPoint> at = SegmentPixels(Mimic.LCD().Map());
    EXPECT_EQ(int(at.size()), face::SegmentCount - 2); // 102 and 103 are not used
    int wrong = 0;
    for (const auto &[s, p] : at)
        wrong += (Mimic.Picture().pixel(p) == OnColour) != Mimic.LCD().Segment(s) ? 1 : 0;
    return wrong;
}

// The centre of a key of the face, in the mimic's coordinates.
QPoint KeyCentre(const FrontPanel &Mimic, int Key)
{
    const face::Rect r = face::keyRect(Key);
    return QPoint(r.centreX() * Mimic.width() / face::Width,
                  r.centreY() * Mimic.height() / face::Height);
}

bool AllSegments(const SegmentDisplay &Lcd, bool On)
{
    for (int s = 0; s < Lcd.SegmentCount(); ++s)
        if (Lcd.Segment(s) != On)
            return false;
    return true;
}

// A second client of the simulator: all clients share one indicator.
class RawClient
{
public:
    explicit RawClient(quint16 Port) { m_socket.connectToHost(QStringLiteral("127.0.0.1"), Port); }
    // Sends Command and gives the first reply line.
    QByteArray Ask(const QByteArray &Command)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState && !m_socket.waitForConnected(3000))
            return "no connection";
        m_socket.write(Command);
        ViewerHarness::WaitFor([this] { return m_socket.canReadLine(); }, 3000);
        return m_socket.readLine().trimmed();
    }

private:
    QTcpSocket m_socket;
};

// Lets queued work run: layouts, deferred resizes, error boxes.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class MimicWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        ASSERT_TRUE(ShowsOnDisplay("125.40"));
    }

    FrontPanel &Display() { return *WindowPart<DisplayPage>(H.W(), "displayPage")->Mimic(); }
    bool ShowsOnDisplay(const QString &Text, int TimeoutMs = 5000)
    {
        return ViewerHarness::WaitFor([&] { return Shown(Display().LCD()) == Text; }, TimeoutMs);
    }
    bool Annunciator(int Segment) { return Display().LCD().Segment(Segment); }
    // Waits for the next front-panel reply to be dispatched (and drawn).
    bool NextReply()
    {
        bool seen = false;
        const auto c = QObject::connect(&H.Ch(), &CommandChannel::replyDispatched,
                                        [&seen] { seen = true; });
        const bool ok = ViewerHarness::WaitFor([&seen] { return seen; }, 3000);
        QObject::disconnect(c);
        return ok;
    }

    SimProcess Sim{{QStringLiteral("--steady")}};
    ViewerHarness H;
};

} // namespace

TEST_F(MimicWindow, DisplayFollowsTheSimulatedWeight)
{
    MainWindow &w = H.W();
    // The mimic fills the Display page above the filler, at the face's proportion.
    EXPECT_EQ(Display().parentWidget(), WindowPart<DisplayPage>(w, "displayPage"));
    EXPECT_EQ(Display().width(), WindowPart<DisplayPage>(w, "displayPage")->width());
    EXPECT_NEAR(Display().height(), MimicHeightFor(Display().width()), 1);
    EXPECT_EQ(Display().height() + WindowPart<QFrame>(w, "pnlDispFill")->height(),
              WindowPart<DisplayPage>(w, "displayPage")->height());

    EXPECT_TRUE(Annunciator(face::AnnGross));
    EXPECT_FALSE(Annunciator(face::AnnNet));
    EXPECT_TRUE(Annunciator(face::AnnKg));
    EXPECT_EQ(SegmentsDrawnWrong(Display()), 0);

    // Another client moves the zero: the display follows, segment for segment
    // what the indicator reports.
    RawClient other(Sim.port());
    ASSERT_EQ(other.Ask("LDN600;"), "0");
    ASSERT_TRUE(ShowsOnDisplay("124.50")) << Shown(Display().LCD()).toStdString();
    const QByteArray panel = other.Ask("FPL?;");
    EXPECT_EQ(SegmentsHex(Display().LCD()), panel.left(face::HexDigits)) << panel.constData();
    EXPECT_EQ(SegmentsDrawnWrong(Display()), 0);
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MimicWindow, KeysInThePictureDriveTheIndicator)
{
    FrontPanel &m = Display();
    const QPoint tare = KeyCentre(m, face::KeyTare);
    const QPoint grossNet = KeyCentre(m, face::KeyGrossNet);
    ASSERT_EQ(m.Buttons().KeyMap().CellAt(tare.x(), tare.y()), face::KeyTare);

    // Tare: the indicator shows Net, the net weight nought.
    QTest::mouseClick(&m, Qt::LeftButton, {}, tare);
    ASSERT_TRUE(SimGot(Sim, "FPL2"));
    ASSERT_TRUE(ShowsOnDisplay("0.00")) << Shown(m.LCD()).toStdString();
    EXPECT_TRUE(Annunciator(face::AnnNet));
    EXPECT_FALSE(Annunciator(face::AnnGross));
    EXPECT_EQ(SegmentsDrawnWrong(m), 0);

    // Gross/Net held down: highlighted while held, through the display's
    // redrawing; released, the face is as before and the indicator shows Gross.
    const QRgb face = m.Picture().pixel(grossNet);
    QTest::mousePress(&m, Qt::LeftButton, {}, grossNet);
    EXPECT_EQ(m.Picture().pixel(grossNet), face ^ PanelKeys::HighlightXor);
    ASSERT_TRUE(NextReply());
    ASSERT_TRUE(NextReply());
    EXPECT_EQ(m.Picture().pixel(grossNet), face ^ PanelKeys::HighlightXor);
    EXPECT_EQ(SimCount(Sim, "FPL3"), 0); // nothing goes out before the release
    QTest::mouseRelease(&m, Qt::LeftButton, {}, grossNet);
    EXPECT_EQ(m.Picture().pixel(grossNet), face);
    ASSERT_TRUE(SimGot(Sim, "FPL3"));
    ASSERT_TRUE(ShowsOnDisplay("125.40"));
    EXPECT_TRUE(Annunciator(face::AnnGross));
    EXPECT_EQ(m.Picture().pixel(grossNet), face);

    // Tare again, then held 2000 ms: the tick sends the long press at once
    // (which clears the tare), and the later mouse-up sends nothing.
    QTest::mouseClick(&m, Qt::RightButton, {}, tare);
    ASSERT_TRUE(ShowsOnDisplay("0.00"));
    qint64 now = 100000;
    m.SetClock([&now] { return now; });
    QTest::mousePress(&m, Qt::LeftButton, {}, tare);
    now += 1999;
    ASSERT_TRUE(NextReply());
    EXPECT_EQ(m.Buttons().PressedKey(), face::KeyTare);
    now += 1;
    ASSERT_TRUE(SimGot(Sim, "FPL2,1"));
    EXPECT_EQ(m.Buttons().PressedKey(), PanelKeys::NoKey);
    ASSERT_TRUE(ShowsOnDisplay("125.40"));
    QTest::mouseRelease(&m, Qt::LeftButton, {}, tare);
    ASSERT_TRUE(NextReply());
    EXPECT_EQ(SimCount(Sim, "FPL2"), 2);
    EXPECT_EQ(SimCount(Sim, "FPL2,1"), 1);
    EXPECT_EQ(m.Picture().pixel(tare), m.LCD().BackgroundBitmap().pixel(tare));

    // A click beside the keys presses nothing.
    QTest::mouseClick(&m, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(NextReply());
    int keyCommands = 0;
    for (const QByteArray &line : Sim.logLines())
        keyCommands += line.contains(" < FPL") && !line.endsWith("FPL?") ? 1 : 0;
    EXPECT_EQ(keyCommands, 4);
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MimicWindow, CalibrationPageShowsTheSameDisplayWithoutKeys)
{
    MainWindow &w = H.W();
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    ASSERT_EQ(H.Ch().CommsMode(), cmCalibration);
    FrontPanel &cal = *WindowPart<CalibrationPage>(w, "calibrationPage")->CalibrationMimic;
    EXPECT_EQ(cal.parentWidget(), WindowPart<CalibrationPage>(w, "calibrationPage")->pnlDispCal);
    EXPECT_TRUE(cal.isVisible());
    EXPECT_NEAR(cal.height(), MimicHeightFor(cal.width()), 1);
    ASSERT_TRUE(ViewerHarness::WaitFor([&cal] { return Shown(cal.LCD()) == "125.40"; }));
    EXPECT_EQ(SegmentsDrawnWrong(cal), 0);
    EXPECT_FALSE(cal.Buttons().Loaded());

    // Its picture is the face the Display page shows, at its own size.
    RawClient other(Sim.port());
    ASSERT_EQ(other.Ask("LDN600;"), "0");
    ASSERT_TRUE(ViewerHarness::WaitFor([&cal] { return Shown(cal.LCD()) == "124.50"; }));
    EXPECT_EQ(SegmentsDrawnWrong(cal), 0);

    // Clicks on its keys press nothing.
    QTest::mouseClick(&cal, Qt::LeftButton, {}, KeyCentre(cal, face::KeyTare));
    ASSERT_TRUE(NextReply());
    ASSERT_TRUE(NextReply());
    EXPECT_EQ(SimCount(Sim, "FPL2"), 0);
    SaveScreenshot(&w, QStringLiteral("mimic_calibration_page"));
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MimicWindow, DarkWithoutRepliesLitWhenDisconnected)
{
    MainWindow &w = H.W();
    {
        // No reply for the time-out: every segment dark, and drawn so.
        SimPause pause(Sim);
        for (int i = 0; i <= H.Ch().TimeoutTicks(); ++i)
            H.Ch().Tick();
        EXPECT_TRUE(AllSegments(Display().LCD(), false));
        EXPECT_EQ(SegmentsDrawnWrong(Display()), 0);
    }
    ASSERT_TRUE(ShowsOnDisplay("125.40"));

    // Disconnected: every segment lit, and drawn so.
    WindowPart<QToolButton>(w, "connectButton")->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([&w] { return !w.Session().Connected(); }));
    EXPECT_TRUE(AllSegments(Display().LCD(), true));
    EXPECT_EQ(SegmentsDrawnWrong(Display()), 0);
}

TEST(MimicWindowNoLink, KeysAskForAConnectionAndSendNothing)
{
    ViewerHarness h;
    FrontPanel &m = *WindowPart<DisplayPage>(h.W(), "displayPage")->Mimic();
    ASSERT_TRUE(m.Buttons().Loaded());
    const QRgb face = m.Picture().pixel(KeyCentre(m, face::KeyZero));
    QTest::mouseClick(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyZero));
    EXPECT_EQ(h.Ui.Texts(), QStringList{"Instrument must be connected"});
    // The highlight was undone before the message.
    EXPECT_EQ(m.Picture().pixel(KeyCentre(m, face::KeyZero)), face);

    // A long press as well.
    qint64 now = 0;
    m.SetClock([&now] { return now; });
    QTest::mousePress(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyPower));
    now += 2500;
    ASSERT_TRUE(ViewerHarness::WaitFor([&h] { return h.Ui.Texts().size() == 2; }, 3000));
    EXPECT_EQ(h.Ui.Texts().last(), QStringLiteral("Instrument must be connected"));
    QTest::mouseRelease(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyPower));
    EXPECT_EQ(h.Ui.Texts().size(), 2);
    // Not connected, every segment is lit.
    EXPECT_TRUE(AllSegments(m.LCD(), true));
    EXPECT_EQ(SegmentsDrawnWrong(m), 0);
}

TEST(MimicWindowFiles, MissingFilesReportedOnceEachAndThePageStaysUsable)
{
    ViewerHarness h("[General]\r\nBackgroundImage=missing.jpg\r\n[Options]\r\nFirstRun=0\r\n", false);
    QFile::remove(h.Dir.filePath(QStringLiteral("Z810Viewerlcd.MB2")));
    MainWindow &w = h.W();
    w.show();
    for (int i = 0; i < 4; ++i) {
        w.resize(MainWindow::DefaultWidth + 40 * i, MainWindow::DefaultHeight + 30 * i);
        Settle();
    }
    // The calibration mimic reads the same two files.
    w.ShowSettingsPages(true, false);
    w.ClickPage(WindowPart<CalibrationPage>(w, "calibrationPage"));
    Settle();
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    Settle();

    const QStringList texts = h.Ui.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("missing.jpg")).size(), 1);
    EXPECT_EQ(texts.filter(QStringLiteral("Z810Viewerlcd.MB2")).size(), 1);
    for (const auto &e : h.Ui.Events)
        EXPECT_EQ(e.first, ScriptedInteraction::Error);

    // The keys still work over a plain face.
    h.Ui.Clear();
    FrontPanel &m = *WindowPart<DisplayPage>(w, "displayPage")->Mimic();
    ASSERT_TRUE(m.Buttons().Loaded());
    QTest::mouseClick(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyTare));
    EXPECT_EQ(h.Ui.Texts(), QStringList{"Instrument must be connected"});
}

TEST(MimicWindowFiles, AnAbsolutePictureNameIsTakenAsItIs)
{
    const QString picture = QStringLiteral(Z810_BIN_DIR "/Z810Viewer.bmp");
    ViewerHarness h(QStringLiteral("[General]\r\nBackgroundImage=%1\r\n[Options]\r\nFirstRun=0\r\n")
                        .arg(picture)
                        .toUtf8());
    EXPECT_EQ(h.W().FacePicturePath(), picture);
    EXPECT_EQ(WindowPart<DisplayPage>(h.W(), "displayPage")->Mimic()->BackgroundFile(), picture);
    EXPECT_EQ(WindowPart<CalibrationPage>(h.W(), "calibrationPage")->CalibrationMimic->BackgroundFile(), picture);
    EXPECT_EQ(WindowPart<CalibrationPage>(h.W(), "calibrationPage")->CalibrationMimic->KeyFile(), QString());
    Settle();
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join(" | ").toStdString();
}

TEST_F(MimicWindow, ScreenshotsAtTheDefaultSizeMaximisedAndWithAKeyHeld)
{
    MainWindow &w = H.W();
    FrontPanel &m = Display();
    ASSERT_TRUE(NextReply());
    EXPECT_EQ(w.size(), QSize(MainWindow::DefaultWidth, MainWindow::DefaultHeight));
    SaveScreenshot(&w, QStringLiteral("mimic_display_1017x666"));

    // Held: the key shows highlighted.
    const QPoint tare = KeyCentre(m, face::KeyTare);
    QTest::mousePress(&m, Qt::LeftButton, {}, tare);
    ASSERT_TRUE(NextReply());
    EXPECT_NE(m.Picture().pixel(tare), m.LCD().BackgroundBitmap().pixel(tare));
    SaveScreenshot(&w, QStringLiteral("mimic_display_key_held"));
    QTest::mouseRelease(&m, Qt::LeftButton, {}, tare);
    ASSERT_TRUE(ShowsOnDisplay("0.00"));

    // Maximised on a large screen: the face is drawn anew at the larger size.
    w.resize(1920, 1080);
    ASSERT_TRUE(ViewerHarness::WaitFor([&m] { return m.width() > 1800; }));
    ASSERT_TRUE(NextReply());
    Settle();
    EXPECT_NEAR(m.height(), MimicHeightFor(m.width()), 1);
    EXPECT_EQ(m.LCD().MapWidth(), m.width());
    EXPECT_EQ(SegmentsDrawnWrong(m), 0);
    SaveScreenshot(&w, QStringLiteral("mimic_display_1920x1080"));
    QTest::mousePress(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyGrossNet));
    ASSERT_TRUE(NextReply());
    SaveScreenshot(&w, QStringLiteral("mimic_display_1920x1080_key_held"));
    QTest::mouseRelease(&m, Qt::LeftButton, {}, KeyCentre(m, face::KeyGrossNet));
    ASSERT_TRUE(SimGot(Sim, "FPL3"));
}
