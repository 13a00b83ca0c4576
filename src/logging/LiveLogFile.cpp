#include "logging/LiveLogFile.h"

#include "config/FileIo.h"
#include "logging/WeightLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Reason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// Writes every byte, going on after a short write or an interruption.
bool WriteAll(int Fd, const char *Data, qsizetype Size, int &Error)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error = errno;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}

} // namespace

bool LiveLogFile::Open(const QString &Path, QString *Error)
{
    Close();
    // The head replaces the file whole (a folder, a FIFO or a device is
    // refused there), so the file is a valid log from the first moment on;
    // the rows are appended to it.
    const QByteArray head = m_kind == LogFile ? m_log.LogFileHead() : m_log.CsvHead();
    if (!WriteWholeFile(Path, head, Error))
        return false;
    const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        if (Error)
            *Error = QStringLiteral("Cannot write file \"%1\". %2").arg(Path, Reason(err));
        return false;
    }
    m_fd = fd;
    m_path = Path;
    m_rows = 0;
    m_failed = false;
    return true;
}

bool LiveLogFile::Flush(QString *Error)
{
    if (m_fd < 0 || m_failed)
        return true;
    const qsizetype end = m_log.FinalRows();
    if (end <= m_rows)
        return true;
    QByteArray bytes;
    if (m_kind == LogFile)
        m_log.AppendLogFileRows(bytes, m_rows, end);
    else
        m_log.AppendCsvRows(bytes, m_rows, end);
    int err = 0;
    if (!WriteAll(m_fd, bytes.constData(), bytes.size(), err) || ::fdatasync(m_fd) != 0) {
        m_failed = true;
        if (Error)
            *Error = QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, Reason(err ? err : errno));
        return false;
    }
    m_rows = end;
    return true;
}

void LiveLogFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
