// SIGINT and SIGTERM as events of the event loop: the handler only writes the
// signal's number into a pipe, and a socket notifier on the pipe's other end
// calls OnSignal on the loop, wherever the program waits. So an interrupted
// command can still talk to the indicator (relock it) before it ends.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

class CtlSignals
{
public:
    // Catches SIGINT and SIGTERM from now on (nothing on systems without
    // POSIX signals, where they keep their default action).
    CtlSignals();
    ~CtlSignals();
    CtlSignals(const CtlSignals &) = delete;
    CtlSignals &operator=(const CtlSignals &) = delete;

    // Called on the event loop with the signal's number, once per signal.
    std::function<void(int Signal)> OnSignal;

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};
