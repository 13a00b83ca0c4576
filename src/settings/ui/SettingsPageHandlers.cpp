// The settings editor's handlers: what keeps the controls consistent while
// they are edited (decimal places, units, weighing mode, DHCP, the port tabs,
// the setpoint tabs, the clock), and the connections of the controls' change
// signals to them.
#include "settings/ui/SettingsPage.h"

#include "settings/IndicatorSettings.h"
#include "settings/SettingsFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <iterator>

namespace {

// Which of the port combos a port tab enables, and how many port types it
// offers (a leading part of the type list).
struct PortTab
{
    int Port;
    const char *Caption;
    int Types;
    bool Baud, Term, Dtr, Hardware;
};
constexpr int ListA = 7, ListB = 5, ListC = 6, ListD = 9;
constexpr PortTab SerialTabs[] = {
    {0, "SER.M.1A (Module 1A)", ListA, true, true, true, false},
    {1, "SER.M.1B (Module 1B)", ListB, true, true, false, false},
    {2, "SER.M.2A (Module 2A)", ListA, true, true, true, false},
    {3, "SER.M.2B (Module 2B)", ListB, true, true, false, false},
    {6, "SER.SLV (USB Slave)", ListC, false, false, false, false},
    {7, "SER.HST (USB Host)", ListD, true, false, false, false},
    {10, "SER.1 (Serial 1)", ListA, true, false, false, true},
    {17, "SER.2 (Serial 2)", ListA, true, true, true, false},
};
constexpr int BaseSerialTabs = 6;

// The eight combos of a port record, in the record's order.
constexpr const char *PortCombos[] = {"cbSerialUse", "cbBaud",  "cbParity", "cbDatabits",
                                      "cbStopbits",  "cbTermEn", "cbDtrEn", "cbHardware"};

// The edits that DHCP fills in.
constexpr const char *DhcpAddresses[] = {"edtEthAddr", "edtEthMask", "edtEthGW",
                                         "edtEthDns1Octet", "edtEthDns2Octet", "edtEthDns3Octet"};

} // namespace

int SettingsPage::SerialTab() const { return std::max(tcSerial->currentIndex(), 0); }

int SettingsPage::PortOfSerialTab(int Tab)
{
    return Tab >= 0 && Tab < int(std::size(SerialTabs)) ? SerialTabs[Tab].Port : -1;
}

// ---------------------------------------------------------------- handlers

void SettingsPage::CBxDPChange()
{
    if (!m_settings || CBxDP->currentIndex() < 0)
        return;
    m_settings->DecimalPoint = CBxDP->currentIndex();
    m_editorLoaded = true;
    DecimalPointRefresh();
}

void SettingsPage::CBxUnitsChange()
{
    const int index = CBxUnits->currentIndex();
    if (index < 0)
        return;
    const QString text = CBxUnits->itemText(index);
    for (QLabel *l : {lblFS1Units, lblFS2Units, lblZbandUnits, lblAddTareUnits})
        l->setText(text);
    if (UnitsChanged)
        UnitsChanged(index);
}

void SettingsPage::CBxWeighModeChange()
{
    // The second range only for the dual modes.
    const bool dual = CBxWeighMode->currentIndex() != 0;
    EdtFs2->setEnabled(dual);
    CBxRes2->setEnabled(dual);
}

void SettingsPage::cbEthDHCPChange()
{
    const bool dhcp = cbEthDHCP->currentIndex() == 1;
    for (const char *address : DhcpAddresses)
        for (int k = 1; k <= 4; ++k)
            if (QWidget *w = Control(QString::fromLatin1(address) + QString::number(k)))
                w->setEnabled(!dhcp);
    if (QWidget *w = Control(QStringLiteral("edtEthSearchDomain")))
        w->setEnabled(!dhcp);
}

void SettingsPage::RebuildSerialTabs()
{
    const bool extra = IndicatorSettings::HasSerialPorts(m_settings->OptionCode);
    const int count = extra ? int(std::size(SerialTabs)) : BaseSerialTabs;
    {
        const QSignalBlocker block(tcSerial);
        const int shown = tcSerial->currentIndex();
        while (tcSerial->count() > 0)
            tcSerial->removeTab(0);
        for (int i = 0; i < count; ++i)
            tcSerial->addTab(QString::fromLatin1(SerialTabs[i].Caption));
        tcSerial->setCurrentIndex(shown >= 0 && shown < count ? shown : 0);
    }
    tcSerialChange();
}

void SettingsPage::tcSerialChange()
{
    if (!m_settings)
        return;
    const int tab = SerialTab();
    const PortTab &t = SerialTabs[tab];
    auto *use = qobject_cast<QComboBox *>(Control(QStringLiteral("cbSerialUse")));
    if (const SettingField *f = FindSettingFieldByControl(QStringLiteral("cbSerialUse"))) {
        const QSignalBlocker block(use);
        use->clear();
        use->addItems(f->Items.mid(0, t.Types));
    }
    const bool enabled[] = {true, t.Baud, t.Baud, t.Baud, t.Baud, t.Term, t.Dtr, t.Hardware};
    for (std::size_t i = 0; i < std::size(PortCombos); ++i) {
        const QString name = QString::fromLatin1(PortCombos[i]);
        Control(name)->setEnabled(enabled[i]);
        if (const SettingField *f = FindSettingFieldByControl(name))
            ShowField(*f, t.Port);
    }
}

void SettingsPage::cbSerialChange()
{
    if (!m_settings)
        return;
    const int port = PortOfSerialTab(SerialTab());
    // The port the program talks through keeps its settings.
    if (port == m_settings->ActivePort) {
        tcSerialChange();
        return;
    }
    // A combo showing nothing (a port type the tab does not offer) leaves
    // its value as it was, so that changing the baud rate of such a port
    // does not write a type of -1.
    for (const char *name : PortCombos) {
        const QString control = QString::fromLatin1(name);
        const auto *combo = qobject_cast<QComboBox *>(Control(control));
        if (const SettingField *f = FindSettingFieldByControl(control); f && combo->currentIndex() >= 0)
            ReadField(*f, port);
    }
}

void SettingsPage::PgCSettingsChange()
{
    QWidget *page = PgCSettings->currentWidget();
    m_subPageShown = page;
    // What was typed on the sub-page left stays whatever the decimals do.
    NoteShown();
    if (page == TSSetpoint) {
        {
            const QSignalBlocker block(CtrlSetpoint);
            CtrlSetpoint->setCurrentIndex(0);
        }
        SetpointToControls(0);
    }
}

void SettingsPage::CtrlSetpointChanging()
{
    // The focused setpoint edit is checked first, as leaving it would; what
    // the check tidies still goes to the setpoint being left.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        edit && pnlSetpoint->isAncestorOf(edit) && RunFieldExitCheck)
        RunFieldExitCheck(edit);
}

void SettingsPage::CtrlSetpointChange() { SetpointToControls(SetpointTab()); }

void SettingsPage::CBxSetpTypeChange() { CtrlSetpoint->update(); }

void SettingsPage::SetEnabledQa()
{
    for (const char *name : {"cbQafDay", "cbQafMonth", "cbQafYear"})
        Control(QString::fromLatin1(name))->setEnabled(CkBQafEnable->isChecked());
}

void SettingsPage::CkBQafEnableClick() { SetEnabledQa(); }

void SettingsPage::btnSysClockClick()
{
    m_clockEdited = true;
    ShowClock(QDateTime::currentDateTime());
    CommitClock();
    // The write sends the computer's time as it is then.
    if (ClockFromSystemChanged)
        ClockFromSystemChanged(true);
    NoteEdit();
}

void SettingsPage::ClockChange()
{
    if (!m_settings)
        return;
    m_clockEdited = true;
    // Once edited, the clock goes into the model whole.
    CommitClock();
    // A time chosen by hand is written as chosen.
    if (ClockFromSystemChanged)
        ClockFromSystemChanged(false);
}

void SettingsPage::ConnectHandlers()
{
    auto combo = [this](const char *Name) {
        return qobject_cast<QComboBox *>(Control(QString::fromLatin1(Name)));
    };
    auto onChange = [this, combo](const char *Name, void (SettingsPage::*Handler)()) {
        connect(combo(Name), &QComboBox::currentIndexChanged, this, Handler);
    };
    onChange("CBxDP", &SettingsPage::CBxDPChange);
    onChange("CBxUnits", &SettingsPage::CBxUnitsChange);
    onChange("CBxWeighMode", &SettingsPage::CBxWeighModeChange);
    onChange("cbEthDHCP", &SettingsPage::cbEthDHCPChange);
    for (const char *n : {"cbSerialUse", "cbBaud", "cbParity", "cbDatabits", "cbStopbits", "cbTermEn",
                          "cbDtrEn", "cbHardware"})
        onChange(n, &SettingsPage::cbSerialChange);
    onChange("CBxSetpType", &SettingsPage::CBxSetpTypeChange);
    for (const char *n : {"cbClkHour", "cbClkMinute", "cbClkSecond", "cbClkDay", "cbClkMonth", "cbClkYear"})
        onChange(n, &SettingsPage::ClockChange);
    connect(tcSerial, &QTabBar::currentChanged, this, [this] { tcSerialChange(); });
    connect(PgCSettings, &QTabWidget::currentChanged, this, [this] {
        if (m_subPageFromCode > 0)
            m_subPageShown = PgCSettings->currentWidget();
        else
            PgCSettingsChange();
    });
    connect(CtrlSetpoint, &QTabBar::currentChanged, this, [this](int Index) {
        if (Index < 0)
            return;
        CtrlSetpointChanging();
        m_setpointTabShown = Index;
        CtrlSetpointChange();
    });
    connect(CkBQafEnable, &QCheckBox::toggled, this, &SettingsPage::CkBQafEnableClick);
    connect(btnSysClock, &QPushButton::clicked, this, &SettingsPage::btnSysClockClick);
    // What was typed on the setpoint page stays once the focus leaves it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        if (Old && TSSetpoint->isAncestorOf(Old) && !(Now && TSSetpoint->isAncestorOf(Now)))
            NoteShown();
    });
    // Each control's field goes into the model as the person changes it.
    ConnectCommits();
    // Every change of a value is told (showing values blocks the signals).
    for (QWidget *w : std::as_const(m_controls)) {
        if (auto *c = qobject_cast<QComboBox *>(w))
            connect(c, &QComboBox::currentIndexChanged, this, &SettingsPage::NoteEdit);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            connect(e, &QLineEdit::textChanged, this, &SettingsPage::NoteEdit);
        else if (auto *b = qobject_cast<QCheckBox *>(w))
            connect(b, &QCheckBox::toggled, this, &SettingsPage::NoteEdit);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            connect(m, &QPlainTextEdit::textChanged, this, &SettingsPage::NoteEdit);
    }
}
