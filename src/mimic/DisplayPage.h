// The Display page: the front-panel mimic at the face's
// proportion, at the top of the page, with the filler panel "pnlDispFill"
// taking the rest below it. A page too short for the proportion letterboxes
// the mimic (narrower, centred across) instead of asking the window to grow.
#pragma once

#include <QWidget>

class QFrame;
class FrontPanel;
class UserInteraction;

class DisplayPage : public QWidget
{
    Q_OBJECT
public:
    explicit DisplayPage(QWidget *Parent = nullptr);

    // Makes the mimic with its files; its file errors go to Errors.
    void CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                     const QString &DisplayMap, const QString &KeyMap);

    // The mimic's place in a page of Size: as wide as the page when the
    // proportion's height fits, otherwise as high as the page and centred.
    static QRect MimicRect(const QSize &Size);

    // The front-panel mimic (null until CreateMimic): the window feeds its
    // display and takes its key presses.
    FrontPanel *Mimic() const { return m_mimic; }

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void LayOut();

    FrontPanel *m_mimic = nullptr;
    QFrame *m_fillPanel;
};
