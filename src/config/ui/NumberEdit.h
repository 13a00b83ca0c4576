// NumberEdit: a single-line edit for a number. It lets through only the
// characters of a number, shows its text in the valid colour while the value is
// valid and in the error colour while it is not, and keeps the focus until the
// value is valid, except towards a control tagged with its cancel tag (a Cancel
// button).
#pragma once

#include <QColor>
#include <QLineEdit>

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

    // The range of dtFloat, each end in or out of it (default 0 to 1000, both
    // ends in).
    void SetRealRange(double Min, double Max, bool MinInclusive = true, bool MaxInclusive = true);
    double RealMinimum() const { return m_minReal; }
    double RealMaximum() const { return m_maxReal; }
    bool MinimumInclusive() const { return m_minInclusive; }
    bool MaximumInclusive() const { return m_maxInclusive; }
    // The range of dtInteger, both ends in (default 0 to 1000).
    void SetRange(int Min, int Max);
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // The text colours of a valid and of an invalid value.
    void SetColours(const QColor &Valid, const QColor &Error);
    QColor ValidColour() const { return m_validColour; }
    QColor ErrorColour() const { return m_errorColour; }
    // The tag of the control the focus may go to with an invalid value.
    void SetCancelTag(int Tag) { m_cancelTag = Tag; }
    int CancelTag() const { return m_cancelTag; }

    bool IsValid() const { return m_valid; }
    bool IsLoaded() const { return m_loaded; }

    // The text as a number, or RealMinimum() when it is not one.
    double GetFloat() const;
    // Runs the check on the present text; true when valid.
    bool Check();

    // The character filter of dtFloat: backspace, digits, the locale's decimal
    // separator, '+', '-', 'e' and 'E'.
    static bool AcceptsFloatChar(QChar C);

signals:
    // A check found the value invalid.
    void valueInvalid();
    // The text changed after the load (and was checked).
    void valueChanged();
    // The focus left with a valid value.
    void leftValid();
    // The focus was held back for an invalid value; emitted once the focus
    // change is over, so that a message box does not open inside it.
    void leftInvalid();
    // Enter or Return was pressed in the edit.
    void enterPressed();
    // A character the filter let through was typed (backspace included).
    void characterTyped(QChar C);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    void TextChanged();
    void SetTextColour(const QColor &Colour);

    NumberKind m_editType = dtFloat;
    double m_minReal = 0;
    double m_maxReal = 1000;
    bool m_minInclusive = true;
    bool m_maxInclusive = true;
    int m_min = 0;
    int m_max = 1000;
    QColor m_validColour = Qt::black;
    QColor m_errorColour = Qt::red;
    int m_cancelTag = DefaultCancelTag;
    bool m_valid = true;
    bool m_loaded = false;
};
