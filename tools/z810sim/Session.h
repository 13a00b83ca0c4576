// One client of the simulator, on TCP or on the pty: cuts the incoming bytes
// into commands, follows unit address prefixes, hands commands to the
// indicator and sends its answers through the reply pipeline, where the fault
// options act (latency, chunking, line ends, dropped replies, garbage lines,
// hang-ups). It also runs the weight stream that "MSV?,0" starts.
#pragma once

#include "Indicator.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <deque>
#include <functional>

class SimLog;
struct SimOptions;

class Session : public QObject
{
    Q_OBJECT
public:
    Session(Indicator &indicator, const SimOptions &options, SimLog &log, SessionContext context,
            QObject *parent = nullptr);

    // How bytes reach the client, and how the session hangs up on it.
    std::function<void(const QByteArray &)> writeBytes;
    std::function<void()> hangUp;

    void feed(const QByteArray &bytes);
    // The client went away: forget partial input, pending replies and the stream.
    void reset();

    const SessionContext &context() const { return m_context; }

private:
    struct Pending
    {
        qint64 due = 0;
        QByteArray bytes;
        QByteArray logText;  // what the log shows once the bytes are out
    };

    void command(const QByteArray &text);
    void sendReply(const QByteArray &text);
    void enqueue(const QByteArray &bytes, const QByteArray &logText, int extraDelayMs = 0);
    void pump();
    void beginHangUp(const QByteArray &reason);
    QByteArray framed(const QByteArray &text) const;

    Indicator &m_indicator;
    const SimOptions &m_options;
    SimLog &m_log;
    SessionContext m_context;

    QByteArray m_input;
    int m_target = -1;  // address of the last unit prefix, -1 for none
    int m_commands = 0;
    int m_replies = 0;
    bool m_hangingUp = false;
    int m_streamed = 0;  // replies of the weight stream sent to this client
    int m_generation = 0;  // counts resets

    QElapsedTimer m_clock;
    std::deque<Pending> m_queue;
    QTimer m_pump;
    QTimer m_stream;
    QRandomGenerator m_random;
};
