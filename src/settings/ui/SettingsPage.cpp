// The settings editor's binding: the model shown in the controls, and each
// control's field written into the model as the person changes it, field by
// field through the settings field table. The controls are made in
// SettingsPageBuild.cpp; the handlers that keep them consistent while they
// are edited are in SettingsPageHandlers.cpp.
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

// The fields of the setpoint controls.
bool OnSetpointPage(const SettingField &F) { return OnPage(F, Pg::Setpoints); }

// The pages whose fields a control writes as it changes: the setpoints go to
// the setpoint shown, the port records by their own handler.
constexpr const char *CommittedPages[] = {Pg::Build,           Pg::Option,   Pg::Spec,   Pg::Serial,
                                          Pg::Ethernet,        Pg::Net,      Pg::Analog, Pg::Clock,
                                          Pg::SetpointOptions, Pg::Setpoints};

bool IsClock(const SettingField &F) { return std::strcmp(F.Mnemonic, "CLK") == 0; }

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
    // The controls hold the model from the start, so that an edit before the
    // first read changes only its own field.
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

// ---------------------------------------------------------------- showing the model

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
    NoteShown();
}

// ---------------------------------------------------------------- the person's changes

void SettingsPage::CommitControl(const QString &Name)
{
    if (m_inSettingsToControls || !m_settings)
        return;
    for (const SettingField &f : SettingFields()) {
        if (QLatin1StringView(f.Control) != Name)
            continue;
        if (OnSetpointPage(f)) {
            if (m_setpointLoaded)
                ReadField(f, m_setpointTabShown + 1);
            continue;
        }
        const int line = SingleLine(f);
        if (line >= -1 &&
            std::any_of(std::begin(CommittedPages), std::end(CommittedPages),
                        [&f](const char *Page) { return OnPage(f, Page); }))
            ReadField(f, line);
    }
}

void SettingsPage::CommitClock()
{
    if (!m_clockEdited || !m_settings)
        return;
    for (const SettingField &f : SettingFields())
        if (IsClock(f) && OnPage(f, Pg::Clock))
            ReadField(f, SingleLine(f));
}

void SettingsPage::ConnectCommits()
{
    // Every control that a field of the table binds, but the decimal places
    // and the clock, which their handlers write, and the port combos, whose
    // handler writes the port record of the tab shown.
    for (const SettingField &f : SettingFields()) {
        if (!*f.Control || IsClock(f) || QLatin1StringView(f.Control) == QLatin1StringView("CBxDP") ||
            !std::any_of(std::begin(CommittedPages), std::end(CommittedPages),
                         [&f](const char *Page) { return OnPage(f, Page); }))
            continue;
        // An address has one edit per part, named Control1, Control2, ...
        const QString name = QString::fromLatin1(f.Control);
        QList<QWidget *> controls;
        if (QWidget *w = Control(name))
            controls << w;
        for (int k = 1; QWidget *w = Control(name + QString::number(k)); ++k)
            controls << w;
        const auto commit = [this, name] { CommitControl(name); };
        for (QWidget *w : std::as_const(controls)) {
            if (auto *c = qobject_cast<QComboBox *>(w))
                connect(c, &QComboBox::currentIndexChanged, this, commit);
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                connect(e, &QLineEdit::textChanged, this, commit);
            else if (auto *b = qobject_cast<QCheckBox *>(w))
                connect(b, &QCheckBox::toggled, this, commit);
        }
    }
    connect(MemoHeader, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_inSettingsToControls && m_settings)
            ReadHeader();
    });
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

// ---------------------------------------------------------------- values typed for other decimals

void SettingsPage::NoteShown()
{
    if (!m_settings)
        return;
    if (!m_shown)
        m_shown = std::make_unique<IndicatorSettings>(*m_settings);
    else
        *m_shown = *m_settings;
}

void SettingsPage::RestoreShownScaledValues()
{
    if (!m_settings || !m_shown)
        return;
    for (const SettingField &f : SettingFields()) {
        if (!*f.Control || f.IsText())
            continue;
        if (OnSetpointPage(f)) {
            if (m_setpointLoaded)
                f.SetValue(*m_settings, m_setpointTabShown + 1, f.Value(*m_shown, m_setpointTabShown + 1));
        } else if (InScaledGroup(f) &&
                   (OnPage(f, Pg::Build) || OnPage(f, Pg::Option) || OnPage(f, Pg::SetpointOptions))) {
            if (const int line = SingleLine(f); line >= -1)
                f.SetValue(*m_settings, line, f.Value(*m_shown, line));
        }
    }
}

void SettingsPage::hideEvent(QHideEvent *Event)
{
    NoteShown();
    QWidget::hideEvent(Event);
}

// ---------------------------------------------------------------- setpoints and scaled values

void SettingsPage::SetpointToControls(int N)
{
    if (!m_settings || N < 0 || N > 7)
        return;
    for (const SettingField &f : SettingFields())
        if (OnSetpointPage(f))
            ShowField(f, N + 1);
    // The units the model holds, not the unsaved choice.
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    const QString text = units ? units->ItemText(*m_settings) : QString();
    for (QLabel *l : {lblTargetUnits, lblInflightUnits, lblHysteresisUnits})
        l->setText(text);
    CtrlSetpoint->update();
    m_setpointTabShown = N;
    m_setpointLoaded = true;
    NoteShown();
}

void SettingsPage::DecimalPointRefresh()
{
    RestoreShownScaledValues();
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

void SettingsPage::ShowClock(const QDateTime &When)
{
    const QDate d = When.date();
    const QTime t = When.time();
    const int year = d.year() >= 2000 ? d.year() - 2000 : d.year();
    const int values[] = {t.hour(), t.minute(), t.second(), d.day() - 1, d.month() - 1, year};
    for (std::size_t i = 0; i < std::size(ClockCombos); ++i)
        SetIndex(qobject_cast<QComboBox *>(Control(QString::fromLatin1(ClockCombos[i]))), values[i]);
}
