// What tests may see and set inside a command channel beyond its public
// operations: the receive line, the transaction state and the pause count.
#pragma once

#include "channel/CommandChannel.h"

class ChannelTestAccess
{
public:
    static const QByteArray &RxLine(const CommandChannel &C) { return C.FRxLine; }
    static bool HasReplyHandler(const CommandChannel &C) { return bool(C.FReplyHandler); }
    static void SetWaiting(CommandChannel &C, bool Waiting) { C.SetWaiting(Waiting); }
    static void SetLastValue1(CommandChannel &C, int Value) { C.FLastValue1 = Value; }
    static void SetReplyTag(CommandChannel &C, const QByteArray &Tag) { C.FReplyTag = Tag; }
    static void SetDisplayTicks(CommandChannel &C, int Ticks) { C.FDisplayTicks = Ticks; }
    static int DelayTicks(const CommandChannel &C) { return C.FDelayTicks; }
    static void SetTransferBusy(CommandChannel &C, bool Busy) { C.SetTransferBusy(Busy); }
    static void SetCalBusy(CommandChannel &C, bool Busy) { C.SetCalBusy(Busy); }
    static qsizetype PendingBytes(const CommandChannel &C) { return C.FPending.size() - C.FPendingPos; }
};
