// The numeric edit and the options dialog: the character filter, the valid
// and error colours, holding the focus, the Cancel tag, and the time-out
// conversion between seconds and ticks.
#include "ScriptedInteraction.h"

#include "config/ui/NumberEdit.h"
#include "config/ConfigStore.h"
#include "config/ui/OptionsDialog.h"

#include "StoreFile.h"
#include "WindowPart.h"
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A small form: a NumberEdit, a plain edit, an Ok button and a Cancel button
// tagged as the Cancel target.
struct NumEditForm
{
    // Builds the four controls in one vertical layout and counts Ok and Cancel clicks and the
    // edit's leftInvalid, leftValid and valueInvalid signals in the int fields. It then shows and
    // activates the form and puts the focus in Edit, because the focus tests need Edit focused in
    // an active window before their first step.
    NumEditForm()
    {
        Edit = new NumberEdit(QStringLiteral("0"), &Form);
        // Both ends are accepted with these two arguments: "20" and "0.5" pass, "20.01" and "0.4"
        // fail.
        Edit->SetRealRange(0.5, 20);
        Other = new QLineEdit(&Form);
        Ok = new QPushButton(QStringLiteral("Ok"), &Form);
        Cancel = new QPushButton(QStringLiteral("Cancel"), &Form);
        // The edit lets the focus go to the control carrying this tag, even while its value is
        // invalid, and raises no leave signal; the focus test ends on this.
        SetControlTag(Cancel, NumberEdit::DefaultCancelTag);
        auto *v = new QVBoxLayout(&Form);
        v->addWidget(Edit);
        v->addWidget(Other);
        v->addWidget(Ok);
        v->addWidget(Cancel);
        QObject::connect(Ok, &QPushButton::clicked, [this] { ++OkClicks; });
        QObject::connect(Cancel, &QPushButton::clicked, [this] { ++CancelClicks; });
        QObject::connect(Edit, &NumberEdit::leftInvalid, [this] { ++ExitErrors; });
        QObject::connect(Edit, &NumberEdit::leftValid, [this] { ++Exits; });
        QObject::connect(Edit, &NumberEdit::valueInvalid, [this] { ++DataErrors; });
        Form.show();
        Form.activateWindow();
        // Without an active window Qt delivers no focus-in or focus-out events, so the edit's
        // leave checks would never run.
        QApplication::setActiveWindow(&Form);
        Edit->setFocus();
        QApplication::processEvents();
    }
    // Black while the value is valid, red while it is not, as the colour test checks.
    QColor TextColour() const { return Edit->palette().color(QPalette::Text); }

    QWidget Form;
    NumberEdit *Edit;
    QLineEdit *Other;
    QPushButton *Ok;
    QPushButton *Cancel;
    // Each counter is raised by one of the connections made in the constructor.
    int OkClicks = 0, CancelClicks = 0, ExitErrors = 0, Exits = 0, DataErrors = 0;
};

// The options dialog's controls, found by their object names.
struct OptionsParts
{
    // Looks up each control by object name through WindowPart. The pointers are children of D, so
    // an OptionsParts must not be used after its dialog is gone.
    explicit OptionsParts(const OptionsDialog &D)
        : ConnectionGroup(WindowPart<QGroupBox>(D, "connectionGroup")),
          SerialTimeoutLabel(WindowPart<QLabel>(D, "serialTimeoutLabel")),
          TcpTimeoutLabel(WindowPart<QLabel>(D, "tcpTimeoutLabel")),
          SerialSecondsLabel(WindowPart<QLabel>(D, "serialSecondsLabel")),
          TcpSecondsLabel(WindowPart<QLabel>(D, "tcpSecondsLabel")),
          SerialTimeout(WindowPart<NumberEdit>(D, "serialTimeoutEdit")),
          TcpTimeout(WindowPart<NumberEdit>(D, "tcpTimeoutEdit")),
          ReviewChanges(WindowPart<QCheckBox>(D, "reviewChangesCheck")),
          Reconnect(WindowPart<QCheckBox>(D, "reconnectCheck")),
          OkButton(WindowPart<QPushButton>(D, "okButton")),
          CancelButton(WindowPart<QPushButton>(D, "cancelButton"))
    {
    }
    QGroupBox *ConnectionGroup;
    QLabel *SerialTimeoutLabel, *TcpTimeoutLabel, *SerialSecondsLabel, *TcpSecondsLabel;
    NumberEdit *SerialTimeout, *TcpTimeout;
    QCheckBox *ReviewChanges, *Reconnect;
    QPushButton *OkButton, *CancelButton;
};

} // namespace

TEST(NumEdit, FilterLetsThroughOnlyTheCharactersOfANumber)
{
    NumEditForm f;
    f.Edit->clear();
    // The filter works character by character, not by syntax: "a1x e+-Ez" loses a, x, the space
    // and z and keeps "1e+-E", which is not yet a number.
    QTest::keyClicks(f.Edit, QStringLiteral("a1x e+-Ez"));
    EXPECT_EQ(f.Edit->text(), QStringLiteral("1e+-E"));
    f.Edit->clear();
    // The decimal point comes from the locale, so "12.5" is typed with the separator the edit
    // expects wherever the test runs.
    QTest::keyClicks(f.Edit, QStringLiteral("12") + QLocale().decimalPoint() + QStringLiteral("5"));
    EXPECT_EQ(f.Edit->GetFloat(), 12.5);
    // Backspace removes the '5', leaving "12" and the separator.
    QTest::keyClick(f.Edit, Qt::Key_Backspace);
    EXPECT_EQ(f.Edit->text(), QStringLiteral("12") + QLocale().decimalPoint());
    // Enter is not typed, but reported.
    int enters = 0;
    QObject::connect(f.Edit, &NumberEdit::enterPressed, [&enters] { ++enters; });
    // Return emits enterPressed once, adds nothing to the text and does not click Ok.
    QTest::keyClick(f.Edit, Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(f.Edit->text(), QStringLiteral("12") + QLocale().decimalPoint());
    EXPECT_EQ(f.OkClicks, 0);
}

TEST(NumEdit, CheckColoursTheTextAndHonoursTheLimits)
{
    NumEditForm f;
    struct Row
    {
        const char *Text;
        bool Valid;
    };
    // "1e1" reads as 10 and "+3" as 3, both inside 0.5 to 20. The four failing rows, "20.01",
    // "0.4", "abc" and the empty text, each raise valueInvalid once, which gives DataErrors 4.
    const Row rows[] = {{"20", true},   {"0.5", true}, {"20.01", false}, {"0.4", false},
                        {"1e1", true},  {"abc", false}, {"", false},     {"+3", true}};
    for (const Row &r : rows) {
        // Only '.' is replaced, so "1e1" and "abc" reach the edit unchanged.
        f.Edit->setText(QString::fromLatin1(r.Text).replace(u'.', QLocale().decimalPoint()));
        EXPECT_EQ(f.Edit->IsValid(), r.Valid) << r.Text;
        EXPECT_EQ(f.TextColour(), r.Valid ? QColor(Qt::black) : QColor(Qt::red)) << r.Text;
    }
    EXPECT_EQ(f.DataErrors, 4);
    // Exclusive limits.
    f.Edit->SetRealRange(0.5, 20, false, false);
    f.Edit->setText(QStringLiteral("20"));
    EXPECT_FALSE(f.Edit->IsValid());
    f.Edit->setText(QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("5"));
    EXPECT_FALSE(f.Edit->IsValid());
    // A text that is not a number reads as the minimum.
    f.Edit->setText(QStringLiteral("x"));
    EXPECT_EQ(f.Edit->GetFloat(), 0.5);
}

TEST(NumEdit, FirstChangeOnlyLoadsTheControl)
{
    // A NumberEdit made without text counts as loaded already, so the first setText is checked:
    // valueChanged fires once and "5000" fails under the control's own settings.
    NumberEdit e;
    int changes = 0;
    QObject::connect(&e, &NumberEdit::valueChanged, [&changes] { ++changes; });
    // Made empty: already loaded, the next change is checked.
    e.setText(QStringLiteral("5000"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(e.IsValid());
    // Text given to the constructor is the load and is not checked, so "5000" reads as valid here.
    NumberEdit loaded(QStringLiteral("5000"));
    EXPECT_TRUE(loaded.IsValid()); // the load is not checked
    EXPECT_TRUE(loaded.IsLoaded());
    // Setting the type after loading checks.
    loaded.SetEditType(dtFloat);
    EXPECT_FALSE(loaded.IsValid());
}

// An invalid value keeps the focus, and the button pressed to leave does not
// act; towards the Cancel-tagged button the focus goes without a word.
TEST(NumEdit, InvalidValueHoldsTheFocusExceptTowardsCancel)
{
    NumEditForm f;
    // 0.4 is below the minimum 0.5, so the edit holds an invalid value while it has the focus.
    f.Edit->setText(QStringLiteral("0.4").replace(u'.', QLocale().decimalPoint()));
    ASSERT_EQ(QApplication::focusWidget(), f.Edit);

    // The click on Ok tries to take the focus; the edit keeps it, the click does not reach Ok and
    // leftInvalid fires once.
    QTest::mouseClick(f.Ok, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.Edit);
    EXPECT_EQ(f.OkClicks, 0);
    EXPECT_EQ(f.ExitErrors, 1);

    // A tab-reason focus move to the plain edit is refused the same way, raising ExitErrors to 2.
    f.Other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.Edit);
    EXPECT_EQ(f.ExitErrors, 2);

    // The next click on Ok is not eaten once the value is good.
    f.Edit->setText(QStringLiteral("6"));
    // With "6" the focus leaves normally: leftValid fires once and Ok counts its click.
    QTest::mouseClick(f.Ok, Qt::LeftButton);
    EXPECT_EQ(f.OkClicks, 1);
    EXPECT_EQ(f.Exits, 1);

    f.Edit->setFocus();
    f.Edit->setText(QStringLiteral("99"));
    // "99" is above 20, yet clicking the Cancel-tagged button gets through: CancelClicks becomes 1
    // while ExitErrors stays 2 and Exits stays 1, so no leave signal fired.
    QTest::mouseClick(f.Cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.CancelClicks, 1);
    EXPECT_EQ(f.ExitErrors, 2);
    EXPECT_EQ(f.Exits, 1);
}

TEST(Options, ShowsTheTimeoutsInSeconds)
{
    struct Row
    {
        const char *Ini;
        const char *Serial;
        const char *Tcp;
    };
    // The stored counts are ticks of 10 ms: the defaults 60 and 70 are 0.6 s
    // and 0.7 s.
    const Row rows[] = {{"", "0.6", "0.7"},
                        {"SerTimeout=65\r\nTcpTimeout=50\r\n", "0.65", "0.5"},
                        {"SerTimeout=2000\r\nTcpTimeout=10\r\n", "20", "0.1"}};
    // The empty first row leaves the [Connection] section empty, so the dialog shows the defaults.
    for (const Row &r : rows) {
        StoreFile s(QByteArray("[Connection]\r\n") + r.Ini + "[Options]\r\nFirstRun=1\r\n");
        ScriptedInteraction ui;
        OptionsDialog d(*s.Store, ui);
        const OptionsParts p(d);
        d.show();
        const auto local = [](const char *t) {
            return QString::fromLatin1(t).replace(u'.', QLocale().decimalPoint());
        };
        EXPECT_EQ(p.SerialTimeout->text(), local(r.Serial)) << r.Ini;
        EXPECT_EQ(p.TcpTimeout->text(), local(r.Tcp)) << r.Ini;
        // A stored value outside the range shows red.
        EXPECT_EQ(p.TcpTimeout->IsValid(), QByteArray(r.Tcp) != "0.1");
        d.close();
    }
}

TEST(Options, SecondsToTicksRoundsHalvesToEven)
{
    const struct
    {
        double Seconds;
        int Ticks;
    } rows[] = {{0.125, 12}, {0.375, 38}, {0.6, 60}, {0.7, 70}, {0.5, 50}, {20, 2000},
                {2.5, 250}, {0.0625, 6}};
    for (const auto &r : rows)
        EXPECT_EQ(OptionsDialog::SecondsToTicks(r.Seconds), r.Ticks) << r.Seconds;
}

TEST(Options, OkStoresCancelDoesNotAndEveryCloseEndsTheFirstRun)
{
    // Each way of closing the dialog runs against a fresh store and dialog.
    enum End { Ok, Cancel, CloseBox, Escape };
    for (End end : {Ok, Cancel, CloseBox, Escape}) {
        StoreFile s("[Connection]\r\nSerTimeout=60\r\nTcpTimeout=70\r\n[Options]\r\nFirstRun=1\r\n");
        ScriptedInteraction ui;
        OptionsDialog d(*s.Store, ui);
        const OptionsParts p(d);
        d.show();
        // 2.25 s is stored as 225 ticks and 2.35 s as 235, but only when Ok closes the dialog.
        p.SerialTimeout->setText(QStringLiteral("2") + QLocale().decimalPoint() + QStringLiteral("25"));
        p.TcpTimeout->setText(QStringLiteral("2") + QLocale().decimalPoint() + QStringLiteral("35"));
        EXPECT_TRUE(p.ReviewChanges->isChecked()) << "on by default";
        p.ReviewChanges->setChecked(false);
        EXPECT_TRUE(p.Reconnect->isChecked()) << "on by default";
        p.Reconnect->setChecked(false);
        switch (end) {
        case Ok: p.OkButton->click(); break;
        case Cancel: p.CancelButton->click(); break;
        case CloseBox:
            d.close();
            break;
        case Escape:
            QTest::keyClick(&d, Qt::Key_Escape);
            break;
        }
        // Every way of closing clears FirstRun. Only Ok stores the timeouts and the two cleared
        // boxes; the other three leave 60, 70 and both options on.
        EXPECT_FALSE(d.isVisible()) << end;
        EXPECT_FALSE(s.Store->GetFirstRun()) << end;
        EXPECT_EQ(s.Store->GetSerTimeout(), end == Ok ? 225 : 60) << end;
        EXPECT_EQ(s.Store->GetTcpTimeout(), end == Ok ? 235 : 70) << end;
        EXPECT_EQ(s.Store->GetReviewBeforeWriting(), end != Ok) << end;
        EXPECT_EQ(s.Store->GetReconnectAutomatically(), end != Ok) << end;
        EXPECT_TRUE(ui.Texts().isEmpty());
    }
}

TEST(Options, LeavingAnOutOfRangeSerialTimeoutWarns)
{
    // No [Connection] section here, so the serial time-out starts at the default of 60 ticks,
    // checked at the end.
    StoreFile s("[Options]\r\nFirstRun=0\r\n");
    ScriptedInteraction ui;
    OptionsDialog d(*s.Store, ui);
    const OptionsParts p(d);
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    p.SerialTimeout->setFocus();
    QApplication::processEvents();
    // 0.4 s is out of range, so the text turns red at once, before the focus leaves.
    p.SerialTimeout->setText(QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("4"));
    EXPECT_EQ(p.SerialTimeout->palette().color(QPalette::Text), QColor(Qt::red));

    // Leaving the invalid serial field raises one Warning naming the range, and the field keeps
    // the focus.
    QTest::mouseClick(p.TcpTimeout, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), p.SerialTimeout);
    EXPECT_EQ(ui.Texts(), QStringList{"The number must be within the range 0.5s to 20s"});
    EXPECT_EQ(ui.Events[0].first, ScriptedInteraction::Warning);

    // Ok does not act past the field.
    ui.Clear();
    // The click on Ok only warns again: the dialog stays open and one new message is recorded.
    QTest::mouseClick(p.OkButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ui.Texts().size(), 1);

    // The TCP field holds the focus too, but says nothing.
    p.SerialTimeout->setText(QStringLiteral("6"));
    p.TcpTimeout->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), p.TcpTimeout);
    // 21 is above the 20 s maximum; this field also keeps the focus when left, but records no
    // message.
    p.TcpTimeout->setText(QStringLiteral("21"));
    ui.Clear();
    QTest::mouseClick(p.SerialTimeout, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), p.TcpTimeout);
    EXPECT_TRUE(ui.Texts().isEmpty());

    // Cancel closes without a message.
    QTest::mouseClick(p.CancelButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(ui.Texts().isEmpty());
    EXPECT_EQ(s.Store->GetSerTimeout(), 60);
}

TEST(Options, DialogLayout)
{
    StoreFile s("[Options]\r\nFirstRun=0\r\n");
    ScriptedInteraction ui;
    OptionsDialog d(*s.Store, ui);
    const OptionsParts p(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(p.ConnectionGroup->title(), QStringLiteral("Connection Options"));
    EXPECT_EQ(p.SerialTimeoutLabel->text(), QStringLiteral("Serial connection timeout"));
    EXPECT_EQ(p.TcpTimeoutLabel->text(), QStringLiteral("TCP (ethernet) connection timeout"));
    EXPECT_EQ(p.SerialSecondsLabel->text(), QStringLiteral("seconds"));
    EXPECT_EQ(p.TcpSecondsLabel->text(), QStringLiteral("seconds"));
    EXPECT_EQ(p.ReviewChanges->text(), QStringLiteral("Review changes before writing"));
    // The Cancel button's tag and the serial edit's cancel tag are the same number, which is how
    // the edit recognises that button.
    EXPECT_EQ(ControlTag(p.CancelButton), 1234567890);
    EXPECT_EQ(p.SerialTimeout->CancelTag(), 1234567890);
    EXPECT_EQ(p.SerialTimeout->RealMinimum(), 0.5);
    EXPECT_EQ(p.TcpTimeout->RealMaximum(), 20);
    // The dialog's font is set by pixel size, 13.
    EXPECT_EQ(d.font().pixelSize(), 13);
}
