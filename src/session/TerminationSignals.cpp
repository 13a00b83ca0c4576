#include "session/TerminationSignals.h"

#ifdef Q_OS_UNIX
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
constexpr int CaughtSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

void OnPosixSignal(int Signal)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &number, 1);
    errno = saved;
}

// Qt's socket layer sets SIGPIPE to "ignored" on the first TCP write of the
// process (once only), which would silently take that signal from the handler
// installed here. One write over loopback before the handler goes in lets
// that happen first.
void LetQtIgnoreSigpipeFirst()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (client.waitForConnected(1000) && client.write("\n", 1) == 1)
        client.waitForBytesWritten(1000);
    client.abort();
}

} // namespace

TerminationSignals::TerminationSignals()
{
    if (::pipe(SignalPipe) != 0)
        return;
    for (const int fd : SignalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
        while (::read(SignalPipe[0], &number, 1) == 1)
            if (m_handler)
                m_handler(number);
    });
    struct sigaction old = {};
    const bool pipeIgnored = ::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    if (!pipeIgnored)
        LetQtIgnoreSigpipeFirst();
    struct sigaction action = {};
    action.sa_handler = OnPosixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : CaughtSignals) {
        // A signal ignored by whoever started the program (a background job
        // of a shell, nohup) stays ignored.
        if (s == SIGPIPE ? !pipeIgnored
                         : ::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(s, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int s : CaughtSignals) {
        struct sigaction old = {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == OnPosixSignal)
            ::signal(s, s == SIGPIPE ? SIG_IGN : SIG_DFL);
    }
    m_notifier.reset();
    for (int &fd : SignalPipe) {
        ::close(fd);
        fd = -1;
    }
}

QList<int> TerminationSignals::Caught() { return {std::begin(CaughtSignals), std::end(CaughtSignals)}; }

#else

TerminationSignals::TerminationSignals() = default;
TerminationSignals::~TerminationSignals() = default;
QList<int> TerminationSignals::Caught() { return {}; }

#endif
