// The settings editor's binding: the model shown in the controls and copied
// back, field by field through the settings field table, and the handlers
// that keep the controls consistent while they are edited. The controls
// themselves are made in SettingsPageBuild.cpp.
#include "settings/ui/SettingsPage.h"

#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

namespace Pg = SettingPage;

bool OnPage(const SettingField &F, const char *Page)
{
    return std::strcmp(F.Page, Page) == 0 && *F.Control && F.Conversion != FieldConversion::None;
}

// The one line number a field serves, -1 for a field of a line without one,
// or -2 for a field that serves several lines (a port record, a setpoint, a
// header line: those are bound by their own code).
int SingleLine(const SettingField &F)
{
    if (F.Lines == NoLineNumber)
        return -1;
    for (int n = 0; n < 32; ++n)
        if (HasLine(F.Lines, n))
            return (F.Lines & ~(LineSet(1) << n)) == 0 ? n : -2;
    return -2;
}

// The values that depend on the decimal places, shown again whenever they
// change: the scaled edits and the setpoint options.
bool InScaledGroup(const SettingField &F)
{
    return F.Conversion == FieldConversion::Scaled || std::strcmp(F.Page, Pg::SetpointOptions) == 0;
}

void SetIndex(QComboBox *Combo, int Index)
{
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index >= 0 && Index < Combo->count() ? Index : -1);
}

void SetText(QLineEdit *Edit, const QByteArray &Text)
{
    const QSignalBlocker block(Edit);
    Edit->setText(QString::fromLatin1(Text));
}

QByteArray TextOf(const QLineEdit *Edit)
{
    return Edit->text().toLatin1();
}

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

constexpr const char *ClockCombos[] = {"cbClkHour", "cbClkMinute", "cbClkSecond",
                                       "cbClkDay",  "cbClkMonth",  "cbClkYear"};

} // namespace

SettingsPage::~SettingsPage()
{
    // The focus leaving a control as the children go must not reach the
    // handlers of a page half destroyed.
    disconnect(qApp, nullptr, this, nullptr);
}

void SettingsPage::Attach(IndicatorSettings &Settings)
{
    m_settings = &Settings;
    // The controls hold the model from the start, so that copying them back
    // before the first read changes nothing.
    const bool loaded = m_editorLoaded;
    SettingsToControls(false);
    SetpointToControls(SetpointTab());
    m_editorLoaded = loaded;
    m_setpointLoaded = false;
}

char SettingsPage::Separator() const
{
    return DecimalSeparator ? DecimalSeparator() : '.';
}

// ---------------------------------------------------------------- fields

void SettingsPage::ShowField(const SettingField &F, int Line)
{
    const IndicatorSettings &m = *m_settings;
    QWidget *w = Control(QString::fromLatin1(F.Control));
    switch (F.Conversion) {
    case FieldConversion::Index:
    case FieldConversion::IndexMinus1:
        if (auto *c = qobject_cast<QComboBox *>(w))
            SetIndex(c, F.ItemIndex(m, Line));
        break;
    case FieldConversion::Frequency:
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            // A value that matches no item shows "50".
            const int index = F.ItemIndex(m, Line);
            SetIndex(c, index >= 0 ? index : F.Items.indexOf(QStringLiteral("50")));
        }
        break;
    case FieldConversion::Check:
        if (auto *c = qobject_cast<QCheckBox *>(w)) {
            const QSignalBlocker block(c);
            c->setChecked(F.Value(m, Line) != 0);
        }
        break;
    case FieldConversion::Scaled:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            SetText(e, FormatScaled(F.Value(m, Line), m.DecimalPoint, Separator()));
        break;
    case FieldConversion::Fixed:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            SetText(e, FormatScaled(F.Value(m, Line), F.Decimals, Separator()));
        break;
    case FieldConversion::Whole:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            SetText(e, FormatScaled(F.Value(m, Line), 0, '.'));
        break;
    case FieldConversion::Number:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            SetText(e, QByteArray::number(F.Value(m, Line)));
        break;
    case FieldConversion::Text:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            SetText(e, F.TextValue(m, Line));
        break;
    case FieldConversion::Octets:
        for (int k = 1; k <= 4; ++k)
            if (auto *e = qobject_cast<QLineEdit *>(Control(QString::fromLatin1(F.Control) + QString::number(k))))
                SetText(e, IndicatorSettings::ExtractPart(F.TextValue(m, Line), k - 1, '.'));
        break;
    case FieldConversion::ShownOnly: {
        // The MAC address: six pairs of hex digits, as the finder shows it
        // (the indicator reports six dotted decimal numbers).
        const QByteArray text = IndicatorSettings::MacAddressHex(F.TextValue(m, Line));
        const char delimiter = text.contains(':') ? ':' : '.';
        for (int k = 1; k <= 6; ++k)
            if (auto *e = qobject_cast<QLineEdit *>(Control(QString::fromLatin1(F.Control) + QString::number(k))))
                SetText(e, IndicatorSettings::ExtractPart(text, k - 1, delimiter));
        break;
    }
    case FieldConversion::HeaderLine:
    case FieldConversion::None:
        break;
    }
}

void SettingsPage::ReadField(const SettingField &F, int Line)
{
    IndicatorSettings &m = *m_settings;
    QWidget *w = Control(QString::fromLatin1(F.Control));
    switch (F.Conversion) {
    case FieldConversion::Index:
        if (auto *c = qobject_cast<QComboBox *>(w))
            F.SetValue(m, Line, c->currentIndex());
        break;
    case FieldConversion::IndexMinus1:
        if (auto *c = qobject_cast<QComboBox *>(w))
            F.SetValue(m, Line, c->currentIndex() + 1);
        break;
    case FieldConversion::Frequency:
        // The item as a number, truncated: "12.5" stores 12.
        if (auto *c = qobject_cast<QComboBox *>(w))
            F.SetValue(m, Line, int(c->currentText().toDouble()));
        break;
    case FieldConversion::Check:
        if (auto *c = qobject_cast<QCheckBox *>(w))
            F.SetValue(m, Line, c->isChecked() ? 1 : 0);
        break;
    case FieldConversion::Scaled:
    case FieldConversion::Fixed:
    case FieldConversion::Whole:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            F.SetValue(m, Line, DigitsToInt(TextOf(e)));
        break;
    case FieldConversion::Number:
        // A whole number; an empty text (or anything else) reads as 0.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            F.SetValue(m, Line, e->text().trimmed().toInt());
        break;
    case FieldConversion::Text:
        if (auto *e = qobject_cast<QLineEdit *>(w))
            F.SetTextValue(m, Line, TextOf(e));
        break;
    case FieldConversion::Octets: {
        QByteArrayList parts;
        for (int k = 1; k <= 4; ++k)
            if (auto *e = qobject_cast<QLineEdit *>(Control(QString::fromLatin1(F.Control) + QString::number(k))))
                parts.append(TextOf(e));
        F.SetTextValue(m, Line, IndicatorSettings::JoinDotted(parts));
        break;
    }
    case FieldConversion::ShownOnly:
    case FieldConversion::HeaderLine:
    case FieldConversion::None:
        break;
    }
}

void SettingsPage::ShowPage(const char *Page, bool ScaledGroup)
{
    for (const SettingField &f : SettingFields()) {
        if (!OnPage(f, Page) || InScaledGroup(f) != ScaledGroup)
            continue;
        const int line = SingleLine(f);
        if (line >= -1)
            ShowField(f, line);
    }
}

void SettingsPage::ReadPage(const char *Page)
{
    for (const SettingField &f : SettingFields()) {
        if (!OnPage(f, Page))
            continue;
        // The clock is copied back only once it was edited.
        if (!m_clockEdited && std::strcmp(f.Mnemonic, "CLK") == 0)
            continue;
        const int line = SingleLine(f);
        if (line >= -1)
            ReadField(f, line);
    }
}

void SettingsPage::ShowHeader()
{
    // One memo line per header line, empty ones included.
    QStringList lines;
    for (int n = 1; n <= 6; ++n)
        lines << QString::fromLatin1(m_settings->HeaderLines[n]);
    const QSignalBlocker block(MemoHeader);
    MemoHeader->setPlainText(lines.join(QLatin1Char('\n')));
}

void SettingsPage::ReadHeader()
{
    const QStringList lines = MemoHeader->toPlainText().split(QLatin1Char('\n'));
    for (int n = 1; n <= 6; ++n)
        m_settings->HeaderLines[n] = n <= lines.size() ? lines.at(n - 1).toLatin1() : QByteArray();
}

// ---------------------------------------------------------------- the two directions

void SettingsPage::SettingsToControls(bool ScaledOnly)
{
    if (m_inSettingsToControls || !m_settings)
        return;
    m_inSettingsToControls = true;
    if (!ScaledOnly) {
        if (UpdateStatusPanel)
            UpdateStatusPanel();
        ShowPage(Pg::Build, false);
        CBxUnitsChange();
        ShowPage(Pg::Option, false);
        ShowPage(Pg::Spec, false);
        ShowPage(Pg::Serial, false);
        ShowHeader();
        ShowPage(Pg::Ethernet, false);
        cbEthDHCPChange();
        RebuildSerialTabs();
        ShowPage(Pg::Net, false);
        ShowPage(Pg::Analog, false);
        ShowPage(Pg::Clock, false);
        SetEnabledQa();
    }
    // The scaled group.
    ShowPage(Pg::Build, true);
    ShowPage(Pg::Option, true);
    CBxWeighModeChange();
    if (ShowCalibrationValues)
        ShowCalibrationValues(ScaledOnly);
    ShowPage(Pg::SetpointOptions, true);
    m_editorLoaded = true;
    m_inSettingsToControls = false;
}

void SettingsPage::ControlsToSettings()
{
    if (!m_settings)
        return;
    for (const char *page : {Pg::Build, Pg::Option, Pg::Spec, Pg::Serial, Pg::Ethernet, Pg::Net, Pg::Analog, Pg::Clock,
                             Pg::SetpointOptions})
        ReadPage(page);
    ReadHeader();
    if (ReadCalibrationValues)
        ReadCalibrationValues();
    if (UpdateStatusPanel)
        UpdateStatusPanel();
}

IndicatorSettings SettingsPage::EditedSettings()
{
    if (!m_settings)
        return IndicatorSettings();
    IndicatorSettings copy = *m_settings;
    IndicatorSettings *model = m_settings;
    m_settings = &copy;
    for (const char *page : {Pg::Build, Pg::Option, Pg::Spec, Pg::Serial, Pg::Ethernet, Pg::Net, Pg::Analog, Pg::Clock,
                             Pg::SetpointOptions})
        ReadPage(page);
    ReadHeader();
    if (m_setpointLoaded)
        ControlsToSetpoint(SetpointTab());
    m_settings = model;
    return copy;
}

void SettingsPage::NoteEdit()
{
    if (m_inSettingsToControls || m_editNoted || !ValueEdited)
        return;
    m_editNoted = true;
    // After every handler of the change has run (a port combo stores its
    // record, the entry rules tidy a text).
    QTimer::singleShot(0, this, [this] {
        m_editNoted = false;
        if (ValueEdited)
            ValueEdited();
    });
}

void SettingsPage::SetpointToControls(int N)
{
    if (!m_settings || N < 0 || N > 7)
        return;
    for (const SettingField &f : SettingFields())
        if (OnPage(f, Pg::Setpoints))
            ShowField(f, N + 1);
    // The units the model holds, not the unsaved choice.
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    const QString text = units ? units->ItemText(*m_settings) : QString();
    for (QLabel *l : {lblTargetUnits, lblInflightUnits, lblHysteresisUnits})
        l->setText(text);
    CtrlSetpoint->update();
    m_setpointLoaded = true;
}

void SettingsPage::ControlsToSetpoint(int N)
{
    if (!m_settings || N < 0 || N > 7)
        return;
    for (const SettingField &f : SettingFields())
        if (OnPage(f, Pg::Setpoints))
            ReadField(f, N + 1);
}

void SettingsPage::DecimalPointRefresh()
{
    SettingsToControls(true);
    SetpointToControls(SetpointTab());
}

void SettingsPage::FillDecimalPointItems(char Separator)
{
    const QSignalBlocker block(CBxDP);
    const int index = CBxDP->currentIndex();
    CBxDP->clear();
    const QString sep = QString(QLatin1Char(Separator));
    if (const SettingField *dp = FindSettingFieldByControl(QStringLiteral("CBxDP")))
        for (const QString &format : dp->Items)
            CBxDP->addItem(format.contains(QLatin1String("%1")) ? format.arg(sep) : format);
    CBxDP->setCurrentIndex(index);
}

void SettingsPage::SelectSubPage(QWidget *Page)
{
    ++m_subPageFromCode;
    PgCSettings->setCurrentWidget(Page);
    --m_subPageFromCode;
    m_subPageShown = Page;
}

void SettingsPage::SelectFirstSubPage() { SelectSubPage(TSBuild); }

int SettingsPage::SetpointTab() const { return std::max(CtrlSetpoint->currentIndex(), 0); }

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
    // Leaving the setpoints takes what their controls hold, as the focus
    // leaving them does.
    if (m_subPageShown == TSSetpoint && page != TSSetpoint)
        TSSetpointExit();
    m_subPageShown = page;
    ControlsToSettings();
    if (page == TSSetpoint) {
        {
            const QSignalBlocker block(CtrlSetpoint);
            CtrlSetpoint->setCurrentIndex(0);
        }
        m_setpointTabShown = 0;
        SetpointToControls(0);
    }
}

void SettingsPage::CtrlSetpointChanging(int Leaving)
{
    // The focused setpoint edit is checked first, as leaving it would.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        edit && pnlSetpoint->isAncestorOf(edit) && RunFieldExitCheck)
        RunFieldExitCheck(edit);
    if (m_setpointLoaded)
        ControlsToSetpoint(Leaving);
}

void SettingsPage::CtrlSetpointChange() { SetpointToControls(SetpointTab()); }

void SettingsPage::TSSetpointExit()
{
    if (m_setpointLoaded)
        ControlsToSetpoint(SetpointTab());
}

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
    // The write sends the computer's time as it is then.
    if (ClockFromSystemChanged)
        ClockFromSystemChanged(true);
    NoteEdit();
}

void SettingsPage::ShowClock(const QDateTime &When)
{
    const QDate d = When.date();
    const QTime t = When.time();
    const int year = d.year() >= 2000 ? d.year() - 2000 : d.year();
    const int values[] = {t.hour(), t.minute(), t.second(), d.day() - 1, d.month() - 1, year};
    for (std::size_t i = 0; i < std::size(ClockCombos); ++i)
        SetIndex(qobject_cast<QComboBox *>(Control(QString::fromLatin1(ClockCombos[i]))), values[i]);
}

void SettingsPage::ClockChange()
{
    m_clockEdited = true;
    // A time chosen by hand is written as chosen.
    if (ClockFromSystemChanged)
        ClockFromSystemChanged(false);
}
