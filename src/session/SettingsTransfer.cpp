#include "session/SettingsTransfer.h"

#include <algorithm>

SettingsTransfer::SettingsTransfer(std::function<void(const QByteArray &)> Send,
                                   std::function<void()> NotResponding, QObject *Parent)
    : QObject(Parent), FSend(std::move(Send)), FNotResponding(std::move(NotResponding))
{
}

void SettingsTransfer::LoadCommands(const QByteArrayList &NewCommands,
                                    const QByteArrayList &Heads)
{
    Commands.clear();
    Replies.clear();
    Answered.clear();
    RefusedCommand.clear();
    FStopping.clear();
    // A maximum of 0 pulls the position back to 0 as well.
    FMaximum = 0;
    FPosition = 0;
    NextIndex = 0;
    const qsizetype n = std::min(NewCommands.size(), Heads.size());
    for (qsizetype i = 0; i < n; ++i) {
        Commands.append(NewCommands[i]);
        Replies.append(Heads[i]);
        ++FMaximum;
    }
    emit ProgressChanged(FPosition, FMaximum);
}

void SettingsTransfer::FormActivate()
{
    Awaiting = false;
    PendingTicks = 2;
    Attempts = 0;
    FUnanswered = 0;
    FOwed = 0;
    FAskAgain = false;
    FRefused.clear();
    FLastRefusal = false;
    FStopping.clear();
    RefusedCommand.clear();
    FResult = Running;
    FActive = true;
}

void SettingsTransfer::Timer1Timer()
{
    if (FResult != Running)
        return;
    if (PendingTicks > 0) {
        --PendingTicks;
        return;
    }
    if (NextIndex >= Commands.size()) {
        Close(Ok);
        return;
    }
    // A command without a reply head is never sent twice.
    if (!(Attempts > 0 && Replies[NextIndex].isEmpty())) {
        if (Attempts > 0 && !FAskAgain) {
            // Asked again after the whole wait with no answer: the earlier
            // sendings' answers are taken as lost, as is a count-off that
            // ate this command's own answer.
            FUnanswered = 0;
            FOwed = 0;
            FLastRefusal = false;
        }
        FAskAgain = false;
        FSend(Commands[NextIndex]);
        if (!Replies[NextIndex].isEmpty()) {
            PendingTicks = AnswerTicks;
            ++Attempts;
            ++FUnanswered;
            Awaiting = true;
        } else {
            PendingTicks = NoAnswerTicks;
            Attempts = 0;
            Awaiting = false;
            ++NextIndex;
        }
    }
    if (Attempts > MaxAttempts) {
        // The fourth sending gives up at once, without waiting for its answer.
        SetAnimating(false);
        const QByteArray command = Commands.value(NextIndex);
        Commands.clear();
        Replies.clear();
        // The last sending's answer is still to come: awaited, so that it is
        // not taken for the answer to what follows (a "?" for the save's).
        FStopping = command;
        if (FLastRefusal && Refused) {
            RefusedCommand = command;
            Refused(command);
        } else if (FNotResponding) {
            FNotResponding();
        }
        Close(Cancelled);
    }
}

void SettingsTransfer::TrafficReply(const QByteArray &Reply)
{
    if (FResult != Running) {
        // After the stop: the answer to the command that was awaited (an
        // earlier sending's answer first, if one is owed).
        if (FOwed > 0) {
            --FOwed;
        } else if (!FStopping.isEmpty()) {
            if (Reply != "?")
                Answered << FStopping;
            FStopping.clear();
            FUnanswered = std::max(0, FUnanswered - 1);
        }
        SetPosition(FPosition + 1);
        return;
    }
    if (FOwed > 0) {
        // The answer to an earlier sending of a command already answered.
        --FOwed;
        SetPosition(FPosition + 1);
        return;
    }
    if (Reply == "?") {
        // Refused: the same command goes out again on the next step.
        FUnanswered = std::max(0, FUnanswered - 1);
        FAskAgain = true;
        FLastRefusal = true;
        PendingTicks = 0;
        return;
    }
    if (Awaiting && Accepts && NextIndex >= 0 && NextIndex < Replies.size() &&
        !Accepts(Replies[NextIndex] + Reply) && Reply != FRefused) {
        // (The same answer twice is what the indicator means, odd as it is:
        // it is taken, and the decoder keeps what it does not take.)
        FRefused = Reply;
        // Not a reply to this query (a garbled line): asked again as after
        // "?". It answers no sending, so one reply is still to come.
        FAskAgain = true;
        PendingTicks = 0;
        return;
    }
    if (Awaiting) {
        // Taking the same answer again: the first one answered a sending too.
        if (!FRefused.isEmpty() && Reply == FRefused)
            FUnanswered = std::max(0, FUnanswered - 1);
        Awaiting = false;
        Attempts = 0;
        FRefused.clear();
        FLastRefusal = false;
        // Other sendings of this command may still be answered.
        FOwed += std::max(0, FUnanswered - 1);
        FUnanswered = 0;
        // After a give-up the lists are empty while Awaiting is still set; a
        // reply then (to the save that follows a write) has nowhere to go.
        if (NextIndex >= 0 && NextIndex < Replies.size()) {
            Replies[NextIndex] += Reply;
            Answered << Commands.value(NextIndex);
            ++NextIndex;
        }
    }
    // Also a late reply, after its command was given up, raises the progress.
    SetPosition(FPosition + 1);
    PendingTicks = 0;
}

void SettingsTransfer::btnCancelClick()
{
    // A command sent and not yet answered may still be taken.
    if (FResult == Running && Awaiting)
        FStopping = Commands.value(NextIndex);
    Commands.clear();
    Replies.clear();
    PendingTicks = 0;
    Awaiting = false;
    Close(Cancelled);
}

void SettingsTransfer::LinkClosed()
{
    if (!FActive || FResult != Running)
        return;
    SetAnimating(false);
    Commands.clear();
    Replies.clear();
    PendingTicks = 0;
    Awaiting = false;
    FUnanswered = 0;
    FOwed = 0;
    FStopping.clear();
    if (LinkLost)
        LinkLost();
    Close(Cancelled);
}

void SettingsTransfer::SetPosition(int Position)
{
    const int p = std::clamp(Position, 0, FMaximum);
    if (p == FPosition)
        return;
    FPosition = p;
    emit ProgressChanged(FPosition, FMaximum);
}

void SettingsTransfer::SetAnimating(bool On)
{
    if (FAnimating == On)
        return;
    FAnimating = On;
    emit AnimationChanged(On);
}

void SettingsTransfer::Close(Result R)
{
    if (FResult != Running)
        return;
    FActive = false;
    FResult = R;
    emit Done(R);
}
