#include "Session.h"

#include "SimLog.h"
#include "SimOptions.h"

#include <cctype>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr int MaxCommandLength = 4096;
constexpr int ChunkGapMs = 2;  // pause between the pieces of a chunked reply

// "S%.2d" unit prefix: the letter S and two digits.
bool unitPrefix(const QByteArray &text, int &unit)
{
    if (text.size() != 3 || text[0] != 'S' || !std::isdigit(uchar(text[1])) || !std::isdigit(uchar(text[2])))
        return false;
    unit = (text[1] - '0') * 10 + (text[2] - '0');
    return true;
}

}  // namespace

Session::Session(Indicator &indicator, const SimOptions &options, SimLog &log, SessionContext context,
                 QObject *parent)
    : QObject(parent), m_indicator(indicator), m_options(options), m_log(log), m_context(std::move(context)),
      m_random(options.seed)
{
    m_clock.start();
    m_pump.setSingleShot(true);
    connect(&m_pump, &QTimer::timeout, this, &Session::pump);
    m_stream.setInterval(1000 / qBound(1, options.streamHz, 1000));
    m_stream.setTimerType(Qt::PreciseTimer);
    connect(&m_stream, &QTimer::timeout, this, [this] {
        sendReply(m_indicator.weightReply());
        if (m_options.streamHangUpAfter > 0 && ++m_streamed >= m_options.streamHangUpAfter) {
            beginHangUp("hanging up after " + QByteArray::number(m_streamed) + " streamed replies");
        }
    });
}

void Session::feed(const QByteArray &bytes)
{
    const int generation = m_generation;
    for (char c : bytes) {
        // Stop at a hang-up, and when it has already made way for a new client.
        if (m_hangingUp || generation != m_generation)
            return;
        switch (c) {
        case STX:  // a frame starts: anything before it is dropped
            m_input.clear();
            break;
        case ';':
        case ETX:
            if (!m_input.isEmpty())
                command(m_input);
            m_input.clear();
            break;
        case '\r':
        case '\n':
            break;  // line ends between commands carry nothing
        default:
            m_input += c;
            if (m_input.size() > MaxCommandLength) {
                m_log.event(m_context.label, "overlong command dropped");
                m_input.clear();
            }
        }
    }
}

void Session::reset()
{
    ++m_generation;
    m_input.clear();
    m_target = -1;
    m_commands = 0;
    m_streamed = 0;
    m_replies = 0;
    m_hangingUp = false;
    m_queue.clear();
    m_pump.stop();
    m_stream.stop();
}

void Session::command(const QByteArray &text)
{
    m_log.received(m_context.label, text);
    int unit = 0;
    if (unitPrefix(text, unit)) {
        m_target = unit;
        return;
    }
    // A prefix addresses the one command after it: 99 any unit, 98 every unit
    // without an answer, otherwise the unit of that address alone.
    bool answer = true;
    if (m_target >= 0) {
        const int target = m_target;
        m_target = -1;
        if (target == 98) {
            answer = false;
        } else if (target != 99 && target != m_indicator.address()) {
            m_log.event(m_context.label, "not addressed to this unit");
            return;
        }
    }

    // A silent indicator hears everything and says nothing.
    if (m_options.silent) {
        m_log.event(m_context.label, "silent: not answered");
        return;
    }

    // An entry of three letters names a mnemonic, a longer one a whole command.
    if (m_options.hangUpOn.contains(text.left(3).toUpper()) || m_options.hangUpOn.contains(text.toUpper())) {
        beginHangUp("hanging up on " + text);
        return;
    }

    const Outcome outcome = m_indicator.execute(text, m_context);
    if (outcome.stream == Outcome::Stream::Start) {
        m_stream.start();
        m_log.event(m_context.label, "stream started");
    } else if (outcome.stream == Outcome::Stream::Stop && m_stream.isActive()) {
        m_stream.stop();
        m_log.event(m_context.label, "stream stopped");
    }
    if (answer) {
        for (const QByteArray &reply : outcome.replies)
            sendReply(reply);
    }

    if (m_options.disconnectAfter > 0 && ++m_commands >= m_options.disconnectAfter) {
        beginHangUp("hanging up after " + QByteArray::number(m_commands) + " commands");
    }
}

void Session::beginHangUp(const QByteArray &reason)
{
    // Nothing more is taken or streamed; the replies already queued go out
    // first (pump hangs up once the queue is empty).
    m_hangingUp = true;
    m_stream.stop();
    m_log.event(m_context.label, reason);
    if (m_queue.empty() && hangUp)
        hangUp();
}

QByteArray Session::framed(const QByteArray &text) const
{
    if (m_options.eolEtx)
        return STX + text + ETX;
    return text + m_options.eol;
}

void Session::sendReply(const QByteArray &text)
{
    ++m_replies;
    if (m_options.dropEvery > 0 && m_replies % m_options.dropEvery == 0) {
        m_log.event(m_context.label, "dropped reply " + text);
        return;
    }
    if (m_options.garbageEvery > 0 && m_replies % m_options.garbageEvery == 0) {
        // A line of random bytes: anything but the framing bytes.
        QByteArray garbage;
        const int length = 8 + int(m_random.bounded(24));
        while (garbage.size() < length) {
            const char c = char(m_random.bounded(256));
            if (c != '\r' && c != '\n' && c != STX && c != ETX && c != '\0')
                garbage += c;
        }
        m_log.event(m_context.label, "garbage line");
        enqueue(framed(garbage), garbage);
    }
    int delay = 0;
    if (m_options.spikeEvery > 0 && m_replies % m_options.spikeEvery == 0) {
        m_log.event(m_context.label, "latency spike");
        delay = m_options.spikeMs;
    }
    enqueue(framed(text), text, delay);
}

void Session::enqueue(const QByteArray &bytes, const QByteArray &logText, int extraDelayMs)
{
    // Replies leave in order: a late one holds back those after it.
    qint64 due = m_clock.elapsed() + m_options.latencyMs + extraDelayMs;
    if (!m_queue.empty())
        due = qMax(due, m_queue.back().due);
    m_queue.push_back(Pending{due, bytes, logText});
    if (!m_pump.isActive())
        pump();
}

void Session::pump()
{
    while (!m_queue.empty() && m_queue.front().due <= m_clock.elapsed()) {
        Pending &head = m_queue.front();
        if (m_options.chunkBytes > 0 && head.bytes.size() > m_options.chunkBytes) {
            if (writeBytes)
                writeBytes(head.bytes.left(m_options.chunkBytes));
            head.bytes.remove(0, m_options.chunkBytes);
            head.due = m_clock.elapsed() + ChunkGapMs;
            break;
        }
        if (writeBytes)
            writeBytes(head.bytes);
        m_log.sent(m_context.label, head.logText);
        m_queue.pop_front();
    }
    if (!m_queue.empty()) {
        m_pump.start(int(qMax<qint64>(0, m_queue.front().due - m_clock.elapsed())));
    } else if (m_hangingUp && hangUp) {
        hangUp();
    }
}
