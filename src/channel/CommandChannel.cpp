#include "channel/CommandChannel.h"

#include "link/CommsLog.h"
#include "link/UserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;

bool Polled(TCommsMode Mode) { return Mode == cmDisplay || Mode == cmCalibration; }
} // namespace

CommandChannel::CommandChannel(UserInteraction &UiRef, QObject *Parent)
    : QObject(Parent), Ui(UiRef), FIOInterface(std::make_unique<TIOIfaceNull>())
{
    FReplyHandler = nullptr;
    FTimer.setInterval(TickIntervalMs);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &CommandChannel::Tick);
    FTimer.start();
}

CommandChannel::~CommandChannel()
{
    FClosing = true;
    StopPolling();
    if (FIOInterface)
        FIOInterface->disconnect(this);
}

void CommandChannel::SetTickTimerEnabled(bool Enabled)
{
    if (Enabled)
        FTimer.start();
    else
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
    if (!FIOInterface)
        FIOInterface = std::make_unique<TIOIfaceNull>();
    TIOIface *link = FIOInterface.get();
    connect(link, &TIOIface::OnData, this, &CommandChannel::FIOInterfaceData);
    connect(link, &TIOIface::OnConnect, this, [this, link] { FLinkOpen = link->IsOpen(); });
    connect(link, &TIOIface::OnDisconnect, this, &CommandChannel::LinkDisconnected);
}

void CommandChannel::LinkDisconnected()
{
    FLinkOpen = false;
    // A wait on a closed link cannot succeed: end it as a failure now.
    if (FWaiting) {
        FTicksLeft = 0;
        FWaiting = false;
    }
}

// ---------------------------------------------------------------- sending

void CommandChannel::SendCommand(const QByteArray &Text, bool UseStxEtx)
{
    if (!FIOInterface->IsOpen() || Text.isEmpty())
        return;
    const QByteArray shown = MaskPasscode(Text);
    if (Consumers.StatusText)
        Consumers.StatusText(0, QString::fromLatin1(shown));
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
        FPollWaiting = false;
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
    FWaiting = true;
    if (FPollWaiting) {
        const qint64 start = FTickCount;
        const int limit = FTimeoutTicks;
        SpinUntil([&] {
            return !FPollWaiting || FTickCount - start >= limit || !FIOInterface->IsOpen();
        });
        FPollWaiting = false;
        if (!FIOInterface->IsOpen()) {
            FWaiting = false;
            return false;
        }
    }

    FReplyTag = Tag;
    FTicksLeft = Ticks;
    FWaiting = true;
    FReplyHandler = Handler;
    SendCommand(Text, UseStxEtx);
    SpinUntil([&] { return !FWaiting; });
    const bool result = FTicksLeft > 0;
    FReplyHandler = nullptr;
    return result;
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
    for (const char c : Chunk) {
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
            return;
    }
}

void CommandChannel::DispatchReply(const QByteArray &Reply)
{
    const TCommsMode mode = FCommsMode;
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
        if (Consumers.TrafficReply)
            Consumers.TrafficReply(Reply);
        break;
    case cmIdle:
    case cmTerminal:
        break;
    }

    FPollWaiting = false;
    FDisplayTicks = FTimeoutTicks;
    if (Consumers.StatusText)
        Consumers.StatusText(1, QString::fromLatin1(Reply));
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
            // The wait ends before the message box opens its own event loop,
            // so ticks arriving meanwhile find nothing to time out.
            FWaiting = false;
            CommsLog(QStringLiteral("TFrmMain.Timer1Timer: Instrument Not Responding"));
            Ui.ShowMessage(QStringLiteral("Instrument Not Responding"));
        }
    }
    if (Consumers.AutoReleaseKey)
        Consumers.AutoReleaseKey();
    if (FSecondTicks == 0 && Consumers.DisplayLcd)
        Consumers.DisplayLcd->Redraw();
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
    FWaiting = false;
    FTicksLeft = 0;
    FDisplayTicks = FTimeoutTicks;
    FTransferBusy = false;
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
    FWaiting = false;
}

TReplyHandler CommandChannel::Handler(void (CommandChannel::*Member)(const QByteArray &))
{
    return [this, Member](const QByteArray &Reply) { (this->*Member)(Reply); };
}

void CommandChannel::ReplyAny(const QByteArray &) { FWaiting = false; }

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
    FCommsMode = cmIdle;
    const bool closing = FClosing;
    FClosing = true; // ends a poll wait at once
    if (FPollThread)
        FPollThread->Wait();
    FPollThread.reset();
    FPollRunning = false;
    FClosing = closing;
    if (!closing)
        FCommsMode = mode;
}

bool CommandChannel::PollShouldContinue(bool)
{
    std::lock_guard<std::mutex> lock(FPollMutex);
    const TCommsMode mode = FCommsMode;
    if (!FClosing && FLinkOpen && (Polled(mode) || mode == cmLog))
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
        ch.PollShouldContinue(false);
        return;
    }
    do {
        // Front-panel loop.
        while (Polled(ch.FCommsMode) && !ch.FClosing && ch.FLinkOpen) {
            if (ch.FCalBusy || ch.FWaiting || ch.FTransferBusy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Mark the poll in flight first, then look again: a transaction
            // that started in between sees the mark and waits for it, or this
            // thread sees the transaction and stands back.
            ch.FPollWaiting = true;
            if (ch.FCalBusy || ch.FWaiting || ch.FTransferBusy) {
                ch.FPollWaiting = false;
                continue;
            }
            ch.QueuePollSend("FPL?;");
            QElapsedTimer t;
            t.start();
            WaitPollReply();
            const qint64 rest = 100 - t.elapsed();
            if (rest > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rest));
        }
        // Weight loop.
        while (ch.FCommsMode == cmLog && !ch.FClosing && ch.FLinkOpen) {
            if (ch.FLogMode != 2 || ch.FTransferBusy || ch.FWaiting) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ch.FPollWaiting = true;
            if (ch.FTransferBusy || ch.FWaiting) {
                ch.FPollWaiting = false;
                continue;
            }
            ch.QueuePollSend(CommandChannel::AddressPrefix(ch.FUnitAddress) + "MSV?;");
            WaitPollReply();
        }
    } while (ch.PollShouldContinue(true));
}

void TPollStatusThread::WaitPollReply()
{
    CommandChannel &ch = FChannel;
    ch.FPollWaiting = true;
    int sleeps = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(CommandChannel::TickIntervalMs));
        if (++sleeps >= ch.FTimeoutTicks)
            ch.FPollWaiting = false;
    } while (ch.FPollWaiting && !ch.FClosing);
    ch.FPollWaiting = false;
}
