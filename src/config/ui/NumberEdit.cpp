/*
 * A line edit that checks its text as a number of a chosen kind and shows the result by text
 * colour, plus helpers keeping an integer "Tag" in a widget property. Each text change after
 * loading runs Check, which sets m_valid, recolours the text and emits valueInvalid on failure,
 * followed by valueChanged. Key presses filter characters for float fields and report Enter.
 * Leaving the field for another in the same window checks again; when invalid, the focus is held
 * unless it moves to the control tagged m_cancelTag.
 */
#include "config/ui/NumberEdit.h"

#include "widgets/FocusGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <QTimer>

int ControlTag(const QWidget *Control)
{
    // A null control, a missing property or a non-integer one reads as 0.
    return Control ? Control->property("Tag").toInt() : 0;
}

void SetControlTag(QWidget *Control, int Tag)
{
    if (Control)
        Control->setProperty("Tag", Tag);
}

NumberEdit::NumberEdit(const QString &InitialText, QWidget *Parent) : QLineEdit(Parent)
{
    connect(this, &QLineEdit::textChanged, this, &NumberEdit::TextChanged);
    // A non-empty text fires TextChanged while not yet loaded, so the initial text is neither
    // checked nor reported.
    setText(InitialText);
    // An empty initial text makes no change; the control still counts as loaded.
    m_loaded = true;
}

void NumberEdit::SetEditType(NumberKind Type)
{
    m_editType = Type;
    // A kind change rechecks the current text at once with the new kind.
    if (m_loaded)
        Check();
}

void NumberEdit::SetRealRange(double Min, double Max, bool MinInclusive, bool MaxInclusive)
{
    // Bounds are only stored; the text is not rechecked until the next change or Check.
    m_minReal = Min;
    m_maxReal = Max;
    m_minInclusive = MinInclusive;
    m_maxInclusive = MaxInclusive;
}

void NumberEdit::SetRange(int Min, int Max)
{
    m_min = Min;
    m_max = Max;
}

void NumberEdit::SetColours(const QColor &Valid, const QColor &Error)
{
    m_validColour = Valid;
    m_errorColour = Error;
}

bool NumberEdit::AcceptsFloatChar(QChar C)
{
    // Backspace (character 8) passes, and only the first character of the locale's decimal point
    // is compared; signs and exponent are accepted anywhere, leaving whole-number validity to
    // Check.
    if (C == QChar(8) || (C >= u'0' && C <= u'9'))
        return true;
    if (C == u'+' || C == u'-' || C == u'e' || C == u'E')
        return true;
    return C == QLocale().decimalPoint().at(0);
}

double NumberEdit::GetFloat() const
{
    bool ok = false;
    const double v = QLocale().toDouble(text(), &ok);
    // Text that does not parse gives the lower bound, not zero.
    return ok ? v : m_minReal;
}

bool NumberEdit::Check()
{
    bool valid = false;
    switch (m_editType) {
    case dtFloat: {
        bool ok = false;
        const double v = QLocale().toDouble(text(), &ok);
        valid = ok;
        if (ok) {
            // Each bound is open or closed by its flag: with 0..10, MinInclusive false and
            // MaxInclusive true, "0" fails, "0.001" and "10" pass.
            if (m_maxInclusive ? v > m_maxReal : v >= m_maxReal)
                valid = false;
            if (m_minInclusive ? v < m_minReal : v <= m_minReal)
                valid = false;
        }
        break;
    }
    case dtInteger: {
        bool ok = false;
        const int v = QLocale().toInt(text(), &ok);
        // The integer range is inclusive at both ends.
        valid = ok && v >= m_min && v <= m_max;
        break;
    }
    case dtString:
    case dtPrintable:
    case dtFilename:
        // Text kinds accept any text, the empty one included.
        valid = true;
        break;
    }
    if (valid) {
        SetTextColour(m_validColour);
        m_valid = true;
    } else {
        SetTextColour(m_errorColour);
        m_valid = false;
        // Emitted on every failed check, repeats included.
        emit valueInvalid();
    }
    return valid;
}

void NumberEdit::SetTextColour(const QColor &Colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, Colour);
    setPalette(p);
}

void NumberEdit::TextChanged()
{
    if (!m_loaded) {
        m_loaded = true;
        return;
    }
    Check();
    emit valueChanged();
}

void NumberEdit::keyPressEvent(QKeyEvent *Event)
{
    const QString t = Event->text();
    // Shortcuts (copy, paste, select all) and keys without a character
    // (arrows, Delete, Home) are not typed characters.
    if (t.size() != 1 || (Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    const QChar c = t.at(0);
    // Enter is consumed here and not handed to the line edit; enterPressed is emitted instead.
    if (c == u'\r' || c == u'\n') {
        emit enterPressed();
        Event->accept();
        return;
    }
    if (c == QChar(27)) { // Escape belongs to the dialog
        QLineEdit::keyPressEvent(Event);
        return;
    }
    // Backspace is passed on and reported for every kind, float included.
    if (c == QChar(8) || Event->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(Event);
        emit characterTyped(c);
        return;
    }
    // Rejected characters are accepted as handled, so they neither enter the text nor go on to the
    // parent.
    if (m_editType == dtFloat && !AcceptsFloatChar(c)) {
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
    emit characterTyped(c);
}

void NumberEdit::focusOutEvent(QFocusEvent *Event)
{
    QLineEdit::focusOutEvent(Event);
    // A focus loss that IsFocusMoveWithinWindow does not count as a move within the window passes
    // without a check.
    if (!IsFocusMoveWithinWindow(Event->reason()))
        return;
    if (Check()) {
        emit leftValid();
        return;
    }
    // The widget the focus is moving to, checked against the Cancel tag.
    QWidget *next = QApplication::focusWidget();
    if (next && next != this && ControlTag(next) == m_cancelTag)
        return; // towards Cancel: let the focus go without a word
    HoldFocus(this, next);
    // Reported once the focus change is over, so that a message box does not
    // open inside it.
    QTimer::singleShot(0, this, &NumberEdit::leftInvalid);
}
