// Keeping the focus in a field whose value is not acceptable.
//
// A field that refuses to be left gives the focus back to itself while the
// focus moves away. When a mouse press moved the focus (a click on a button),
// that press must not act either, as if the button had never been reached.
#pragma once

#include <QFocusEvent>

class QWidget;

// True when a focus-out of this reason is the person moving to another control
// of the same window (mouse, Tab, shortcut), not the window losing activation.
bool IsFocusMoveWithinWindow(Qt::FocusReason Reason);

// Gives the focus back to Keep after it has moved to Target (Target may be
// null). When a mouse button is down, the press on its way to Target is
// swallowed, so a button clicked to leave Keep does not act.
void HoldFocus(QWidget *Keep, QWidget *Target);
