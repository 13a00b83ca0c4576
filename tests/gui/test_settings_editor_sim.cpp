// The settings editor against the simulated indicator, one round trip per
// sub-page: read the settings, change one field with the keyboard as a person
// would, see the status panel turn red, Write Settings, find exactly the
// changed line(s) in the simulator's log, and read the new value back.
#include "MainWindowRig.h"
#include "WindowPart.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

namespace {

// The set commands the simulator received from log line First on: queries,
// address prefixes, the passcode lock and the save left out.
QByteArrayList SetCommandsFrom(const SimProcess &Sim, int First)
{
    static const QRegularExpression prefix(QStringLiteral("^S\\d\\d$"));
    QByteArrayList out;
    const QList<QByteArray> lines = Sim.logLines();
    for (int i = First; i < lines.size(); ++i) {
        const int at = lines[i].indexOf(" < ");
        if (at < 0)
            continue;
        const QByteArray command = lines[i].mid(at + 3);
        if (command.contains('?') || command == "PCD" || command == "TDD1" ||
            prefix.match(QString::fromLatin1(command)).hasMatch())
            continue;
        out << command;
    }
    return out;
}

struct RoundTrip
{
    const char *Name;
    const char *SubPage;
    const char *Control;
    // Keys typed into the control: an edit is cleared first; a combo takes
    // them as a search for the item; a check box takes a space.
    const char *Keys;
    // The control's text (or [x] / [ ] for a check box) after the read back.
    const char *ReadBack;
    QByteArrayList Expected;
    int SetpointTab = -1;
};

void PrintTo(const RoundTrip &Case, std::ostream *Out) { *Out << Case.Name; }

class EditorRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim.ok()) << Sim.error().toStdString();
        ASSERT_TRUE(H.ConnectTcp(Sim.port()));
        ASSERT_TRUE(H.ReadSettings());
    }

    QString Shown(QWidget *W)
    {
        if (auto *c = qobject_cast<QComboBox *>(W))
            return c->currentText();
        if (auto *c = qobject_cast<QCheckBox *>(W))
            return c->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        return qobject_cast<QLineEdit *>(W)->text();
    }

    SimProcess Sim{{QStringLiteral("--steady")}};
    ViewerHarness H;
};

TEST_P(EditorRoundTrip, OneFieldChangedSendsItsLineOnly)
{
    const RoundTrip &c = GetParam();
    MainWindow &w = H.W();
    SettingsPage *page = WindowPart<SettingsPage>(w, "settingsPage");
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    QWidget *sub = page->PgCSettings->findChild<QWidget *>(QString::fromLatin1(c.SubPage));
    ASSERT_NE(sub, nullptr);
    page->PgCSettings->setCurrentWidget(sub); // as by its tab
    if (c.SetpointTab >= 0)
        page->CtrlSetpoint->setCurrentIndex(c.SetpointTab);
    QApplication::processEvents();
    auto *control = page->findChild<QWidget *>(QString::fromLatin1(c.Control));
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isEnabled());

    control->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(c.Keys));
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        QTest::keyClick(check, Qt::Key_Space);
    } else {
        QTest::keyClicks(control, QString::fromLatin1(c.Keys));
    }
    QApplication::processEvents();
    ASSERT_EQ(Shown(control), QString::fromLatin1(c.ReadBack));

    // Leaving the Settings page with a change turns the panel red.
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    EXPECT_TRUE(w.StatusPanelRed());

    const int before = int(Sim.logLines().size());
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QAction>(w, "writeSettingsAction")->trigger();
    ASSERT_TRUE(SimGot(Sim, "TDD1"));
    EXPECT_EQ(SetCommandsFrom(Sim, before), c.Expected);
    EXPECT_FALSE(w.StatusPanelRed());
    EXPECT_TRUE(H.Ui.Texts().isEmpty()) << H.Ui.Texts().join(" | ").toStdString();

    // Read back, the indicator holds the new value and the control shows it.
    ASSERT_TRUE(H.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    page->PgCSettings->setCurrentWidget(sub);
    if (c.SetpointTab >= 0)
        page->CtrlSetpoint->setCurrentIndex(c.SetpointTab);
    EXPECT_EQ(Shown(control), QString::fromLatin1(c.ReadBack));
    EXPECT_FALSE(w.StatusPanelRed());
}

const RoundTrip RoundTrips[] = {
    {"Build", "TSBuild", "EdtFS1", "250.00", "250.00", {"IAD1,25000,2,3,0,0,0"}},
    {"Option", "TSOption", "CBxJitter", "Coarse", "Coarse", {"ASF4,2"}},
    {"SerialPorts", "TSSerialPorts", "cbParity", "Even", "Even parity", {"BDX0,3,6,2,8,1,0,0,1"}},
    {"SerialSettings", "TSSerialSettings", "EdtID", "scale-9", "scale-9", {"IDN\"scale-9\""}},
    {"SerialNet", "TSSerialNet", "edtUdpListen2", "6004", "6004", {"BDX14,0,,,,,,,,6004"}},
    {"Ethernet", "tsEthernet", "edtEthHostname", "z810-bay2", "z810-bay2",
     {"ETH1,\"192.168.1.70\",\"255.255.255.0\",\"192.168.1.1\",\"192.168.1.1\",\"0.0.0.0\","
      "\"0.28.42.21.16.4\",\"z810-bay2\",\"\",\"0.0.0.0\""}},
    {"Special", "TSSpecial", "cbBrightness", "60", "60", {"BRT60"}},
    {"Setpoints", "TSSetpoint", "EdtTarget", "7.50", "7.50", {"LIV2,3,1,,750,0,20,1,0,0,0,0"}, 1},
    {"SetpointOptions", "TSSetpOpt", "EdtSetpJogOn", "750", "750", {"LIW750,500,1,0,0,0"}},
    {"Analog", "TSAnalog", "CkBClip", "", "[ ]", {"AOC0,0,1000,64000,0,0,0"}},
    // The clock itself is not edited, so it is not written.
    {"Clock", "TSClock", "CBDateFormat", "Y", "YYYY.MM.DD", {"CFM0,2"}},
};

INSTANTIATE_TEST_SUITE_P(SubPages, EditorRoundTrip, testing::ValuesIn(RoundTrips),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The editor shows what the simulator holds on every sub-page.
TEST(EditorShowsTheIndicator, ValuesReadFromTheSimulator)
{
    SimProcess sim{{QStringLiteral("--steady")}};
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    ASSERT_TRUE(h.ReadSettings());
    MainWindow &w = h.W();
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    SettingsPage *p = WindowPart<SettingsPage>(w, "settingsPage");
    auto text = [p](const char *Name) {
        QWidget *c = p->findChild<QWidget *>(QString::fromLatin1(Name));
        if (auto *b = qobject_cast<QComboBox *>(c))
            return b->currentText();
        if (auto *e = qobject_cast<QLineEdit *>(c))
            return e->text();
        return QString();
    };
    const struct
    {
        const char *Control;
        const char *Text;
    } shown[] = {
        {"CBxWeighMode", "Single"}, {"CBxDP", "1234 . 56"}, {"EdtFS1", "300.00"}, {"CBxRes1", "5"},
        {"CBxUnits", "kg"}, {"cbxFilter", "50"}, {"CBxAvSetting", "5"}, {"CBxMotion", "2"},
        {"CBxZRange", "-1% to 3%"}, {"cbParity", "No parity"}, {"cbSerialUse", "Print"},
        {"cbAddress", "1"}, {"EdtID", "SCALE1"}, {"CBxPMode", "Ticket"},
        {"edtSerialNetPort", "2222"}, {"CBSerialAutoType", "Net"}, {"edtUdpDest1", "5001"},
        {"edtDest1IP4", "255"}, {"cbEthDHCP", "ON"}, {"edtEthAddr1", "192"}, {"edtEthMAC2", "1C"},
        {"cbFunction2", "3"}, {"CBxRem2", "2"}, {"cbBrightness", "80"}, {"EdtConversionFactor", "1.000"},
        {"CBxSetpType", "Over"}, {"EdtTarget", "250.00"}, {"EdtSetpJogOn", "500"},
        {"EdtAnlSpan", "64000"}, {"cbQafYear", "27"},
    };
    for (const auto &s : shown)
        EXPECT_EQ(text(s.Control), QString::fromLatin1(s.Text)) << s.Control;
    EXPECT_EQ(p->MemoHeader->toPlainText().split('\n').value(0), "TARVENTO WEIGHING");
    EXPECT_EQ(p->tcSerial->count(), 6);
    EXPECT_EQ(WindowPart<CalibrationPage>(w, "calibrationPage")->EdtCalWeight->text(), "200.00");
}

} // namespace
