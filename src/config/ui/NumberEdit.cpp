#include "config/ui/NumberEdit.h"

#include "widgets/FocusGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QTimer>

int ControlTag(const QWidget *Control)
{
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
    setText(InitialText);
    // An empty initial text makes no change; the control still counts as loaded.
    m_loaded = true;
}

void NumberEdit::SetEditType(NumberKind Type)
{
    m_editType = Type;
    if (m_loaded)
        Check();
}

bool NumberEdit::AcceptsFloatChar(QChar C)
{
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
    return ok ? v : MinReal;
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
            if (MaxInclusive ? v > MaxReal : v >= MaxReal)
                valid = false;
            if (MinInclusive ? v < MinReal : v <= MinReal)
                valid = false;
        }
        break;
    }
    case dtInteger: {
        bool ok = false;
        const int v = QLocale().toInt(text(), &ok);
        valid = ok && v >= Min && v <= Max;
        break;
    }
    case dtString:
    case dtPrintable:
    case dtFilename:
        valid = true;
        break;
    }
    if (valid) {
        SetTextColour(ColorOK);
        m_valid = true;
    } else {
        SetTextColour(ColorError);
        m_valid = false;
        if (OnDataError)
            OnDataError(this);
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
    if (OnChange)
        OnChange(this);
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
    if (c == u'\r' || c == u'\n') {
        if (OnEnterKeyPress)
            OnEnterKeyPress(this);
        Event->accept();
        return;
    }
    if (c == QChar(27)) { // Escape belongs to the dialog
        QLineEdit::keyPressEvent(Event);
        return;
    }
    if (c == QChar(8) || Event->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(Event);
        if (OnKeyPress)
            OnKeyPress(this, c);
        return;
    }
    if (m_editType == dtFloat && !AcceptsFloatChar(c)) {
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
    if (OnKeyPress)
        OnKeyPress(this, c);
}

void NumberEdit::focusOutEvent(QFocusEvent *Event)
{
    QLineEdit::focusOutEvent(Event);
    if (!IsFocusMoveWithinWindow(Event->reason()))
        return;
    if (Check()) {
        if (OnExit)
            OnExit(this);
        return;
    }
    QWidget *next = QApplication::focusWidget();
    if (next && next != this && ControlTag(next) == CancelTag)
        return; // towards Cancel: let the focus go without a word
    HoldFocus(this, next);
    if (OnExitError) {
        // Reported once the focus change is over, so that a message box does
        // not open inside it.
        QPointer<NumberEdit> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->OnExitError)
                self->OnExitError(self);
        });
    }
}
