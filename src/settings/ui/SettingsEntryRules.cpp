/*
 * Puts the editor's entry rules on its controls. A SettingsEntryRules object, a child of the root,
 * filters events of every line edit named in the entry-field table or bound to a settings field,
 * and of the header memo. Key presses go to EditKeyPress or MemoKeyPress, which swallow refused
 * keys. A focus move within the window runs LeaveEdit, which tidies the text or checks bounds and
 * shows the error through the context. CheckFieldOnLeave finds the rules object by walking up from
 * an edit.
 */
#include "settings/ui/SettingsEntryRules.h"

#include "config/UserInteraction.h"
#include "settings/EntryRules.h"
#include "settings/SettingsFields.h"
#include "widgets/FocusGuard.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>

namespace {

const QString MemoName = QStringLiteral("MemoHeader");
const QString AutoTypeName = QStringLiteral("CBSerialAutoType");

bool IsEnter(const QKeyEvent *Key)
{
    return Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
}

// Name and Text fields take free text. Every other kind gets the numeric key filter and the Enter
// tidying.
bool IsNumeric(const EntryField &Field)
{
    return Field.Kind != EntryKind::Name && Field.Kind != EntryKind::Text;
}

// The edits bound to a settings field without a rule of their own: checked
// against the field's bounds when left. An address has one edit per part.
QStringList BoundEdits()
{
    QStringList names;
    for (const SettingField &f : SettingFields()) {
        // Fields without a control and calibration fields are left out.
        if (!*f.Control || std::strcmp(f.Page, SettingPage::Calibration) == 0)
            continue;
        const QString control = QString::fromLatin1(f.Control);
        switch (f.Conversion) {
        // A control named X gives the edits X1 to X4.
        case FieldConversion::Octets:
            for (int k = 1; k <= 4; ++k)
                names << control + QString::number(k);
            break;
        case FieldConversion::Whole:
        case FieldConversion::Number:
        case FieldConversion::Scaled:
        case FieldConversion::Fixed:
        case FieldConversion::Text:
            // Controls that have an entry-field rule are already filtered by the constructor, so
            // they are not added twice.
            if (!FindEntryField(control))
                names << control;
            break;
        default:
            break;
        }
    }
    return names;
}

// A printable character that a setting text cannot carry (';' ends a command).
bool Unsendable(QChar c)
{
    // Only codes 32 to 255 are checked. Control characters and characters above Latin-1 are not
    // refused here.
    return c.unicode() >= 32 && c.unicode() < 256 && !IsSendableTextChar(char(c.unicode()));
}

} // namespace

SettingsEntryRules::SettingsEntryRules(QWidget *Root, EntryRulesContext Context)
    : QObject(Root), m_root(Root), m_context(std::move(Context))
{
    setObjectName(QStringLiteral("EntryRules"));
    for (const EntryField &f : EntryFields()) {
        // A control that is not under Root is skipped, which is why one page or the whole window
        // can carry the rules.
        auto *edit = Root->findChild<QLineEdit *>(QLatin1StringView(f.Control));
        if (!edit)
            continue;
        // A MaxLength of 0 or less leaves the edit's own limit as it is.
        if (f.MaxLength > 0)
            edit->setMaxLength(f.MaxLength);
        edit->installEventFilter(this);
    }
    for (const QString &name : BoundEdits())
        if (auto *edit = Root->findChild<QLineEdit *>(name))
            edit->installEventFilter(this);
    if (auto *memo = Root->findChild<QPlainTextEdit *>(MemoName)) {
        // A header line cannot carry a tab: Tab moves on, as in the edits.
        memo->setTabChangesFocus(true);
        memo->installEventFilter(this);
        // Each text change goes to MemoChanged, which cuts the memo back to HeaderMaxLines lines.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { MemoChanged(memo); });
    }
    // Only a choice the person makes is checked; values shown by the editor
    // are not.
    if (auto *combo = Root->findChild<QComboBox *>(AutoTypeName))
        connect(combo, &QComboBox::activated, this,
                [this, combo](int Index) { AutoTypeChosen(combo, Index); });
}

bool RefusedByNumericFilter(const QString &KeyText)
{
    // Control characters and Delete type nothing.
    if (KeyText.isEmpty() || KeyText.at(0).unicode() < 32 || KeyText.at(0).unicode() == 0x7f)
        return false;
    // Any key that types something is refused unless every character passes IsNumericEntryChar.
    return !std::all_of(KeyText.begin(), KeyText.end(), IsNumericEntryChar);
}

SettingsEntryRules *InstallEntryRules(QWidget *Root, EntryRulesContext Context)
{
    return new SettingsEntryRules(Root, std::move(Context));
}

bool CheckFieldOnLeave(QWidget *Control)
{
    auto *edit = qobject_cast<QLineEdit *>(Control);
    if (!edit)
        return true;
    // The first ancestor with a rules object as a direct child decides. An edit with none above it
    // passes.
    for (QWidget *w = edit->parentWidget(); w; w = w->parentWidget())
        if (auto *rules = w->findChild<SettingsEntryRules *>(QString(), Qt::FindDirectChildrenOnly))
            return rules->LeaveEdit(edit);
    return true;
}

int SettingsEntryRules::Decimals() const
{
    if (m_context.Decimals)
        return m_context.Decimals();
    const auto *dp = m_root->findChild<QComboBox *>(QStringLiteral("CBxDP"));
    // With no selection, currentIndex is -1, which is clamped to 0 decimals.
    return dp ? std::max(dp->currentIndex(), 0) : 0;
}

char SettingsEntryRules::Separator() const
{
    return m_context.Separator ? m_context.Separator() : '.';
}

void SettingsEntryRules::ShowError(const QString &Text) const
{
    if (m_context.Ui)
        m_context.Ui->ShowError(Text);
}

LeaveContext SettingsEntryRules::CurrentLeaveContext() const
{
    // The context is read from the window on each call, so a new weigh mode or capacity is seen by
    // the next leave check.
    LeaveContext c;
    c.DisplayDecimals = Decimals();
    c.Separator = Separator();
    // Modes 1 and 2 ("Dual Range", "Dual Interval") weigh up to range 2.
    if (const auto *mode = m_root->findChild<QComboBox *>(QStringLiteral("CBxWeighMode")))
        c.DualMode = mode->currentIndex() == 1 || mode->currentIndex() == 2;
    if (const auto *fs1 = m_root->findChild<QLineEdit *>(QStringLiteral("EdtFS1")))
        c.Capacity1 = fs1->text();
    if (const auto *fs2 = m_root->findChild<QLineEdit *>(QStringLiteral("EdtFs2")))
        c.Capacity2 = fs2->text();
    return c;
}

bool SettingsEntryRules::LeaveEdit(QLineEdit *Edit)
{
    if (!Edit)
        return true;
    const EntryField *field = FindEntryField(Edit->objectName());
    // An edit without an entry-field rule gets only the bounds check, and its text is never
    // changed.
    if (!field) {
        const QString error = CheckFieldBounds(Edit->objectName(), Edit->text(), CurrentLeaveContext());
        if (error.isEmpty())
            return true;
        ShowError(error);
        return false;
    }
    const LeaveResult r = LeaveField(*field, Edit->text(), CurrentLeaveContext());
    // The text is set only when the tidied text differs, so an unchanged field emits no
    // textChanged.
    if (r.Text != Edit->text())
        Edit->setText(r.Text);
    if (r.Error.isEmpty())
        return true;
    ShowError(r.Error);
    return false;
}

bool SettingsEntryRules::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    // Returning false lets the control handle every other event as usual.
    if (type != QEvent::KeyPress && type != QEvent::FocusOut)
        return false;
    // (During a control's destruction the casts fail and nothing runs.)
    if (auto *edit = qobject_cast<QLineEdit *>(Watched)) {
        const EntryField *field = FindEntryField(edit->objectName());
        if (type == QEvent::KeyPress)
            return field && EditKeyPress(edit, *field, static_cast<QKeyEvent *>(Event));
        // Leaving for another control of the window, not the window losing
        // activation (a message box, a menu).
        if (IsFocusMoveWithinWindow(static_cast<QFocusEvent *>(Event)->reason()))
            LeaveEdit(edit);
        return false;
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(Watched); memo && type == QEvent::KeyPress)
        return MemoKeyPress(memo, static_cast<QKeyEvent *>(Event));
    return false;
}

bool SettingsEntryRules::EditKeyPress(QLineEdit *Edit, const EntryField &Field, QKeyEvent *Key)
{
    // A text field swallows a key only when it would type a character that cannot be sent.
    if (!IsNumeric(Field)) {
        const QString text = Key->text();
        return std::any_of(text.begin(), text.end(), Unsendable);
    }
    if (IsEnter(Key)) {
        // Enter replaces the text with its tidied form for the current decimals and separator, and
        // the key is swallowed.
        Edit->setText(EnterText(Field, Edit->text(), Decimals(), Separator()));
        return true;
    }
    return RefusedByNumericFilter(Key->text());
}

bool SettingsEntryRules::MemoKeyPress(QPlainTextEdit *Memo, QKeyEvent *Key)
{
    const QString text = Key->text();
    if (text.isEmpty())
        return false;
    if (std::any_of(text.begin(), text.end(), Unsendable))
        return true;
    // The length of the line the cursor is in, which HeaderKeyRefused weighs against the typed
    // character.
    const int lineLength = int(Memo->textCursor().block().text().size());
    if (!HeaderKeyRefused(text.at(0), lineLength))
        return false;
    if (m_context.Ui)
        m_context.Ui->ShowMessage(HeaderFullMessage);
    return true;
}

void SettingsEntryRules::MemoChanged(QPlainTextEdit *Memo)
{
    // removeSelectedText below emits textChanged again. The flag stops that nested call from
    // trimming as well.
    if (m_trimmingMemo)
        return;
    m_trimmingMemo = true;
    while (Memo->document()->blockCount() > HeaderMaxLines) {
        // The last line goes with the line break before it.
        QTextCursor c(Memo->document());
        c.movePosition(QTextCursor::End);
        // Selecting from the end back to the start of the last block, and then one more character,
        // takes the line break too. Each pass therefore lowers blockCount by one.
        c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        if (m_context.Ui)
            m_context.Ui->ShowMessage(HeaderFullMessage);
    }
    m_trimmingMemo = false;
}

void SettingsEntryRules::AutoTypeChosen(QComboBox *Combo, int Index)
{
    // AllowedAutoPortType returns Index for an allowed type. Otherwise the combo goes back to
    // AutoLowIndex; setCurrentIndex does not emit activated, so this does not run again.
    if (AllowedAutoPortType(Index) == Index)
        return;
    ShowError(AutoPortTypeMessage);
    Combo->setCurrentIndex(AutoLowIndex);
}
