/*
 * A modal dialog asks for a passcode of up to six digits and shows it masked. Ask empties and
 * focuses the field, runs the dialog, and returns the typed text on Ok or no value on Cancel. The
 * event filter drops typed characters that are not digits, and a validator holds pasted text to
 * the same rule.
 */
#include "session/ui/PasscodeDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// With only the title hint added to the customize hint, the title bar shows without the usual
// window buttons.
PasscodeDialog::PasscodeDialog(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmPasscode"));
    setWindowTitle(QStringLiteral("Enter Passcode"));

    m_passcodeEdit = new QLineEdit(this);
    m_passcodeEdit->setObjectName(QStringLiteral("passcodeEdit"));
    m_passcodeEdit->setMaxLength(6);
    m_passcodeEdit->setEchoMode(QLineEdit::Password);
    m_passcodeEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // Pasted text obeys the same rule as typed text.
    m_passcodeEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_passcodeEdit));
    m_passcodeEdit->installEventFilter(this);
    m_passcodeEdit->setMinimumWidth(200);

    m_passcodeLabel = new QLabel(QStringLiteral("Passcode:"), this);
    m_passcodeLabel->setObjectName(QStringLiteral("passcodeLabel"));
    m_passcodeLabel->setBuddy(m_passcodeEdit);

    m_okButton = new QPushButton(QStringLiteral("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Pressing Enter in the field accepts the dialog.
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 12);
    auto *field = new QHBoxLayout;
    field->addWidget(m_passcodeLabel);
    field->addWidget(m_passcodeEdit, 1);
    main->addLayout(field);
    main->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

bool PasscodeDialog::EdtPasscodeKeyPress(QChar Key)
{
    // Control characters such as backspace pass, so editing keys still work; a letter like 'a' is
    // refused.
    return Key.unicode() < 32 || (Key >= u'0' && Key <= u'9');
}

bool PasscodeDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == m_passcodeEdit && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const QString t = k->text();
        // Keys with empty text, such as arrows, and Ctrl or Meta combinations such as paste pass;
        // the validator checks what a paste brings.
        if (t.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && !EdtPasscodeKeyPress(t.at(0)))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

std::optional<QByteArray> PasscodeDialog::Ask()
{
    // A reused dialog does not offer the last passcode again.
    m_passcodeEdit->clear();
    m_passcodeEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Ok on an empty field gives an empty array, not an empty optional.
    return m_passcodeEdit->text().toLatin1();
}
