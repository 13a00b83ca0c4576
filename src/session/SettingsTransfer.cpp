#include "session/SettingsTransfer.h"

#include <algorithm>

SettingsTransfer::SettingsTransfer(std::function<void(const QByteArray &)> Send,
                                   std::function<void()> NotResponding, QObject *Parent)
    : QObject(Parent), m_send(std::move(Send)), m_notResponding(std::move(NotResponding))
{
}

void SettingsTransfer::LoadCommands(const QByteArrayList &NewCommands, const QByteArrayList &Heads)
{
    m_commands.clear();
    m_replies.clear();
    m_answered.clear();
    m_refusedCommand.clear();
    m_stopping.clear();
    // A maximum of 0 pulls the position back to 0 as well.
    m_maximum = 0;
    m_position = 0;
    m_nextIndex = 0;
    const qsizetype n = std::min(NewCommands.size(), Heads.size());
    for (qsizetype i = 0; i < n; ++i) {
        m_commands.append(NewCommands[i]);
        m_replies.append(Heads[i]);
        ++m_maximum;
    }
    emit progressChanged(m_position, m_maximum);
}

void SettingsTransfer::Start()
{
    m_awaiting = false;
    m_pendingTicks = 2;
    m_attempts = 0;
    m_unanswered = 0;
    m_owed = 0;
    m_askAgain = false;
    m_refused.clear();
    m_lastRefusal = false;
    m_stopping.clear();
    m_refusedCommand.clear();
    m_result = Running;
    m_active = true;
}

void SettingsTransfer::Step()
{
    if (m_result != Running)
        return;
    if (m_pendingTicks > 0) {
        --m_pendingTicks;
        return;
    }
    if (m_nextIndex >= m_commands.size()) {
        Close(Ok);
        return;
    }
    // A command without a reply head is never sent twice.
    if (!(m_attempts > 0 && m_replies[m_nextIndex].isEmpty())) {
        if (m_attempts > 0 && !m_askAgain) {
            // Asked again after the whole wait with no answer: the earlier
            // sendings' answers are taken as lost, as is a count-off that
            // ate this command's own answer.
            m_unanswered = 0;
            m_owed = 0;
            m_lastRefusal = false;
        }
        m_askAgain = false;
        m_send(m_commands[m_nextIndex]);
        if (!m_replies[m_nextIndex].isEmpty()) {
            m_pendingTicks = AnswerTicks;
            ++m_attempts;
            ++m_unanswered;
            m_awaiting = true;
        } else {
            m_pendingTicks = NoAnswerTicks;
            m_attempts = 0;
            m_awaiting = false;
            ++m_nextIndex;
        }
    }
    if (m_attempts > MaxAttempts) {
        // The fourth sending gives up at once, without waiting for its answer.
        SetAnimating(false);
        const QByteArray command = m_commands.value(m_nextIndex);
        m_commands.clear();
        m_replies.clear();
        // The last sending's answer is still to come: awaited, so that it is
        // not taken for the answer to what follows (a "?" for the save's).
        m_stopping = command;
        if (m_lastRefusal && m_refusedHandler) {
            m_refusedCommand = command;
            m_refusedHandler(command);
        } else if (m_notResponding) {
            m_notResponding();
        }
        Close(Cancelled);
    }
}

void SettingsTransfer::TrafficReply(const QByteArray &Reply)
{
    if (m_result != Running) {
        // After the stop: the answer to the command that was awaited (an
        // earlier sending's answer first, if one is owed).
        if (m_owed > 0) {
            --m_owed;
        } else if (!m_stopping.isEmpty()) {
            if (Reply != "?")
                m_answered << m_stopping;
            m_stopping.clear();
            m_unanswered = std::max(0, m_unanswered - 1);
        }
        SetPosition(m_position + 1);
        return;
    }
    if (m_owed > 0) {
        // The answer to an earlier sending of a command already answered.
        --m_owed;
        SetPosition(m_position + 1);
        return;
    }
    if (Reply == "?") {
        // Refused: the same command goes out again on the next step.
        m_unanswered = std::max(0, m_unanswered - 1);
        m_askAgain = true;
        m_lastRefusal = true;
        m_pendingTicks = 0;
        return;
    }
    if (m_awaiting && m_accepts && m_nextIndex >= 0 && m_nextIndex < m_replies.size() &&
        !m_accepts(m_replies[m_nextIndex] + Reply) && Reply != m_refused) {
        // (The same answer twice is what the indicator means, odd as it is:
        // it is taken, and the decoder keeps what it does not take.)
        m_refused = Reply;
        // Not a reply to this query (a garbled line): asked again as after
        // "?". It answers no sending, so one reply is still to come.
        m_askAgain = true;
        m_pendingTicks = 0;
        return;
    }
    if (m_awaiting) {
        // Taking the same answer again: the first one answered a sending too.
        if (!m_refused.isEmpty() && Reply == m_refused)
            m_unanswered = std::max(0, m_unanswered - 1);
        m_awaiting = false;
        m_attempts = 0;
        m_refused.clear();
        m_lastRefusal = false;
        // Other sendings of this command may still be answered.
        m_owed += std::max(0, m_unanswered - 1);
        m_unanswered = 0;
        // After a give-up the lists are empty while m_awaiting is still set; a
        // reply then (to the save that follows a write) has nowhere to go.
        if (m_nextIndex >= 0 && m_nextIndex < m_replies.size()) {
            m_replies[m_nextIndex] += Reply;
            m_answered << m_commands.value(m_nextIndex);
            ++m_nextIndex;
        }
    }
    // Also a late reply, after its command was given up, raises the progress.
    SetPosition(m_position + 1);
    m_pendingTicks = 0;
}

void SettingsTransfer::Cancel()
{
    // A command sent and not yet answered may still be taken.
    if (m_result == Running && m_awaiting)
        m_stopping = m_commands.value(m_nextIndex);
    m_commands.clear();
    m_replies.clear();
    m_pendingTicks = 0;
    m_awaiting = false;
    Close(Cancelled);
}

void SettingsTransfer::LinkClosed()
{
    if (!m_active || m_result != Running)
        return;
    SetAnimating(false);
    m_commands.clear();
    m_replies.clear();
    m_pendingTicks = 0;
    m_awaiting = false;
    m_unanswered = 0;
    m_owed = 0;
    m_stopping.clear();
    emit linkLost();
    Close(Cancelled);
}

void SettingsTransfer::SetPosition(int Position)
{
    const int p = std::clamp(Position, 0, m_maximum);
    if (p == m_position)
        return;
    m_position = p;
    emit progressChanged(m_position, m_maximum);
}

void SettingsTransfer::SetAnimating(bool On)
{
    if (m_animating == On)
        return;
    m_animating = On;
    emit animationChanged(On);
}

void SettingsTransfer::Close(Result R)
{
    if (m_result != Running)
        return;
    m_active = false;
    m_result = R;
    emit finished(R);
}
