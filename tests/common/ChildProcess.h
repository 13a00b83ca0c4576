// Code run in a child process: under a file size limit that stands in for a
// full disk (RLIMIT_FSIZE with SIGXFSZ ignored, so a write beyond the limit
// fails with EFBIG), and with a time limit for code that might block.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildOutcome
{
    bool Finished = false; // ended by itself within the time allowed
    bool Ok = false;       // Body returned true
    QString Text;          // what Body put into its text (an error message)
};

// Runs Body in a forked child of this process whose files may not grow
// beyond SizeLimit bytes; a child still running after TimeoutMs is killed.
inline ChildOutcome RunInChild(const std::function<bool(QString &Text)> &Body,
                               rlim_t SizeLimit = RLIM_INFINITY, int TimeoutMs = 30000)
{
    ChildOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0)
        return outcome;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{SizeLimit, SizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString text;
        const bool ok = Body(text);
        const QByteArray bytes = text.toUtf8();
        (void)!::write(fds[1], bytes.constData(), size_t(bytes.size()));
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    bool open = true;
    while (open && clock.elapsed() < TimeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(TimeoutMs - clock.elapsed())) <= 0)
            continue;
        char block[512];
        const ssize_t n = ::read(fds[0], block, sizeof block);
        if (n > 0)
            text.append(block, n);
        else
            open = false;
    }
    ::close(fds[0]);
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.Finished = !open && WIFEXITED(status);
    outcome.Ok = outcome.Finished && WEXITSTATUS(status) == 0;
    outcome.Text = QString::fromUtf8(text);
    return outcome;
}

// Makes the program Process starts unable to write files beyond SizeLimit
// bytes (set before starting it).
inline void LimitFileSize(QProcess &Process, rlim_t SizeLimit)
{
    Process.setChildProcessModifier([SizeLimit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{SizeLimit, SizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

// A forked child of this process running Body, which reports to the parent
// through a pipe (Body's argument is its write end); the parent reads the
// reports line by line and may kill the child at any moment. A child still
// running when the object goes is killed.
class ForkedChild
{
public:
    explicit ForkedChild(const std::function<void(int WriteFd)> &Body)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            Body(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        m_fd = fds[0];
    }
    ~ForkedChild()
    {
        Kill();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    bool Started() const { return m_pid > 0 && m_fd >= 0; }
    // The next line the child wrote (without its end); false when the child
    // closed the pipe or TimeoutMs passed first.
    bool ReadLine(QByteArray &Line, int TimeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qsizetype end = m_pending.indexOf('\n');
            if (end >= 0) {
                Line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                return true;
            }
            const qint64 left = TimeoutMs - clock.elapsed();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            char block[512];
            const ssize_t n = ::read(m_fd, block, sizeof block);
            if (n <= 0)
                return false;
            m_pending.append(block, n);
        }
    }
    // Ends the child with SIGKILL and reaps it.
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    QByteArray m_pending;
};
