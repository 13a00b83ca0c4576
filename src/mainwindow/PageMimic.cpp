/*
 * Creates the page's mimic display at a fixed position and size, and forwards MimicLcd calls to
 * it. TMimicErrors drops any text it has already taken, and delivers the rest to the user
 * interface in batches from the event loop.
 */
#include "mainwindow/PageMimic.h"

#include "mimic/moxMimicDisp.h"

#include <QTimer>
#include <utility>

TMoxMimicDisp *CreatePageMimic(QWidget *Parent, const QString &Name, UserInteraction *Errors)
{
    auto *m = new TMoxMimicDisp(Parent);
    m->setObjectName(Name);
    m->SetUserInteraction(Errors);
    m->SetSegmentOnColor(MainWindowSegmentOnColor());
    m->SetLCDLeft(0);
    m->SetLCDTop(0);
    m->SetLCDWidth(1000);
    m->SetLCDHeight(1000);
    m->setEnabled(true);
    return m;
}

int MimicLcd::SegmentCount() const { return FMimic->SegmentCount(); }

void MimicLcd::SetSegmentsFromHex(const QByteArray &Hex) { FMimic->SetSegmentsFromHex(Hex); }

void MimicLcd::Redraw() { FMimic->UpdateDisplay(); }

void TMimicErrors::ShowError(const QString &Text)
{
    if (FShown.contains(Text))
        return;
    FShown.insert(Text);
    FQueued.append(Text);
    // Only the first text queued since the last flush schedules one, and later texts join that
    // batch. Flush swaps the queue out before it shows anything, so a text that arrives while the
    // messages are shown starts a new batch.
    if (FQueued.size() == 1)
        QTimer::singleShot(0, FContext, [this] { Flush(); });
}

void TMimicErrors::Flush()
{
    const QStringList texts = std::exchange(FQueued, QStringList());
    for (const QString &text : texts)
        FUi.ShowError(text);
}
