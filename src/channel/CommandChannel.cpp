#include "channel/CommandChannel.h"

#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "config/UserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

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
    : QObject(Parent), m_ui(UiRef), m_ioInterface(std::make_unique<ClosedLink>())
{
    m_replyHandler = nullptr;
    m_timer.setInterval(TickIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CommandChannel::TimerTick);
    m_tickClock.start();
    m_timer.start();
}

CommandChannel::~CommandChannel()
{
    SetClosing(true);
    StopPolling();
    if (m_ioInterface)
        m_ioInterface->disconnect(this);
}

void CommandChannel::SetTickTimerEnabled(bool Enabled)
{
    if (Enabled) {
        m_tickClock.restart();
        m_timerTicks = 0;
        m_timer.start();
    } else
        m_timer.stop();
}

void CommandChannel::SetLink(std::unique_ptr<IndicatorLink> Link)
{
    if (m_ioInterface) {
        m_ioInterface->disconnect(this);
        // The old link may be the sender of the event being handled: free it later.
        m_ioInterface.release()->deleteLater();
    }
    m_ioInterface = std::move(Link);
    m_linkOpen = false;
    // Another indicator, or the same one reached anew: nothing this program
    // sent has unlocked it.
    m_unlocked = false;
    WakePollThread();
    if (!m_ioInterface)
        m_ioInterface = std::make_unique<ClosedLink>();
    IndicatorLink *link = m_ioInterface.get();
    connect(link, &IndicatorLink::dataReceived, this, &CommandChannel::LinkDataReceived);
    connect(link, &IndicatorLink::connected, this, [this, link] {
        m_linkOpen = link->IsOpen();
        WakePollThread();
    });
    connect(link, &IndicatorLink::disconnected, this, &CommandChannel::LinkDisconnected);
}

void CommandChannel::LinkDisconnected()
{
    m_linkOpen = false;
    WakePollThread();
    // A wait on a closed link cannot succeed: end it as a failure now.
    if (m_waiting) {
        m_ticksLeft = 0;
        SetWaiting(false);
    }
}

// ---------------------------------------------------------------- state

void CommandChannel::WakePollThread()
{
    // Taking the lock orders this change with a waiter's test of its
    // condition, so that the notification cannot fall between the two.
    { std::lock_guard<std::mutex> lock(m_wakeMutex); }
    m_wake.notify_all();
}

void CommandChannel::BusyMayHaveChanged()
{
    const bool busy = Busy();
    if (busy == m_busyShown)
        return;
    m_busyShown = busy;
    emit busyChanged(busy);
}

void CommandChannel::SetMode(ChannelMode Mode)
{
    m_commsMode = Mode;
    WakePollThread();
}

void CommandChannel::SetUnitAddress(int Address) { m_unitAddress = Address; }

void CommandChannel::SetLogMode(int Mode)
{
    m_logMode = Mode;
    WakePollThread();
}

void CommandChannel::SetClosing(bool Closing)
{
    m_closing = Closing;
    WakePollThread();
}

void CommandChannel::EnterClosedState()
{
    m_displayTicks = 0;
    SetMode(cmIdle);
    SetLogMode(0);
}

void CommandChannel::SetWaiting(bool Waiting)
{
    m_waiting = Waiting;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetTransferBusy(bool Busy)
{
    m_transferBusy = Busy;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetCalBusy(bool Busy)
{
    m_calBusy = Busy;
    WakePollThread();
    BusyMayHaveChanged();
}

void CommandChannel::SetPollWaiting(bool Waiting)
{
    m_pollWaiting = Waiting;
    WakePollThread();
}

void CommandChannel::PollMarkTakenBack()
{
    SetPollWaiting(false);
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
}

CommandChannel::BusyScope::BusyScope(CommandChannel &Channel, Kind What)
    : m_channel(Channel), m_kind(What),
      m_was(What == Transfer ? Channel.TransferBusy() : Channel.CalBusy())
{
    if (m_kind == Transfer)
        m_channel.SetTransferBusy(true);
    else
        m_channel.SetCalBusy(true);
    m_channel.m_silenceReported = false;
    // A poll in flight has its reply or its time-out first.
    m_channel.WaitTicks(m_channel.TimeoutTicks());
}

CommandChannel::BusyScope::~BusyScope()
{
    if (m_kind == Transfer)
        m_channel.SetTransferBusy(m_was);
    else
        m_channel.SetCalBusy(m_was);
}

CommandChannel::ModeScope::ModeScope(CommandChannel &Channel)
    : m_channel(Channel), m_saved(Channel.CommsMode())
{
}

CommandChannel::ModeScope::ModeScope(CommandChannel &Channel, ChannelMode Mode)
    : ModeScope(Channel)
{
    m_channel.SetMode(Mode);
}

CommandChannel::ModeScope::~ModeScope()
{
    m_channel.SetMode(m_saved);
    if (FrontPanelPolled(m_saved))
        m_channel.StartPolling();
}

void CommandChannel::ExpectLateReplies(int Count)
{
    for (int i = 0; i < Count; ++i)
        m_lateReplies.append(m_tickCount + LateReplyTicks);
}

void CommandChannel::OweLateReply() { ExpectLateReplies(1); }

bool CommandChannel::TakeLateReply()
{
    while (!m_lateReplies.isEmpty() && m_lateReplies.first() <= m_tickCount)
        m_lateReplies.removeFirst();
    if (m_lateReplies.isEmpty())
        return false;
    m_lateReplies.removeFirst();
    return true;
}

// ---------------------------------------------------------------- sending

void CommandChannel::SendCommand(const QByteArray &Text, bool UseStxEtx)
{
    if (!m_ioInterface->IsOpen() || Text.isEmpty())
        return;
    const QByteArray shown = MaskPasscode(Text);
    emit commandSent(QString::fromLatin1(PrintableText(shown)));
    QByteArray termLine = ">>>" + shown;
    QByteArray bytes;
    if (UseStxEtx) {
        bytes.reserve(Text.size() + 2);
        bytes += Stx;
        bytes += Text;
        bytes += Etx;
    } else {
        bytes = Text;
        if (!Text.endsWith(';')) {
            bytes += ';';
            termLine += ';';
        }
    }
    m_ioInterface->Send(bytes);
    switch (PasscodeCommandEffect(Text)) {
    case PasscodeEffect::Unlocks: m_unlocked = true; break;
    case PasscodeEffect::Locks: m_unlocked = false; break;
    case PasscodeEffect::None: break;
    }
    CommsLogTraffic(false, MaskPasscode(bytes));
    emit trafficLine(termLine);
}

void CommandChannel::QueuePollSend(const QByteArray &Text)
{
    {
        std::lock_guard<std::mutex> lock(m_pollSendMutex);
        m_pollSends.append(Text);
    }
    QMetaObject::invokeMethod(this, "RunPollSends", Qt::QueuedConnection);
}

void CommandChannel::RunPollSends()
{
    for (;;) {
        QByteArray text;
        {
            std::lock_guard<std::mutex> lock(m_pollSendMutex);
            if (m_pollSends.isEmpty())
                return;
            text = m_pollSends.takeFirst();
        }
        PollSend(text);
    }
}

void CommandChannel::PollSend(const QByteArray &Text)
{
    // Queued by the poll thread. A transaction that has started since the
    // poll was queued keeps the link to itself.
    if (m_waiting && m_replyHandler) {
        SetPollWaiting(false);
        return;
    }
    SendCommand(Text, false);
}

bool CommandChannel::SendAndWait(const QByteArray &Text, bool UseStxEtx,
                                 const ReplyHandler &Handler, const QByteArray &Tag)
{
    return SendAndWaitTicks(Text, UseStxEtx, m_timeoutTicks, Handler, Tag);
}

bool CommandChannel::SendAndWaitQuietly(const QByteArray &Text, bool UseStxEtx,
                                        const ReplyHandler &Handler, const QByteArray &Tag)
{
    const bool was = m_quietWait;
    m_quietWait = true;
    const bool ok = SendAndWait(Text, UseStxEtx, Handler, Tag);
    m_quietWait = was;
    return ok;
}

bool CommandChannel::SendAndWaitTicks(const QByteArray &Text, bool UseStxEtx, int Ticks,
                                      const ReplyHandler &Handler, const QByteArray &Tag)
{
    if (!m_ioInterface->IsOpen())
        return false;

    // Keep the poll thread out, then let a poll already in flight have its
    // reply (or its time-out) first, so that a front-panel or weight reply is
    // never taken for this transaction's answer.
    m_replyHandler = nullptr;
    m_ticksLeft = 0;
    SetWaiting(true);
    if (m_pollWaiting) {
        const qint64 start = m_tickCount;
        const int limit = m_timeoutTicks;
        SpinUntil([&] {
            return !m_pollWaiting || m_tickCount - start >= limit || !m_ioInterface->IsOpen();
        });
        // Given up: its reply may still come, and is not this one's answer.
        if (m_pollWaiting && m_ioInterface->IsOpen())
            OweLateReply();
        SetPollWaiting(false);
        if (!m_ioInterface->IsOpen()) {
            SetWaiting(false);
            return false;
        }
    }

    m_replyTag = Tag;
    m_ticksLeft = Ticks;
    m_repliesInWait = 0;
    SetWaiting(true);
    m_replyHandler = Handler;
    SendCommand(Text, UseStxEtx);
    SpinUntil([&] { return !m_waiting; });
    const bool result = m_ticksLeft > 0;
    m_replyHandler = nullptr;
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
    return two ? m_lastValue2 : m_lastValue1;
}

void CommandChannel::SpinUntil(const std::function<bool()> &Done)
{
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void CommandChannel::WaitTicks(int Ticks)
{
    m_delayTicks = Ticks;
    SpinUntil([&] { return m_delayTicks <= 0; });
}

// ---------------------------------------------------------------- polling

void CommandChannel::StartPolling()
{
    std::lock_guard<std::mutex> lock(m_pollMutex);
    if (!m_pollThread || !m_pollRunning) {
        if (m_pollThread)
            m_pollThread->Wait(); // it has decided to end; let it finish
        m_pollRunning = true;
        m_pollThread = std::make_unique<PollThread>(*this);
        ++m_pollThreadsStarted;
        m_pollThread->Start();
    }
    m_pollRunning = true;
}

void CommandChannel::StopPolling()
{
    const ChannelMode mode = m_commsMode;
    const bool closing = m_closing;
    m_commsMode = cmIdle;
    SetClosing(true); // ends a poll wait at once
    if (m_pollThread)
        m_pollThread->Wait();
    m_pollThread.reset();
    m_pollRunning = false;
    m_closing = closing;
    if (!closing)
        m_commsMode = mode;
}

bool CommandChannel::PollShouldContinue()
{
    std::lock_guard<std::mutex> lock(m_pollMutex);
    const ChannelMode mode = m_commsMode;
    if (!m_closing && m_linkOpen && (FrontPanelPolled(mode) || mode == cmLog))
        return true;
    m_pollRunning = false;
    return false;
}

void PollThread::Start()
{
    m_thread = std::thread([this] { PollInstrument(); });
}

void PollThread::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PollThread::PollInstrument()
{
    CommandChannel &ch = m_channel;
    if (!ch.m_linkOpen) {
        ch.PollShouldContinue();
        return;
    }
    const auto ending = [&ch] { return ch.m_closing || !ch.m_linkOpen; };
    // Sleeps until Ready, or until the thread has to look at its loop test
    // again. Every flag read here is written through a setter that wakes it.
    const auto sleepUntil = [&ch](const std::function<bool()> &Ready) {
        std::unique_lock<std::mutex> lock(ch.m_wakeMutex);
        ch.m_wake.wait(lock, [&] {
            ++ch.m_pollWakeups;
            return Ready();
        });
    };
    do {
        // Front-panel loop.
        while (FrontPanelPolled(ch.m_commsMode) && !ending()) {
            const auto held = [&ch] { return ch.m_calBusy || ch.m_waiting || ch.m_transferBusy; };
            if (held()) {
                sleepUntil([&] { return !held() || !FrontPanelPolled(ch.m_commsMode) || ending(); });
                continue;
            }
            // Mark the poll in flight first, then look again: a transaction
            // that started in between sees the mark and waits for it, or this
            // thread sees the transaction and stands back.
            ch.m_pollWaiting = true;
            if (held()) {
                ch.PollMarkTakenBack();
                continue;
            }
            ch.QueuePollSend("FPL?;");
            const auto start = std::chrono::steady_clock::now();
            WaitPollReply();
            // At most ten polls a second: the rest of 100 ms after a quick reply.
            std::unique_lock<std::mutex> lock(ch.m_wakeMutex);
            ch.m_wake.wait_until(lock, start + std::chrono::milliseconds(100), [&] {
                ++ch.m_pollWakeups;
                return !FrontPanelPolled(ch.m_commsMode) || ending();
            });
        }
        // Weight loop.
        while (ch.m_commsMode == cmLog && !ending()) {
            const auto held = [&ch] { return ch.m_logMode != 2 || ch.m_transferBusy || ch.m_waiting; };
            if (held()) {
                sleepUntil([&] { return !held() || ch.m_commsMode != cmLog || ending(); });
                continue;
            }
            ch.m_pollWaiting = true;
            if (ch.m_transferBusy || ch.m_waiting) {
                ch.PollMarkTakenBack();
                continue;
            }
            ch.QueuePollSend(CommandChannel::AddressPrefix(ch.m_unitAddress) + "MSV?;");
            WaitPollReply();
        }
    } while (ch.PollShouldContinue());
}

void PollThread::WaitPollReply()
{
    // Until a reply clears the mark, or the time-out (at least one tick);
    // never shorter than one tick, so that polls follow each other at most
    // once a tick as they always have.
    CommandChannel &ch = m_channel;
    ch.m_pollWaiting = true;
    const auto tick = std::chrono::milliseconds(CommandChannel::TickIntervalMs);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + tick * std::max(1, ch.m_timeoutTicks.load());
    std::unique_lock<std::mutex> lock(ch.m_wakeMutex);
    ch.m_wake.wait_until(lock, limit, [&] {
        ++ch.m_pollWakeups;
        return !ch.m_pollWaiting || ch.m_closing;
    });
    ch.m_wake.wait_until(lock, start + tick, [&] {
        ++ch.m_pollWakeups;
        return ch.m_closing.load();
    });
    lock.unlock();
    if (ch.m_pollWaiting)
        ch.PollMarkTakenBack();
}
