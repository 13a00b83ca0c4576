// The settings editor's binding on its own: the Settings page bound to a
// model, without a window. Every control of the field table exists by name;
// each conversion shows a value, and an edit goes into the model as it is
// made; showing the model changes nothing in it; the scaled values follow the
// decimal places and the separator; the port tabs, the setpoint tabs, the
// clock and the enabling rules.
#include "settings/ui/SettingsPage.h"
#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"
#include "SettingsSamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int ExtraPortsOption = 33423360;

class SettingsEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Page.DecimalSeparator = [this] { return Separator; };
        Page.UpdateStatusPanel = [this] { ++StatusUpdates; };
        Page.Attach(M);
    }

    // The model in the controls, as a read or a loaded file shows it.
    void Show()
    {
        Page.SettingsToControls(false);
        Page.SetpointToControls(Page.SetpointTab());
    }

    template <typename T = QWidget>
    T *C(const char *Name)
    {
        auto *w = Page.findChild<T *>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }

    // What a control shows: a combo its item ("<none>" when nothing is
    // selected), a check box [x] or [ ], an edit its text, the memo its
    // lines, an address its parts joined by '|'.
    QString Shown(const char *Name)
    {
        if (auto *c = Page.findChild<QComboBox *>(QString::fromLatin1(Name)))
            return c->currentIndex() < 0 ? QStringLiteral("<none>") : c->currentText();
        if (auto *c = Page.findChild<QCheckBox *>(QString::fromLatin1(Name)))
            return c->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        if (auto *e = Page.findChild<QLineEdit *>(QString::fromLatin1(Name)))
            return e->text();
        if (auto *m = Page.findChild<QPlainTextEdit *>(QString::fromLatin1(Name)))
            return m->toPlainText();
        QStringList parts;
        for (int k = 1; auto *e = Page.findChild<QLineEdit *>(QString::fromLatin1(Name) + QString::number(k)); ++k)
            parts << e->text();
        return parts.join(QLatin1Char('|'));
    }

    // Puts Text into a control the way Shown reads it.
    void Enter(const char *Name, const QString &Text)
    {
        if (auto *c = Page.findChild<QComboBox *>(QString::fromLatin1(Name))) {
            c->setCurrentIndex(c->findText(Text));
        } else if (auto *c = Page.findChild<QCheckBox *>(QString::fromLatin1(Name))) {
            c->setChecked(Text == QStringLiteral("[x]"));
        } else if (auto *e = Page.findChild<QLineEdit *>(QString::fromLatin1(Name))) {
            e->setText(Text);
        } else if (auto *m = Page.findChild<QPlainTextEdit *>(QString::fromLatin1(Name))) {
            m->setPlainText(Text);
        } else {
            const QStringList parts = Text.split(QLatin1Char('|'));
            for (int k = 1; k <= parts.size(); ++k)
                C<QLineEdit>(QStringLiteral("%1%2").arg(QLatin1String(Name)).arg(k).toLatin1())
                    ->setText(parts[k - 1]);
        }
    }

    // Changes a control away from what it shows and back, as a person
    // would: it writes its field into the model from what it shows. A combo
    // that shows nothing is left alone (nobody can choose nothing).
    static void Retouch(QWidget *W)
    {
        if (auto *c = qobject_cast<QComboBox *>(W)) {
            const int index = c->currentIndex();
            if (index < 0)
                return;
            c->setCurrentIndex(index == 0 ? 1 : 0);
            c->setCurrentIndex(index);
        } else if (auto *b = qobject_cast<QCheckBox *>(W)) {
            b->toggle();
            b->toggle();
        } else if (auto *e = qobject_cast<QLineEdit *>(W)) {
            const QString text = e->text();
            e->setText(text.isEmpty() ? QStringLiteral("0") : QString());
            e->setText(text);
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(W)) {
            const QString text = m->toPlainText();
            m->setPlainText(text + QLatin1Char('x'));
            m->setPlainText(text);
        }
    }

    // Every control under Root but those under the widgets in Skip.
    void RetouchAll(QWidget *Root, const QList<QWidget *> &Skip = {})
    {
        for (QWidget *w : Root->findChildren<QWidget *>())
            if (std::none_of(Skip.begin(), Skip.end(), [w](QWidget *S) { return S->isAncestorOf(w); }))
                Retouch(w);
    }

    QByteArrayList Lines()
    {
        QByteArrayList lines;
        M.BuildSetCommands(lines);
        return lines;
    }

    IndicatorSettings M;
    SettingsPage Page;
    char Separator = '.';
    int StatusUpdates = 0;
};

// --------------------------------------------------------------------------
// Every control of the table, by name, of the kind its conversion needs.

TEST_F(SettingsEditor, EveryFieldOfTheTableHasItsControlWithItsItems)
{
    int controls = 0;
    for (const SettingField &f : SettingFields()) {
        if (!*f.Control || f.Conversion == FieldConversion::None || QLatin1String(f.Page) == "Calibration")
            continue;
        const QString name = QString::fromLatin1(f.Control);
        SCOPED_TRACE(name.toStdString());
        ++controls;
        switch (f.Conversion) {
        case FieldConversion::Index:
        case FieldConversion::IndexMinus1:
        case FieldConversion::Frequency: {
            auto *c = Page.findChild<QComboBox *>(name);
            ASSERT_NE(c, nullptr);
            // The decimal-point formats and the port types are filled by
            // their own rules (below).
            if (name != "CBxDP" && name != "cbSerialUse") {
                QStringList items;
                for (int i = 0; i < c->count(); ++i)
                    items << c->itemText(i);
                EXPECT_EQ(items, f.Items);
                EXPECT_FALSE(items.isEmpty());
            }
            break;
        }
        case FieldConversion::Check:
            EXPECT_NE(Page.findChild<QCheckBox *>(name), nullptr);
            break;
        case FieldConversion::HeaderLine:
            EXPECT_NE(Page.findChild<QPlainTextEdit *>(name), nullptr);
            break;
        case FieldConversion::Octets:
        case FieldConversion::ShownOnly:
            for (int k = 1; k <= (f.Conversion == FieldConversion::Octets ? 4 : 6); ++k) {
                auto *e = Page.findChild<QLineEdit *>(name + QString::number(k));
                ASSERT_NE(e, nullptr) << k;
                // The MAC address is shown only.
                if (f.Conversion == FieldConversion::ShownOnly)
                    EXPECT_FALSE(e->isEnabled()) << k;
            }
            break;
        default:
            EXPECT_NE(Page.findChild<QLineEdit *>(name), nullptr);
        }
    }
    EXPECT_GT(controls, 100);
    EXPECT_EQ(Shown("CBxDP"), "123456");
    EXPECT_EQ(C<QComboBox>("CBxDP")->count(), 6);
    for (const char *name : {"tcSerial", "CtrlSetpoint"})
        EXPECT_NE(Page.findChild<QTabBar *>(QString::fromLatin1(name)), nullptr) << name;
    for (const char *name : {"lblFS1Units", "lblFS2Units", "lblZbandUnits", "lblAddTareUnits", "lblTargetUnits",
                             "lblInflightUnits", "lblHysteresisUnits"})
        EXPECT_NE(Page.findChild<QLabel *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(C<QWidget>("btnSysClock")->property("text").toString(), "Use System");
}

// --------------------------------------------------------------------------
// One case per kind of conversion: the model value shown, then an edit read
// back, checked by the set line it gives.

struct ConversionCase
{
    const char *Name;
    std::function<void(IndicatorSettings &)> Set;
    char Separator;
    const char *Control;
    QString Shown;
    QString Entered; // a null text leaves the control as shown
    QByteArrayList Expected;
};

void PrintTo(const ConversionCase &Case, std::ostream *Out) { *Out << Case.Name; }

class Conversions : public SettingsEditor, public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P(Conversions, ShowAndReadBack)
{
    const ConversionCase &c = GetParam();
    if (c.Set)
        c.Set(M);
    Separator = c.Separator;
    Show();
    EXPECT_EQ(Shown(c.Control), c.Shown);
    if (!c.Entered.isNull())
        Enter(c.Control, c.Entered);
    const QByteArrayList lines = Lines();
    for (const QByteArray &line : c.Expected)
        EXPECT_TRUE(lines.contains(line)) << line.constData() << " not in\n" << lines.join('\n').constData();
}

const auto Dp2 = [](IndicatorSettings &m) {
    m.DecimalPoint = 2;
    m.FullScale1 = 30000;
};
const QByteArray EthFor(const char *Ip, const char *Mac = "0.0.0.0.0.0")
{
    return QByteArray("ETH1,\"") + Ip + "\",\"255.255.255.255\",\"0.0.0.0\",\"0.0.0.0\",\"0.0.0.0\",\"" + Mac +
           "\",\"\",\"\",\"0.0.0.0\"";
}

const ConversionCase ConversionCases[] = {
    {"Index", [](IndicatorSettings &m) { m.Units = 3; }, '.', "CBxUnits", "lb", "oz", {"ENU5"}},
    // A value without an item selects nothing and stays as it is: only a
    // choice of the person changes the model.
    {"IndexWithoutItem", [](IndicatorSettings &m) { m.Units = 9; }, '.', "CBxUnits", "<none>", {}, {"ENU9"}},
    {"IndexOfABoolean", [](IndicatorSettings &m) { m.Dhcp = false; }, '.', "cbEthDHCP", "OFF", "ON", {EthFor("0.0.0.0")}},
    {"IndexMinus1", [](IndicatorSettings &m) { m.QaMonth = 12; }, '.', "cbQafMonth", "12", "03", {"QAF0,0,3,0"}},
    {"IndexMinus1Zero", nullptr, '.', "cbQafMonth", "<none>", {}, {"QAF0,0,0,0"}},
    {"CheckOfABoolean", [](IndicatorSettings &m) { m.HighResolution = true; }, '.', "CkBHiRes", "[x]", "[ ]",
     {"IAD1,4000,0,1,0,0,0"}},
    {"CheckOfANumber", nullptr, '.', "CkBClip", "[ ]", "[x]", {"AOC0,0,0,0,0,0,1"}},
    {"Scaled", Dp2, '.', "EdtFS1", "300.00", "12.34", {"IAD1,1234,2,1,0,0,0"}},
    {"ScaledComma", Dp2, ',', "EdtFS1", "300,00", "12,34", {"IAD1,1234,2,1,0,0,0"}},
    // The separator is ignored when read back: the decimals must be complete.
    {"ScaledShortDecimals", Dp2, '.', "EdtFS1", "300.00", "12.5", {"IAD1,125,2,1,0,0,0"}},
    {"ScaledWithoutDigits", Dp2, '.', "EdtFS1", "300.00", "", {"IAD1,0,2,1,0,0,0"}},
    {"ScaledTare", [](IndicatorSettings &m) { m.DecimalPoint = 1; m.AdditiveTareLimit = 5; }, '.', "edtAddTare",
     "0.5", "-1.5", {"IAD1,4000,1,1,0,-15,0", "IAD2,6000,1,2,0,-15,0"}},
    // Three decimals, whatever the decimal places are.
    {"Fixed", [](IndicatorSettings &m) { m.DecimalPoint = 2; m.ConversionFactor = 2205; }, ',', "EdtConversionFactor",
     "2,205", "1,000", {"UNT0,0,1000,0"}},
    {"Whole", [](IndicatorSettings &m) { m.ModbusPort = 1502; }, '.', "EdtMbPort", "1502", "1,503", {"MBS0,1503"}},
    {"WholeEmpty", [](IndicatorSettings &m) { m.ModbusPort = 1502; }, '.', "EdtMbPort", "1502", "", {"MBS0,0"}},
    {"Number", [](IndicatorSettings &m) { m.SpaceRows = 3; }, '.', "EDtRows", "3", "7", {"PRS,1,1,0,7,1,0,2,3,0"}},
    {"NumberEmpty", [](IndicatorSettings &m) { m.SpaceColumns = 12; }, '.', "EdtCols", "12", "", {"PRS,1,1,0,0,1,0,2,3,0"}},
    {"Text", [](IndicatorSettings &m) { m.UnitId = "W\xC4GE"; }, '.', "EdtID", QStringLiteral("W\u00C4GE"),
     QStringLiteral("\u00C4-2"), {"IDN\"\xC4-2\""}},
    {"Octets", [](IndicatorSettings &m) { m.IpAddress = "10.1.2.3"; }, '.', "edtEthAddr", "10|1|2|3", "192|168|1x|5",
     {EthFor("192.168.1.5")}},
    {"OctetsWithAnEmptyPart", [](IndicatorSettings &m) { m.IpAddress = "10.1.2.3"; }, '.', "edtEthAddr", "10|1|2|3",
     "192||1|5", {EthFor("")}},
    {"OctetsOfAPort", [](IndicatorSettings &m) { m.Ports[12].DestAddress = "192.168.1.255"; }, '.', "edtDest2IP",
     "192|168|1|255", "10|0|0|9", {"BDX12,0,,,,,,,,0,,\"10.0.0.9\""}},
    // The MAC address is shown as two hex digits per byte (the indicator
    // reports dotted decimals) and never read back.
    {"MacShownOnly", [](IndicatorSettings &m) { m.MacAddress = "0.28.42.21.16.4"; }, '.', "edtEthMAC", "00|1C|2A|15|10|04",
     "1|2|3|4|5|6", {EthFor("0.0.0.0", "0.28.42.21.16.4")}},
    {"MacWithColons", [](IndicatorSettings &m) { m.MacAddress = "00:1c:2a:15:10:4"; }, '.', "edtEthMAC",
     "00|1C|2A|15|10|04", {}, {EthFor("0.0.0.0", "00:1c:2a:15:10:4")}},
    {"Frequency", [](IndicatorSettings &m) { m.SyncFrequency = 60; }, '.', "cbxFilter", "60", "100", {"ICR100"}},
    // 12 is what "12.5" stores: it shows as "12.5" again and stays 12.
    {"FrequencyTruncated", [](IndicatorSettings &m) { m.SyncFrequency = 12; }, '.', "cbxFilter", "12.5", {}, {"ICR12"}},
    {"FrequencyChosenTruncates", nullptr, '.', "cbxFilter", "50", "12.5", {"ICR12"}},
    // A value that matches no item shows "50" and stays as it is until an
    // item is chosen.
    {"FrequencyWithoutItem", [](IndicatorSettings &m) { m.SyncFrequency = 55; }, '.', "cbxFilter", "50", {}, {"ICR55"}},
    {"HeaderMemo", [](IndicatorSettings &m) { m.HeaderLines[2] = "LINE 2"; }, '.', "MemoHeader", "\nLINE 2\n\n\n\n",
     "A\nB", {"PST1,\"A\"", "PST2,\"B\"", "PST3,\"\"", "PST6,\"\""}},
    {"PortOfAnIncomingUdpPort", [](IndicatorSettings &m) { m.Ports[14].TcpPort = 5004; m.Ports[13].TcpPort = 5003; },
     '.', "edtUdpListen2", "5004", "6004", {"BDX13,0,,,,,,,,5003", "BDX14,0,,,,,,,,6004"}},
    {"TypeOfTheSecondTcpInput", [](IndicatorSettings &m) { m.Ports[5].PortType = 5; }, '.', "CBSerialAutoType", "Net",
     "Auto.hi", {"BDX5,2,,,,,,,,0,0"}},
    {"KeyOfTheFunctionKeys", nullptr, '.', "cbFunction2", "None", "3", {"FBT2,3"}},
    {"Brightness", [](IndicatorSettings &m) { m.Brightness = 80; }, '.', "cbBrightness", "80", "100", {"BRT100"}},
    {"SetpointOption", nullptr, '.', "EdtSetpJogOn", "0", "1,500", {"LIW1500,0,0,0,0,0"}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Conversions, testing::ValuesIn(ConversionCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Showing a model, then changing every control and changing it back, keeps
// every value, field by field, for a model with a distinct value nearly
// everywhere (every setpoint and port record, and the clock, which counts as
// edited then): each control writes back exactly what it shows.
TEST_F(SettingsEditor, ShowingAndTouchingEveryControlKeepsEveryValue)
{
    IndicatorSettings original = settings_test::DistinctModel();
    original.KeyMode[4] = 1; // the function keys offer Lock and Normal only
    original.ActivePort = 99;
    original.OptionCode = ExtraPortsOption;
    M = original;
    Show();
    EXPECT_TRUE(M == original) << "showing changes nothing";
    auto *ports = C("pnlSerialPort");
    RetouchAll(&Page, {Page.pnlSetpoint, ports});
    EXPECT_TRUE(Page.ClockEdited());
    for (int n = 0; n < 8; ++n) {
        Page.CtrlSetpoint->setCurrentIndex(n);
        RetouchAll(Page.pnlSetpoint);
    }
    for (int tab = 0; tab < Page.tcSerial->count(); ++tab) {
        Page.tcSerial->setCurrentIndex(tab);
        RetouchAll(ports);
    }
    EXPECT_EQ(settings_test::Dump(M), settings_test::Dump(original));
    EXPECT_TRUE(M == original);
    EXPECT_GT(StatusUpdates, 0);
}

// Filling the editor from a model changes nothing in it, even where a control
// cannot show the value (no item for it, a text longer than its edit takes);
// an edit then changes its own field and nothing else, without any copy of
// the controls.
TEST_F(SettingsEditor, FillingChangesNothingAndAnEditOnlyItsField)
{
    M = settings_test::DistinctModel();
    M.Units = 9;
    M.SyncFrequency = 55;
    M.QaMonth = 0;
    M.UnitId = QByteArray(40, 'W');
    const IndicatorSettings before = M;
    Show();
    Page.DecimalPointRefresh();
    Page.SelectFirstSubPage();
    EXPECT_EQ(settings_test::Dump(M), settings_test::Dump(before));

    const struct
    {
        const char *Control;
        const char *Entered;
        std::function<void(IndicatorSettings &)> Expect;
    } edits[] = {
        {"CBxRes2", "5", [](IndicatorSettings &m) { m.Resolution2 = 2; }},
        {"edtEthGW", "10|0|0|1", [](IndicatorSettings &m) { m.Gateway = "10.0.0.1"; }},
        {"CkBClip", "[ ]", [](IndicatorSettings &m) { m.AnalogClip = 0; }},
        {"MemoHeader", "TOP", [](IndicatorSettings &m) {
             m.HeaderLines[1] = "TOP";
             for (int n = 2; n <= 6; ++n)
                 m.HeaderLines[n].clear();
         }},
    };
    IndicatorSettings expected = before;
    for (const auto &e : edits) {
        SCOPED_TRACE(e.Control);
        Enter(e.Control, QString::fromLatin1(e.Entered));
        e.Expect(expected);
        EXPECT_EQ(settings_test::Dump(M), settings_test::Dump(expected));
    }
}

// --------------------------------------------------------------------------
// Scaled values: every number of decimal places, both separators.

TEST_F(SettingsEditor, ScaledValuesFollowTheDecimalPlacesAndKeepTheirCounts)
{
    const struct
    {
        const char *Capacity;
        const char *Target;
    } shown[] = {{"30000", "-5"},    {"3000.0", "-0.5"},     {"300.00", "-0.05"},
                 {"30.000", "-0.005"}, {"3.0000", "-0.0005"}, {"0.30000", "-0.00005"}};
    M.FullScale1 = 30000;
    M.Setpoints[1].Target = -5;
    M.JogOnTime = 1500;
    Show();
    for (char separator : {'.', ','}) {
        Separator = separator;
        Page.FillDecimalPointItems(separator);
        for (int dp = 0; dp <= 5; ++dp) {
            SCOPED_TRACE(testing::Message() << "separator " << separator << ", " << dp << " decimals");
            Page.findChild<QComboBox *>("CBxDP")->setCurrentIndex(dp);
            EXPECT_EQ(M.DecimalPoint, dp);
            EXPECT_EQ(Shown("EdtFS1"), QString::fromLatin1(shown[dp].Capacity).replace('.', separator));
            EXPECT_EQ(Shown("EdtTarget"), QString::fromLatin1(shown[dp].Target).replace('.', separator));
            EXPECT_EQ(Shown("EdtSetpJogOn"), "1500");
            EXPECT_EQ(M.FullScale1, 30000);
            EXPECT_EQ(M.Setpoints[1].Target, -5);
        }
    }
    // The separator alone changing shows the same counts with the new mark.
    Separator = '.';
    Page.FillDecimalPointItems('.');
    Page.DecimalPointRefresh();
    EXPECT_EQ(Shown("EdtFS1"), "0.30000");
    EXPECT_EQ(Shown("CBxDP"), "1 . 23456");
}

TEST_F(SettingsEditor, ADecimalPointChangeDiscardsATypedCapacity)
{
    M.DecimalPoint = 2;
    M.FullScale1 = 30000;
    Show();
    Enter("EdtFS1", "123.45");
    Enter("CBxDP", "123 . 456");
    EXPECT_EQ(Shown("EdtFS1"), "30.000");
    EXPECT_EQ(M.FullScale1, 30000);
    EXPECT_TRUE(Page.EditorLoaded());

    // Typed on a sub-page since left, or on the page since left, it stays.
    for (const bool leavePage : {false, true}) {
        SCOPED_TRACE(leavePage ? "page left" : "sub-page left");
        Enter("EdtFS1", "12.345");
        if (leavePage) {
            Page.show();
            Page.hide();
        } else {
            Page.PgCSettings->setCurrentWidget(Page.TSOption);
            Page.PgCSettings->setCurrentWidget(Page.TSBuild);
        }
        Enter("CBxDP", "12 . 3456");
        EXPECT_EQ(M.FullScale1, 12345);
        EXPECT_EQ(Shown("EdtFS1"), "1.2345");
        Enter("CBxDP", "123 . 456");
    }
}

// --------------------------------------------------------------------------
// Enabling rules.

TEST_F(SettingsEditor, ControlsAreEnabledByWeighModeDhcpAndMaintenanceDate)
{
    M.WeighMode = 0;
    M.Dhcp = true;
    M.QaEnable = 0;
    Show();
    EXPECT_FALSE(C("EdtFs2")->isEnabled());
    EXPECT_FALSE(C("CBxRes2")->isEnabled());
    for (const char *name : {"edtEthAddr1", "edtEthMask2", "edtEthGW3", "edtEthDns1Octet4", "edtEthDns2Octet1",
                             "edtEthDns3Octet2", "edtEthSearchDomain"})
        EXPECT_FALSE(C(name)->isEnabled()) << name;
    EXPECT_TRUE(C("edtEthHostname")->isEnabled());
    for (const char *name : {"cbQafDay", "cbQafMonth", "cbQafYear"})
        EXPECT_FALSE(C(name)->isEnabled()) << name;

    Enter("CBxWeighMode", "Dual Interval");
    Enter("cbEthDHCP", "OFF");
    Enter("CkBQafEnable", "[x]");
    EXPECT_TRUE(C("EdtFs2")->isEnabled());
    EXPECT_TRUE(C("CBxRes2")->isEnabled());
    for (const char *name : {"edtEthAddr1", "edtEthDns3Octet4", "edtEthSearchDomain", "cbQafDay", "cbQafYear"})
        EXPECT_TRUE(C(name)->isEnabled()) << name;
}

TEST_F(SettingsEditor, UnitsLabelsFollowTheUnitsChosen)
{
    M.Units = 3;
    int calibrationUnits = -1;
    Page.UnitsChanged = [&](int Index) { calibrationUnits = Index; };
    Show();
    for (const char *name : {"lblFS1Units", "lblFS2Units", "lblZbandUnits", "lblAddTareUnits", "lblTargetUnits"})
        EXPECT_EQ(C<QLabel>(name)->text(), "lb") << name;
    EXPECT_EQ(calibrationUnits, 3);
    Enter("CBxUnits", "g");
    EXPECT_EQ(C<QLabel>("lblFS1Units")->text(), "g");
    EXPECT_EQ(calibrationUnits, 1);
    // The choice is in the model at once, and the setpoint units, which
    // follow the model, show it with the next setpoint shown.
    EXPECT_EQ(M.Units, 1);
    EXPECT_EQ(C<QLabel>("lblTargetUnits")->text(), "lb");
    Page.SetpointToControls(1);
    EXPECT_EQ(C<QLabel>("lblTargetUnits")->text(), "g");
}

// --------------------------------------------------------------------------
// Serial ports: the tabs, what each enables, and the port in use.

TEST_F(SettingsEditor, PortTabsFollowTheHardwareAndEnableTheirCombos)
{
    const struct
    {
        int Port;
        int Types;
        const char *Enabled; // baud parity data stop term dtr hardware
    } tabs[] = {{0, 7, "1111110"}, {1, 5, "1111100"}, {2, 7, "1111110"}, {3, 5, "1111100"},
                {6, 6, "0000000"}, {7, 9, "1111000"}, {10, 7, "1111001"}, {17, 7, "1111110"}};
    const char *const combos[] = {"cbBaud", "cbParity", "cbDatabits", "cbStopbits", "cbTermEn", "cbDtrEn",
                                  "cbHardware"};
    M.ActivePort = 99;
    Show();
    EXPECT_EQ(Page.tcSerial->count(), 6);
    EXPECT_EQ(Page.tcSerial->tabText(5), "SER.HST (USB Host)");
    M.OptionCode = ExtraPortsOption;
    M.Ports[17].BaudIndex = 7;
    Show();
    ASSERT_EQ(Page.tcSerial->count(), 8);
    EXPECT_EQ(Page.tcSerial->tabText(7), "SER.2 (Serial 2)");
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        Page.tcSerial->setCurrentIndex(tab);
        EXPECT_EQ(SettingsPage::PortOfSerialTab(tab), tabs[tab].Port);
        EXPECT_EQ(C<QComboBox>("cbSerialUse")->count(), tabs[tab].Types);
        EXPECT_TRUE(C("cbSerialUse")->isEnabled());
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(C(combos[i])->isEnabled(), tabs[tab].Enabled[i] == '1') << combos[i];
    }
    EXPECT_EQ(Shown("cbBaud"), "38400 baud");
    Enter("cbBaud", "1200 baud");
    EXPECT_EQ(M.Ports[17].BaudIndex, 2);

    // A type the tab does not offer shows nothing and survives a change of
    // another setting of the port.
    M.Ports[2].PortType = 7;
    Page.tcSerial->setCurrentIndex(2);
    EXPECT_EQ(Shown("cbSerialUse"), "<none>");
    Enter("cbParity", "Odd parity");
    EXPECT_EQ(M.Ports[2].Parity, 1);
    EXPECT_EQ(M.Ports[2].PortType, 7);
}

TEST_F(SettingsEditor, ThePortInUseSnapsBackAndTheOthersStoreAtOnce)
{
    M.ActivePort = 1;
    M.Ports[1].Parity = 1;
    Show();
    Page.tcSerial->setCurrentIndex(1);
    EXPECT_EQ(Shown("cbParity"), "Odd parity");
    for (const char *combo : {"cbSerialUse", "cbBaud", "cbParity", "cbDatabits", "cbStopbits", "cbTermEn"}) {
        const QString before = Shown(combo);
        auto *c = C<QComboBox>(combo);
        c->setCurrentIndex(c->currentIndex() == 0 ? 1 : 0);
        EXPECT_EQ(Shown(combo), before) << combo;
    }
    EXPECT_EQ(M.Ports[1].Parity, 1);

    Page.tcSerial->setCurrentIndex(0);
    Enter("cbParity", "Even parity");
    EXPECT_EQ(Shown("cbParity"), "Even parity");
    EXPECT_EQ(M.Ports[0].Parity, 2);
}

// --------------------------------------------------------------------------
// Setpoints: one set of controls for eight setpoints.

TEST_F(SettingsEditor, SetpointValuesSurviveTabChangesAndLeavingThePage)
{
    M.DecimalPoint = 2;
    Show();
    Page.PgCSettings->setCurrentWidget(Page.TSSetpoint); // as by its tab
    ASSERT_EQ(Page.SetpointTab(), 0);
    Page.CtrlSetpoint->setCurrentIndex(2);
    Enter("EdtTarget", "12.50");
    Enter("CBxSetpAlarm", "Flash Display");
    Page.CtrlSetpoint->setCurrentIndex(3);
    EXPECT_EQ(Shown("EdtTarget"), "0.00");
    EXPECT_EQ(M.Setpoints[3].Target, 1250);
    EXPECT_EQ(M.Setpoints[3].Alarm, 4);
    Enter("EdtInflight", "0.40");
    Page.CtrlSetpoint->setCurrentIndex(2);
    EXPECT_EQ(Shown("EdtTarget"), "12.50");
    EXPECT_EQ(M.Setpoints[4].Inflight, 40);

    // Leaving the page takes the setpoint shown; coming back shows the first.
    Enter("EdtHysteresis", "0.07");
    Page.PgCSettings->setCurrentWidget(Page.TSBuild);
    EXPECT_EQ(M.Setpoints[3].Hysteresis, 7);
    Page.PgCSettings->setCurrentWidget(Page.TSSetpoint);
    EXPECT_EQ(Page.SetpointTab(), 0);
    Page.CtrlSetpoint->setCurrentIndex(2);
    EXPECT_EQ(Shown("EdtHysteresis"), "0.07");
    EXPECT_EQ(Shown("CBxSetpAlarm"), "Flash Display");
}

TEST_F(SettingsEditor, TheFocusedSetpointEditIsCheckedBeforeTheTabChanges)
{
    M.DecimalPoint = 2;
    QList<QLineEdit *> checked;
    // A stand-in for the real check, which tidies the number.
    Page.RunFieldExitCheck = [&](QLineEdit *Edit) {
        checked << Edit;
        Edit->setText(QStringLiteral("1.00"));
    };
    Page.resize(1000, 600);
    Page.show();
    QApplication::setActiveWindow(&Page);
    Show();
    Page.PgCSettings->setCurrentWidget(Page.TSSetpoint);
    auto *target = C<QLineEdit>("EdtTarget");
    target->setFocus();
    QApplication::processEvents();
    target->setText(QStringLiteral("1"));
    Page.CtrlSetpoint->setCurrentIndex(1);
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked[0], target);
    EXPECT_EQ(M.Setpoints[1].Target, 100);
    // A focused combo is not an edit: no check.
    C("CBxSetpType")->setFocus();
    QApplication::processEvents();
    Page.CtrlSetpoint->setCurrentIndex(0);
    EXPECT_EQ(checked.size(), 1);
}

// --------------------------------------------------------------------------
// The clock: written into the model only once edited, then whole.

TEST_F(SettingsEditor, AnUnchangedClockIsNeverCopiedBack)
{
    M.ClockHour = 5;
    M.ClockDay = 17;
    Show();
    M.ClockHour = 9; // the indicator's clock has moved on meanwhile
    Page.PgCSettings->setCurrentWidget(Page.TSClock);
    Retouch(C("CBTimeFormat"));
    EXPECT_EQ(M.ClockHour, 9);
    EXPECT_FALSE(Page.ClockEdited());

    // One value changed takes all six.
    Enter("cbClkMinute", "30");
    EXPECT_TRUE(Page.ClockEdited());
    EXPECT_EQ(M.ClockHour, 5);
    EXPECT_EQ(M.ClockMinute, 30);
    EXPECT_EQ(M.ClockDay, 17);
}

TEST_F(SettingsEditor, UseSystemFillsTheClockFromTheComputer)
{
    Show();
    Page.ShowClock(QDateTime(QDate(2031, 1, 5), QTime(7, 8, 9)));
    EXPECT_EQ(Shown("cbClkYear"), "31");
    EXPECT_EQ(Shown("cbClkMonth"), "01");
    EXPECT_EQ(Shown("cbClkDay"), "05");
    EXPECT_EQ(Shown("cbClkHour"), "07");
    EXPECT_EQ(Shown("cbClkSecond"), "09");

    Page.btnSysClock->click();
    EXPECT_TRUE(Page.ClockEdited());
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(M.ClockYear, now.date().year() - 2000);
    EXPECT_EQ(M.ClockMonth, now.date().month());
}

} // namespace
