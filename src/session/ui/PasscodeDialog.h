// PasscodeDialog: asks for the indicator's passcode, up to six digits, each
// shown as "*". Made once at start-up and reused for every write.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class PasscodeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasscodeDialog(QWidget *Parent = nullptr);

    // Lets control characters (backspace, Enter) and the digits 0 to 9
    // through; every other character is swallowed.
    static bool EdtPasscodeKeyPress(QChar Key);

    // Empties the field, shows the dialog modally and gives the entered text,
    // or nothing on Cancel.
    std::optional<QByteArray> Ask();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QLabel *m_passcodeLabel;
    QLineEdit *m_passcodeEdit;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};
