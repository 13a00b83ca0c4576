#include "mimic/PanelPicture.h"

#include "mimic/PanelKeys.h"

#include <QMouseEvent>
#include <QPainter>

QRect MimicDisplayRect(QSize Control, int Left, int Top, int Width, int Height)
{
    const qint64 w = Control.width();
    const qint64 h = Control.height();
    return QRect(int(w * Left / 1000), int(h * Top / 1000), int(Width * w / 1000),
                 int(Height * h / 1000));
}

PanelPicture::PanelPicture(QWidget *Parent)
    : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The control takes whatever room its page gives it; the page keeps the
    // face's proportions.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(100, 100);
}

QRect PanelPicture::DisplayRect() const
{
    return MimicDisplayRect(size(), m_lcdLeft, m_lcdTop, m_lcdWidth, m_lcdHeight);
}

void PanelPicture::SetFace(const QImage &Face)
{
    ClearFace();
    if (m_picture.isNull() || Face.isNull())
        return;
    {
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(m_picture.rect(), Face);
    }
    m_face = Face;
    m_plainFace = m_picture.copy();
}

void PanelPicture::ClearFace()
{
    m_face = QImage();
    m_plainFace = QImage();
    m_sharpFace = QImage();
}

void PanelPicture::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    const QRect area = Event->rect();
    const QRect shown = area & m_picture.rect();
    // The device pixels per pixel of the surface painted on (the screen's, or
    // an image's that the control renders into).
    const QTransform device = p.deviceTransform();
    const qreal ratio = device.isScaling() && !device.isRotating() ? device.m11() : 1.0;
    const bool sharp = ratio > 1.0 && !m_face.isNull() && m_plainFace.size() == m_picture.size() && !shown.isEmpty();
    if (sharp) {
        const QSize sharpSize = (QSizeF(m_picture.size()) * ratio).toSize();
        if (m_sharpFace.size() != sharpSize || m_sharpFace.devicePixelRatio() != ratio) {
            m_sharpFace = QImage(sharpSize, QImage::Format_RGB32);
            QPainter face(&m_sharpFace);
            face.setRenderHint(QPainter::SmoothPixmapTransform);
            face.drawImage(m_sharpFace.rect(), m_face);
            face.end();
            m_sharpFace.setDevicePixelRatio(ratio);
        }
        // The sharp face, then what is drawn on the picture (the pixels that
        // differ from the plain face) at the picture's own resolution.
        p.drawImage(QRectF(shown), m_sharpFace,
                    QRectF(QPointF(shown.topLeft()) * ratio, QSizeF(shown.size()) * ratio));
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        bool any = false;
        for (int y = 0; y < shown.height(); ++y) {
            const auto *picture = reinterpret_cast<const QRgb *>(m_picture.constScanLine(shown.top() + y)) + shown.left();
            const auto *plain = reinterpret_cast<const QRgb *>(m_plainFace.constScanLine(shown.top() + y)) + shown.left();
            auto *out = reinterpret_cast<QRgb *>(drawn.scanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                const bool differs = picture[x] != plain[x];
                out[x] = differs ? (picture[x] | 0xff000000u) : 0u;
                any = any || differs;
            }
        }
        if (any)
            p.drawImage(shown.topLeft(), drawn);
    } else if (!m_picture.isNull()) {
        p.drawImage(area.topLeft(), m_picture, area);
    }
    // Whatever the picture does not cover (before the first face, or while the
    // control grows) shows the window's background.
    const QRegion rest = QRegion(area) - QRegion(m_picture.rect());
    for (const QRect &r : rest)
        p.fillRect(r, palette().window());
}

void PanelPicture::mousePressEvent(QMouseEvent *Event)
{
    if (m_ignoreClicks || !m_mouseTarget)
        return QWidget::mousePressEvent(Event);
    const QPoint at = Event->position().toPoint();
    m_mouseTarget->MouseDown(at.x(), at.y());
}

void PanelPicture::mouseReleaseEvent(QMouseEvent *Event)
{
    if (m_ignoreClicks || !m_mouseTarget)
        return QWidget::mouseReleaseEvent(Event);
    m_mouseTarget->MouseUp();
}

void PanelPicture::mouseMoveEvent(QMouseEvent *Event)
{
    // Moving with a key held changes nothing: the key stays pressed until the
    // button is released or the long press releases it.
    if (m_ignoreClicks || !m_mouseTarget)
        QWidget::mouseMoveEvent(Event);
}
