// The simulator's log: one time-stamped line per command received, reply sent
// and connection event, flushed at once so that tests can read it while the
// simulator runs.
//
// Line form: "yyyy-MM-dd hh:mm:ss.zzz SESSION DIR TEXT", DIR being "<" for a
// command received, ">" for a reply sent and "!" for an event.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class SimLog
{
public:
    bool open(const QString &path, QString *error);

    void received(const QByteArray &session, const QByteArray &command) { write(session, '<', command); }
    void sent(const QByteArray &session, const QByteArray &reply) { write(session, '>', reply); }
    void event(const QByteArray &session, const QByteArray &text) { write(session, '!', text); }

private:
    void write(const QByteArray &session, char dir, const QByteArray &text);

    QFile m_file;
};
