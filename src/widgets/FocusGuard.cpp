#include "widgets/FocusGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Swallows the one mouse press that is being delivered to its widget, then
// removes itself; it is removed at the next pass of the event loop anyway, so
// that it can never eat a later click.
class SwallowPress : public QObject
{
public:
    explicit SwallowPress(QWidget *Target) : QObject(Target)
    {
        Target->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Watched->removeEventFilter(this);
            deleteLater();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool IsFocusMoveWithinWindow(Qt::FocusReason Reason)
{
    switch (Reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

void HoldFocus(QWidget *Keep, QWidget *Target)
{
    if (!Keep)
        return;
    if (Target && Target != Keep && QGuiApplication::mouseButtons() != Qt::NoButton)
        new SwallowPress(Target);
    Keep->setFocus(Qt::OtherFocusReason);
}
