// The terminating signals a program can catch (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGPIPE) as events of the event loop: the handler only writes the
// signal's number into a pipe, and a socket notifier on the pipe's other end
// calls OnSignal on the loop, wherever the program waits. So a program that a
// closed terminal, a lost ssh session, Ctrl+C or a kill ends can still talk to
// the indicator (lock it again, see ViewerSession::RelockForExit) before it
// ends. z810ctl and the window each make one for their whole run.
#pragma once

#include <QList>
#include <QSocketNotifier>
#include <functional>
#include <memory>

class TerminationSignals
{
public:
    // Catches the signals of Caught() from now on (nothing on systems without
    // POSIX signals, where they keep their default action). One object at a
    // time.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Handler is called on the event loop with the signal's number, once per
    // signal.
    void SetHandler(std::function<void(int Signal)> Handler) { m_handler = std::move(Handler); }

    // The signals caught: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE.
    static QList<int> Caught();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(int Signal)> m_handler;
};
