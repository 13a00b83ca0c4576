/*
 * Lays out the TSDisplay page as the display mimic along the top at the height its proportion asks
 * for, with pnlDispFill taking the rest below. LayOut runs on every resize and once when the mimic
 * is made, so both widgets follow the page size.
 */
#include "mainwindow/DisplayPage.h"

#include "mainwindow/PageMimic.h"
#include "mimic/moxMimicDisp.h"

#include <QFrame>

TDisplayPage::TDisplayPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSDisplay"));
    pnlDispFill = new QFrame(this);
    pnlDispFill->setObjectName(QStringLiteral("pnlDispFill"));
}

void TDisplayPage::CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                               const QString &DisplayMap, const QString &KeyMap)
{
    DisplayMimic = CreatePageMimic(this, QStringLiteral("DisplayMimic"), Errors);
    // The mimic gets its geometry before SetFiles loads the face and maps.
    LayOut();
    DisplayMimic->SetFiles(FacePicture, DisplayMap, KeyMap);
}

// If the full width gives a height that fits, that width is used. Otherwise the ratio gives a
// first guess, which is walked down until its height fits. It is then walked up while one more
// pixel still fits and stays within the page width. The result is centred horizontally.
QRect TDisplayPage::MimicRect(const QSize &Size)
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

void TDisplayPage::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    LayOut();
}

void TDisplayPage::LayOut()
{
    const QRect mimic = MimicRect(size());
    if (DisplayMimic)
        DisplayMimic->setGeometry(mimic);
    // The fill panel covers whatever height the mimic leaves below it.
    pnlDispFill->setGeometry(0, mimic.height(), width(), height() - mimic.height());
}
