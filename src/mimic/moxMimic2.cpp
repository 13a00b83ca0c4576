#include "mimic/moxMimic2.h"

#include "mimic/moxButton2.h"

#include <QMouseEvent>
#include <QPainter>

QRect MimicDisplayRect(QSize Control, int Left, int Top, int Width, int Height)
{
    const qint64 w = Control.width();
    const qint64 h = Control.height();
    return QRect(int(w * Left / 1000), int(h * Top / 1000), int(Width * w / 1000),
                 int(Height * h / 1000));
}

TMoxMimic::TMoxMimic(QWidget *Parent)
    : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The control takes whatever room its page gives it; the page keeps the
    // face's proportions.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(100, 100);
}

QRect TMoxMimic::DisplayRect() const
{
    return MimicDisplayRect(size(), FLCDLeft, FLCDTop, FLCDWidth, FLCDHeight);
}

void TMoxMimic::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    const QRect area = Event->rect();
    if (!FPicture.isNull())
        p.drawImage(area.topLeft(), FPicture, area);
    // Whatever the picture does not cover (before the first face, or while the
    // control grows) shows the window's background.
    const QRegion rest = QRegion(area) - QRegion(FPicture.rect());
    for (const QRect &r : rest)
        p.fillRect(r, palette().window());
}

void TMoxMimic::mousePressEvent(QMouseEvent *Event)
{
    if (FIgnoreClicks || !FMouseTarget)
        return QWidget::mousePressEvent(Event);
    const QPoint at = Event->position().toPoint();
    FMouseTarget->MouseDown(at.x(), at.y());
}

void TMoxMimic::mouseReleaseEvent(QMouseEvent *Event)
{
    if (FIgnoreClicks || !FMouseTarget)
        return QWidget::mouseReleaseEvent(Event);
    FMouseTarget->MouseUp();
}

void TMoxMimic::mouseMoveEvent(QMouseEvent *Event)
{
    // Moving with a key held changes nothing: the key stays pressed until the
    // button is released or the long press releases it.
    if (FIgnoreClicks || !FMouseTarget)
        QWidget::mouseMoveEvent(Event);
}
