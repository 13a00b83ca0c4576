// The stepping of a settings read or write: walks a list of commands one at a
// time, collects the replies, retries and gives up. The progress dialog
// TFrmTraffic (desktop) and z810ctl drive it with a 20 ms timer; tests call
// Timer1Timer() step by step.
//
// The session calls FormActivate() just before handing the transfer to the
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
    void FormActivate();          // Awaiting false, PendingTicks 2, Attempts 0, Running
    void Timer1Timer();           // one 20 ms step
    void TrafficReply(const QByteArray &Reply);
    void btnCancelClick();
    // The link has closed: the transfer ends at once, as after Cancel, and
    // LinkLost, when set, is told.
    void LinkClosed();

    bool Finished() const { return FResult != Running; }
    Result GetResult() const { return FResult; }

    // Progress for the dialog and the command line.
    QString Caption;
    int Position() const { return FPosition; }
    int Maximum() const { return FMaximum; }
    // Kept within 0..Maximum(), as a progress bar keeps it.
    void SetPosition(int Position);

    // The busy animation: started by each transfer, stopped when it ends or
    // gives up.
    bool Animating() const { return FAnimating; }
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
    const QByteArray &StoppingCommand() const { return FStopping; }
    // No answer to the stopping command is awaited any more (waited long
    // enough): a reply from now on is not counted for it.
    void ForgetStopping() { FStopping.clear(); }
    // Sendings whose replies may still come: the current command's sendings
    // not yet answered and answers still owed by earlier commands.
    int Unanswered() const { return FUnanswered + FOwed; }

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
    void ProgressChanged(int Position, int Maximum);
    void AnimationChanged(bool On);
    void Done(SettingsTransfer::Result Result);

private:
    void Close(Result R);

    std::function<void(const QByteArray &)> FSend;
    std::function<void()> FNotResponding;
    // A command asked again after a garbled line may be answered twice: the
    // second answer is counted off (FOwed), not credited to the next command.
    int FUnanswered = 0;
    int FOwed = 0;
    // The next sending asks again at once ("?" or a line not taken), not
    // after a wait without an answer.
    bool FAskAgain = false;
    // The last answer not taken for the command being asked.
    QByteArray FRefused;
    // The last answer to the command being asked was "?".
    bool FLastRefusal = false;
    QByteArray FStopping;
    Result FResult = Running;
    // Between FormActivate and the end.
    bool FActive = false;
    int FPosition = 0;
    int FMaximum = 0;
    bool FAnimating = false;
};
