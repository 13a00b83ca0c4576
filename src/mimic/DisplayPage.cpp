/*
 * Places the front-panel mimic at the top of the Display page, sized by MimicRect, and the filler
 * frame in the rest below it. Each resize redoes both, and before CreateMimic only the filler is
 * placed.
 */
#include "mimic/DisplayPage.h"

#include "mimic/PageMimic.h"
#include "mimic/FrontPanel.h"

#include <QFrame>

DisplayPage::DisplayPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("displayPage"));
    m_fillPanel = new QFrame(this);
    m_fillPanel->setObjectName(QStringLiteral("pnlDispFill"));
}

void DisplayPage::CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                               const QString &DisplayMap, const QString &KeyMap)
{
    m_mimic = CreatePageMimic(this, QStringLiteral("DisplayMimic"), Errors);
    LayOut();
    m_mimic->SetFiles(FacePicture, DisplayMap, KeyMap);
}

QRect DisplayPage::MimicRect(const QSize &Size)
{
    const int w = std::max(Size.width(), 0);
    const int h = std::max(Size.height(), 0);
    if (MimicHeightFor(w) <= h)
        return {0, 0, w, MimicHeightFor(w)};
    // Too short: the widest mimic whose proportional height fits.
    int width = h * MimicRatioWidth / MimicRatioHeight;
    while (width > 0 && MimicHeightFor(width) > h)
        --width;
    while (MimicHeightFor(width + 1) <= h && width + 1 <= w)
        ++width;
    return {(w - width) / 2, 0, width, MimicHeightFor(width)};
}

void DisplayPage::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    LayOut();
}

void DisplayPage::LayOut()
{
    const QRect mimic = MimicRect(size());
    if (m_mimic)
        m_mimic->setGeometry(mimic);
    // The filler spans the whole width, even under a narrower centred mimic.
    m_fillPanel->setGeometry(0, mimic.height(), width(), height() - mimic.height());
}
