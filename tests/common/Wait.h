// Waiting in tests: runs the event loop until a condition holds. The limit
// only guards against a hang; no test relies on it to pass.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Processes events until Done, or false once LimitMs have passed.
inline bool RunUntil(const std::function<bool()> &Done, int LimitMs = 5000)
{
    QDeadlineTimer deadline(LimitMs);
    while (!Done()) {
        if (deadline.hasExpired())
            return Done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
