// What tests may see and set inside a command channel beyond its public
// operations: the receive line, the transaction state and the pause count.
#pragma once

#include "channel/CommandChannel.h"

class ChannelTestAccess
{
public:
    static const QByteArray &RxLine(const CommandChannel &C) { return C.m_rxLine; }
    static bool HasReplyHandler(const CommandChannel &C) { return bool(C.m_replyHandler); }
    static void SetWaiting(CommandChannel &C, bool Waiting) { C.SetWaiting(Waiting); }
    static void SetLastValue1(CommandChannel &C, int Value) { C.m_lastValue1 = Value; }
    static void SetReplyTag(CommandChannel &C, const QByteArray &Tag) { C.m_replyTag = Tag; }
    static void SetDisplayTicks(CommandChannel &C, int Ticks) { C.m_displayTicks = Ticks; }
    static int DelayTicks(const CommandChannel &C) { return C.m_delayTicks; }
    static void SetTransferBusy(CommandChannel &C, bool Busy) { C.SetTransferBusy(Busy); }
    static void SetCalBusy(CommandChannel &C, bool Busy) { C.SetCalBusy(Busy); }
    static qsizetype PendingBytes(const CommandChannel &C) { return C.m_pending.size() - C.m_pendingPos; }
};
