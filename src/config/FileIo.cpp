#include "config/FileIo.h"

#include <QFile>
#include <QSaveFile>

bool ReadWholeFile(const QString &Path, QByteArray &Bytes, QString *Error)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("Cannot open file \"%1\". %2").arg(Path, file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (Error)
            *Error = QStringLiteral("Cannot read file \"%1\". %2").arg(Path, file.errorString());
        return false;
    }
    Bytes = std::move(bytes);
    return true;
}

bool WriteWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error)
{
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (Error)
            *Error = QStringLiteral("Cannot create file \"%1\". %2").arg(Path, file.errorString());
        return false;
    }
    if (file.write(Bytes) != Bytes.size() || !file.commit()) {
        if (Error)
            *Error = QStringLiteral("Cannot write file \"%1\". %2").arg(Path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
