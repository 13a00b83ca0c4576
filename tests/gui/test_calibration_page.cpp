// The Calibration page against the simulated indicator: its controls, a span
// calibration with the window locked while it runs, and a linearisation point
// shown in the list.
#include "test_mainwindow_support.h"

#include "common/Screenshot.h"
#include "mainwindow/CalibrationPage.h"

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
        H.W().ClickPage(H.W().TSCal);
        H.Ui.Clear();
    }
    SimProcess Sim{{QStringLiteral("--steady"), QStringLiteral("--cal-steps"), QStringLiteral("3")}};
    ViewerHarness H;
};

} // namespace

TEST_F(CalibrationPageSim, ControlsCarryTheirNamesAndCaptions)
{
    TCalibrationPage *p = H.W().TSCal;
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
    TFrmMain &w = H.W();
    TCalibrationPage *p = w.TSCal;
    p->EdtCalWeight->setText("125.40");
    bool lockedAtQuestion = false;
    H.Ui.OnEvent = [&](ScriptedInteraction::Kind K, const QString &Text) {
        if (K != ScriptedInteraction::Question)
            return;
        lockedAtQuestion = !w.PgCMain->isEnabled() && !w.ToolBar->isEnabled() &&
                           !w.File1->menuAction()->isEnabled() && w.Channel().CalBusy();
        SaveScreenshot(&w, QStringLiteral("calibration-running"));
    };
    H.Ui.Answers.enqueue(true);
    QTest::mouseClick(p->BTnSpan, Qt::LeftButton);
    H.Ui.OnEvent = nullptr;
    EXPECT_TRUE(lockedAtQuestion);
    EXPECT_TRUE(w.PgCMain->isEnabled() && w.ToolBar->isEnabled());
    EXPECT_FALSE(w.Channel().CalBusy());
    EXPECT_TRUE(SimGot(Sim, "CWT12540"));
    EXPECT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();
    H.WaitQuiet();
    SaveScreenshot(&w, QStringLiteral("calibration-done"));
}

TEST_F(CalibrationPageSim, LinearisationPointIsListed)
{
    TCalibrationPage *p = H.W().TSCal;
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
