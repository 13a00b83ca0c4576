/*
 * Appends one line per record to a log file: local time to the millisecond, session label, a
 * direction character and the escaped text. The file is opened unbuffered in append mode, so each
 * record reaches it at once.
 */
#include "SimLog.h"

#include <QDateTime>

bool SimLog::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

void SimLog::write(const QByteArray &session, char dir, const QByteArray &text)
{
    // Without an open file, logging does nothing.
    if (!m_file.isOpen())
        return;
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    line += ' ';
    line += session;
    line += ' ';
    line += dir;
    line += ' ';
    // Control bytes would break the one-line-per-record form; show them escaped.
    for (char c : text) {
        const uchar u = uchar(c);
        // The backslash is escaped too, so \x in the log always starts an escape; a tab becomes
        // \x09.
        if (u < 0x20 || u == 0x7F || u == '\\') {
            static const char hex[] = "0123456789ABCDEF";
            line += "\\x";
            line += hex[u >> 4];
            line += hex[u & 15];
        } else {
            line += c;
        }
    }
    line += '\n';
    m_file.write(line);
}
