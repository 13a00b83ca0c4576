// The Calibration page against the simulated indicator: its controls, a span
// calibration with the window locked while it runs, a linearisation point
// shown in the list, weights typed in display units, the question before a
// calibration and the passcode around span's protected "CWT".
#include "MainWindowRig.h"

#include "common/Screenshot.h"
#include "calibration/ui/CalibrationPage.h"
#include "WindowPart.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

class CalibrationPageSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        ASSERT_TRUE(H.ReadSettings());
        H.W().ClickPage(WindowPart<CalibrationPage>(H.W(), "calibrationPage"));
        H.Ui.Clear();
    }
    SimProcess Sim{{QStringLiteral("--steady"), QStringLiteral("--cal-steps"), QStringLiteral("3")}};
    ViewerHarness H;
};

} // namespace

TEST_F(CalibrationPageSim, ControlsCarryTheirNamesAndCaptions)
{
    CalibrationPage *p = WindowPart<CalibrationPage>(H.W(), "calibrationPage");
    for (const char *name : {"gbxCal", "BtnZero", "BTnSpan", "EdtCalWeight", "lblCalWeightUnits",
                             "gbxMVCal", "edtCalDirectZero", "edtCalDirectSpan", "btnCalDirect",
                             "GBxLin", "LBxLCal", "BtnLSet", "BtnLClear", "EdtLCalWeight",
                             "lblLCalWeightUnits", "gbxBackupCal", "btnBackupCal", "btnRestoreCal"})
        EXPECT_NE(p->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // The indicator's direct zero in mV/V, with four decimals.
    EXPECT_EQ(p->edtCalDirectZero->text(), QLocale().toString(0.05, 'f', 4));
    EXPECT_EQ(p->btnCalDirect->text(), "Calibrate");
    EXPECT_EQ(p->LBxLCal->count(), 10);
    EXPECT_EQ(p->lblCalWeightUnits->text(), "kg");
    // Set is enabled only while the weight edit holds text; letters are
    // swallowed, Enter normalises to the display's decimals.
    EXPECT_FALSE(p->BtnLSet->isEnabled());
    p->EdtLCalWeight->setFocus();
    QTest::keyClicks(p->EdtLCalWeight, "1x2");
    EXPECT_EQ(p->EdtLCalWeight->text(), "12");
    EXPECT_TRUE(p->BtnLSet->isEnabled());
    QTest::keyClick(p->EdtLCalWeight, Qt::Key_Return);
    EXPECT_EQ(p->EdtLCalWeight->text(), "12.00");
    p->EdtLCalWeight->clear();
    EXPECT_FALSE(p->BtnLSet->isEnabled());
}

TEST_F(CalibrationPageSim, SpanLocksTheWindowUntilItEnds)
{
    MainWindow &w = H.W();
    CalibrationPage *p = WindowPart<CalibrationPage>(w, "calibrationPage");
    p->EdtCalWeight->setText("125.40");
    bool lockedAtQuestion = false;
    H.Ui.OnEvent = [&](ScriptedInteraction::Kind K, const QString &Text) {
        if (K != ScriptedInteraction::Question)
            return;
        lockedAtQuestion = !WindowPart<QTabWidget>(w, "pages")->isEnabled() && !WindowPart<QToolBar>(w, "toolBar")->isEnabled() &&
                           !WindowPart<QMenu>(w, "fileMenu")->menuAction()->isEnabled() && w.Channel().CalBusy();
        SaveScreenshot(&w, QStringLiteral("calibration-running"));
    };
    H.Ui.Answers.enqueue(true); // the weight is on the scale
    H.Ui.Answers.enqueue(true); // save
    QTest::mouseClick(p->BTnSpan, Qt::LeftButton);
    H.Ui.OnEvent = nullptr;
    EXPECT_TRUE(lockedAtQuestion);
    EXPECT_TRUE(WindowPart<QTabWidget>(w, "pages")->isEnabled() && WindowPart<QToolBar>(w, "toolBar")->isEnabled());
    EXPECT_FALSE(w.Channel().CalBusy());
    EXPECT_TRUE(SimGot(Sim, "CWT12540"));
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
    H.WaitQuiet();
    SaveScreenshot(&w, QStringLiteral("calibration-done"));
}

TEST_F(CalibrationPageSim, LinearisationPointIsListed)
{
    CalibrationPage *p = WindowPart<CalibrationPage>(H.W(), "calibrationPage");
    p->LBxLCal->setCurrentRow(2);
    p->EdtLCalWeight->setText("100.00");
    H.Ui.Answers.enqueue(false);
    QTest::mouseClick(p->BtnLSet, Qt::LeftButton);
    EXPECT_TRUE(SimGot(Sim, "LIC3,10000"));
    EXPECT_TRUE(p->LBxLCal->item(2)->text().startsWith("3: ")) << p->LBxLCal->item(2)->text().toStdString();
    EXPECT_TRUE(p->LBxLCal->item(2)->text().endsWith(" kg"));

    // Nothing selected: the error, nothing sent.
    p->LBxLCal->setCurrentRow(-1);
    QTest::mouseClick(p->BtnLClear, Qt::LeftButton);
    EXPECT_EQ(H.Ui.Texts(), QStringList{"No linearisation point selected"});
}

// "150" and "100" mean 150.00 and 100.00 on the two-decimal indicator, typed
// without Enter; the span asks with the weight and its units first.
TEST_F(CalibrationPageSim, TypedWeightsMeanDisplayUnits)
{
    CalibrationPage *p = WindowPart<CalibrationPage>(H.W(), "calibrationPage");
    p->EdtCalWeight->setText("150");
    H.Ui.Answers.enqueue(true);
    H.Ui.Answers.enqueue(false);
    QTest::mouseClick(p->BTnSpan, Qt::LeftButton);
    EXPECT_TRUE(SimGot(Sim, "CWT15000"));
    ASSERT_FALSE(H.Ui.Events.isEmpty());
    EXPECT_EQ(H.Ui.Events.first().second, "Place 150.00 kg on the scale, then press OK.");

    p->LBxLCal->setCurrentRow(1);
    p->EdtLCalWeight->setText("100");
    H.Ui.Answers.enqueue(false);
    QTest::mouseClick(p->BtnLSet, Qt::LeftButton);
    EXPECT_TRUE(SimGot(Sim, "LIC2,10000"));
    EXPECT_EQ(SimCount(Sim, "LIC2,100"), 0);
}

// Cancel to the question: nothing goes out, and no settings read follows.
TEST_F(CalibrationPageSim, CancelBeforeZeroSendsNothing)
{
    CalibrationPage *p = WindowPart<CalibrationPage>(H.W(), "calibrationPage");
    H.Ui.Answers.enqueue(false);
    const int reads = SimCount(Sim, "ADR?");
    QTest::mouseClick(p->BtnZero, Qt::LeftButton);
    ASSERT_EQ(H.Ui.Events.size(), 1);
    EXPECT_EQ(H.Ui.Events.first().second, Calibrator::ZeroQuestion);
    H.WaitQuiet();
    EXPECT_EQ(SimCount(Sim, "LDN"), 0);
    EXPECT_EQ(SimCount(Sim, "ADR?"), reads);
    EXPECT_TRUE(WindowPart<QTabWidget>(H.W(), "pages")->isEnabled());
}

namespace {

class CalibrationPageLocked : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        ASSERT_TRUE(H.ReadSettings());
        H.W().ClickPage(WindowPart<CalibrationPage>(H.W(), "calibrationPage"));
        H.Ui.Clear();
    }
    // The commands of the passcode step and the span, in the order received.
    QByteArrayList SpanCommands() const
    {
        QByteArrayList out;
        for (const QByteArray &line : Sim.logLines()) {
            const qsizetype at = line.indexOf(" < ");
            const QByteArray c = at < 0 ? QByteArray() : line.mid(at + 3);
            if (c.startsWith("PCD") || c.startsWith("CWT1") || c == "LWN")
                out << c;
        }
        return out;
    }
    SimProcess Sim{{QStringLiteral("--steady"), QStringLiteral("--cal-steps"), QStringLiteral("1"),
                    QStringLiteral("--passcode"), QStringLiteral("1234")}};
    ViewerHarness H;
};

} // namespace

// Span on a locked indicator asks for the passcode as Write Settings does and
// locks it again afterwards (the failure paths: the unit and z810ctl tests).
TEST_F(CalibrationPageLocked, SpanUnlocksAndLocksAgain)
{
    CalibrationPage *p = WindowPart<CalibrationPage>(H.W(), "calibrationPage");
    p->EdtCalWeight->setText("150.00");
    H.Ui.Answers.enqueue(true);
    H.Ui.Answers.enqueue(false);
    H.Ui.Passcodes.enqueue(QByteArray("1234"));
    QTest::mouseClick(p->BTnSpan, Qt::LeftButton);
    EXPECT_TRUE(SimGot(Sim, "PCD"));
    EXPECT_EQ(SpanCommands(), (QByteArrayList{"PCD?", "PCD1234", "CWT15000", "LWN", "PCD"}));
    EXPECT_FALSE(H.Ui.Texts().contains("Invalid Setting")) << H.Ui.Texts().join(" | ").toStdString();
}
