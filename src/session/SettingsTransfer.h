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
    SettingsTransfer(std::function<void(const QByteArray &)> Send,
                     std::function<void()> NotResponding, QObject *Parent = nullptr);

    void LoadCommands(const QByteArrayList &Commands, const QByteArrayList &Heads);
    void Start();          // Awaiting false, PendingTicks 2, Attempts 0, Running
    void Step();           // one 20 ms step
    void TrafficReply(const QByteArray &Reply);
    void Cancel();
    // The link has closed: the transfer ends at once, as after Cancel, and
    // LinkLost, when set, is told.
    void LinkClosed();

    bool Finished() const { return m_result != Running; }
    Result GetResult() const { return m_result; }

    // Progress for the dialog and the command line.
    QString Caption;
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
    std::function<bool(const QByteArray &Line)> Accepts;
    // Told by LinkClosed (the session reports a lost link itself).
    std::function<void()> LinkLost;
    // When set, told instead of NotResponding when the transfer gives up on
    // a command the indicator refused ("?" was its last answer): the
    // indicator answered, it did not take the command.
    std::function<void(const QByteArray &Command)> Refused;
    // The command given up on after refusals; empty otherwise.
    QByteArray RefusedCommand;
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

    QByteArrayList Commands;
    QByteArrayList Replies;
    // The commands answered (any reply but "?"), in order; kept when the
    // transfer gives up, so that a write can say which lines the indicator took.
    QByteArrayList Answered;
    int NextIndex = 0;
    int PendingTicks = 0;
    int Attempts = 0;
    bool Awaiting = false;

signals:
    void progressChanged(int Position, int Maximum);
    void animationChanged(bool On);
    void finished(SettingsTransfer::Result Result);

private:
    void Close(Result R);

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
