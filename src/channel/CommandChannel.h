// The command channel: the one path by which the program talks to the
// indicator over the current link. It frames commands, cuts the received byte
// stream into reply lines, dispatches each line by communication mode, runs
// request/reply transactions with a time-out counted in 10 ms ticks, and polls
// the indicator from a background thread on the Display, Calibration and Log
// pages.
//
// The main window owns one channel (z810ctl owns one too); consumers register
// through ChannelConsumers. Waiting never blocks: SendAndWaitTicks and
// WaitTicks run the event loop until their flag clears. The 10 ms tick comes
// from a timer calling Tick(); tests switch the timer off and call Tick().
#pragma once

#include "link/IOIface.h"
#include "link/comms.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class UserInteraction;
class CommandChannel;

enum TCommsMode : uint8_t {
    cmIdle = 0,
    cmDisplay = 1,
    cmLog = 2,
    cmTerminal = 3,
    cmReading = 4,
    cmWriting = 5,
    cmCalibration = 6,
};

using TReplyHandler = std::function<void(const QByteArray &Reply)>;

// The LCD of a front-panel mimic as the channel sees it.
class LcdSink
{
public:
    virtual ~LcdSink() = default;
    virtual int SegmentCount() const = 0;
    virtual void SetSegmentsFromHex(const QByteArray &Hex) = 0;
    virtual void Redraw() = 0;
};

// Who gets what from the channel. Every member may be left empty.
struct ChannelConsumers
{
    LcdSink *DisplayLcd = nullptr;
    LcdSink *CalibrationLcd = nullptr;
    // cmLog: the weight logger.
    std::function<void(const QByteArray &)> LogReply;
    // cmReading, cmWriting: the settings progress dialog.
    std::function<void(const QByteArray &)> TrafficReply;
    // The terminal view (it shows lines only while it is visible).
    std::function<void(const QByteArray &)> ShowTraffic;
    // Status-bar panels 0 (last command) and 1 (last reply).
    std::function<void(int Panel, const QString &Text)> StatusText;
    // Once a tick: the Display mimic releases a key held too long.
    std::function<void()> AutoReleaseKey;
};

// The poll thread. A standard thread rather than a QThread, so that its start
// and join are visible to ThreadSanitizer (the distribution's Qt is not built
// with it).
class TPollStatusThread
{
public:
    explicit TPollStatusThread(CommandChannel &Channel) : FChannel(Channel) {}
    ~TPollStatusThread() { Wait(); }
    void Start();
    // Waits for the thread's end (it ends by itself once its mode is left).
    void Wait();

private:
    void PollInstrument();
    void WaitPollReply();
    CommandChannel &FChannel;
    std::thread FThread;
};

class CommandChannel : public QObject
{
    Q_OBJECT
public:
    // Longest partial reply line kept; a peer that never ends its line cannot
    // make the channel grow without limit.
    static constexpr int MaxLineLength = 64 * 1024;
    static constexpr int TickIntervalMs = 10;

    explicit CommandChannel(UserInteraction &Ui, QObject *Parent = nullptr);
    ~CommandChannel() override;

    // --- link
    TIOIface *Link() const { return FIOInterface.get(); }
    // Installs a new link (the old one is freed) and attaches the channel's
    // data handler to it. The caller attaches its connect/disconnect handlers.
    void SetLink(std::unique_ptr<TIOIface> Link);
    bool LinkOpen() const { return FLinkOpen.load(); }

    // --- operations
    void SendCommand(const QByteArray &Text, bool UseStxEtx = false);
    bool SendAndWait(const QByteArray &Text, bool UseStxEtx, const TReplyHandler &Handler,
                     const QByteArray &Tag);
    bool SendAndWaitTicks(const QByteArray &Text, bool UseStxEtx, int Ticks,
                          const TReplyHandler &Handler, const QByteArray &Tag);
    void FIOInterfaceData(const QByteArray &Chunk);
    void DispatchReply(const QByteArray &Reply);
    void WaitTicks(int Ticks);
    void ResetChannel();
    static QByteArray AddressPrefix(int UnitAddress);
    void BlankDisplay(bool AllOn);
    void StartPolling();
    // Ends polling and waits for the poll thread (used when closing).
    void StopPolling();

    // The 10 ms tick: pauses, time-outs, display blanking, key auto-release.
    void Tick();
    // The program's tick timer; tests switch it off and call Tick() themselves.
    void SetTickTimerEnabled(bool Enabled);

    // --- standard reply handlers
    void ReplyAny(const QByteArray &Reply);
    void ReplyAck(const QByteArray &Reply);
    void ReplyAckQuiet(const QByteArray &Reply);
    void ReplyField1(const QByteArray &Reply);
    void ReplyField2(const QByteArray &Reply);
    void ReplyText(const QByteArray &Reply);
    // A bound handler for one of the member handlers above.
    TReplyHandler Handler(void (CommandChannel::*Member)(const QByteArray &));

    // Ends the waiting transaction: success or failure.
    void EndWait(bool Success);

    ChannelConsumers Consumers;
    UserInteraction &Ui;

    // --- state (names as the rest of the program knows them)
    std::atomic<TCommsMode> FCommsMode{cmIdle};
    QByteArray FRxLine;
    QByteArray FTermLine;
    std::atomic<int> FTimeoutTicks{0};
    std::atomic<bool> FWaiting{false};
    int FTicksLeft = 0;
    TReplyHandler FReplyHandler;
    QByteArray FReplyTag;
    int FLastValue1 = 0;
    int FLastValue2 = 0;
    std::atomic<int> FUnitAddress{99};
    std::atomic<bool> FPollWaiting{false};
    int FDisplayTicks = 0;
    std::atomic<bool> FCalBusy{false};
    std::atomic<bool> FTransferBusy{false};
    std::atomic<bool> FClosing{false};
    int FDelayTicks = 0;
    int FSecondTicks = 0;
    std::atomic<bool> FPollRunning{false};
    // The weight log's mode (0 stopped, 1 streamed, 2 timed); the poll thread
    // asks for weights only in the timed mode.
    std::atomic<int> FLogMode{0};
    Tcommsobj FParser;

    // Ticks counted since the channel was made (for bounded waits).
    qint64 TickCount() const { return FTickCount; }
    // The number of polls the poll thread has started (diagnostics, tests).
    int PollThreadsStarted() const { return FPollThreadsStarted; }

signals:
    // A reply line has been dispatched (after every consumer saw it).
    void ReplyDispatched(const QByteArray &Reply);

private:
    friend class TPollStatusThread;
    void LinkDisconnected();
    // The poll thread's sends are queued and run here, on the channel's
    // thread, in the order they were queued.
    void QueuePollSend(const QByteArray &Text);
    Q_INVOKABLE void RunPollSends();
    void PollSend(const QByteArray &Text);
    // Decides under the poll lock whether the poll thread carries on.
    bool PollShouldContinue(bool FrontPanelLoop);
    void SpinUntil(const std::function<bool()> &Done);

    std::unique_ptr<TIOIface> FIOInterface;
    std::atomic<bool> FLinkOpen{false};
    QTimer FTimer;
    qint64 FTickCount = 0;
    std::unique_ptr<TPollStatusThread> FPollThread;
    std::mutex FPollMutex;
    std::mutex FPollSendMutex;
    QByteArrayList FPollSends;
    int FPollThreadsStarted = 0;
};
