/*
 * Runs the fixed command sequences that choose the indicator's reply format and start or stop a
 * log, keeping the WeightLog and the channel's log mode in step.
 */
#include "logging/LogControl.h"

#include "channel/CommandChannel.h"
#include "config/UserInteraction.h"
#include "logging/WeightLog.h"

bool SelectOutputFormat(CommandChannel &Channel, WeightLog &Log)
{
    const QByteArray prefix = CommandChannel::AddressPrefix(Channel.UnitAddress());
    // COF12 goes through the quiet acknowledgment handler, so a refusal shows nothing. Only the
    // COF11 fallback uses the regular handler.
    const bool cof12 = Channel.SendAndWait(prefix + "COF12;", false,
                                           Channel.Handler(&CommandChannel::ReplyAckQuiet), "COF");
    if (!cof12)
        Channel.SendAndWait(prefix + "COF11;", false, Channel.Handler(&CommandChannel::ReplyAck),
                            "COF");
    // Log gets false whenever COF12 was refused, whatever the reply to COF11 was.
    Log.SetCof12(cof12);
    return cof12;
}

void BeginLogging(CommandChannel &Channel, WeightLog &Log, int Mode, UserInteraction &Ui)
{
    const QString warning = Log.UnloggableIOsWarning();
    if (!warning.isEmpty())
        Ui.ShowWarning(warning);
    Log.Begin(Mode);
    Channel.SetLogMode(Mode);
    if (Mode == 1) {
        if (!Channel.TransferBusy())
            Channel.SendCommand("MSV?,0;");
    } else if (Mode == 2 && Channel.CommsMode() == cmLog) {
        // The poll thread may have ended (another page stopped it); a timed
        // log needs it to ask for the weight.
        Channel.StartPolling();
    }
}

void StopLogging(CommandChannel &Channel, WeightLog &Log)
{
    // Only the streaming mode sent MSV?, so only it needs STP. The mode is asked before Log.End
    // runs.
    if (Log.LogMode() == 1)
        Channel.SendCommand("STP;");
    Log.End();
    Channel.SetLogMode(0);
}
