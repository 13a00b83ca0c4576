// The log's exchanges with the indicator over the command channel: choosing
// the reply format, starting and stopping. Shared by the window (through the
// session) and z810ctl.
#pragma once

#include <QString>

class CommandChannel;
class WeightLog;
class UserInteraction;

// "COF12;" then, if refused, "COF11;" (a "?" to it shows "Invalid Setting").
// Returns whether the long format (status word 2) is on, and sets it in Log.
bool SelectOutputFormat(CommandChannel &Channel, WeightLog &Log);

// After SelectOutputFormat: warns about channels that cannot be logged,
// starts the log in Mode (1 streaming, 2 timed) and tells the channel. In the
// streaming mode "MSV?,0;" is sent (unless a settings transfer holds the
// link); in the timed mode the poll thread is made to run, so the weight is
// polled whichever page started it.
void BeginLogging(CommandChannel &Channel, WeightLog &Log, int Mode, UserInteraction &Ui);

// Stops the log: "STP;" in the streaming mode, nothing in the timed mode.
void StopLogging(CommandChannel &Channel, WeightLog &Log);
