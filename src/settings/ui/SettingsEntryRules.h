// The entry rules of the editor's fields put on the controls: numeric key
// filters, Enter tidying the number, the checks when a field is left, the
// header memo's size and the TCP.IN.2 type. The controls are found by object
// name under a root widget; those that are not there are skipped, so one page
// or the whole window can carry the rules.
#pragma once

#include <QObject>
#include <functional>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class UserInteraction;
struct EntryField;
struct LeaveContext;

// What the rules need from the window.
struct EntryRulesContext
{
    // The decimals selected for the display; without it, the selection of a
    // "CBxDP" under the root (0 when there is none).
    std::function<int()> Decimals;
    // The chosen decimal separator ('.' without it).
    std::function<char()> Separator;
    // Where the messages go: errors as error boxes, the header memo's as
    // information. Without it nothing is shown.
    UserInteraction *Ui = nullptr;
};

class SettingsEntryRules : public QObject
{
    Q_OBJECT
public:
    SettingsEntryRules(QWidget *Root, EntryRulesContext Context);

    void SetContext(EntryRulesContext Context) { m_context = std::move(Context); }

    // Runs the leave check of Edit (tidying its text and showing what is
    // wrong), as when the focus leaves it. False when a message was shown.
    bool LeaveEdit(QLineEdit *Edit);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool EditKeyPress(QLineEdit *Edit, const EntryField &Field, QKeyEvent *Key);
    bool MemoKeyPress(QPlainTextEdit *Memo, QKeyEvent *Key);
    void MemoChanged(QPlainTextEdit *Memo);
    void AutoTypeChosen(QComboBox *Combo, int Index);
    int Decimals() const;
    char Separator() const;
    LeaveContext CurrentLeaveContext() const;
    void ShowError(const QString &Text) const;

    QWidget *m_root;
    EntryRulesContext m_context;
    bool m_trimmingMemo = false;
};

// Puts the rules on the controls under Root that have them; the rules object
// is a child of Root. Its context can be set later (SetContext).
SettingsEntryRules *InstallEntryRules(QWidget *Root, EntryRulesContext Context = {});

// True when a key whose text is KeyText must be swallowed by a numeric
// field: it types a character other than a digit, sign, separator or blank.
// Keys that type nothing (editing keys, Delete, shortcuts) pass.
bool RefusedByNumericFilter(const QString &KeyText);

// Runs the leave check of Control when it is an edit with rules installed
// above it (the setpoint edits before their tab changes). False when a
// message was shown; true otherwise.
bool CheckFieldOnLeave(QWidget *Control);
