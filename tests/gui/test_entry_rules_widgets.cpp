// The entry rules on controls named as the editor's: keys typed into the
// edits, the focus moved away, and what the person is told (a scripted
// interaction); then the span weight on the real Calibration page and in the
// window, with the window's decimals and separator.
#include "MainWindowRig.h"

#include "mainwindow/GuiInteraction.h"
#include "session/ui/PasscodeDialog.h"
#include "settings/ui/SettingsEntryRules.h"
#include "WindowPart.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

// Texts in failure reports.
inline void PrintTo(const QString &Text, std::ostream *Os) { *Os << '"' << Text.toStdString() << '"'; }

namespace {

// A small stand-in for the settings page: the controls the rules look for,
// and a button to move the focus to.
class RulesForm : public ::testing::Test
{
protected:
    RulesForm()
    {
        auto *v = new QVBoxLayout(&Root);
        for (const char *name : {"EdtFS1", "EdtFs2", "edtAddTare", "EdtTarget", "EdtConversionFactor",
                                 "EDtRows", "edtEthHostname", "EdtID", "EdtPFmt", "edtEthAddr1"}) {
            auto *e = new QLineEdit(&Root);
            e->setObjectName(QString::fromLatin1(name));
            v->addWidget(e);
        }
        DP = Combo("CBxDP", {"0", "1", "2", "3", "4", "5"});
        DP->setCurrentIndex(2);
        Mode = Combo("CBxWeighMode", {"Single", "Dual Range", "Dual Interval"});
        AutoType = Combo("CBSerialAutoType", {"Port Off", "Auto.lo", "Auto.hi", "Print", "Single", "Net",
                                              "MB Legacy", "MB Ascii", "MB RTU"});
        Memo = new QPlainTextEdit(&Root);
        Memo->setObjectName(QStringLiteral("MemoHeader"));
        v->addWidget(Memo);
        Other = new QPushButton(QStringLiteral("Other"), &Root);
        v->addWidget(Other);
        Rules = InstallEntryRules(&Root, {nullptr, [this] { return Separator; }, &Ui});
        // The focus starts outside the checked fields.
        Other->setFocus();
        Root.show();
        Root.activateWindow();
        QApplication::setActiveWindow(&Root);
        QApplication::processEvents();
    }

    QComboBox *Combo(const char *Name, const QStringList &Items)
    {
        auto *c = new QComboBox(&Root);
        c->setObjectName(QString::fromLatin1(Name));
        c->addItems(Items);
        Root.layout()->addWidget(c);
        return c;
    }
    QLineEdit *Edit(const char *Name) { return Root.findChild<QLineEdit *>(QString::fromLatin1(Name)); }

    // Types Text into the edit Name (emptied first) and clicks the other
    // button, as a person leaving the field does.
    QLineEdit *TypeAndLeave(const char *Name, const QString &Text)
    {
        QLineEdit *e = Edit(Name);
        e->clear();
        e->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(e, Text);
        Other->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        return e;
    }

    QWidget Root;
    ScriptedInteraction Ui;
    char Separator = '.';
    QComboBox *DP, *Mode, *AutoType;
    QPlainTextEdit *Memo;
    QPushButton *Other;
    SettingsEntryRules *Rules;
};

} // namespace

TEST_F(RulesForm, NumericEditsTakeOnlyNumberCharactersAndEnterTidies)
{
    QLineEdit *fs1 = Edit("EdtFS1");
    fs1->setFocus();
    QTest::keyClicks(fs1, QStringLiteral("1a2;.5x"));
    EXPECT_EQ(fs1->text(), "12.5");
    // Editing keys work as ever.
    QTest::keyClick(fs1, Qt::Key_Home);
    QTest::keyClick(fs1, Qt::Key_Delete);
    QTest::keyClick(fs1, Qt::Key_End);
    QTest::keyClick(fs1, Qt::Key_Backspace);
    EXPECT_EQ(fs1->text(), "2.");
    QTest::keyClick(fs1, Qt::Key_Return);
    EXPECT_EQ(fs1->text(), "2.00");
    // Whole-number fields keep the whole part on Enter.
    QLineEdit *rows = Edit("EDtRows");
    rows->setFocus();
    QTest::keyClicks(rows, QStringLiteral("3.7"));
    EXPECT_EQ(rows->text(), "3."); // two characters at most
    QTest::keyClick(rows, Qt::Key_Enter);
    EXPECT_EQ(rows->text(), "3");
    // Edits without rules take anything.
    QLineEdit *octet = Edit("edtEthAddr1");
    octet->setFocus();
    QTest::keyClicks(octet, QStringLiteral("x1"));
    EXPECT_EQ(octet->text(), "x1");
    // Texts refuse ';', which would end the command.
    QLineEdit *format = Edit("EdtPFmt");
    format->setFocus();
    QTest::keyClicks(format, QStringLiteral("A;b"));
    EXPECT_EQ(format->text(), "Ab");
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(RulesForm, TextLengthsAreLimited)
{
    const struct
    {
        const char *Name;
        int Max;
    } cases[] = {{"EdtFS1", 8}, {"EdtFs2", 8}, {"EDtRows", 2}, {"EdtID", 10}, {"EdtPFmt", 100}};
    for (const auto &c : cases)
        EXPECT_EQ(Edit(c.Name)->maxLength(), c.Max) << c.Name;
}

TEST_F(RulesForm, LeavingTidiesAndReportsOutOfRangeOnce)
{
    EXPECT_EQ(TypeAndLeave("EdtFS1", "1")->text(), "1.00");
    EXPECT_TRUE(Ui.Texts().isEmpty());
    EXPECT_EQ(TypeAndLeave("EdtFS1", "0.99")->text(), "0.99");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (1.00 to 9999.99)"});
    EXPECT_EQ(Ui.Events.first().first, ScriptedInteraction::Error);
    // The focus is not held: the person is where they went.
    EXPECT_TRUE(Other->hasFocus());

    Ui.Clear();
    Separator = ',';
    DP->setCurrentIndex(3);
    EXPECT_EQ(TypeAndLeave("EdtFS1", "0,05")->text(), "0,050");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (0,100 to 999,999)"});

    // Fixed decimals whatever the display shows; a negative target.
    Ui.Clear();
    EXPECT_EQ(TypeAndLeave("EdtConversionFactor", "2")->text(), "2,000");
    EXPECT_EQ(TypeAndLeave("EdtTarget", "-99,999")->text(), "-99,999");
    EXPECT_TRUE(Ui.Texts().isEmpty());
    TypeAndLeave("EdtConversionFactor", "0");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (0,001 to 999,999)"});
}

TEST_F(RulesForm, TheWindowLosingActivationIsNotALeave)
{
    QLineEdit *fs1 = Edit("EdtFS1");
    fs1->setFocus();
    QTest::keyClicks(fs1, QStringLiteral("0.5"));
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    EXPECT_TRUE(Ui.Texts().isEmpty());
    EXPECT_EQ(fs1->text(), "0.5");
}

TEST_F(RulesForm, AdditiveTareAgainstTheActiveRange)
{
    Edit("EdtFS1")->setText(QStringLiteral("500.00"));
    Edit("EdtFs2")->setText(QStringLiteral("100.00"));
    TypeAndLeave("edtAddTare", "200");
    EXPECT_TRUE(Ui.Texts().isEmpty());
    Mode->setCurrentIndex(1);
    EXPECT_EQ(TypeAndLeave("edtAddTare", "200")->text(), "200.00");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (0.00 to 100.00)"});
}

TEST_F(RulesForm, NamesAreCheckedOnLeaving)
{
    EXPECT_EQ(TypeAndLeave("edtEthHostname", "Scale-01")->text(), "Scale-01");
    TypeAndLeave("edtEthHostname", "");
    TypeAndLeave("EdtID", "");
    TypeAndLeave("EdtID", "line-3");
    TypeAndLeave("EdtID", "BAY3"); // as indicators report and take ids
    EXPECT_EQ(Ui.Texts(), (QStringList{"Character \"S\" at position 1 is not valid for hostname",
                                       "Invalid length for hostname 0, should be between 1..64"}));
}

// An edit without a rule of its own is checked against its field's bounds
// when left: an address part takes 0 to 255.
TEST_F(RulesForm, BoundEditsAreCheckedOnLeaving)
{
    EXPECT_EQ(TypeAndLeave("edtEthAddr1", "300")->text(), "300");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (0 to 255)"});
    Ui.Clear();
    TypeAndLeave("edtEthAddr1", "255");
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(RulesForm, LeaveCheckOnRequest)
{
    Edit("EdtTarget")->setText(QStringLiteral("-1000"));
    EXPECT_FALSE(CheckFieldOnLeave(Edit("EdtTarget")));
    EXPECT_EQ(Edit("EdtTarget")->text(), "-1000.00");
    EXPECT_EQ(Ui.Texts(), QStringList{"Out of Range: (-999.99 to 9999.99)"});
    Ui.Clear();
    Edit("EdtTarget")->setText(QStringLiteral("7"));
    EXPECT_TRUE(CheckFieldOnLeave(Edit("EdtTarget")));
    EXPECT_TRUE(CheckFieldOnLeave(Edit("edtEthAddr1")));
    EXPECT_TRUE(CheckFieldOnLeave(Other));
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(RulesForm, HeaderMemoHoldsSixLinesOfThirty)
{
    Memo->setFocus();
    for (int i = 1; i <= 6; ++i) {
        QTest::keyClicks(Memo, QStringLiteral("line %1").arg(i));
        if (i < 6)
            QTest::keyClick(Memo, Qt::Key_Return);
    }
    EXPECT_TRUE(Ui.Texts().isEmpty());
    // A seventh line is taken away again at once.
    QTest::keyClick(Memo, Qt::Key_Return);
    EXPECT_EQ(Memo->document()->blockCount(), 6);
    EXPECT_EQ(Memo->toPlainText(), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6");
    EXPECT_EQ(Ui.Texts(), QStringList{"Maximum size = 6 lines x 30 characters"});
    EXPECT_EQ(Ui.Events.first().first, ScriptedInteraction::Message);

    // A full line refuses a 31st character, but not a blank.
    Ui.Clear();
    QTest::keyClicks(Memo, QString(24, QLatin1Char('x')));
    EXPECT_EQ(Memo->textCursor().block().text().size(), 30);
    QTest::keyClicks(Memo, QStringLiteral("y "));
    EXPECT_EQ(Memo->textCursor().block().text(), "line 6" + QString(24, QLatin1Char('x')) + " ");
    EXPECT_EQ(Ui.Texts(), QStringList{"Maximum size = 6 lines x 30 characters"});

    // Pasted lines beyond six go, one message each.
    Ui.Clear();
    Memo->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh"));
    EXPECT_EQ(Memo->toPlainText(), "a\nb\nc\nd\ne\nf");
    EXPECT_EQ(Ui.Texts().size(), 2);
    // Tab moves on instead of putting a tab into the header; ';' is refused.
    Memo->setFocus();
    QTest::keyClicks(Memo, QStringLiteral(";"));
    QTest::keyClick(Memo, Qt::Key_Tab);
    EXPECT_EQ(Memo->toPlainText(), "a\nb\nc\nd\ne\nf");
    EXPECT_FALSE(Memo->hasFocus());
}

TEST_F(RulesForm, TcpIn2TypeFallsBackToAutoLow)
{
    AutoType->setCurrentIndex(0); // shown from the settings: no message
    AutoType->setFocus();
    QTest::keyClick(AutoType, Qt::Key_Down); // "Auto.lo"
    QTest::keyClick(AutoType, Qt::Key_Down); // "Auto.hi"
    EXPECT_EQ(AutoType->currentIndex(), 2);
    EXPECT_TRUE(Ui.Texts().isEmpty());
    QTest::keyClick(AutoType, Qt::Key_Down); // "Print"
    EXPECT_EQ(AutoType->currentText(), "Auto.lo");
    EXPECT_EQ(Ui.Texts(), QStringList{"This port can only be Auto.Lo or Auto.Hi"});
    EXPECT_EQ(Ui.Events.first().first, ScriptedInteraction::Error);
}

// With real message boxes: the box that a leave shows takes the focus from
// the window, which is not a leave of the next field; once it is closed the
// person is in the field they moved to, and no further box comes.
TEST_F(RulesForm, OneBoxPerLeaveWithRealMessageBoxes)
{
    GuiInteraction gui(&Root);
    Rules->SetContext({nullptr, nullptr, &gui});
    QStringList boxes;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    closer.start();
    QLineEdit *fs1 = Edit("EdtFS1");
    QLineEdit *fs2 = Edit("EdtFs2");
    fs1->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(fs1, QStringLiteral(".5"));
    QTest::keyClick(fs1, Qt::Key_Tab); // on to the (empty, so also too small) EdtFs2
    RunUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    QTest::qWait(50);
    EXPECT_EQ(fs1->text(), "0.50");
    EXPECT_EQ(boxes, QStringList{"Out of Range: (1.00 to 9999.99)"});
    // (Whether the window is made active again is the platform's part.)
    EXPECT_EQ(Root.focusWidget(), fs2);
    EXPECT_EQ(fs2->text(), "");
}

TEST(CalibrationPageRules, SpanWeightIsRangeChecked)
{
    CalibrationPage page;
    ScriptedInteraction ui;
    page.EntryRules->SetContext({[] { return 2; }, [] { return '.'; }, &ui});
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    QApplication::processEvents();
    page.EdtCalWeight->setFocus();
    QTest::keyClicks(page.EdtCalWeight, QStringLiteral("0.0x5"));
    page.BtnZero->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(page.EdtCalWeight->text(), "0.05");
    EXPECT_EQ(ui.Texts(), QStringList{"Out of Range: (0.10 to 9999.99)"});
    // The linearisation weight keeps its own rules: no range check.
    ui.Clear();
    page.EdtLCalWeight->setText(QStringLiteral("0"));
    EXPECT_TRUE(CheckFieldOnLeave(page.EdtLCalWeight));
    EXPECT_TRUE(ui.Texts().isEmpty());
}

TEST(CalibrationPageRules, WindowGivesItsDecimalsSeparatorAndMessages)
{
    ViewerHarness h;
    WindowPart<SettingsPage>(h.W(), "settingsPage")->CBxDP->setCurrentIndex(3);
    WindowPart<QAction>(h.W(), "commaAction")->trigger();
    QLineEdit *weight = WindowPart<CalibrationPage>(h.W(), "calibrationPage")->EdtCalWeight;
    weight->setText(QStringLiteral("0.009"));
    EXPECT_FALSE(CheckFieldOnLeave(weight));
    EXPECT_EQ(weight->text(), "0,009");
    EXPECT_EQ(h.Ui.Texts(), QStringList{"Out of Range: (0,010 to 999,999)"});
}
