// z810ctl's terminating signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE) as
// events of the event loop: the session layer's TerminationSignals, shared
// with the window.
#pragma once

#include "session/TerminationSignals.h"

using CtlSignals = TerminationSignals;
