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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class UserInteraction;
class CommandChannel;
class ChannelTestAccess;

enum TCommsMode : uint8_t {
    cmIdle = 0,
    cmDisplay = 1,
    cmLog = 2,
    cmTerminal = 3,
    cmReading = 4,
    cmWriting = 5,
    cmCalibration = 6,
};

// True for the modes in which the poll thread asks for the front panel.
inline bool FrontPanelPolled(TCommsMode Mode) { return Mode == cmDisplay || Mode == cmCalibration; }

// The page (or activity) in front of the person; it decides the mode.
enum class ViewerPage { None, Display, Settings, Calibration, Log, Terminal };

// What showing a page does to the channel. The one table of which page sets
// which mode; the window and z810ctl both go through it (the session applies
// it, see ViewerSession::EnterPage). A link that opens while the Display page
// is shown takes the Display rule's mode; a settings read or write holds
// cmReading / cmWriting for its transfer and then returns to the previous mode.
//
//   page         mode             identifies  starts polling
//   None         cmIdle           no          no
//   Display      cmDisplay        yes         yes
//   Settings     (unchanged)      no          no
//   Calibration  cmCalibration    no          yes
//   Log          cmLog            no          no (a running thread turns to weights)
//   Terminal     cmTerminal       no          no
struct PageModeRule
{
    bool SetsMode = false;
    TCommsMode Mode = cmIdle;
    bool Identifies = false;
    bool StartsPolling = false;
};
PageModeRule ModeRuleForPage(ViewerPage Page);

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
// with it). It sleeps on the channel's condition variable while it has nothing
// to do; every change of what it looks at wakes it.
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
    // Received bytes framed and dispatched in one event-loop turn; the rest
    // waits for the next turn, so that timers run whatever a peer sends.
    static constexpr int MaxBytesPerTurn = 4096;
    // A reply owed by a transaction that timed out with no word back is
    // expected for this long; a reply within it is not given to a settings
    // transfer as the answer of its query.
    static constexpr int LateReplyTicks = 500;
    // Received bytes held for framing at most; a peer that sends more than
    // the channel can take loses the excess.
    static constexpr int MaxPendingBytes = 1024 * 1024;
    // Ticks made up at most per timer firing after a slow event-loop turn.
    static constexpr int MaxCatchUpTicks = 10;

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
    // A query answered by an integer in field Field (1 or 2) of the reply,
    // range -99999..999999 (ReplyField1 / ReplyField2): the value, or nothing
    // when the indicator did not answer in time.
    std::optional<int> QueryInt(const QByteArray &Text, const QByteArray &Tag, int Field = 1);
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

    // Shows "Instrument Not Responding". Within one operation (a BusyScope)
    // an indicator that stays silent is reported once: again only after a
    // reply has arrived since.
    void ReportNotResponding();

    // Ends the waiting transaction: success or failure.
    void EndWait(bool Success);
    // Ends the waiting transaction with success and Value as its field-1
    // result (FLastValue1), for handlers that parse the reply themselves.
    void EndWaitWithValue(int Value);

    // --- state, read by everybody, changed through the operations below
    TCommsMode CommsMode() const { return FCommsMode.load(); }
    // Sets the communication mode (see ModeRuleForPage for which page sets
    // which); the poll thread sees it at its next test.
    void SetMode(TCommsMode Mode);
    int TimeoutTicks() const { return FTimeoutTicks.load(); }
    void SetTimeoutTicks(int Ticks) { FTimeoutTicks = Ticks; }
    int UnitAddress() const { return FUnitAddress.load(); }
    void SetUnitAddress(int Address);
    // The weight log's mode (0 stopped, 1 streamed, 2 timed).
    int LogMode() const { return FLogMode.load(); }
    void SetLogMode(int Mode);
    // The window is closing: received data is dropped and polling ends.
    bool Closing() const { return FClosing.load(); }
    void SetClosing(bool Closing);
    // The link has closed: the display-blank countdown stops, the mode
    // returns to cmIdle and the weight log stops.
    void EnterClosedState();

    bool Waiting() const { return FWaiting.load(); }
    // A passcode command ("PCD<N>") went out on this link and no "PCD" has
    // locked the indicator since: whoever ends the program relocks it first.
    bool Unlocked() const { return FUnlocked.load(); }
    bool TransferBusy() const { return FTransferBusy.load(); }
    bool CalBusy() const { return FCalBusy.load(); }
    // A transaction waits or a run of exchanges holds the link: no other
    // request may start (the window disables Read / Write meanwhile).
    bool Busy() const { return FWaiting || FTransferBusy || FCalBusy; }
    bool PollRunning() const { return FPollRunning.load(); }
    bool PollWaiting() const { return FPollWaiting.load(); }
    int DisplayTicks() const { return FDisplayTicks; }

    // Results of the last transactions (ReplyField1, ReplyField2, ReplyText).
    int LastValue1() const { return FLastValue1; }
    int LastValue2() const { return FLastValue2; }
    const QByteArray &ReplyTag() const { return FReplyTag; }

    // Marks a run of exchanges (a settings transfer or file check; a
    // calibration step) for the life of the scope: the poll thread stands
    // back, and a poll already sent has its reply or its time-out before the
    // scope's first exchange. The flag is restored however the scope ends.
    class BusyScope
    {
    public:
        enum Kind { Transfer, Calibration };
        BusyScope(CommandChannel &Channel, Kind What);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        CommandChannel &FChannel;
        Kind FKind;
        bool FWas;
    };

    // Holds a communication mode for the life of the scope, then returns to
    // the mode found at its start and, when that mode polls the front panel,
    // starts polling again.
    class ModeScope
    {
    public:
        // Remembers the present mode and leaves it in place.
        explicit ModeScope(CommandChannel &Channel);
        ModeScope(CommandChannel &Channel, TCommsMode Mode);
        ~ModeScope();
        void Set(TCommsMode Mode) { FChannel.SetMode(Mode); }
        TCommsMode Saved() const { return FSaved; }
        ModeScope(const ModeScope &) = delete;
        ModeScope &operator=(const ModeScope &) = delete;

    private:
        CommandChannel &FChannel;
        TCommsMode FSaved;
    };

    // Replies that sendings already given up may still get (a transfer that
    // ended before all its sendings were answered). Such replies are shown
    // but never given to a settings transfer.
    void ExpectLateReplies(int Count);

    ChannelConsumers Consumers;
    UserInteraction &Ui;

    // Ticks counted since the channel was made (for bounded waits).
    qint64 TickCount() const { return FTickCount; }
    // The number of polls the poll thread has started (diagnostics, tests).
    int PollThreadsStarted() const { return FPollThreadsStarted; }
    // Times the poll thread woke up (diagnostics, the benchmark).
    qint64 PollWakeups() const { return FPollWakeups.load(); }

signals:
    // A reply line has been dispatched (after every consumer saw it).
    void ReplyDispatched(const QByteArray &Reply);
    // Busy() changed.
    void BusyChanged(bool Busy);
    // A 10 ms tick has passed (after the channel's own work for it).
    void Ticked();

private:
    friend class TPollStatusThread;
    friend class ChannelTestAccess;
    void LinkDisconnected();
    // The poll thread's sends are queued and run here, on the channel's
    // thread, in the order they were queued.
    void QueuePollSend(const QByteArray &Text);
    Q_INVOKABLE void RunPollSends();
    Q_INVOKABLE void ProcessReceived();
    // Cuts bytes into reply lines and dispatches them; false when the
    // channel started closing meanwhile.
    bool Frame(const char *Bytes, qsizetype Size);
    void PollSend(const QByteArray &Text);
    // Decides under the poll lock whether the poll thread carries on.
    bool PollShouldContinue();
    void SpinUntil(const std::function<bool()> &Done);
    void TimerTick();
    // Every write of a flag the poll thread waits on goes through these, so
    // that the thread wakes for it.
    void SetWaiting(bool Waiting);
    void SetTransferBusy(bool Busy);
    void SetCalBusy(bool Busy);
    void SetPollWaiting(bool Waiting);
    void WakePollThread();
    void BusyMayHaveChanged();
    // True when a reply now arriving is one owed by a sending given up
    // earlier (and counts it off).
    bool TakeLateReply();
    void OweLateReply();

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
    std::atomic<bool> FUnlocked{false};
    int FDelayTicks = 0;
    int FSecondTicks = 0;
    std::atomic<bool> FPollRunning{false};
    std::atomic<int> FLogMode{0};
    Tcommsobj FParser;

    std::unique_ptr<TIOIface> FIOInterface;
    std::atomic<bool> FLinkOpen{false};
    QTimer FTimer;
    QElapsedTimer FTickClock;
    qint64 FTimerTicks = 0;
    qint64 FTickCount = 0;
    bool FBusyShown = false;
    // Received bytes not yet framed (at most MaxBytesPerTurn go per turn).
    QByteArray FPending;
    qsizetype FPendingPos = 0;
    bool FPendingDropped = false;
    bool FProcessQueued = false;
    // Replies dispatched since the waiting transaction's command went out.
    int FRepliesInWait = 0;
    // "Instrument Not Responding" was shown and no reply has come since.
    bool FSilenceReported = false;
    // Tick counts until which replies owed by given-up sendings are expected.
    QList<qint64> FLateReplies;
    std::unique_ptr<TPollStatusThread> FPollThread;
    std::mutex FPollMutex;
    std::mutex FPollSendMutex;
    QByteArrayList FPollSends;
    int FPollThreadsStarted = 0;
    // The poll thread sleeps on this; WakePollThread() notifies it.
    std::mutex FWakeMutex;
    std::condition_variable FWake;
    std::atomic<qint64> FPollWakeups{0};
};
