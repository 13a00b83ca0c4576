#include "config/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int Err)
{
    return QString::fromLocal8Bit(std::strerror(Err));
}

bool Fail(QString *Error, const char *What, const QString &Path, const QString &Reason)
{
    if (Error)
        *Error = QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(What), Path, Reason);
    return false;
}

// Writes every byte, going on after short writes and interruptions.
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

} // namespace

bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error, qint64 MaxBytes)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(Error, "Cannot open file", Path, file.errorString());
    const auto tooLarge = [&] {
        return Fail(Error, "Cannot read file", Path,
                    QStringLiteral("It is larger than %1 bytes, more than such a file holds.")
                        .arg(MaxBytes));
    };
    if (MaxBytes >= 0 && !file.isSequential() && file.size() > MaxBytes)
        return tooLarge();
    // Read in blocks to the end: a pipe has no size to go by.
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const qint64 got = file.read(block, sizeof block);
        if (got < 0)
            return Fail(Error, "Cannot read file", Path, file.errorString());
        if (got == 0)
            break;
        if (MaxBytes >= 0 && bytes.size() + got > MaxBytes)
            return tooLarge();
        bytes.append(block, got);
    }
    Bytes = std::move(bytes);
    return true;
}

bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error)
{
    // A link is followed: the file it names is replaced, the link stays.
    QString target = Path;
    const QFileInfo info(Path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray dir = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(Error, "Cannot create file", Path, SystemReason(EISDIR));

    // The temporary lies beside the file, so the rename stays on one file system.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = targetName + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36)
               + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Fail(Error, "Cannot create file", Path, SystemReason(errno));

    int err = 0;
    bool ok = WriteAll(fd, Bytes.constData(), Bytes.size(), err);
    if (ok && exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        err = errno;
        ok = false;
    }
    // The data must be on the disk before the name moves to it; a full disk
    // may only show here.
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.constData(), targetName.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return Fail(Error, "Cannot write file", Path, SystemReason(err));
    }
    // The new name itself is made durable; a file system that cannot sync a
    // folder has still renamed the file.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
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
