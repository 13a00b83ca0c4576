// The mimic control: a picture of the indicator's face that fills the control,
// with a display rectangle (in thousandths of the control's size) where the
// live display is drawn. The picture is the control's canvas; painting shows it.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class PanelKeys;

// The display rectangle in pixels of a control of size Control; Left and Width
// are thousandths of its width, Top and Height of its height (truncating).
QRect MimicDisplayRect(QSize Control, int Left, int Top, int Width, int Height);

class PanelPicture : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int LCDLeft READ LCDLeft WRITE SetLCDLeft)
    Q_PROPERTY(int LCDTop READ LCDTop WRITE SetLCDTop)
    Q_PROPERTY(int LCDWidth READ LCDWidth WRITE SetLCDWidth)
    Q_PROPERTY(int LCDHeight READ LCDHeight WRITE SetLCDHeight)

public:
    explicit PanelPicture(QWidget *Parent = nullptr);

    int LCDLeft() const { return m_lcdLeft; }
    int LCDTop() const { return m_lcdTop; }
    int LCDWidth() const { return m_lcdWidth; }
    int LCDHeight() const { return m_lcdHeight; }
    void SetLCDLeft(int Value) { m_lcdLeft = Value; }
    void SetLCDTop(int Value) { m_lcdTop = Value; }
    void SetLCDWidth(int Value) { m_lcdWidth = Value; }
    void SetLCDHeight(int Value) { m_lcdHeight = Value; }

    // The display rectangle in pixels at the control's present size.
    QRect DisplayRect() const;

    // Draws the live display into the picture.
    virtual void UpdateDisplay() = 0;

    // The picture: the face and everything drawn on it, as shown.
    QImage &Picture() { return m_picture; }
    const QImage &Picture() const { return m_picture; }

    // The key map handler that receives this control's mouse-button events
    // (any button); none by default.
    void SetMouseTarget(PanelKeys *Target) { m_mouseTarget = Target; }
    PanelKeys *MouseTarget() const { return m_mouseTarget; }

    // A control that ignores clicks shows the display only (the Calibration page).
    void SetIgnoreClicks(bool Ignore) { m_ignoreClicks = Ignore; }
    bool IgnoreClicks() const { return m_ignoreClicks; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

    QImage m_picture;
    // The face picture as read, the face alone as drawn into the picture, and
    // the face drawn at the device pixel ratio painted at last (made on the
    // first paint at a ratio above 1). Painting then shows the sharp face
    // where the picture still holds the plain face, and the picture where
    // something is drawn on it (display, held key).
    QImage m_face;
    QImage m_plainFace;
    QImage m_sharpFace;
    // Draws Face into the picture (filling it) and keeps it for sharp painting.
    void SetFace(const QImage &Face);
    // Forgets the face (none, or a picture about to be drawn again).
    void ClearFace();

private:
    int m_lcdLeft = 0;
    int m_lcdTop = 0;
    int m_lcdWidth = 0;
    int m_lcdHeight = 0;
    PanelKeys *m_mouseTarget = nullptr;
    bool m_ignoreClicks = false;
};
