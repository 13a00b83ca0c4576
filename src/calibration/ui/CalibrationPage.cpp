/*
 * Builds the Calibration page: four calibration groups in a scroll area of fixed width, beside a
 * column holding the framed mimic panel and a progress label. Every button handler forwards to a
 * Calibrator that only exists after Attach, so clicks before Attach do nothing. The Calibrator
 * reports back through the CalibrationHooks overrides (LockWindow, CalibrationProgress,
 * SettingsToControls), which pass the work on to the window's std::function members when they are
 * set. The linearisation weight edit is filtered through eventFilter, which normalises the number
 * on Enter and keeps the Set button in step with its text.
 */
#include "calibration/ui/CalibrationPage.h"

#include "mimic/PageMimic.h"
#include "settings/ui/SettingsEntryRules.h"
#include "mimic/FrontPanel.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The group is created with Parent as its owner, so Qt deletes it with the page.
QGroupBox *NamedGroup(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    return g;
}

// Returns the same pointer it was given, so that a widget can be created and named in one
// expression; Name is read as Latin-1.
template <typename W> W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// The panel of the Calibration mimic: as wide as its place, as high as the
// face's proportion asks for the mimic inside its frame.
class CalibrationMimicFrame : public QFrame
{
public:
    // Expanding across and Preferred down, with height-for-width switched on, so that the page's
    // layout asks heightForWidth for this panel's height.
    explicit CalibrationMimicFrame(QWidget *Parent) : QFrame(Parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Takes the frame off both sides, sizes the mimic for the inner width (never below 0), then
    // adds the frame back. For example, with a width of 300 and a frameWidth of 1, frame is 2 and
    // the result is MimicHeightFor(298) + 2.
    int heightForWidth(int Width) const override
    {
        const int frame = 2 * frameWidth();
        return MimicHeightFor(std::max(Width - frame, 0)) + frame;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    // The mimic fills the panel inside its frame. (A layout would answer for
    // the panel's height and so hide heightForWidth from the page's layout.)
    void resizeEvent(QResizeEvent *Event) override
    {
        // The base handler runs first; then every direct child, not only the mimic, is stretched
        // over the contents rectangle.
        QFrame::resizeEvent(Event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(contentsRect());
    }
};

} // namespace

CalibrationPage::CalibrationPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("calibrationPage"));
    gbxCal = NamedGroup(QStringLiteral("gbxCal"), QStringLiteral("Calibration"), this);
    gbxMVCal = NamedGroup(QStringLiteral("gbxMVCal"), QStringLiteral("Direct mV/V Calibration"), this);
    GBxLin = NamedGroup(QStringLiteral("GBxLin"), QStringLiteral("Linearisation"), this);
    gbxBackupCal = NamedGroup(QStringLiteral("gbxBackupCal"),
                              QStringLiteral("Backup and Restore Calibration"), this);
    // A CalibrationMimicFrame, so its height follows its width; CreateMimic later places the mimic
    // inside it as a direct child.
    pnlDispCal = new CalibrationMimicFrame(this);
    pnlDispCal->setObjectName(QStringLiteral("pnlDispCal"));
    pnlDispCal->setFrameShape(QFrame::StyledPanel);

    // The groups scroll when the window is lower than they are, so that the
    // page never makes the window taller than its default size.
    auto *groupsArea = new QScrollArea(this);
    groupsArea->setObjectName(QStringLiteral("scbCalGroups"));
    groupsArea->setFrameShape(QFrame::NoFrame);
    groupsArea->setWidgetResizable(true);
    groupsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *groupsBox = new QWidget(groupsArea);
    groupsBox->setObjectName(QStringLiteral("pnlCalGroups"));
    auto *groups = new QVBoxLayout(groupsBox);
    groups->setContentsMargins(0, 0, 0, 0);
    // The stretch factors 2, 2, 3 and 1 share any spare height of the box among the groups in that
    // ratio.
    groups->addWidget(gbxCal, 2);
    groups->addWidget(gbxMVCal, 2);
    groups->addWidget(GBxLin, 3);
    groups->addWidget(gbxBackupCal, 1);
    groupsArea->setWidget(groupsBox);
    // The Calibration mimic at the top of the column beside the groups.
    auto *display = new QVBoxLayout;
    display->addWidget(pnlDispCal);
    lblCalProgress = new QLabel(this);
    lblCalProgress->setObjectName(QStringLiteral("lblCalProgress"));
    display->addWidget(lblCalProgress);
    // The stretch takes the spare height, keeping the mimic and the progress label at the top of
    // the column.
    display->addStretch(1);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 6, 6, 6);
    // Stretch 0 together with the fixed width set below keeps the groups' column from growing; the
    // display layout, with stretch 1, takes any extra width.
    h->addWidget(groupsArea, 0);
    // As wide as the groups need, with room for the scroll bar; the mimic
    // takes the rest.
    groupsArea->setFixedWidth(372);
    h->addLayout(display, 1);
    // 340 inside the 372 of the scroll area leaves the remaining 32 pixels for the vertical scroll
    // bar.
    for (QGroupBox *g : {gbxCal, gbxMVCal, GBxLin, gbxBackupCal})
        g->setMinimumWidth(340);

    // Zero and span with a test weight.
    BtnZero = Named(new QPushButton(QStringLiteral("Zero"), gbxCal), "BtnZero");
    BTnSpan = Named(new QPushButton(QStringLiteral("Span"), gbxCal), "BTnSpan");
    EdtCalWeight = Named(new QLineEdit(gbxCal), "EdtCalWeight");
    lblCalWeightUnits = Named(new QLabel(gbxCal), "lblCalWeightUnits");
    auto *cal = new QGridLayout(gbxCal);
    cal->addWidget(BtnZero, 0, 0);
    cal->addWidget(BTnSpan, 0, 1);
    cal->addWidget(new QLabel(QStringLiteral("Span Weight"), gbxCal), 1, 0);
    cal->addWidget(EdtCalWeight, 1, 1);
    cal->addWidget(lblCalWeightUnits, 1, 2);

    // Direct calibration from mV/V values.
    edtCalDirectZero = Named(new QLineEdit(QStringLiteral("0"), gbxMVCal), "edtCalDirectZero");
    edtCalDirectSpan = Named(new QLineEdit(QStringLiteral("0"), gbxMVCal), "edtCalDirectSpan");
    btnCalDirect = Named(new QPushButton(QStringLiteral("Calibrate"), gbxMVCal), "btnCalDirect");
    auto *mv = new QGridLayout(gbxMVCal);
    mv->addWidget(new QLabel(QStringLiteral("Zero"), gbxMVCal), 0, 0);
    mv->addWidget(edtCalDirectZero, 0, 1);
    mv->addWidget(new QLabel(QStringLiteral("mV/V"), gbxMVCal), 0, 2);
    mv->addWidget(new QLabel(QStringLiteral("Fullscale"), gbxMVCal), 1, 0);
    mv->addWidget(edtCalDirectSpan, 1, 1);
    mv->addWidget(new QLabel(QStringLiteral("mV/V"), gbxMVCal), 1, 2);
    mv->addWidget(btnCalDirect, 2, 1);

    // Linearisation points: the list starts with five lines.
    LBxLCal = Named(new QListWidget(GBxLin), "LBxLCal");
    // Placeholder rows "1:" to "5:"; ShowLinearisationPoints overwrites them and appends any
    // further lines.
    for (int i = 1; i <= 5; ++i)
        LBxLCal->addItem(QStringLiteral("%1:").arg(i));
    BtnLSet = Named(new QPushButton(QStringLiteral("Set"), GBxLin), "BtnLSet");
    BtnLClear = Named(new QPushButton(QStringLiteral("Clear"), GBxLin), "BtnLClear");
    // Set stays disabled until EdtLCalWeightExit sees text in the weight edit.
    BtnLSet->setEnabled(false);
    EdtLCalWeight = Named(new QLineEdit(GBxLin), "EdtLCalWeight");
    // Lets eventFilter see this edit's key presses and focus-out.
    EdtLCalWeight->installEventFilter(this);
    lblLCalWeightUnits = Named(new QLabel(GBxLin), "lblLCalWeightUnits");
    auto *lin = new QGridLayout(GBxLin);
    lin->addWidget(LBxLCal, 0, 0, 4, 1);
    lin->addWidget(new QLabel(QStringLiteral("Linearisation Weight"), GBxLin), 0, 1, 1, 2);
    lin->addWidget(EdtLCalWeight, 1, 1);
    lin->addWidget(lblLCalWeightUnits, 1, 2);
    lin->addWidget(BtnLSet, 2, 1);
    lin->addWidget(BtnLClear, 3, 1);

    btnBackupCal = Named(new QPushButton(QStringLiteral("Backup"), gbxBackupCal), "btnBackupCal");
    btnRestoreCal = Named(new QPushButton(QStringLiteral("Restore"), gbxBackupCal), "btnRestoreCal");
    auto *backup = new QHBoxLayout(gbxBackupCal);
    backup->addWidget(btnBackupCal);
    backup->addWidget(btnRestoreCal);

    connect(BtnZero, &QPushButton::clicked, this, &CalibrationPage::BtnZeroClick);
    connect(BTnSpan, &QPushButton::clicked, this, &CalibrationPage::BTnSpanClick);
    connect(btnCalDirect, &QPushButton::clicked, this, &CalibrationPage::btnCalDirectClick);
    connect(BtnLSet, &QPushButton::clicked, this, &CalibrationPage::BtnLSetClick);
    connect(BtnLClear, &QPushButton::clicked, this, &CalibrationPage::BtnLClearClick);
    connect(btnBackupCal, &QPushButton::clicked, this, &CalibrationPage::btnBackupCalClick);
    connect(btnRestoreCal, &QPushButton::clicked, this, &CalibrationPage::btnRestoreCalClick);
    // Wired to textChanged, so the Set button follows every edit and not only leaving the field.
    connect(EdtLCalWeight, &QLineEdit::textChanged, this, &CalibrationPage::EdtLCalWeightExit);

    EntryRules = InstallEntryRules(this);
}

CalibrationPage::~CalibrationPage() = default;

// Replaces any earlier Calibrator. The page itself is passed as the hooks object, so progress and
// locking come back to the overrides below.
void CalibrationPage::Attach(ViewerSession &Session)
{
    m_session = &Session;
    m_cal = std::make_unique<Calibrator>(Session, *this);
}

void CalibrationPage::BtnZeroClick()
{
    if (m_cal)
        m_cal->Zero();
}

int CalibrationPage::Decimals() const
{
    // Order of precedence: the editor's decimals if that function is set, then the session's
    // DecimalPoint, then 0 when no session is attached.
    return EditorDecimals ? EditorDecimals() : m_session ? m_session->Settings().DecimalPoint : 0;
}

void CalibrationPage::BTnSpanClick()
{
    // The weight as typed means display units, Enter pressed or not.
    if (m_cal)
        m_cal->Span(Calibrator::WeightCounts(EdtCalWeight->text().toLatin1(), Decimals()),
                   Decimals(), Separator());
}

void CalibrationPage::btnCalDirectClick()
{
    if (m_cal)
        m_cal->Direct(edtCalDirectZero->text(), edtCalDirectSpan->text());
}

void CalibrationPage::BtnLSetClick()
{
    // currentRow is -1 when no row is selected; the row is passed on unchanged.
    if (m_cal)
        m_cal->SetLinPoint(LBxLCal->currentRow(),
                          Calibrator::WeightCounts(EdtLCalWeight->text().toLatin1(), Decimals()));
}

void CalibrationPage::BtnLClearClick()
{
    if (m_cal)
        m_cal->ClearLinPoint(LBxLCal->currentRow());
}

void CalibrationPage::btnBackupCalClick()
{
    if (m_cal)
        m_cal->Backup();
}

void CalibrationPage::btnRestoreCalClick()
{
    if (m_cal)
        m_cal->Restore();
}

void CalibrationPage::EdtLCalWeightExit() { BtnLSet->setEnabled(!EdtLCalWeight->text().isEmpty()); }

bool CalibrationPage::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only the linearisation weight edit is handled here; events of every other object go to the
    // base class.
    if (Watched != EdtLCalWeight)
        return QWidget::eventFilter(Watched, Event);
    // Not a key press, so the filter returns false next and the edit still gets its focus-out.
    if (Event->type() == QEvent::FocusOut)
        EdtLCalWeightExit();
    if (Event->type() != QEvent::KeyPress)
        return false;
    // Enter normalises the number to the display's decimals; digits, signs,
    // separators, space and editing keys pass; any other character is
    // swallowed.
    auto *key = static_cast<QKeyEvent *>(Event);
    // Returning true consumes Enter, so the edit does not handle it as well. The text goes through
    // Latin-1, is normalised with the current decimals and separator, and is put back.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EdtLCalWeight->setText(QString::fromLatin1(
            NormaliseDecimal(EdtLCalWeight->text().toLatin1(), Decimals(), Separator())));
        return true;
    }
    // A true result swallows the key; false lets it through to the edit.
    return RefusedByNumericFilter(key->text());
}

void CalibrationPage::ShowLinearisationPoints(int UnitsIndex)
{
    if (!m_session)
        return;
    // The units names are the items of the field bound to CBxUnits. value() gives an empty string
    // for an out-of-range index, and so does a missing field, which blanks both labels.
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    const QString unitText = units ? units->Items.value(UnitsIndex) : QString();
    lblCalWeightUnits->setText(unitText);
    lblLCalWeightUnits->setText(unitText);
    const QStringList lines =
        Calibrator::LinearisationLines(m_session->Settings(), unitText, Separator());
    // Rows that exist are rewritten and any further lines are appended; rows beyond the last line
    // keep their old text.
    for (int i = 0; i < lines.size(); ++i) {
        if (i < LBxLCal->count())
            LBxLCal->item(i)->setText(lines[i]);
        else
            LBxLCal->addItem(lines[i]);
    }
}

void CalibrationPage::LockWindow(bool Locked)
{
    // The progress text is cleared only when the window is unlocked, so it stays visible for as
    // long as the operation holds the lock.
    if (!Locked)
        lblCalProgress->clear();
    if (OnLockWindow)
        OnLockWindow(Locked);
}

void CalibrationPage::CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining)
{
    // Every mnemonic other than "LDN" is shown as Span.
    const QString what = Mnemonic == "LDN" ? QStringLiteral("Zero") : QStringLiteral("Span");
    // Status 1 means running and 0 means finishing with a count of Remaining; any other status
    // leaves the label as it was.
    if (Status == 1)
        lblCalProgress->setText(QStringLiteral("%1 calibration running").arg(what));
    else if (Status == 0)
        lblCalProgress->setText(QStringLiteral("%1 calibration finishing (%2)").arg(what).arg(Remaining));
}

void CalibrationPage::SettingsToControls()
{
    // The window's refill shows the points too.
    if (OnSettingsToControls)
        OnSettingsToControls();
    else if (m_session)
        ShowLinearisationPoints(m_session->Settings().Units);
}

void CalibrationPage::CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                                   const QString &DisplayMap)
{
    // Parented to pnlDispCal, so that the frame's resizeEvent keeps it filled. Its first geometry
    // is set by hand because that handler runs only on later resizes.
    CalibrationMimic = CreatePageMimic(pnlDispCal, QStringLiteral("CalibrationMimic"), Errors);
    CalibrationMimic->SetIgnoreClicks(true);
    CalibrationMimic->setGeometry(pnlDispCal->contentsRect());
    // The empty third argument passes no key map, which fits the mimic ignoring clicks.
    CalibrationMimic->SetFiles(FacePicture, DisplayMap, QString());
}
