// The list of settings changes: the review before Write Settings (only the
// ticked changes reach the simulated indicator, Cancel sends nothing, "Don't
// ask again") and the comparison window (copy as text).
#include "MainWindowRig.h"

#include "Screenshot.h"
#include "session/ui/SettingsChangesDialog.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QCheckBox>
#include <QColor>
#include <QClipboard>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The list of changes, found by its object name.
QTreeWidget *ChangesList(const SettingsChangesDialog &D) { return WindowPart<QTreeWidget>(D, "changesList"); }

// Compares default settings with a copy that differs in units, address and one header line. The
// header holds a byte outside ASCII, which the review must show as the matching Latin-1 character.
// The result is the three rows the dialog tests expect.
std::vector<SettingDifference> ThreeChanges()
{
    IndicatorSettings a, b;
    b.Units = 3;
    b.Address = 7;
    b.HeaderLines[2] = "WEIGH \xC4, LTD";
    return CompareSettings(a, b);
}

// Runs Handle on the review dialog once it is shown (after the transfers
// before it), from the dialog's own event loop.
void WhenReviewShows(const std::function<void(SettingsChangesDialog &)> &Handle)
{
    // The review is modal and opened from inside trigger(), so the test gets control back only
    // after it closes. This timer fires inside the dialog's own event loop every 5 ms to reach it.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Handle] {
        auto *d = qobject_cast<SettingsChangesDialog *>(QApplication::activeModalWidget());
        // Nothing to do yet, for example while the transfers before the review still run, so the
        // timer keeps polling.
        if (!d)
            return;
        // Stopping first makes Handle run once only. deleteLater defers the deletion, because the
        // timer is still inside its own timeout signal here.
        timer->stop();
        timer->deleteLater();
        Handle(*d);
    });
    timer->start();
}

// The indicator reads as unchanged until SetUp edits it. It connects to the simulator, turns the
// review on, then reads the settings so the editor holds the indicator's values. Only after that
// does it edit three settings that go out on three different set lines.
class SettingsChangesSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        H.Store->SetReviewBeforeWriting(true);
        ASSERT_TRUE(H.ReadSettings());
        MainWindow &w = H.W();
        w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
        // Three changes on three lines.
        IndicatorSettings &s = w.Session().Settings();
        // Flipping between 3 and 2 makes units differ whatever the simulator reported.
        s.Units = s.Units == 3 ? 2 : 3;
        s.Address = 7;
        s.Brightness = 60;
        w.SettingsToControls();
        w.Session().CheckSettingsSent();
        w.FrmTraffic()->SetTimerInterval(2);
    }
    // Sim is declared before H, so it is built first and destroyed after the window harness.
    SimProcess Sim{{QStringLiteral("--steady")}};
    ViewerHarness H;
};

} // namespace

// In Review mode every row starts ticked. Ticked() gives one flag per row in row order, so
// unticking row 0 gives {false, true, true}.
TEST(SettingsChangesDialog, ReviewTicksEveryChangeAndReportsTheTicks)
{
    SettingsChangesDialog d(SettingsChangesDialog::Review, ThreeChanges(), "In the indicator", "New value");
    d.show();
    ASSERT_EQ(ChangesList(d)->topLevelItemCount(), 3);
    EXPECT_EQ(d.Ticked(), (std::vector<bool>{true, true, true}));
    QTreeWidgetItem *header = ChangesList(d)->topLevelItem(2);
    EXPECT_EQ(header->text(0), QStringLiteral("SERIAL (Settings) / HEADER 2"));
    EXPECT_EQ(header->text(2), QStringLiteral("\"WEIGH \u00C4, LTD\""));
    EXPECT_EQ(ChangesList(d)->headerItem()->text(1), QStringLiteral("In the indicator"));
    SaveScreenshot(&d, QStringLiteral("review_changes"));
    ChangesList(d)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(d.Ticked(), (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(d.DontAskAgain());
    EXPECT_EQ(WindowPart<QPushButton>(d, "writeButton")->text(), QStringLiteral("Write"));
    EXPECT_EQ(WindowPart<QCheckBox>(d, "dontAskCheck")->text(), QStringLiteral("Don't ask again"));
}

// A Comparison has no check boxes, so the check state role holds no value. Copy puts each
// difference text on its own line, with a newline after the last.
TEST(SettingsChangesDialog, ComparisonCopiesTheListAsText)
{
    SettingsChangesDialog d(SettingsChangesDialog::Comparison, ThreeChanges(), "a.ris", "b.ris");
    d.show();
    EXPECT_FALSE(ChangesList(d)->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    SaveScreenshot(&d, QStringLiteral("compare_settings"));
    WindowPart<QPushButton>(d, "copyButton")->click();
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, DifferenceTexts(ThreeChanges()).join('\n') + '\n');
    EXPECT_TRUE(text.startsWith(QStringLiteral("BUILD / UNITS: kg -> lb   [ENU3]\n"))) << text.toStdString();

    // With no differences, the caption says so and there is nothing to copy.
    SettingsChangesDialog same(SettingsChangesDialog::Comparison, {}, "a.ris", "b.ris");
    EXPECT_EQ(WindowPart<QLabel>(same, "captionLabel")->text(), QStringLiteral("The settings are the same."));
    EXPECT_FALSE(WindowPart<QPushButton>(same, "copyButton")->isEnabled());
}

// A value outside what the indicator takes is marked red with the reason,
// and Write waits until it is unticked.
TEST(SettingsChangesDialog, ReviewMarksValuesTheIndicatorWouldRefuse)
{
    // 70000 is above the highest TCP port, 65535, so only the port row is marked. The reason goes
    // after its value, in red and in the tooltip.
    IndicatorSettings a, b;
    b.Address = 7;
    b.Ports[11].TcpPort = 70000;
    const std::vector<SettingDifference> changes = CompareSettings(a, b);
    SettingsChangesDialog d(SettingsChangesDialog::Review, changes, "In the indicator", "New value");
    d.show();
    ASSERT_EQ(ChangesList(d)->topLevelItemCount(), 2);
    QTreeWidgetItem *port = ChangesList(d)->topLevelItem(1);
    EXPECT_EQ(port->text(2), QStringLiteral("70000 (Out of Range: (0 to 65535))"));
    EXPECT_EQ(port->foreground(2).color(), QColor(Qt::red));
    EXPECT_EQ(port->toolTip(0), QStringLiteral("Out of Range: (0 to 65535)"));
    EXPECT_NE(ChangesList(d)->topLevelItem(0)->foreground(2).color(), QColor(Qt::red));
    SaveScreenshot(&d, QStringLiteral("review_changes_out_of_range"));
    // Write stays disabled while a refused value is ticked and comes back once it is unticked.
    EXPECT_TRUE(d.RefusedValueTicked());
    EXPECT_FALSE(WindowPart<QPushButton>(d, "writeButton")->isEnabled());
    port->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(WindowPart<QPushButton>(d, "writeButton")->isEnabled());
    EXPECT_EQ(d.Ticked(), (std::vector<bool>{true, false}));
}

// A comparison lists the clock's rows last and does not count them.
TEST(SettingsChangesDialog, ComparisonKeepsTheClockApart)
{
    // The minute and the address differ. The clock row sorts after the address and is left out of
    // the caption's count of 1.
    IndicatorSettings a, b;
    b.ClockMinute = 7;
    b.Address = 7;
    SettingsChangesDialog d(SettingsChangesDialog::Comparison, CompareSettings(a, b), "a.ris", "b.ris");
    ASSERT_EQ(ChangesList(d)->topLevelItemCount(), 2);
    EXPECT_EQ(ChangesList(d)->topLevelItem(0)->text(0), QStringLiteral("SERIAL (Settings) / ADDRESS"));
    EXPECT_EQ(ChangesList(d)->topLevelItem(1)->text(0), QStringLiteral("CLOCK / MINUTE"));
    EXPECT_EQ(WindowPart<QLabel>(d, "captionLabel")->text(),
              QStringLiteral(
                      "1 settings differ. The clock, which differs too, is listed last and not counted."));
    IndicatorSettings c = a;
    c.ClockSecond = 9;
    // When only the clock differs, the caption takes its own wording instead of a count.
    SettingsChangesDialog clockOnly(SettingsChangesDialog::Comparison, CompareSettings(a, c), "a.ris", "b.ris");
    EXPECT_EQ(WindowPart<QLabel>(clockOnly, "captionLabel")->text(),
              QStringLiteral("The settings are the same apart from the clock."));
}

// Rows 0 and 2 are unticked, which leaves only ADDRESS. TDD1 in the simulator log is awaited
// before the counts are checked.
TEST_F(SettingsChangesSim, TwoOfThreeUntickedSendsOneLine)
{
    MainWindow &w = H.W();
    int shown = 0;
    WhenReviewShows([&](SettingsChangesDialog &d) {
        ++shown;
        ASSERT_EQ(ChangesList(d)->topLevelItemCount(), 3);
        // In page order: UNITS (BUILD), ADDRESS (SERIAL), BRIGHT (SPEC).
        ChangesList(d)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        ChangesList(d)->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        WindowPart<QPushButton>(d, "writeButton")->click();
    });
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    // Exactly one review appeared, and trigger returned only after it closed.
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(SimCount(Sim, "ADR7"), 1);
    EXPECT_EQ(SimCount(Sim, "BRT60"), 0);
    // No units set line may reach the simulator; a logged line holding '?' is let through.
    for (const QByteArray &line : Sim.logLines())
        EXPECT_FALSE(line.contains(" < ENU") && !line.contains('?')) << line.constData();
    // The unticked changes are still to be sent.
    EXPECT_FALSE(w.Session().SettingsSent());
    EXPECT_TRUE(H.Store->GetReviewBeforeWriting());
}

// Cancel must leave the simulator without even TDD1. A second write then ticks "Don't ask again"
// and sends all three changes.
TEST_F(SettingsChangesSim, CancelSendsNothingAndDontAskAgainTurnsTheReviewOff)
{
    MainWindow &w = H.W();
    WhenReviewShows([](SettingsChangesDialog &d) { WindowPart<QPushButton>(d, "cancelButton")->click(); });
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    EXPECT_EQ(SimCount(Sim, "ADR7"), 0);
    EXPECT_EQ(SimCount(Sim, "TDD1"), 0);
    EXPECT_FALSE(w.Session().SettingsSent());

    WhenReviewShows([](SettingsChangesDialog &d) {
        WindowPart<QCheckBox>(d, "dontAskCheck")->setChecked(true);
        WindowPart<QPushButton>(d, "writeButton")->click();
    });
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    ASSERT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(SimCount(Sim, "ADR7"), 1);
    EXPECT_EQ(SimCount(Sim, "BRT60"), 1);
    // Ticking "Don't ask again" switches the review off in the store, and the settings count as
    // sent.
    EXPECT_FALSE(H.Store->GetReviewBeforeWriting());
    EXPECT_TRUE(w.Session().SettingsSent());
}

// The file offers ADR9 and BRT10 against the edited model. The name comes from the harness's file
// queue as in Open. The comparison window is a non-modal child of the main window, found with
// findChild.
TEST_F(SettingsChangesSim, CompareWithFileShowsTheListAndWritesNothing)
{
    MainWindow &w = H.W();
    const QString file = H.Dir.filePath(QStringLiteral("other.ris"));
    ASSERT_TRUE(WriteSettingsFile(file, {"ADR9", "BRT10"}));
    H.Ui.Files.enqueue(file);
    WindowPart<QAction>(w, "compareWithFileAction")->trigger();
    SettingsChangesDialog *window = w.findChild<SettingsChangesDialog *>();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ChangesList(*window)->topLevelItemCount(), 2);
    EXPECT_EQ(ChangesList(*window)->topLevelItem(0)->text(0), QStringLiteral("SERIAL (Settings) / ADDRESS"));
    EXPECT_EQ(ChangesList(*window)->topLevelItem(0)->text(2), QStringLiteral("9"));
    // The third column is headed with the file's name and holds the file's values.
    EXPECT_EQ(ChangesList(*window)->headerItem()->text(2), QStringLiteral("other.ris"));
    // The edits made before the comparison stay in the editor.
    EXPECT_EQ(w.Session().Settings().Address, 7);
    // Comparing sends nothing: neither the file's address nor TDD1 reaches the simulator.
    EXPECT_EQ(SimCount(Sim, "ADR9"), 0);
    EXPECT_EQ(SimCount(Sim, "TDD1"), 0);
    window->close();
}
