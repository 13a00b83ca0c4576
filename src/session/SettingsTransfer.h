// The stepping of a settings read or write: walks a list of commands one at a
// time, collects the replies, retries and gives up. The progress dialog
// TransferProgressDialog (desktop) and z810ctl drive it with a 20 ms timer; tests call
// Step() step by step.
//
// The session calls Start() just before handing the transfer to the
// dialog, so the dialog itself need not.
#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <functional>

class SettingsTransfer : public QObject
{
    Q_OBJECT
public:
    enum Result { Running, Ok, Cancelled };
    static constexpr int TimerIntervalMs = 20;
    // Steps to wait for the answer of a command before it is sent again (4 s).
    static constexpr int AnswerTicks = 200;
    // Steps after a command that expects no answer.
    static constexpr int NoAnswerTicks = 5;
    // Sendings of one command that may go unanswered; the next sending ends
    // the transfer at once.
    static constexpr int MaxAttempts = 3;

    // Send: the channel's SendCommand (no STX/ETX). NotResponding: shows
    // "Instrument Not Responding".
    SettingsTransfer(std::function<void(const QByteArray &)> Send, std::function<void()> NotResponding,
                     QObject *Parent = nullptr);

    void LoadCommands(const QByteArrayList &Commands, const QByteArrayList &Heads);
    void Start(); // nothing awaited, two steps' wait, no attempts, Running
    void Step(); // one 20 ms step
    void TrafficReply(const QByteArray &Reply);
    void Cancel();
    // The link has closed: the transfer ends at once, as after Cancel, and
    // linkLost is emitted.
    void LinkClosed();

    bool Finished() const { return m_result != Running; }
    Result GetResult() const { return m_result; }

    // Progress for the dialog and the command line.
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &Caption) { m_caption = Caption; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }
    // Kept within 0..Maximum(), as a progress bar keeps it.
    void SetPosition(int Position);

    // The busy animation: started by each transfer, stopped when it ends or
    // gives up.
    bool Animating() const { return m_animating; }
    void SetAnimating(bool On);

    // When set, a reply whose settings line (head and reply) it refuses is
    // not taken: the command is asked again, as after "?"; the same answer
    // given again is taken. A read sets it.
    void SetAcceptance(std::function<bool(const QByteArray &Line)> Accepts)
    {
        m_accepts = std::move(Accepts);
    }
    // When set, told instead of NotResponding when the transfer gives up on
    // a command the indicator refused ("?" was its last answer): the
    // indicator answered, it did not take the command.
    void SetRefusalHandler(std::function<void(const QByteArray &Command)> Refused)
    {
        m_refusedHandler = std::move(Refused);
    }
    // The command given up on after refusals; empty otherwise.
    const QByteArray &RefusedCommand() const { return m_refusedCommand; }
    // The command whose answer was still awaited when the transfer stopped
    // (Cancel, or the give-up's last sending): an acknowledgement that
    // arrives after the stop still counts it as answered (Answered), a "?"
    // does not. Empty once its answer came or when nothing was awaited.
    const QByteArray &StoppingCommand() const { return m_stopping; }
    // No answer to the stopping command is awaited any more (waited long
    // enough): a reply from now on is not counted for it.
    void ForgetStopping() { m_stopping.clear(); }
    // Sendings whose replies may still come: the current command's sendings
    // not yet answered and answers still owed by earlier commands.
    int Unanswered() const { return m_unanswered + m_owed; }

    // The commands still to go (emptied when the transfer ends) and the
    // replies so far, one per command.
    const QByteArrayList &Commands() const { return m_commands; }
    const QByteArrayList &Replies() const { return m_replies; }
    // The commands answered (any reply but "?"), in order; kept when the
    // transfer gives up, so that a write can say which lines the indicator took.
    const QByteArrayList &Answered() const { return m_answered; }
    // The command being asked, and whether its answer is awaited.
    int NextIndex() const { return m_nextIndex; }
    bool Awaiting() const { return m_awaiting; }
    // Steps left before the next sending, and sendings of the current
    // command so far.
    int PendingTicks() const { return m_pendingTicks; }
    int Attempts() const { return m_attempts; }

signals:
    // LinkClosed ended the transfer (the session reports a lost link itself).
    void linkLost();
    void progressChanged(int Position, int Maximum);
    void animationChanged(bool On);
    void finished(SettingsTransfer::Result Result);

private:
    void Close(Result R);

    QString m_caption;
    std::function<bool(const QByteArray &Line)> m_accepts;
    std::function<void(const QByteArray &Command)> m_refusedHandler;
    QByteArray m_refusedCommand;
    QByteArrayList m_commands;
    QByteArrayList m_replies;
    QByteArrayList m_answered;
    int m_nextIndex = 0;
    int m_pendingTicks = 0;
    int m_attempts = 0;
    bool m_awaiting = false;

    std::function<void(const QByteArray &)> m_send;
    std::function<void()> m_notResponding;
    // A command asked again after a garbled line may be answered twice: the
    // second answer is counted off (m_owed), not credited to the next command.
    int m_unanswered = 0;
    int m_owed = 0;
    // The next sending asks again at once ("?" or a line not taken), not
    // after a wait without an answer.
    bool m_askAgain = false;
    // The last answer not taken for the command being asked.
    QByteArray m_refused;
    // The last answer to the command being asked was "?".
    bool m_lastRefusal = false;
    QByteArray m_stopping;
    Result m_result = Running;
    // Between Start and the end.
    bool m_active = false;
    int m_position = 0;
    int m_maximum = 0;
    bool m_animating = false;
};
