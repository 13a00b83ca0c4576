#include "session/ui/PasscodeDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

PasscodeDialog::PasscodeDialog(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmPasscode"));
    setWindowTitle(QStringLiteral("Enter Passcode"));

    EdtPasscode = new QLineEdit(this);
    EdtPasscode->setObjectName(QStringLiteral("EdtPasscode"));
    EdtPasscode->setMaxLength(6);
    EdtPasscode->setEchoMode(QLineEdit::Password);
    EdtPasscode->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // Pasted text obeys the same rule as typed text.
    EdtPasscode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}")), EdtPasscode));
    EdtPasscode->installEventFilter(this);
    EdtPasscode->setMinimumWidth(200);

    LblPasscode = new QLabel(QStringLiteral("Passcode:"), this);
    LblPasscode->setObjectName(QStringLiteral("LblPasscode"));
    LblPasscode->setBuddy(EdtPasscode);

    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 12);
    auto *field = new QHBoxLayout;
    field->addWidget(LblPasscode);
    field->addWidget(EdtPasscode, 1);
    main->addLayout(field);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

bool PasscodeDialog::EdtPasscodeKeyPress(QChar Key)
{
    return Key.unicode() < 32 || (Key >= u'0' && Key <= u'9');
}

bool PasscodeDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EdtPasscode && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const QString t = k->text();
        if (t.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && !EdtPasscodeKeyPress(t.at(0)))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

std::optional<QByteArray> PasscodeDialog::Ask()
{
    EdtPasscode->clear();
    EdtPasscode->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return EdtPasscode->text().toLatin1();
}
