/*
 * Writes z810ctl's messages and transfer progress to stderr, checks stdout for failed writes, and
 * answers passcode requests. Messages go through Line as single lines. Progress can leave a line
 * open on a terminal, and the next Line or EndProgress closes it. CtlHooks::RunTransfer connects a
 * settings transfer's position to that progress line.
 */
#include "cli/CtlConsole.h"

#include "session/SettingsTransfer.h"

#include <QEventLoop>
#include <QTimer>

#ifdef Q_OS_WIN
#include <io.h>
#define Z810_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define Z810_ISATTY(fd) isatty(fd)
#endif

namespace {

// Flushed after each write so stderr text keeps its order with stdout output.
void WriteErr(const QString &Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// File descriptor 2 is stderr; only then is progress redrawn in place.
CtlConsole::CtlConsole() : m_terminal(Z810_ISATTY(2) != 0) {}

void CtlConsole::Line(const QString &Text)
{
    // Closes an in-place progress line so the message does not overwrite it.
    if (m_open) {
        WriteErr(QStringLiteral("\n"));
        m_open = false;
    }
    // One line each, whatever the text holds.
    QString line = Text;
    // "\r\n" is replaced before the single characters, so "a\r\nb" becomes "a b" and not "a  b".
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    WriteErr(line + QLatin1Char('\n'));
}

void CtlConsole::Progress(const QString &Text)
{
    if (m_quiet)
        return;
    // Kept even on a terminal, so EndProgress knows some progress was shown.
    m_pending = Text;
    if (m_terminal) {
        // The carriage return goes back to the line start, and the erase sequence removes
        // leftovers of a longer earlier text.
        WriteErr(QStringLiteral("\r") + Text + QStringLiteral("\x1b[K"));
        m_open = true;
    }
}

void CtlConsole::EndProgress()
{
    if (m_quiet || m_pending.isEmpty())
        return;
    if (m_terminal) {
        if (m_open)
            WriteErr(QStringLiteral("\n"));
        m_open = false;
    } else {
        // When stderr is not a terminal, only the last progress state is printed, once.
        WriteErr(m_pending + QLatin1Char('\n'));
    }
    m_pending.clear();
}

bool CtlConsole::CheckStdout()
{
    const bool flushed = std::fflush(stdout) == 0;
    return flushed && !std::ferror(stdout);
}

void CtlConsole::StdoutFailed()
{
    if (m_stdoutReported)
        return;
    m_stdoutReported = true;
    Line(QStringLiteral("Cannot write to standard output"));
}

std::optional<QByteArray> CtlInteraction::AskPasscode()
{
    if (m_passcode)
        return m_passcode;
    m_console.Line(QStringLiteral("Passcode required"));
    return std::nullopt;
}

bool CtlHooks::RunTransfer(SettingsTransfer &Transfer)
{
    // Prints e.g. "Caption: 3/10" each time the transfer reports progress.
    auto show = [this, &Transfer] {
        m_console.Progress(QStringLiteral("%1: %2/%3")
                              .arg(Transfer.Caption())
                              .arg(Transfer.Position())
                              .arg(Transfer.Maximum()));
    };
    const bool ok = RunTransferWithoutWindow(Transfer, m_session, show);
    // Runs whether or not the transfer succeeded, so no progress line stays open.
    m_console.EndProgress();
    return ok;
}
