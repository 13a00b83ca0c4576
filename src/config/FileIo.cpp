#include "config/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the kind of a file that is not a regular one.
QString NotRegularReason(mode_t Mode)
{
    const char *kind = S_ISDIR(Mode)    ? "a folder"
                       : S_ISFIFO(Mode) ? "a FIFO (named pipe)"
                       : S_ISCHR(Mode)  ? "a character device"
                       : S_ISBLK(Mode)  ? "a block device"
                       : S_ISSOCK(Mode) ? "a socket"
                                        : nullptr;
    return kind ? QStringLiteral("It is %1, not a regular file.").arg(QLatin1String(kind))
                : QStringLiteral("It is not a regular file.");
}

bool Fail(QString *Error, const char *What, const QString &Path, const QString &Reason)
{
    if (Error)
        *Error = QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(What), Path, Reason);
    return false;
}

} // namespace

QString SystemReason(int Err)
{
    return QString::fromLocal8Bit(std::strerror(Err));
}

bool WriteAll(int Fd, const char *Data, qint64 Size, int &Err)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(std::min<qint64>(Size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Err = errno;
            return false;
        }
        if (n == 0) {
            Err = EIO;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}

bool ReadFileInBlocks(const QString &Path, const FileBlockSink &Take, QString *Error, qint64 MaxBytes,
                      FileSource Source, qsizetype BlockBytes)
{
    const QByteArray name = QFile::encodeName(Path);
    const auto allowed = [Source](mode_t Mode) {
        return S_ISREG(Mode) || (Source == FileSource::RegularOrPipe && S_ISFIFO(Mode));
    };
    // The kind is looked at before opening: opening a FIFO blocks until a
    // writer comes, and a device may never end.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return Fail(Error, "Cannot open file", Path, SystemReason(errno));
    if (!allowed(st.st_mode))
        return Fail(Error, "Cannot open file", Path, NotRegularReason(st.st_mode));
    // Without blocking, should the name have become a FIFO since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(Error, "Cannot open file", Path, SystemReason(errno));
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return Fail(Error, "Cannot open file", Path, SystemReason(errno));
    if (!allowed(st.st_mode))
        return Fail(Error, "Cannot open file", Path, NotRegularReason(st.st_mode));
    const auto tooLarge = [&] {
        return Fail(Error, "Cannot read file", Path,
                    QStringLiteral("It is larger than %1 bytes, more than such a file holds.")
                        .arg(MaxBytes));
    };
    if (MaxBytes >= 0 && S_ISREG(st.st_mode) && st.st_size > MaxBytes)
        return tooLarge();
    // Read in blocks to the end: a pipe has no size to go by, and a file may
    // grow while it is read.
    const qint64 total = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    const bool pipe = S_ISFIFO(st.st_mode);
    QByteArray block(std::max<qsizetype>(BlockBytes, 1), Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        // A pipe is read only once it has bytes or its writer has gone: a
        // read of a FIFO whose writer has not come yet would end at once.
        // A signal ends the wait as a failed read.
        if (pipe) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0)
                return Fail(Error, "Cannot read file", Path, SystemReason(errno));
        }
        const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got < 0)
            return Fail(Error, "Cannot read file", Path, SystemReason(errno));
        if (got == 0)
            break;
        if (MaxBytes >= 0 && done + got > MaxBytes)
            return tooLarge();
        done += got;
        if (!Take(QByteArrayView(block.constData(), got), total))
            return false;
    }
    return true;
}

bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error, qint64 MaxBytes,
                   FileSource Source)
{
    QByteArray bytes;
    const auto take = [&bytes](QByteArrayView Block, qint64 Total) {
        if (bytes.isEmpty() && Total > 0)
            bytes.reserve(qsizetype(Total));
        bytes.append(Block);
        return true;
    };
    if (!ReadFileInBlocks(Path, take, Error, MaxBytes, Source))
        return false;
    Bytes = std::move(bytes);
    return true;
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(const QString &Path, QString *Error)
{
    Abandon();
    m_path = Path;
    // A link is followed: the file it names is replaced, the link stays.
    QString target = Path;
    const QFileInfo info(Path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    m_target = QFile::encodeName(target);

    struct stat old {};
    m_exists = ::stat(m_target.constData(), &old) == 0;
    if (m_exists && S_ISDIR(old.st_mode))
        return Fail(Error, "Cannot create file", Path, SystemReason(EISDIR));
    // A FIFO or a device is never turned into a regular file.
    if (m_exists && !S_ISREG(old.st_mode))
        return Fail(Error, "Cannot create file", Path, NotRegularReason(old.st_mode));
    m_mode = old.st_mode & 07777;

    // The temporary lies beside the file, so the rename stays on one file system.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = m_target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return Fail(Error, "Cannot create file", Path, SystemReason(errno));
    return true;
}

bool FileReplacement::Write(QByteArrayView Bytes, QString *Error)
{
    int err = EBADF;
    if (m_fd >= 0 && WriteAll(m_fd, Bytes.constData(), Bytes.size(), err))
        return true;
    Abandon();
    return Fail(Error, "Cannot write file", m_path, SystemReason(err));
}

bool FileReplacement::Commit(QString *Error)
{
    if (m_fd < 0)
        return Fail(Error, "Cannot write file", m_path, SystemReason(EBADF));
    int err = 0;
    bool ok = true;
    if (m_exists && ::fchmod(m_fd, m_mode) != 0) {
        err = errno;
        ok = false;
    }
    // The data must be on the disk before the name moves to it; a full disk
    // may only show here.
    if (ok && ::fsync(m_fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    m_fd = -1;
    if (ok && ::rename(m_temp.constData(), m_target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(m_temp.constData());
        m_temp.clear();
        return Fail(Error, "Cannot write file", m_path, SystemReason(err));
    }
    m_temp.clear();
    // The new name itself is made durable; a file system that cannot sync a
    // folder has still renamed the file.
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void FileReplacement::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error)
{
    FileReplacement file;
    return file.Begin(Path, Error) && file.Write(Bytes, Error) && file.Commit(Error);
}

bool OpenRegularFile(QFile &File, QString &Reason)
{
    const QFileInfo info(File.fileName());
    if (info.exists() && !info.isFile()) {
        Reason = info.isDir() ? QStringLiteral("it is a folder")
                              : QStringLiteral("it is not a regular file");
        return false;
    }
    if (!File.open(QIODevice::ReadOnly)) {
        Reason = File.errorString();
        return false;
    }
    return true;
}
