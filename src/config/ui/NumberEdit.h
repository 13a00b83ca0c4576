// NumberEdit: a single-line edit for a number. It lets through only the
// characters of a number, shows its text in ColorOK while the value is valid
// and in ColorError while it is not, and keeps the focus until the value is
// valid, except towards a control tagged CancelTag (a Cancel button).
#pragma once

#include <QColor>
#include <QLineEdit>
#include <functional>

enum NumberKind { dtFloat, dtInteger, dtString, dtPrintable, dtFilename };

// The integer tag of a control (0 when none was set), kept as the widget
// property "Tag".
int ControlTag(const QWidget *Control);
void SetControlTag(QWidget *Control, int Tag);

class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int DefaultCancelTag = 1234567890;

    // InitialText is the text the control is made with; setting it counts as
    // the load, so the check runs from the next change on.
    explicit NumberEdit(const QString &InitialText = QString(), QWidget *Parent = nullptr);

    NumberKind editType() const { return m_editType; }
    void SetEditType(NumberKind Type);

    double MinReal = 0;
    double MaxReal = 1000;
    bool MinInclusive = true;
    bool MaxInclusive = true;
    int Min = 0;
    int Max = 1000;
    QColor ColorOK = Qt::black;
    QColor ColorError = Qt::red;
    int CancelTag = DefaultCancelTag;

    std::function<void(NumberEdit *)> OnDataError;
    std::function<void(NumberEdit *)> OnExitError;
    std::function<void(NumberEdit *)> OnExit;
    std::function<void(NumberEdit *)> OnChange;
    std::function<void(NumberEdit *)> OnEnterKeyPress;
    // The edit's own key-press event, for characters the filter let through.
    std::function<void(NumberEdit *, QChar)> OnKeyPress;

    bool IsValid() const { return m_valid; }
    bool IsLoaded() const { return m_loaded; }

    // The text as a number, or MinReal when it is not one.
    double GetFloat() const;
    // Runs the check on the present text; true when valid.
    bool Check();

    // The character filter of dtFloat: backspace, digits, the locale's decimal
    // separator, '+', '-', 'e' and 'E'.
    static bool AcceptsFloatChar(QChar C);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    void TextChanged();
    void SetTextColour(const QColor &Colour);

    NumberKind m_editType = dtFloat;
    bool m_valid = true;
    bool m_loaded = false;
};
