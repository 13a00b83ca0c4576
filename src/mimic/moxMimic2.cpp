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

void TMoxMimic::SetFace(const QImage &Face)
{
    ClearFace();
    if (FPicture.isNull() || Face.isNull())
        return;
    {
        QPainter p(&FPicture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(FPicture.rect(), Face);
    }
    FFace = Face;
    FPlainFace = FPicture.copy();
}

void TMoxMimic::ClearFace()
{
    FFace = QImage();
    FPlainFace = QImage();
    FSharpFace = QImage();
}

void TMoxMimic::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    const QRect area = Event->rect();
    const QRect shown = area & FPicture.rect();
    // The device pixels per pixel of the surface painted on (the screen's, or
    // an image's that the control renders into).
    const QTransform device = p.deviceTransform();
    const qreal ratio = device.isScaling() && !device.isRotating() ? device.m11() : 1.0;
    const bool sharp = ratio > 1.0 && !FFace.isNull() && FPlainFace.size() == FPicture.size() && !shown.isEmpty();
    if (sharp) {
        const QSize sharpSize = (QSizeF(FPicture.size()) * ratio).toSize();
        if (FSharpFace.size() != sharpSize || FSharpFace.devicePixelRatio() != ratio) {
            FSharpFace = QImage(sharpSize, QImage::Format_RGB32);
            QPainter face(&FSharpFace);
            face.setRenderHint(QPainter::SmoothPixmapTransform);
            face.drawImage(FSharpFace.rect(), FFace);
            face.end();
            FSharpFace.setDevicePixelRatio(ratio);
        }
        // The sharp face, then what is drawn on the picture (the pixels that
        // differ from the plain face) at the picture's own resolution.
        p.drawImage(QRectF(shown), FSharpFace,
                    QRectF(QPointF(shown.topLeft()) * ratio, QSizeF(shown.size()) * ratio));
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        bool any = false;
        for (int y = 0; y < shown.height(); ++y) {
            const auto *picture = reinterpret_cast<const QRgb *>(FPicture.constScanLine(shown.top() + y)) + shown.left();
            const auto *plain = reinterpret_cast<const QRgb *>(FPlainFace.constScanLine(shown.top() + y)) + shown.left();
            auto *out = reinterpret_cast<QRgb *>(drawn.scanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                const bool differs = picture[x] != plain[x];
                out[x] = differs ? (picture[x] | 0xff000000u) : 0u;
                any = any || differs;
            }
        }
        if (any)
            p.drawImage(shown.topLeft(), drawn);
    } else if (!FPicture.isNull()) {
        p.drawImage(area.topLeft(), FPicture, area);
    }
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
