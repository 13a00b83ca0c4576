#include "link/CommsLog.h"

#include "config/UserInteraction.h"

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
QString LogFileName;
// The first failed write since the log was opened has been reported.
bool WriteFailureReported = false;
std::function<void(const QString &)> WriteFailureHandler;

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
    // A device or FIFO has no end to move to.
    if (!f->isSequential())
        f->seek(f->size());
    return f;
}

// Writes one line. Returns the failure message the first time a write
// fails, so that the caller reports it after releasing the lock; an empty
// text otherwise.
QString WriteLineLocked(const QByteArray &Message)
{
    if (!LogFile)
        return QString();
    QByteArray line = QDateTime::currentDateTime()
                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                          .toLatin1();
    line += ": ";
    line += Message;
    line += "\r\n";
    if (LogFile->write(line) == line.size() || WriteFailureReported)
        return QString();
    WriteFailureReported = true;
    return QStringLiteral("Log file %1 cannot be written (%2)").arg(LogFileName, LogFile->errorString());
}

// Tells the handler about a failure found under the lock.
void ReportWriteFailure(const QString &Failure)
{
    if (Failure.isEmpty())
        return;
    std::function<void(const QString &)> handler;
    {
        std::lock_guard<std::mutex> lock(LogMutex);
        handler = WriteFailureHandler;
    }
    if (handler)
        handler(Failure);
}

} // namespace

void CommsLoggingInit(const QString &FileName, UserInteraction *Ui)
{
    std::unique_lock<std::mutex> lock(LogMutex);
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
        lock.unlock();
        if (Ui)
            Ui->ShowError(QStringLiteral("Log file %1 cannot be opened (%2)").arg(FileName, error));
        return;
    }
    LogFile = f;
    LogFileName = FileName;
    WriteFailureReported = false;
    QString failure;
    if (created)
        failure = WriteLineLocked("CommsLoggingInit: Log file created");
    // Only the first failure returns a message.
    failure += WriteLineLocked("CommsLoggingInit: Logging started");
    lock.unlock();
    ReportWriteFailure(failure);
}

void CommsLoggingDestroy()
{
    QString failure;
    {
        std::lock_guard<std::mutex> lock(LogMutex);
        if (!LogFile)
            return;
        failure = WriteLineLocked("CommsLoggingDestroy: Logging stopped");
        LogFile->close();
        delete LogFile;
        LogFile = nullptr;
    }
    ReportWriteFailure(failure);
}

void CommsLoggingOnWriteFailure(std::function<void(const QString &Message)> Handler)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    WriteFailureHandler = std::move(Handler);
}

bool CommsLoggingActive()
{
    std::lock_guard<std::mutex> lock(LogMutex);
    return LogFile != nullptr;
}

void CommsLog(const QString &Message)
{
    QString failure;
    {
        std::lock_guard<std::mutex> lock(LogMutex);
        failure = WriteLineLocked(Message.toLatin1());
    }
    ReportWriteFailure(failure);
}

void CommsLogTraffic(bool Received, const QByteArray &Bytes)
{
    QString failure;
    {
        std::lock_guard<std::mutex> lock(LogMutex);
        if (!LogFile)
            return;
        failure = WriteLineLocked(QByteArray(" ") + (Received ? "in" : "out") + ": " +
                                  CommsLogEscape(Bytes));
    }
    ReportWriteFailure(failure);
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

namespace {

bool IsPasscodeFiller(char C) { return C == ' ' || uchar(C) < 0x20 || uchar(C) == 0x7f; }

// Calls Found(start, end, digits) for each "PCD" (any letter case) in Text
// with the run of digits, spaces and control characters that follows it
// ([start, end)); digits counts the digits in the run.
template <typename F> void ForEachPasscodeCommand(const QByteArray &Text, F Found)
{
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i + 3 <= n; ++i) {
        if ((Text.at(i) & ~0x20) != 'P' || (Text.at(i + 1) & ~0x20) != 'C' ||
            (Text.at(i + 2) & ~0x20) != 'D')
            continue;
        qsizetype end = i + 3;
        int digits = 0;
        while (end < n && (IsPasscodeFiller(Text.at(end)) || (Text.at(end) >= '0' && Text.at(end) <= '9'))) {
            if (Text.at(end) >= '0' && Text.at(end) <= '9')
                ++digits;
            ++end;
        }
        Found(i + 3, end, digits);
        i = end - 1;
    }
}

} // namespace

QByteArray MaskPasscode(const QByteArray &Text)
{
    QByteArray out = Text;
    ForEachPasscodeCommand(Text, [&out](qsizetype Start, qsizetype End, int) {
        for (qsizetype i = Start; i < End; ++i)
            if (out.at(i) >= '0' && out.at(i) <= '9')
                out[i] = '*';
    });
    return out;
}

PasscodeEffect PasscodeCommandEffect(const QByteArray &Text)
{
    PasscodeEffect effect = PasscodeEffect::None;
    ForEachPasscodeCommand(Text, [&](qsizetype, qsizetype End, int Digits) {
        if (Digits > 0)
            effect = PasscodeEffect::Unlocks;
        // "PCD;" or "PCD" at the end (a frame's ETX is a control character
        // of the run) locks; "PCD?" asks and anything else is no passcode.
        else if (End == Text.size() || Text.at(End) == ';')
            effect = PasscodeEffect::Locks;
    });
    return effect;
}

bool HoldsPasscode(const QByteArray &Text)
{
    bool found = false;
    ForEachPasscodeCommand(Text, [&found](qsizetype, qsizetype, int Digits) { found = found || Digits > 0; });
    return found;
}
