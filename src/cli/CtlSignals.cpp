/*
 * Routes SIGINT and SIGTERM to the OnSignal callback on the Qt event loop through a self-pipe. The
 * POSIX handler only writes the signal number as one byte into the pipe, and a QSocketNotifier on
 * the read end calls OnSignal for each byte read. The constructor makes the pipe and installs the
 * handlers; the destructor restores the default action and closes the pipe. The pipe lives at file
 * scope and is shared by the handler and the instance, so one instance is meant to exist at a
 * time; on other systems both are empty.
 */
#include "cli/CtlSignals.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
constexpr int CaughtSignals[] = {SIGINT, SIGTERM};

void OnPosixSignal(int Signal)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    // SIGINT and SIGTERM both fit in one byte, so the read side gets back the number as written.
    const unsigned char number = static_cast<unsigned char>(Signal);
    // The write end is non-blocking, so a full pipe makes the write fail at once instead of
    // blocking inside the handler; the lost byte is ignored.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

CtlSignals::CtlSignals()
{
    // If the pipe cannot be made, no handler is installed and FNotifier stays empty, so the
    // signals keep their default action and the destructor returns at once.
    if (::pipe(SignalPipe) != 0)
        return;
    // Close-on-exec keeps the pipe out of child processes; non-blocking lets the read loop stop at
    // an empty pipe and keeps the handler's write from waiting.
    for (const int fd : SignalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
        // Drains every pending byte, so two quick signals give two calls; on the empty
        // non-blocking pipe read returns -1 and the loop ends.
        while (::read(SignalPipe[0], &number, 1) == 1)
            if (OnSignal)
                OnSignal(number);
    });
    struct sigaction action = {};
    action.sa_handler = OnPosixSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupted restart instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : CaughtSignals) {
        // A signal ignored by whoever started the program (a background job
        // of a shell, nohup) stays ignored.
        struct sigaction old = {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(s, &action, nullptr);
    }
}

CtlSignals::~CtlSignals()
{
    if (!FNotifier)
        return;
    for (const int s : CaughtSignals) {
        struct sigaction old = {};
        // Resets only handlers that are still this file's, so a handler that other code installed
        // after the constructor is left in place.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == OnPosixSignal)
            ::signal(s, SIG_DFL);
    }
    // The notifier is destroyed before the descriptors it watches are closed.
    FNotifier.reset();
    for (int &fd : SignalPipe) {
        ::close(fd);
        fd = -1;
    }
}

#else

CtlSignals::CtlSignals() = default;
CtlSignals::~CtlSignals() = default;

#endif
