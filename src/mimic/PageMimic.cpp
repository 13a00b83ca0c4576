/*
 * Makes a page's mimic and passes the command channel's LCD calls on to it. The error reporter
 * shows each distinct text once per run: a new text is queued, and the queue is shown from a
 * zero-delay timer after the current event has finished.
 */
#include "mimic/PageMimic.h"

#include "mimic/FrontPanel.h"

#include <QTimer>
#include <utility>

FrontPanel *CreatePageMimic(QWidget *Parent, const QString &Name, UserInteraction *Errors)
{
    auto *m = new FrontPanel(Parent);
    m->setObjectName(Name);
    m->SetUserInteraction(Errors);
    m->SetSegmentOnColor(MainWindowSegmentOnColor());
    // Left, top, width and height are thousandths of the control's size, so 0, 0, 1000, 1000 spans
    // the whole control.
    m->SetLCDLeft(0);
    m->SetLCDTop(0);
    m->SetLCDWidth(1000);
    m->SetLCDHeight(1000);
    m->setEnabled(true);
    return m;
}

int MimicLcd::SegmentCount() const { return m_mimic->SegmentCount(); }

void MimicLcd::SetSegmentsFromHex(const QByteArray &Hex) { m_mimic->SetSegmentsFromHex(Hex); }

void MimicLcd::Redraw() { m_mimic->UpdateDisplay(); }

void MimicErrorReporter::ShowError(const QString &Text)
{
    if (m_shown.contains(Text))
        return;
    m_shown.insert(Text);
    m_queued.append(Text);
    if (m_queued.size() == 1)
        QTimer::singleShot(0, m_context, [this] { Flush(); });
}

void MimicErrorReporter::Flush()
{
    // The queue is emptied before any box opens, so an error raised while a box is open starts a
    // new queue and timer instead of growing this list.
    const QStringList texts = std::exchange(m_queued, QStringList());
    for (const QString &text : texts)
        m_ui.ShowError(text);
}
