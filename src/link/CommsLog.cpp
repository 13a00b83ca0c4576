#include "link/CommsLog.h"

#include "link/UserInteraction.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#endif

namespace {

std::mutex LogMutex;
QFile *LogFile = nullptr;

// Takes the writer's lock so that no other program writes the file while it
// is open here. Readers are not kept out.
bool LockForWriting(QFile &File, QString &Error)
{
#ifdef Q_OS_UNIX
    if (::flock(File.handle(), LOCK_EX | LOCK_NB) != 0) {
        Error = errno == EWOULDBLOCK ? QStringLiteral("the file is in use by another program")
                                     : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    Q_UNUSED(File);
    Q_UNUSED(Error);
#endif
    return true;
}

// Opens an existing file for reading and writing, locked, at its end.
QFile *OpenExisting(const QString &FileName, QString &Error)
{
    auto *f = new QFile(FileName);
    if (!f->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        Error = f->errorString();
        delete f;
        return nullptr;
    }
    if (!LockForWriting(*f, Error)) {
        delete f;
        return nullptr;
    }
    f->seek(f->size());
    return f;
}

void WriteLineLocked(const QByteArray &Message)
{
    if (!LogFile)
        return;
    QByteArray line = QDateTime::currentDateTime()
                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                          .toLatin1();
    line += ": ";
    line += Message;
    line += "\r\n";
    LogFile->write(line);
}

} // namespace

void CommsLoggingInit(const QString &FileName, UserInteraction *Ui)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    if (LogFile)
        return;
    QString error;
    QFile *f = OpenExisting(FileName, error);
    bool created = false;
    if (!f && !QFileInfo::exists(FileName)) {
        // Only a missing file is created; an existing one that cannot be
        // opened (held by another writer, no rights) is never emptied.
        QFile create(FileName);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            create.close();
            f = OpenExisting(FileName, error);
            created = f != nullptr;
        } else {
            error = create.errorString();
        }
    }
    if (!f) {
        if (Ui)
            Ui->ShowError(QStringLiteral("Log file %1 cannot be opened (%2)").arg(FileName, error));
        return;
    }
    LogFile = f;
    if (created)
        WriteLineLocked("CommsLoggingInit: Log file created");
    WriteLineLocked("CommsLoggingInit: Logging started");
}

void CommsLoggingDestroy()
{
    std::lock_guard<std::mutex> lock(LogMutex);
    if (!LogFile)
        return;
    WriteLineLocked("CommsLoggingDestroy: Logging stopped");
    LogFile->close();
    delete LogFile;
    LogFile = nullptr;
}

bool CommsLoggingActive()
{
    std::lock_guard<std::mutex> lock(LogMutex);
    return LogFile != nullptr;
}

void CommsLog(const QString &Message)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    WriteLineLocked(Message.toLatin1());
}

void CommsLogTraffic(bool Received, const QByteArray &Bytes)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    if (!LogFile)
        return;
    WriteLineLocked(QByteArray(" ") + (Received ? "in" : "out") + ": " + CommsLogEscape(Bytes));
}

QByteArray CommsLogEscape(const QByteArray &Bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(Bytes.size());
    for (char ch : Bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray MaskPasscode(const QByteArray &Text)
{
    QByteArray out = Text;
    int from = 0;
    while ((from = out.indexOf("PCD", from)) >= 0) {
        int i = from + 3;
        while (i < out.size() && out.at(i) >= '0' && out.at(i) <= '9')
            out[i++] = '*';
        from = i;
    }
    return out;
}
