// The settings editor's controls: the eleven sub-pages, each a column or
// two of group boxes in grid layouts (no fixed positions), inside a scroll
// area that only scrolls when the window is too small for the page. Every
// control is made from its entry in the settings field table: its kind from
// the conversion, its items and its label from the table.
#include "settings/ui/SettingsPage.h"
#include "settings/ui/SettingsEntryRules.h"

#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Turns a Latin-1 C string into a QString; the control and part names passed to MakeControl and
// MakeParts are built with it.
QString Latin(const char *Text) { return QString::fromLatin1(Text); }

// The label the table gives a control.
QString LabelOf(const QString &Control)
{
    // A control with no table entry is labelled with its own name, so its row still gets a label.
    const SettingField *f = FindSettingFieldByControl(Control);
    return f ? QString::fromLatin1(f->Label) : Control;
}

// A group box of rows: a label, a control and, where it has one, a units
// label; the free width goes to an empty last column, so controls keep their
// natural size as the window grows.
class Group
{
public:
    // The box parents the grid and every widget added later. Columns 0 to 2 hold the label, the
    // control and the units label. Only column 3 stretches, so it takes all the free width.
    Group(const QString &Title, QWidget *Parent)
    {
        Box = new QGroupBox(Title, Parent);
        Grid = new QGridLayout(Box);
        Grid->setColumnStretch(3, 1);
    }
    // Adds a row for Control with the label the table gives it (or Label).
    void Row(QWidget *Control, QWidget *After = nullptr, const QString &Label = QString())
    {
        // MakeControl gives a check box the table label as its own text, so it gets no separate
        // QLabel and spans the three columns. The row counter still moves on by one.
        if (auto *check = qobject_cast<QCheckBox *>(Control)) {
            Grid->addWidget(check, m_row++, 0, 1, 3);
            return;
        }
        // With no Label given, the text comes from the table by the control's object name, so the
        // control must already be named (MakeControl and MakeParts name theirs). The buddy lets
        // the label's mnemonic focus the control.
        auto *label = new QLabel(Label.isEmpty() ? LabelOf(Control->objectName()) : Label, Box);
        label->setBuddy(Control);
        // Beside a tall control (the header memo) the label stands at its top.
        const bool tall = Control->sizeHint().height() > 2 * label->sizeHint().height();
        Grid->addWidget(label, m_row, 0, tall ? Qt::AlignTop : Qt::Alignment());
        Grid->addWidget(Control, m_row, 1);
        // The units label, "Hz" or "ms" goes in column 2, beside the control.
        if (After)
            Grid->addWidget(After, m_row, 2);
        ++m_row;
    }
    // A row of several controls side by side (address octets, a key's two
    // combos); the first names the row unless Label is given.
    void Row(const QList<QWidget *> &Parts, const QString &Label, const QString &Between = QString())
    {
        // Parts.value(0) gives nullptr for an empty list, so the label then has no buddy instead
        // of failing.
        auto *label = new QLabel(Label, Box);
        label->setBuddy(Parts.value(0));
        auto *row = new QHBoxLayout;
        // With separators the parts sit close together (2 px), so an address reads as one value.
        // Without them the usual 6 px is kept.
        row->setSpacing(Between.isEmpty() ? 6 : 2);
        for (int i = 0; i < Parts.size(); ++i) {
            // Separators go only between parts: four octets get three dots, and six MAC parts get
            // five colons.
            if (i > 0 && !Between.isEmpty())
                row->addWidget(new QLabel(Between, Box));
            row->addWidget(Parts[i]);
        }
        // The trailing stretch keeps the capped-width parts packed to the left. The row layout
        // spans columns 1 and 2, where the control and units label would otherwise be.
        row->addStretch(1);
        Grid->addWidget(label, m_row, 0);
        Grid->addLayout(row, m_row, 1, 1, 2);
        ++m_row;
    }
    // Spans the three columns at the widget's natural width, left-aligned (the "Use System"
    // button).
    void Widget(QWidget *W) { Grid->addWidget(W, m_row++, 0, 1, 3, Qt::AlignLeft); }
    // Call after the last row: the stretch goes to the first free row, so the rows stay at the top
    // when the box is taller than its content.
    void End() { Grid->setRowStretch(m_row, 1); }

    QGroupBox *Box;
    QGridLayout *Grid;

private:
    // The next free grid row. Each Row and Widget call uses one row.
    int m_row = 0;
};

// The page's content: a grid of columns of groups in a scroll area that
// fills the tab page.
QWidget *ScrolledContent(QWidget *Page)
{
    // Gives the tab page its only layout, so call it once per page. widgetResizable lets the
    // content follow the viewport, and scroll bars appear only when the content's minimum size is
    // larger. The names follow the page, e.g. "TSBuildScroll" and "TSBuildContent".
    auto *outer = new QVBoxLayout(Page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(Page);
    scroll->setObjectName(Page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(Page->objectName() + QStringLiteral("Content"));
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return content;
}

// Columns of groups: each inner list is one column, top to bottom.
void LayOut(QWidget *Content, const QList<QList<QWidget *>> &Columns, QWidget *Top = nullptr)
{
    // Top spans every column plus the stretch column: with three columns it spans four. The
    // columns then sit on the row below Top (row 1), or on row 0 when there is no Top.
    auto *grid = new QGridLayout(Content);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(12);
    int row = 0;
    if (Top)
        grid->addWidget(Top, row++, 0, 1, int(Columns.size()) + 1);
    // Each column is a vertical box with a final stretch, so its groups stack from the top.
    // Stretch 0 keeps each column at its natural width.
    for (int c = 0; c < Columns.size(); ++c) {
        auto *column = new QVBoxLayout;
        for (QWidget *w : Columns[c])
            column->addWidget(w);
        column->addStretch(1);
        grid->addLayout(column, row, c);
        grid->setColumnStretch(c, 0);
    }
    // Only the extra column after the last group column stretches, so free width gathers at the
    // right. The row stretch on the columns' row keeps the content at the top.
    grid->setColumnStretch(int(Columns.size()), 1);
    grid->setRowStretch(row, 1);
}

// The width of Chars digits in an edit of W's font, frame included.
int DigitsWidth(const QWidget *W, int Chars)
{
    // This is N zeros plus one average character plus 12 px for frame and padding. For example,
    // with 7 px digits and a 7 px average, 3 digits give 21 + 7 + 12 = 40 px.
    return W->fontMetrics().horizontalAdvance(QString(Chars, QLatin1Char('0'))) +
           W->fontMetrics().averageCharWidth() + 12;
}

// A smaller font and narrow padding, so that a row of long tab captions (the
// eleven sub-pages, the port tabs) fits at the default width where the fonts
// allow; where they do not, the bar scrolls.
void CompactTabs(QTabBar *Bar)
{
    // Pixel size 13 is fixed whatever the platform font is. The style sheet uses palette roles, so
    // the tabs follow the application palette. Unselected tabs drop 2 px, so the selected one
    // stands out.
    QFont f = Bar->font();
    f.setPixelSize(13);
    Bar->setFont(f);
    Bar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 5px; margin-right: 1px; border: 1px solid palette(mid);"
        " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " background: palette(button); color: palette(button-text); }"
        "QTabBar::tab:selected { background: palette(base); color: palette(text); }"
        "QTabBar::tab:!selected { margin-top: 2px; }"));
    // Captions are never elided: when they do not fit, the bar gets scroll buttons instead.
    Bar->setUsesScrollButtons(true);
    Bar->setElideMode(Qt::ElideNone);
}

} // namespace

SettingsPage::SettingsPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    PgCSettings = new QTabWidget(this);
    PgCSettings->setObjectName(QStringLiteral("PgCSettings"));
    CompactTabs(PgCSettings->tabBar());
    // Each entry gives the member to set, its object name and its tab caption. The order of addTab
    // fixes the sub-page indices, with BUILD at 0 and CLOCK at 10.
    const struct
    {
        QWidget **Page;
        const char *Name;
        const char *Caption;
    } pages[] = {
        {&TSBuild, "TSBuild", "BUILD"},
        {&TSOption, "TSOption", "OPTION"},
        {&TSSerialPorts, "TSSerialPorts", "SERIAL (Ports)"},
        {&TSSerialSettings, "TSSerialSettings", "SERIAL (Settings)"},
        {&TSSerialNet, "TSSerialNet", "SERIAL (Net)"},
        {&tsEthernet, "tsEthernet", "ETH.NET (Ethernet)"},
        {&TSSpecial, "TSSpecial", "SPEC"},
        {&TSSetpoint, "TSSetpoint", "SET.PTS (Setpoints)"},
        {&TSSetpOpt, "TSSetpOpt", "SET.PTS (Options)"},
        {&TSAnalog, "TSAnalog", "ANALOG"},
        {&TSClock, "TSClock", "CLOCK"},
    };
    for (const auto &p : pages) {
        *p.Page = new QWidget(PgCSettings);
        (*p.Page)->setObjectName(QString::fromLatin1(p.Name));
        PgCSettings->addTab(*p.Page, QString::fromLatin1(p.Caption));
    }
    // The builders read the page members set in the loop above, so they must come after it. CBxDP
    // is left empty by MakeControl and gets its items here, with '.' until the window supplies a
    // separator.
    BuildPages();
    FillDecimalPointItems('.');
    // This matches the tab widget, whose current page after the first addTab is BUILD.
    m_subPageShown = TSBuild;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(PgCSettings);
    // The handlers are connected and the entry rules installed last, once every control is made
    // and registered.
    ConnectHandlers();
    EntryRules = InstallEntryRules(this);
}

// The key is the object name, so it must be set before Register. QHash::insert replaces an earlier
// widget of the same name. Control(Name) looks controls up here.
void SettingsPage::Register(QWidget *W) { m_controls.insert(W->objectName(), W); }

// The kind of control follows the field's conversion. Index, IndexMinus1 and Frequency give a
// combo box, Check gives a check box, HeaderLine gives a plain-text edit, and every other
// conversion gives a line edit. Name must have a table entry.
QWidget *SettingsPage::MakeControl(const QString &Name, QWidget *Parent)
{
    const SettingField *f = FindSettingFieldByControl(Name);
    Q_ASSERT(f);
    QWidget *w = nullptr;
    switch (f->Conversion) {
    case FieldConversion::Index:
    case FieldConversion::IndexMinus1:
    case FieldConversion::Frequency: {
        auto *c = new QComboBox(Parent);
        // The decimal-point formats and the port types are filled by their
        // own code.
        if (Name != QLatin1String("CBxDP") && Name != QLatin1String("cbSerialUse"))
            c->addItems(f->Items);
        // Lists longer than 16 items scroll in the popup.
        c->setMaxVisibleItems(16);
        w = c;
        break;
    }
    case FieldConversion::Check:
        w = new QCheckBox(QString::fromLatin1(f->Label), Parent);
        break;
    case FieldConversion::HeaderLine:
        w = new QPlainTextEdit(Parent);
        break;
    default: {
        auto *e = new QLineEdit(Parent);
        // Numeric edits are capped at the width of 12 digits. Text fields take the width the
        // layout gives them.
        if (!f->IsText())
            e->setMaximumWidth(DigitsWidth(e, 12));
        w = e;
        break;
    }
    }
    // The object name is the key both for Register and for LabelOf in Group::Row.
    w->setObjectName(Name);
    Register(w);
    return w;
}

// The parts are plain line edits named Base1 to BaseCount, with no table lookup: "edtEthAddr" with
// Count 4 gives edtEthAddr1 to edtEthAddr4. Each is capped at three digits' width.
QList<QWidget *> SettingsPage::MakeParts(const char *Base, int Count, QWidget *Parent)
{
    QList<QWidget *> parts;
    for (int k = 1; k <= Count; ++k) {
        auto *e = new QLineEdit(Parent);
        e->setObjectName(Latin(Base) + QString::number(k));
        e->setMaximumWidth(DigitsWidth(e, 3));
        Register(e);
        parts.append(e);
    }
    return parts;
}

// The calls follow the tab order. Each builder fills the page member the constructor made for it.
void SettingsPage::BuildPages()
{
    BuildBuild();
    BuildOption();
    BuildSerialPorts();
    BuildSerialSettings();
    BuildSerialNet();
    BuildEthernet();
    BuildSpecial();
    BuildSetpoints();
    BuildSetpointOptions();
    BuildAnalog();
    BuildClock();
}

namespace {

// The label starts empty. Its minimum width is that of "usr ", so the row keeps its width when a
// units text is set.
QLabel *UnitsLabel(const char *Name, QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    // The width is measured in the label's own font.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("usr ")));
    return l;
}

} // namespace

// Controls a handler needs are kept in members (CBxWeighMode, CBxDP, CBxUnits, EdtFs2, CBxRes2).
// The rest can be reached only through the hash.
void SettingsPage::BuildBuild()
{
    QWidget *content = ScrolledContent(TSBuild);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };

    // The Group objects are locals: their boxes are parented to content, so the boxes remain when
    // the Group objects go at the end of the function.
    Group weighing(QStringLiteral("Weighing"), content);
    CBxWeighMode = qobject_cast<QComboBox *>(ctl("CBxWeighMode"));
    weighing.Row(CBxWeighMode);
    CBxDP = qobject_cast<QComboBox *>(ctl("CBxDP"));
    // Keeps CBxDP at least 12 characters wide, whatever decimal-point items it is given.
    CBxDP->setMinimumContentsLength(12);
    weighing.Row(CBxDP);
    CBxUnits = qobject_cast<QComboBox *>(ctl("CBxUnits"));
    weighing.Row(CBxUnits);
    weighing.Row(ctl("cbxFilter"), new QLabel(QStringLiteral("Hz"), content));
    weighing.Row(ctl("CkBHiRes"));
    weighing.End();

    lblFS1Units = UnitsLabel("lblFS1Units", content);
    lblFS2Units = UnitsLabel("lblFS2Units", content);
    lblAddTareUnits = UnitsLabel("lblAddTareUnits", content);
    Group range1(QStringLiteral("Range 1"), content);
    range1.Row(ctl("EdtFS1"), lblFS1Units);
    range1.Row(ctl("CBxRes1"));
    range1.End();
    Group range2(QStringLiteral("Range 2"), content);
    EdtFs2 = qobject_cast<QLineEdit *>(ctl("EdtFs2"));
    range2.Row(EdtFs2, lblFS2Units);
    CBxRes2 = qobject_cast<QComboBox *>(ctl("CBxRes2"));
    range2.Row(CBxRes2);
    range2.End();
    Group tare(QStringLiteral("Tare"), content);
    tare.Row(ctl("edtAddTare"), lblAddTareUnits);
    tare.End();
    // This gives two columns: Weighing on the left, and the two ranges and Tare stacked on the
    // right.
    LayOut(content, {{weighing.Box}, {range1.Box, range2.Box, tare.Box}});
}

void SettingsPage::BuildOption()
{
    QWidget *content = ScrolledContent(TSOption);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };

    Group filter(QStringLiteral("Filter and motion"), content);
    // The rows follow the order of the list.
    for (const char *n : {"CBxMode", "CBxAvSetting", "CBxJitter", "CBxMotion", "CkBSenseLine"})
        filter.Row(ctl(n));
    filter.End();
    lblZbandUnits = UnitsLabel("lblZbandUnits", content);
    Group zero(QStringLiteral("Zero"), content);
    for (const char *n : {"CBxAZero", "CBxZTrac", "CBxZRange"})
        zero.Row(ctl(n));
    zero.Row(ctl("EdtZband"), lblZbandUnits);
    zero.End();
    LayOut(content, {{filter.Box}, {zero.Box}});
}

void SettingsPage::BuildSerialPorts()
{
    QWidget *content = ScrolledContent(TSSerialPorts);
    // The port tab bar gets no tabs here.
    tcSerial = new QTabBar(content);
    tcSerial->setObjectName(QStringLiteral("tcSerial"));
    CompactTabs(tcSerial);
    tcSerial->setExpanding(false);
    tcSerial->setDrawBase(false);

    Group port(QStringLiteral("Port settings"), content);
    // One group of port combos serves every port tab. The tab only chooses which port the combos
    // show and edit.
    port.Box->setObjectName(QStringLiteral("pnlSerialPort"));
    for (const char *n : {"cbSerialUse", "cbBaud", "cbParity", "cbDatabits", "cbStopbits", "cbTermEn",
                          "cbDtrEn", "cbHardware"}) {
        auto *c = qobject_cast<QComboBox *>(MakeControl(Latin(n), content));
        // A minimum of 18 characters gives the eight port combos a common width.
        c->setMinimumContentsLength(18);
        port.Row(c);
    }
    port.End();
    // The tab bar goes in as Top, across the whole width above the port group.
    LayOut(content, {{port.Box}}, tcSerial);
}

void SettingsPage::BuildSerialSettings()
{
    QWidget *content = ScrolledContent(TSSerialSettings);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };

    Group unit(QStringLiteral("Unit"), content);
    unit.Row(ctl("cbAddress"));
    unit.Row(ctl("EdtID"));
    unit.End();
    Group modbus(QStringLiteral("Modbus"), content);
    modbus.Row(ctl("EdtMbPort"));
    modbus.Row(ctl("cbMbEndian"));
    modbus.End();

    Group print(QStringLiteral("Printing"), content);
    print.Row(ctl("CBxPMode"));
    print.Row(ctl("CBPrintInterlock"));
    for (const char *n : {"EDtRows", "EdtCols"}) {
        QWidget *e = ctl(n);
        // Rows and columns of a ticket get a four-digit edit.
        e->setMaximumWidth(DigitsWidth(e, 4));
        print.Row(e);
    }
    print.Row(ctl("EdtPFmt"));
    MemoHeader = qobject_cast<QPlainTextEdit *>(ctl("MemoHeader"));
    // Six ticket lines of 30 characters, in a font of even width.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFont::pixelSize() is -1 when the font was set in points, so 14 px is used then. Otherwise
    // the memo font is 2 px smaller than the page's.
    fixed.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() - 2 : 14);
    MemoHeader->setFont(fixed);
    MemoHeader->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus to the next control instead of typing a tab into the header.
    MemoHeader->setTabChangesFocus(true);
    const QFontMetrics fm(fixed);
    // These are the document margin and the frame on both sides, plus 4 px. For example, a 4 px
    // margin and a 1 px frame give 14 px.
    const int margins = 2 * (int(MemoHeader->document()->documentMargin()) + MemoHeader->frameWidth()) + 4;
    // The width of 31 'W's holds a 30-character line with one character to spare. The fixed font
    // keeps every character the same width.
    MemoHeader->setFixedWidth(fm.horizontalAdvance(QString(31, QLatin1Char('W'))) + margins);
    // The height is six and a half lines, in integer arithmetic: a 16 px line spacing gives 16 *
    // 13 / 2 = 104 px, plus the margins.
    MemoHeader->setFixedHeight(fm.lineSpacing() * 13 / 2 + margins);
    print.Row(MemoHeader);
    print.End();

    Group automatic(QStringLiteral("Automatic output"), content);
    for (const char *n : {"CBxAType", "CBxASrc", "EdtAFmt"})
        automatic.Row(ctl(n));
    for (const char *n : {"edtAutoStartChar", "edtAutoEndChar1", "edtAutoEndChar2"}) {
        QWidget *e = ctl(n);
        // The start and end character edits get four digits' width, like the ticket size edits.
        e->setMaximumWidth(DigitsWidth(e, 4));
        automatic.Row(e);
    }
    automatic.End();
    // Unit, Modbus and automatic output are stacked in one column, with Printing and its tall memo
    // in the other.
    LayOut(content, {{unit.Box, modbus.Box, automatic.Box}, {print.Box}});
}

void SettingsPage::BuildSerialNet()
{
    QWidget *content = ScrolledContent(TSSerialNet);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };
    auto octets = [&](const char *Base) { return MakeParts(Base, 4, content); };

    // Each group is titled with the port name at that index of SerialPortNames.
    Group tcp1(Latin(SerialPortNames[4]), content);
    tcp1.Row(ctl("edtSerialNetPort"));
    tcp1.Row(ctl("edtSerialNetTimeout"));
    tcp1.End();
    Group tcp2(Latin(SerialPortNames[5]), content);
    tcp2.Row(ctl("CBSerialAutoType"));
    tcp2.Row(ctl("edtSerialAutoPort"));
    tcp2.Row(ctl("edtSerialAutoTimeout"));
    tcp2.End();
    Group out1(Latin(SerialPortNames[11]), content);
    out1.Row(ctl("cbUdpDest1Use"));
    // The octet row takes the table label of its first part, with dots between the four edits.
    out1.Row(octets("edtDest1IP"), LabelOf(QStringLiteral("edtDest1IP1")), QStringLiteral("."));
    out1.Row(ctl("edtUdpDest1"));
    out1.End();
    Group out2(Latin(SerialPortNames[12]), content);
    out2.Row(ctl("cbUdpDest2Use"));
    out2.Row(octets("edtDest2IP"), LabelOf(QStringLiteral("edtDest2IP1")), QStringLiteral("."));
    out2.Row(ctl("edtUdpDest2"));
    out2.End();
    Group in1(Latin(SerialPortNames[13]), content);
    in1.Row(ctl("cbUdpListen1Use"));
    in1.Row(ctl("edtUdpListen1"));
    in1.End();
    Group in2(Latin(SerialPortNames[14]), content);
    in2.Row(ctl("cbUdpListen2Use"));
    in2.Row(ctl("edtUdpListen2"));
    in2.End();
    LayOut(content, {{tcp1.Box, tcp2.Box}, {out1.Box, out2.Box}, {in1.Box, in2.Box}});
}

void SettingsPage::BuildEthernet()
{
    QWidget *content = ScrolledContent(tsEthernet);
    auto parts = [&](const char *Base, int Count) { return MakeParts(Base, Count, content); };

    Group eth(QStringLiteral("Ethernet"), content);
    // cbEthDHCP is kept as a member for its handler.
    cbEthDHCP = qobject_cast<QComboBox *>(MakeControl(QStringLiteral("cbEthDHCP"), content));
    eth.Row(cbEthDHCP);
    // Each address has four octet edits in one row, labelled by the table label of its first part.
    for (const char *base : {"edtEthAddr", "edtEthMask", "edtEthGW", "edtEthDns1Octet",
                             "edtEthDns2Octet", "edtEthDns3Octet"})
        eth.Row(parts(base, 4), LabelOf(Latin(base) + QStringLiteral("1")), QStringLiteral("."));
    // The six MAC parts are only shown: they are disabled, so they cannot be typed into.
    const QList<QWidget *> mac = parts("edtEthMAC", 6);
    for (QWidget *w : mac)
        w->setEnabled(false);
    eth.Row(mac, LabelOf(QStringLiteral("edtEthMAC1")), QStringLiteral(":"));
    for (const char *n : {"edtEthHostname", "edtEthSearchDomain"}) {
        QWidget *e = MakeControl(Latin(n), content);
        // Host name and search domain are text fields, so they have no width cap. A 24-digit
        // minimum keeps them from shrinking.
        e->setMinimumWidth(DigitsWidth(e, 24));
        eth.Row(e);
    }
    eth.End();
    LayOut(content, {{eth.Box}});
}

void SettingsPage::BuildSpecial()
{
    QWidget *content = ScrolledContent(TSSpecial);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };

    Group keys(QStringLiteral("Keys"), content);
    for (const char *n : {"CBxZBut", "CBxTbut", "CBxGbut"})
        keys.Row(ctl(n));
    // A function key: whether it works, and what it does.
    const char *const enables[] = {"cbF1Enable", "cbF2Enable", "cbF3Enable"};
    const char *const functions[] = {"cbFunction1", "cbFunction2", "cbFunction3"};
    // The two arrays are read at the same index, so the enable and function of each key stay
    // paired.
    for (int n = 0; n < 3; ++n)
        keys.Row({ctl(enables[n]), ctl(functions[n])},
                 LabelOf(Latin(enables[n])) + QLatin1Char(' ') + LabelOf(Latin(functions[n])));
    keys.End();

    Group inputs(QStringLiteral("Inputs"), content);
    for (const char *n : {"CBxRem1", "CBxRem2", "CBxRem3", "CBxRem4", "CBxRem5", "CBxRem6", "CBxRem7",
                          "CBxRem8"})
        inputs.Row(ctl(n));
    inputs.End();

    Group display(QStringLiteral("Display"), content);
    display.Row(ctl("cbBuzEn"));
    display.Row(ctl("cbBrightness"));
    display.End();
    Group units(QStringLiteral("Units"), content);
    for (const char *n : {"CBSecondaryUnits", "CBTertiaryUnits", "EdtConversionFactor", "CBShowLbOz"})
        units.Row(ctl(n));
    units.End();
    LayOut(content, {{keys.Box, display.Box}, {inputs.Box}, {units.Box}});
}

void SettingsPage::BuildSetpoints()
{
    QWidget *content = ScrolledContent(TSSetpoint);
    // The eight tabs are fixed: tab N, captioned SET.PT.N+1, selects setpoint N + 1 in the
    // controls below it.
    CtrlSetpoint = new QTabBar(content);
    CtrlSetpoint->setObjectName(QStringLiteral("CtrlSetpoint"));
    CompactTabs(CtrlSetpoint);
    CtrlSetpoint->setExpanding(false);
    CtrlSetpoint->setDrawBase(false);
    for (int n = 1; n <= 8; ++n)
        CtrlSetpoint->addTab(QStringLiteral("SET.PT.%1").arg(n));

    // The setpoint controls are made on pnlSetpoint, not on content, so the whole panel can be
    // handled as one widget under the tabs.
    pnlSetpoint = new QWidget(content);
    pnlSetpoint->setObjectName(QStringLiteral("pnlSetpoint"));
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), pnlSetpoint); };
    lblTargetUnits = UnitsLabel("lblTargetUnits", pnlSetpoint);
    lblInflightUnits = UnitsLabel("lblInflightUnits", pnlSetpoint);
    lblHysteresisUnits = UnitsLabel("lblHysteresisUnits", pnlSetpoint);

    Group kind(QStringLiteral("Output"), pnlSetpoint);
    for (const char *n : {"CBxSetpType", "CBxSetpSrc", "CBxSetpLogic", "CbxSetpLock", "CBxSetpAlarm"})
        kind.Row(ctl(n));
    kind.End();
    Group values(QStringLiteral("Weights and timing"), pnlSetpoint);
    values.Row(ctl("EdtTarget"), lblTargetUnits);
    values.Row(ctl("EdtInflight"), lblInflightUnits);
    values.Row(ctl("EdtHysteresis"), lblHysteresisUnits);
    values.Row(ctl("CBSetpTiming"));
    values.Row(ctl("CBSetpReset"));
    values.End();
    // The two groups sit side by side, aligned to the top, with free width to their right.
    auto *row = new QHBoxLayout(pnlSetpoint);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(kind.Box, 0, Qt::AlignTop);
    row->addWidget(values.Box, 0, Qt::AlignTop);
    row->addStretch(1);

    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(10, 8, 10, 8);
    // No vertical spacing, so the panel sits directly under the tab bar. The stretch on row 2
    // keeps both at the top.
    grid->setVerticalSpacing(0);
    grid->addWidget(CtrlSetpoint, 0, 0, Qt::AlignLeft);
    grid->addWidget(pnlSetpoint, 1, 0);
    grid->setRowStretch(2, 1);
}

void SettingsPage::BuildSetpointOptions()
{
    QWidget *content = ScrolledContent(TSSetpOpt);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };
    // Each row gets a new "ms" label, because one widget can sit in only one place in a layout.
    auto ms = [&] { return new QLabel(QStringLiteral("ms"), content); };

    Group jog(QStringLiteral("Jogging and feeding"), content);
    jog.Row(ctl("EdtSetpJogOn"), ms());
    jog.Row(ctl("EdtSetpJogOff"), ms());
    jog.Row(ctl("EdtSetpOptJogSet"));
    jog.Row(ctl("EdtSetpOptMaxJogSets"));
    jog.Row(ctl("CBSetpOptFeederType"));
    jog.Row(ctl("EdtSetpOptDelayCheck"), ms());
    jog.End();
    LayOut(content, {{jog.Box}});
}

void SettingsPage::BuildAnalog()
{
    QWidget *content = ScrolledContent(TSAnalog);
    Group analog(QStringLiteral("Analog output"), content);
    for (const char *n : {"cbAnlType", "cbAnlSource", "EdtAnlZero", "EdtAnlSpan", "CkBAbsolute", "CkBClip"})
        analog.Row(MakeControl(Latin(n), content));
    analog.End();
    LayOut(content, {{analog.Box}});
}

void SettingsPage::BuildClock()
{
    QWidget *content = ScrolledContent(TSClock);
    auto ctl = [&](const char *n) { return MakeControl(Latin(n), content); };

    Group clock(QStringLiteral("Clock"), content);
    // The clock combos run hour, minute, second, day, month, year.
    for (const char *n : {"cbClkHour", "cbClkMinute", "cbClkSecond", "cbClkDay", "cbClkMonth", "cbClkYear"})
        clock.Row(ctl(n));
    // "Use System" spans the three columns under the clock rows at its natural width.
    btnSysClock = new QPushButton(QStringLiteral("Use System"), content);
    btnSysClock->setObjectName(QStringLiteral("btnSysClock"));
    clock.Widget(btnSysClock);
    clock.End();

    Group formats(QStringLiteral("Formats"), content);
    formats.Row(ctl("CBTimeFormat"));
    formats.Row(ctl("CBDateFormat"));
    formats.End();
    Group qa(QStringLiteral("Maintenance date"), content);
    // CkBQafEnable is kept as a member for its handler, while the day, month and year combos after
    // it are reached by name.
    CkBQafEnable = qobject_cast<QCheckBox *>(ctl("CkBQafEnable"));
    qa.Row(CkBQafEnable);
    for (const char *n : {"cbQafDay", "cbQafMonth", "cbQafYear"})
        qa.Row(ctl(n));
    qa.End();
    // The clock is on the left; formats and the maintenance date are stacked on the right.
    LayOut(content, {{clock.Box}, {formats.Box, qa.Box}});
}
