// The command channel's receiving side: framing the link's bytes into replies,
// dispatching each to what awaits it, the tick, and the reply handlers.
#include "channel/CommandChannel.h"

#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "config/UserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

// ---------------------------------------------------------------- receiving

void CommandChannel::LinkDataReceived(const QByteArray &Chunk)
{
    if (m_closing)
        return;
    // The usual case: nothing waiting and a chunk of one turn's work.
    if (!m_processQueued && m_pendingPos >= m_pending.size() && Chunk.size() <= MaxBytesPerTurn) {
        Frame(Chunk.constData(), Chunk.size());
        return;
    }
    if (m_pending.size() - m_pendingPos >= MaxPendingBytes) {
        // Far more than any indicator sends: a peer flooding the link. What
        // does not fit is dropped; the STX ends the line that was cut.
        if (!m_pendingDropped)
            m_pending += Stx;
        m_pendingDropped = true;
        return;
    }
    m_pendingDropped = false;
    m_pending += Chunk;
    // Bytes still waiting from an earlier turn go first.
    if (!m_processQueued)
        ProcessReceived();
}

void CommandChannel::ProcessReceived()
{
    m_processQueued = false;
    const qsizetype n = std::min<qsizetype>(m_pending.size() - m_pendingPos, MaxBytesPerTurn);
    const qsizetype start = m_pendingPos;
    m_pendingPos += n;
    // Frame may run handlers that end in a nested event loop; the bytes are
    // taken off first, so that a nested turn carries on after them.
    const QByteArray part = m_pending.mid(start, n);
    if (m_pendingPos >= m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    } else if (!m_processQueued) {
        // The rest in the next turn, after the timers have had theirs.
        m_processQueued = true;
        QMetaObject::invokeMethod(this, "ProcessReceived", Qt::QueuedConnection);
    }
    if (!Frame(part.constData(), part.size())) {
        m_pending.clear();
        m_pendingPos = 0;
    }
}

bool CommandChannel::Frame(const char *Bytes, qsizetype Size)
{
    for (qsizetype i = 0; i < Size; ++i) {
        const char c = Bytes[i];
        if (c == Cr || c == Lf || c == Etx) {
            if (!m_rxLine.isEmpty()) {
                const QByteArray line = m_rxLine;
                m_rxLine.clear();
                m_termLine.clear();
                CommsLogTraffic(true, line + c);
                DispatchReply(line);
            }
            m_rxLine.clear();
            m_termLine.clear();
        } else if (c == Stx) {
            m_rxLine.clear();
            m_termLine.clear();
        } else {
            m_rxLine += c;
            m_termLine += c;
            if (m_termLine.size() > 100) {
                emit trafficLine(m_termLine);
                m_termLine.clear();
            }
            if (m_rxLine.size() > MaxLineLength)
                m_rxLine.clear();
        }
        if (m_closing)
            return false;
    }
    return true;
}

void CommandChannel::ReportNotResponding()
{
    if (m_quietWait)
        return;
    if (m_silenceReported && (m_transferBusy || m_calBusy))
        return;
    m_silenceReported = true;
    m_ui.ShowMessage(QStringLiteral("Instrument Not Responding"));
}

void CommandChannel::DispatchReply(const QByteArray &Reply)
{
    m_silenceReported = false;
    const ChannelMode mode = m_commsMode;
    // A reply owed by a request given up earlier is never credited to a
    // settings transfer (that would shift every value by one query). A
    // handler still sees it: handlers check the form of what they get.
    const bool late = TakeLateReply();
    ++m_repliesInWait;
    switch (mode) {
    case cmDisplay:
    case cmCalibration: {
        m_parser.Parse(Reply, false);
        if (m_waiting)
            break;
        QByteArray hex;
        if (!m_parser.GetText(1, 12, 100, hex))
            hex.clear();
        LcdSink *lcd = mode == cmCalibration ? m_calibrationLcd : m_displayLcd;
        if (lcd) {
            lcd->SetSegmentsFromHex(hex);
            lcd->Redraw();
        }
        break;
    }
    case cmLog:
        emit logReplyReceived(Reply);
        break;
    case cmReading:
    case cmWriting:
        if (!late)
            emit transferReplyReceived(Reply);
        break;
    case cmIdle:
    case cmTerminal:
        break;
    }

    SetPollWaiting(false);
    m_displayTicks = m_timeoutTicks;
    emit replyReceived(QString::fromLatin1(PrintableText(Reply)));
    emit trafficLine(Reply);
    if (m_replyHandler) {
        // The handler may start another transaction; call a copy.
        const ReplyHandler handler = m_replyHandler;
        handler(Reply);
    }
    emit replyDispatched(Reply);
}

// ---------------------------------------------------------------- ticks

void CommandChannel::TimerTick()
{
    // One tick per firing, and more where the event loop was held up longer
    // than a tick (a slow turn), so that time-outs and pauses keep to the
    // clock; a burst is kept small.
    ++m_timerTicks;
    int ticks = 1;
    const qint64 due = m_tickClock.elapsed() / TickIntervalMs;
    if (due > m_timerTicks) {
        ticks += int(std::min<qint64>(due - m_timerTicks, MaxCatchUpTicks));
        m_timerTicks = due;
    }
    for (int i = 0; i < ticks; ++i)
        Tick();
}

void CommandChannel::Tick()
{
    ++m_tickCount;
    if (m_delayTicks > 0)
        --m_delayTicks;
    if (++m_secondTicks >= 1000 / TickIntervalMs)
        m_secondTicks = 0;
    if (m_displayTicks > 0) {
        if (--m_displayTicks == 0) {
            BlankDisplay(false);
            if (m_displayLcd)
                m_displayLcd->Redraw();
        }
    }
    if (m_ioInterface->IsOpen() && m_ticksLeft > 0) {
        if (--m_ticksLeft == 0 && m_waiting) {
            // Not a word came back: the reply may still come, late, and
            // must not be taken for the next request's answer.
            if (m_repliesInWait == 0)
                OweLateReply();
            // The wait ends before the message box opens its own event loop,
            // so ticks arriving meanwhile find nothing to time out.
            SetWaiting(false);
            CommsLog(QStringLiteral("TFrmMain.Timer1Timer: Instrument Not Responding"));
            ReportNotResponding();
        }
    }
    if (m_secondTicks == 0 && m_displayLcd)
        m_displayLcd->Redraw();
    emit ticked();
}

void CommandChannel::BlankDisplay(bool AllOn)
{
    if (!m_displayLcd)
        return;
    const int n = m_displayLcd->SegmentCount();
    m_displayLcd->SetSegmentsFromHex(QByteArray(n >= 4 ? n / 4 : 0, AllOn ? 'F' : '0'));
}

void CommandChannel::ResetChannel()
{
    m_termLine.clear();
    m_rxLine.clear();
    m_pending.clear();
    m_pendingPos = 0;
    m_lateReplies.clear();
    m_ticksLeft = 0;
    SetWaiting(false);
    m_displayTicks = m_timeoutTicks;
    SetTransferBusy(false);
    m_replyHandler = Handler(&CommandChannel::ReplyAny);
}

QByteArray CommandChannel::AddressPrefix(int UnitAddress)
{
    return "S" + QByteArray::number(UnitAddress).rightJustified(2, '0') + ";";
}

// ---------------------------------------------------------------- handlers

void CommandChannel::EndWait(bool Success)
{
    if (!Success)
        m_ticksLeft = 0;
    SetWaiting(false);
}

void CommandChannel::EndWaitWithValue(int Value)
{
    m_lastValue1 = Value;
    EndWait(true);
}

ReplyHandler CommandChannel::Handler(void (CommandChannel::*Member)(const QByteArray &))
{
    return [this, Member](const QByteArray &Reply) { (this->*Member)(Reply); };
}

void CommandChannel::ReplyAny(const QByteArray &) { SetWaiting(false); }

void CommandChannel::ReplyAckQuiet(const QByteArray &Reply)
{
    if (Reply == "0")
        EndWait(true);
    else if (Reply == "?")
        EndWait(false);
}

void CommandChannel::ReplyAck(const QByteArray &Reply)
{
    ReplyAckQuiet(Reply);
    if (Reply == "?")
        m_ui.ShowError(QStringLiteral("Invalid Setting"));
}

void CommandChannel::ReplyField1(const QByteArray &Reply)
{
    ReplyFields p;
    p.Parse(m_replyTag + Reply, true);
    int v = 0;
    if (p.GetInt(1, -99999, 999999, v)) {
        m_lastValue1 = v;
        EndWait(true);
    }
}

void CommandChannel::ReplyField2(const QByteArray &Reply)
{
    ReplyFields p;
    p.Parse(m_replyTag + Reply, true);
    int v = 0;
    if (p.GetInt(2, -99999, 999999, v)) {
        m_lastValue2 = v;
        EndWait(true);
    }
}

void CommandChannel::ReplyText(const QByteArray &Reply)
{
    if (Reply == "?") {
        EndWait(false);
        m_ui.ShowError(QStringLiteral("Invalid Setting"));
    } else {
        m_replyTag = Reply;
        EndWait(true);
    }
}
