#include "channel/CommandChannel.h"

#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "link/UserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;

} // namespace

PageModeRule ModeRuleForPage(ViewerPage Page)
{
    switch (Page) {
    case ViewerPage::None: return {true, cmIdle, false, false};
    case ViewerPage::Display: return {true, cmDisplay, true, true};
    case ViewerPage::Settings: return {false, cmIdle, false, false};
    case ViewerPage::Calibration: return {true, cmCalibration, false, true};
    case ViewerPage::Log: return {true, cmLog, false, false};
    case ViewerPage::Terminal: return {true, cmTerminal, false, false};
    }
    return {};
}

CommandChannel::CommandChannel(UserInteraction &UiRef, QObject *Parent)
    : QObject(Parent), Ui(UiRef), FIOInterface(std::make_unique<TIOIfaceNull>())
{
    FReplyHandler = nullptr;
    FTimer.setInterval(TickIntervalMs);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &CommandChannel::TimerTick);
    FTickClock.start();
    FTimer.start();
}

CommandChannel::~CommandChannel()
{
    SetClosing(true);
    StopPolling();
    if (FIOInterface)
        FIOInterface->disconnect(this);
}

void CommandChannel::SetTickTimerEnabled(bool Enabled)
{
    if (Enabled) {
        FTickClock.restart();
        FTimerTicks = 0;
        FTimer.start();
    } else
        FTimer.stop();
}

void CommandChannel::SetLink(std::unique_ptr<TIOIface> Link)
{
    if (FIOInterface) {
        FIOInterface->disconnect(this);
        // The old link may be the sender of the event being handled: free it later.
        FIOInterface.release()->deleteLater();
    }
    FIOInterface = std::move(Link);
    FLinkOpen = false;
    // Another indicator, or the same one reached anew: nothing this program
    // sent has unlocked it.
    FUnlocked = false;
    WakePollThread();
    if (!FIOInterface)
        FIOInterface = std::make_unique<TIOIfaceNull>();
    TIOIface *link = FIOInterface.get();
    connect(link, &TIOIface::OnData, this, &CommandChannel::FIOInterfaceData);
    connect(link, &TIOIface::OnConnect, this, [this, link] {
        FLinkOpen = link->IsOpen();
        WakePollThread();
    });
    connect(link, &TIOIface::OnDisconnect, this, &CommandChannel::LinkDisconnected);
}

void CommandChannel::LinkDisconnected()
{
    FLinkOpen = false;
    WakePollThread();
    // A wait on a closed link cannot succeed: end it as a failure now.
    if (FWaiting) {
        FTicksLeft = 0;
        SetWaiting(false);
    }
}

// ---------------------------------------------------------------- state

void CommandChannel::WakePollThread()
{
    // Taking the lock orders this change with a waiter's test of its
    // condition, so that the notification cannot fall between the two.
    { std::lock_guard<std::mutex> lock(FWakeMutex); }
    FWake.notify_all();
}

void CommandChannel::BusyMayHaveChanged()
{
    const bool busy = Busy();
    if (busy == FBusyShown)
        return;
    FBusyShown = busy;
    emit BusyChanged(busy);
}

void CommandChannel::SetMode(TCommsMode Mode)
{
    FCommsMode = Mode;
    WakePollThread();
}

void CommandChannel::SetUnitAddress(int Address) { FUnitAddress = Address; }

void CommandChannel::SetLogMode(int Mode)
{
    FLogMode = Mode;
    WakePollThread();
}

void CommandChannel::SetClosing(bool Closing)
{
    FClosing = Closing;
    WakePollThread();
}

void CommandChannel::EnterClosedState()
{
    FDisplayTicks = 0;
    SetMode(cmIdle);
    SetLogMode(0);
}

void CommandChannel::SetWaiting(bool Waiting)
{
    FWaiting = Waiting;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetTransferBusy(bool Busy)
{
    FTransferBusy = Busy;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetCalBusy(bool Busy)
{
    FCalBusy = Busy;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetPollWaiting(bool Waiting)
{
    FPollWaiting = Waiting;
    WakePollThread();
}

CommandChannel::BusyScope::BusyScope(CommandChannel &Channel, Kind What)
    : FChannel(Channel), FKind(What),
      FWas(What == Transfer ? Channel.TransferBusy() : Channel.CalBusy())
{
    if (FKind == Transfer)
        FChannel.SetTransferBusy(true);
    else
        FChannel.SetCalBusy(true);
    FChannel.FSilenceReported = false;
    // A poll in flight has its reply or its time-out first.
    FChannel.WaitTicks(FChannel.TimeoutTicks());
}

CommandChannel::BusyScope::~BusyScope()
{
    if (FKind == Transfer)
        FChannel.SetTransferBusy(FWas);
    else
        FChannel.SetCalBusy(FWas);
}

CommandChannel::ModeScope::ModeScope(CommandChannel &Channel)
    : FChannel(Channel), FSaved(Channel.CommsMode())
{
}

CommandChannel::ModeScope::ModeScope(CommandChannel &Channel, TCommsMode Mode)
    : ModeScope(Channel)
{
    FChannel.SetMode(Mode);
}

CommandChannel::ModeScope::~ModeScope()
{
    FChannel.SetMode(FSaved);
    if (FrontPanelPolled(FSaved))
        FChannel.StartPolling();
}

void CommandChannel::ExpectLateReplies(int Count)
{
    for (int i = 0; i < Count; ++i)
        FLateReplies.append(FTickCount + LateReplyTicks);
}

void CommandChannel::OweLateReply() { ExpectLateReplies(1); }

bool CommandChannel::TakeLateReply()
{
    while (!FLateReplies.isEmpty() && FLateReplies.first() <= FTickCount)
        FLateReplies.removeFirst();
    if (FLateReplies.isEmpty())
        return false;
    FLateReplies.removeFirst();
    return true;
}

// ---------------------------------------------------------------- sending

void CommandChannel::SendCommand(const QByteArray &Text, bool UseStxEtx)
{
    if (!FIOInterface->IsOpen() || Text.isEmpty())
        return;
    const QByteArray shown = MaskPasscode(Text);
    if (Consumers.StatusText)
        Consumers.StatusText(0, QString::fromLatin1(PrintableText(shown)));
    QByteArray termLine = ">>>" + shown;
    QByteArray bytes;
    if (UseStxEtx) {
        bytes.reserve(Text.size() + 2);
        bytes += STX;
        bytes += Text;
        bytes += ETX;
    } else {
        bytes = Text;
        if (!Text.endsWith(';')) {
            bytes += ';';
            termLine += ';';
        }
    }
    FIOInterface->Send(bytes);
    switch (PasscodeCommandEffect(Text)) {
    case PasscodeEffect::Unlocks: FUnlocked = true; break;
    case PasscodeEffect::Locks: FUnlocked = false; break;
    case PasscodeEffect::None: break;
    }
    CommsLogTraffic(false, MaskPasscode(bytes));
    if (Consumers.ShowTraffic)
        Consumers.ShowTraffic(termLine);
}

void CommandChannel::QueuePollSend(const QByteArray &Text)
{
    {
        std::lock_guard<std::mutex> lock(FPollSendMutex);
        FPollSends.append(Text);
    }
    QMetaObject::invokeMethod(this, "RunPollSends", Qt::QueuedConnection);
}

void CommandChannel::RunPollSends()
{
    for (;;) {
        QByteArray text;
        {
            std::lock_guard<std::mutex> lock(FPollSendMutex);
            if (FPollSends.isEmpty())
                return;
            text = FPollSends.takeFirst();
        }
        PollSend(text);
    }
}

void CommandChannel::PollSend(const QByteArray &Text)
{
    // Queued by the poll thread. A transaction that has started since the
    // poll was queued keeps the link to itself.
    if (FWaiting && FReplyHandler) {
        SetPollWaiting(false);
        return;
    }
    SendCommand(Text, false);
}

bool CommandChannel::SendAndWait(const QByteArray &Text, bool UseStxEtx,
                                 const TReplyHandler &Handler, const QByteArray &Tag)
{
    return SendAndWaitTicks(Text, UseStxEtx, FTimeoutTicks, Handler, Tag);
}

bool CommandChannel::SendAndWaitTicks(const QByteArray &Text, bool UseStxEtx, int Ticks,
                                      const TReplyHandler &Handler, const QByteArray &Tag)
{
    if (!FIOInterface->IsOpen())
        return false;

    // Keep the poll thread out, then let a poll already in flight have its
    // reply (or its time-out) first, so that a front-panel or weight reply is
    // never taken for this transaction's answer.
    FReplyHandler = nullptr;
    FTicksLeft = 0;
    SetWaiting(true);
    if (FPollWaiting) {
        const qint64 start = FTickCount;
        const int limit = FTimeoutTicks;
        SpinUntil([&] {
            return !FPollWaiting || FTickCount - start >= limit || !FIOInterface->IsOpen();
        });
        // Given up: its reply may still come, and is not this one's answer.
        if (FPollWaiting && FIOInterface->IsOpen())
            OweLateReply();
        SetPollWaiting(false);
        if (!FIOInterface->IsOpen()) {
            SetWaiting(false);
            return false;
        }
    }

    FReplyTag = Tag;
    FTicksLeft = Ticks;
    FRepliesInWait = 0;
    SetWaiting(true);
    FReplyHandler = Handler;
    SendCommand(Text, UseStxEtx);
    SpinUntil([&] { return !FWaiting; });
    const bool result = FTicksLeft > 0;
    FReplyHandler = nullptr;
    return result;
}

std::optional<int> CommandChannel::QueryInt(const QByteArray &Text, const QByteArray &Tag,
                                            int Field)
{
    const bool two = Field == 2;
    if (!SendAndWait(Text, false,
                     Handler(two ? &CommandChannel::ReplyField2 : &CommandChannel::ReplyField1),
                     Tag))
        return std::nullopt;
    return two ? FLastValue2 : FLastValue1;
}

void CommandChannel::SpinUntil(const std::function<bool()> &Done)
{
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void CommandChannel::WaitTicks(int Ticks)
{
    FDelayTicks = Ticks;
    SpinUntil([&] { return FDelayTicks <= 0; });
}

// ---------------------------------------------------------------- receiving

void CommandChannel::FIOInterfaceData(const QByteArray &Chunk)
{
    if (FClosing)
        return;
    // The usual case: nothing waiting and a chunk of one turn's work.
    if (!FProcessQueued && FPendingPos >= FPending.size() && Chunk.size() <= MaxBytesPerTurn) {
        Frame(Chunk.constData(), Chunk.size());
        return;
    }
    if (FPending.size() - FPendingPos >= MaxPendingBytes) {
        // Far more than any indicator sends: a peer flooding the link. What
        // does not fit is dropped; the STX ends the line that was cut.
        if (!FPendingDropped)
            FPending += STX;
        FPendingDropped = true;
        return;
    }
    FPendingDropped = false;
    FPending += Chunk;
    // Bytes still waiting from an earlier turn go first.
    if (!FProcessQueued)
        ProcessReceived();
}

void CommandChannel::ProcessReceived()
{
    FProcessQueued = false;
    const qsizetype n = std::min<qsizetype>(FPending.size() - FPendingPos, MaxBytesPerTurn);
    const qsizetype start = FPendingPos;
    FPendingPos += n;
    // Frame may run handlers that end in a nested event loop; the bytes are
    // taken off first, so that a nested turn carries on after them.
    const QByteArray part = FPending.mid(start, n);
    if (FPendingPos >= FPending.size()) {
        FPending.clear();
        FPendingPos = 0;
    } else if (!FProcessQueued) {
        // The rest in the next turn, after the timers have had theirs.
        FProcessQueued = true;
        QMetaObject::invokeMethod(this, "ProcessReceived", Qt::QueuedConnection);
    }
    if (!Frame(part.constData(), part.size())) {
        FPending.clear();
        FPendingPos = 0;
    }
}

bool CommandChannel::Frame(const char *Bytes, qsizetype Size)
{
    for (qsizetype i = 0; i < Size; ++i) {
        const char c = Bytes[i];
        if (c == CR || c == LF || c == ETX) {
            if (!FRxLine.isEmpty()) {
                const QByteArray line = FRxLine;
                FRxLine.clear();
                FTermLine.clear();
                CommsLogTraffic(true, line + c);
                DispatchReply(line);
            }
            FRxLine.clear();
            FTermLine.clear();
        } else if (c == STX) {
            FRxLine.clear();
            FTermLine.clear();
        } else {
            FRxLine += c;
            FTermLine += c;
            if (FTermLine.size() > 100) {
                if (Consumers.ShowTraffic)
                    Consumers.ShowTraffic(FTermLine);
                FTermLine.clear();
            }
            if (FRxLine.size() > MaxLineLength)
                FRxLine.clear();
        }
        if (FClosing)
            return false;
    }
    return true;
}

void CommandChannel::ReportNotResponding()
{
    if (FSilenceReported && (FTransferBusy || FCalBusy))
        return;
    FSilenceReported = true;
    Ui.ShowMessage(QStringLiteral("Instrument Not Responding"));
}

void CommandChannel::DispatchReply(const QByteArray &Reply)
{
    FSilenceReported = false;
    const TCommsMode mode = FCommsMode;
    // A reply owed by a request given up earlier is never credited to a
    // settings transfer (that would shift every value by one query). A
    // handler still sees it: handlers check the form of what they get.
    const bool late = TakeLateReply();
    ++FRepliesInWait;
    switch (mode) {
    case cmDisplay:
    case cmCalibration: {
        FParser.Parse(Reply, false);
        if (FWaiting)
            break;
        QByteArray hex;
        if (!FParser.GetText(1, 12, 100, hex))
            hex.clear();
        LcdSink *lcd = mode == cmCalibration ? Consumers.CalibrationLcd : Consumers.DisplayLcd;
        if (lcd) {
            lcd->SetSegmentsFromHex(hex);
            lcd->Redraw();
        }
        break;
    }
    case cmLog:
        if (Consumers.LogReply)
            Consumers.LogReply(Reply);
        break;
    case cmReading:
    case cmWriting:
        if (Consumers.TrafficReply && !late)
            Consumers.TrafficReply(Reply);
        break;
    case cmIdle:
    case cmTerminal:
        break;
    }

    SetPollWaiting(false);
    FDisplayTicks = FTimeoutTicks;
    if (Consumers.StatusText)
        Consumers.StatusText(1, QString::fromLatin1(PrintableText(Reply)));
    if (Consumers.ShowTraffic)
        Consumers.ShowTraffic(Reply);
    if (FReplyHandler) {
        // The handler may start another transaction; call a copy.
        const TReplyHandler handler = FReplyHandler;
        handler(Reply);
    }
    emit ReplyDispatched(Reply);
}

// ---------------------------------------------------------------- ticks

void CommandChannel::TimerTick()
{
    // One tick per firing, and more where the event loop was held up longer
    // than a tick (a slow turn), so that time-outs and pauses keep to the
    // clock; a burst is kept small.
    ++FTimerTicks;
    int ticks = 1;
    const qint64 due = FTickClock.elapsed() / TickIntervalMs;
    if (due > FTimerTicks) {
        ticks += int(std::min<qint64>(due - FTimerTicks, MaxCatchUpTicks));
        FTimerTicks = due;
    }
    for (int i = 0; i < ticks; ++i)
        Tick();
}

void CommandChannel::Tick()
{
    ++FTickCount;
    if (FDelayTicks > 0)
        --FDelayTicks;
    if (++FSecondTicks >= 1000 / TickIntervalMs)
        FSecondTicks = 0;
    if (FDisplayTicks > 0) {
        if (--FDisplayTicks == 0) {
            BlankDisplay(false);
            if (Consumers.DisplayLcd)
                Consumers.DisplayLcd->Redraw();
        }
    }
    if (FIOInterface->IsOpen() && FTicksLeft > 0) {
        if (--FTicksLeft == 0 && FWaiting) {
            // Not a word came back: the reply may still come, late, and
            // must not be taken for the next request's answer.
            if (FRepliesInWait == 0)
                OweLateReply();
            // The wait ends before the message box opens its own event loop,
            // so ticks arriving meanwhile find nothing to time out.
            SetWaiting(false);
            CommsLog(QStringLiteral("TFrmMain.Timer1Timer: Instrument Not Responding"));
            ReportNotResponding();
        }
    }
    if (Consumers.AutoReleaseKey)
        Consumers.AutoReleaseKey();
    if (FSecondTicks == 0 && Consumers.DisplayLcd)
        Consumers.DisplayLcd->Redraw();
    emit Ticked();
}

void CommandChannel::BlankDisplay(bool AllOn)
{
    if (!Consumers.DisplayLcd)
        return;
    const int n = Consumers.DisplayLcd->SegmentCount();
    Consumers.DisplayLcd->SetSegmentsFromHex(QByteArray(n >= 4 ? n / 4 : 0, AllOn ? 'F' : '0'));
}

void CommandChannel::ResetChannel()
{
    FTermLine.clear();
    FRxLine.clear();
    FPending.clear();
    FPendingPos = 0;
    FLateReplies.clear();
    FTicksLeft = 0;
    SetWaiting(false);
    FDisplayTicks = FTimeoutTicks;
    SetTransferBusy(false);
    FReplyHandler = Handler(&CommandChannel::ReplyAny);
}

QByteArray CommandChannel::AddressPrefix(int UnitAddress)
{
    return "S" + QByteArray::number(UnitAddress).rightJustified(2, '0') + ";";
}

// ---------------------------------------------------------------- handlers

void CommandChannel::EndWait(bool Success)
{
    if (!Success)
        FTicksLeft = 0;
    SetWaiting(false);
}

void CommandChannel::EndWaitWithValue(int Value)
{
    FLastValue1 = Value;
    EndWait(true);
}

TReplyHandler CommandChannel::Handler(void (CommandChannel::*Member)(const QByteArray &))
{
    return [this, Member](const QByteArray &Reply) { (this->*Member)(Reply); };
}

void CommandChannel::ReplyAny(const QByteArray &) { SetWaiting(false); }

void CommandChannel::ReplyAckQuiet(const QByteArray &Reply)
{
    if (Reply == "0")
        EndWait(true);
    else if (Reply == "?")
        EndWait(false);
}

void CommandChannel::ReplyAck(const QByteArray &Reply)
{
    ReplyAckQuiet(Reply);
    if (Reply == "?")
        Ui.ShowError(QStringLiteral("Invalid Setting"));
}

void CommandChannel::ReplyField1(const QByteArray &Reply)
{
    Tcommsobj p;
    p.Parse(FReplyTag + Reply, true);
    int v = 0;
    if (p.GetInt(1, -99999, 999999, v)) {
        FLastValue1 = v;
        EndWait(true);
    }
}

void CommandChannel::ReplyField2(const QByteArray &Reply)
{
    Tcommsobj p;
    p.Parse(FReplyTag + Reply, true);
    int v = 0;
    if (p.GetInt(2, -99999, 999999, v)) {
        FLastValue2 = v;
        EndWait(true);
    }
}

void CommandChannel::ReplyText(const QByteArray &Reply)
{
    if (Reply == "?") {
        EndWait(false);
        Ui.ShowError(QStringLiteral("Invalid Setting"));
    } else {
        FReplyTag = Reply;
        EndWait(true);
    }
}

// ---------------------------------------------------------------- polling

void CommandChannel::StartPolling()
{
    std::lock_guard<std::mutex> lock(FPollMutex);
    if (!FPollThread || !FPollRunning) {
        if (FPollThread)
            FPollThread->Wait(); // it has decided to end; let it finish
        FPollRunning = true;
        FPollThread = std::make_unique<TPollStatusThread>(*this);
        ++FPollThreadsStarted;
        FPollThread->Start();
    }
    FPollRunning = true;
}

void CommandChannel::StopPolling()
{
    const TCommsMode mode = FCommsMode;
    const bool closing = FClosing;
    FCommsMode = cmIdle;
    SetClosing(true); // ends a poll wait at once
    if (FPollThread)
        FPollThread->Wait();
    FPollThread.reset();
    FPollRunning = false;
    FClosing = closing;
    if (!closing)
        FCommsMode = mode;
}

bool CommandChannel::PollShouldContinue()
{
    std::lock_guard<std::mutex> lock(FPollMutex);
    const TCommsMode mode = FCommsMode;
    if (!FClosing && FLinkOpen && (FrontPanelPolled(mode) || mode == cmLog))
        return true;
    FPollRunning = false;
    return false;
}

void TPollStatusThread::Start()
{
    FThread = std::thread([this] { PollInstrument(); });
}

void TPollStatusThread::Wait()
{
    if (FThread.joinable())
        FThread.join();
}

void TPollStatusThread::PollInstrument()
{
    CommandChannel &ch = FChannel;
    if (!ch.FLinkOpen) {
        ch.PollShouldContinue();
        return;
    }
    const auto ending = [&ch] { return ch.FClosing || !ch.FLinkOpen; };
    // Sleeps until Ready, or until the thread has to look at its loop test
    // again. Every flag read here is written through a setter that wakes it.
    const auto sleepUntil = [&ch](const std::function<bool()> &Ready) {
        std::unique_lock<std::mutex> lock(ch.FWakeMutex);
        ch.FWake.wait(lock, [&] {
            ++ch.FPollWakeups;
            return Ready();
        });
    };
    do {
        // Front-panel loop.
        while (FrontPanelPolled(ch.FCommsMode) && !ending()) {
            const auto held = [&ch] { return ch.FCalBusy || ch.FWaiting || ch.FTransferBusy; };
            if (held()) {
                sleepUntil([&] { return !held() || !FrontPanelPolled(ch.FCommsMode) || ending(); });
                continue;
            }
            // Mark the poll in flight first, then look again: a transaction
            // that started in between sees the mark and waits for it, or this
            // thread sees the transaction and stands back.
            ch.FPollWaiting = true;
            if (held()) {
                ch.SetPollWaiting(false);
                continue;
            }
            ch.QueuePollSend("FPL?;");
            const auto start = std::chrono::steady_clock::now();
            WaitPollReply();
            // At most ten polls a second: the rest of 100 ms after a quick reply.
            std::unique_lock<std::mutex> lock(ch.FWakeMutex);
            ch.FWake.wait_until(lock, start + std::chrono::milliseconds(100), [&] {
                ++ch.FPollWakeups;
                return !FrontPanelPolled(ch.FCommsMode) || ending();
            });
        }
        // Weight loop.
        while (ch.FCommsMode == cmLog && !ending()) {
            const auto held = [&ch] { return ch.FLogMode != 2 || ch.FTransferBusy || ch.FWaiting; };
            if (held()) {
                sleepUntil([&] { return !held() || ch.FCommsMode != cmLog || ending(); });
                continue;
            }
            ch.FPollWaiting = true;
            if (ch.FTransferBusy || ch.FWaiting) {
                ch.SetPollWaiting(false);
                continue;
            }
            ch.QueuePollSend(CommandChannel::AddressPrefix(ch.FUnitAddress) + "MSV?;");
            WaitPollReply();
        }
    } while (ch.PollShouldContinue());
}

void TPollStatusThread::WaitPollReply()
{
    // Until a reply clears the mark, or the time-out (at least one tick);
    // never shorter than one tick, so that polls follow each other at most
    // once a tick as they always have.
    CommandChannel &ch = FChannel;
    ch.FPollWaiting = true;
    const auto tick = std::chrono::milliseconds(CommandChannel::TickIntervalMs);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + tick * std::max(1, ch.FTimeoutTicks.load());
    std::unique_lock<std::mutex> lock(ch.FWakeMutex);
    ch.FWake.wait_until(lock, limit, [&] {
        ++ch.FPollWakeups;
        return !ch.FPollWaiting || ch.FClosing;
    });
    ch.FWake.wait_until(lock, start + tick, [&] {
        ++ch.FPollWakeups;
        return ch.FClosing.load();
    });
    ch.FPollWaiting = false;
}
