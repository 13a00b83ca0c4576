// The command channel: the one path by which the program talks to the
// indicator over the current link. It frames commands, cuts the received byte
// stream into reply lines, dispatches each line by communication mode, runs
// request/reply transactions with a time-out counted in 10 ms ticks, and polls
// the indicator from a background thread on the Display, Calibration and Log
// pages.
//
// The main window owns one channel (z810ctl owns one too); the mimics' LCDs
// are set on it, everything else it tells through signals. Waiting never blocks: SendAndWaitTicks and
// WaitTicks run the event loop until their flag clears. The 10 ms tick comes
// from a timer calling Tick(); tests switch the timer off and call Tick().
#pragma once

#include "link/Link.h"
#include "link/ReplyFields.h"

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

enum ChannelMode : uint8_t {
    cmIdle = 0,
    cmDisplay = 1,
    cmLog = 2,
    cmTerminal = 3,
    cmReading = 4,
    cmWriting = 5,
    cmCalibration = 6,
};

// True for the modes in which the poll thread asks for the front panel.
inline bool FrontPanelPolled(ChannelMode Mode) { return Mode == cmDisplay || Mode == cmCalibration; }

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
    ChannelMode Mode = cmIdle;
    bool Identifies = false;
    bool StartsPolling = false;
};
PageModeRule ModeRuleForPage(ViewerPage Page);

using ReplyHandler = std::function<void(const QByteArray &Reply)>;

// The LCD of a front-panel mimic as the channel sees it.
class LcdSink
{
public:
    virtual ~LcdSink() = default;
    virtual int SegmentCount() const = 0;
    virtual void SetSegmentsFromHex(const QByteArray &Hex) = 0;
    virtual void Redraw() = 0;
};

// The poll thread. A standard thread rather than a QThread, so that its start
// and join are visible to ThreadSanitizer (the distribution's Qt is not built
// with it). It sleeps on the channel's condition variable while it has nothing
// to do; every change of what it looks at wakes it.
class PollThread
{
public:
    explicit PollThread(CommandChannel &Channel) : m_channel(Channel) { }
    ~PollThread() { Wait(); }
    void Start();
    // Waits for the thread's end (it ends by itself once its mode is left).
    void Wait();

private:
    void PollInstrument();
    void WaitPollReply();
    CommandChannel &m_channel;
    std::thread m_thread;
};

class CommandChannel : public QObject
{
    Q_OBJECT
public:
    // The framing bytes: a command may go out between STX and ETX; a reply
    // line ends with CR, LF or both.
    static constexpr char Stx = 0x02;
    static constexpr char Etx = 0x03;
    static constexpr char Cr = 0x0D;
    static constexpr char Lf = 0x0A;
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
    IndicatorLink *Link() const { return m_ioInterface.get(); }
    // Installs a new link (the old one is freed) and attaches the channel's
    // data handler to it. The caller attaches its connect/disconnect handlers.
    void SetLink(std::unique_ptr<IndicatorLink> Link);
    bool LinkOpen() const { return m_linkOpen.load(); }

    // --- operations
    void SendCommand(const QByteArray &Text, bool UseStxEtx = false);
    bool SendAndWait(const QByteArray &Text, bool UseStxEtx, const ReplyHandler &Handler,
                     const QByteArray &Tag);
    // As SendAndWait, but a time-out shows nothing: for readings that only
    // add to a record and must not alarm the person on their own.
    bool SendAndWaitQuietly(const QByteArray &Text, bool UseStxEtx, const ReplyHandler &Handler,
                            const QByteArray &Tag);
    bool SendAndWaitTicks(const QByteArray &Text, bool UseStxEtx, int Ticks, const ReplyHandler &Handler,
                          const QByteArray &Tag);
    // A query answered by an integer in field Field (1 or 2) of the reply,
    // range -99999..999999 (ReplyField1 / ReplyField2): the value, or nothing
    // when the indicator did not answer in time.
    std::optional<int> QueryInt(const QByteArray &Text, const QByteArray &Tag, int Field = 1);
    void LinkDataReceived(const QByteArray &Chunk);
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
    ReplyHandler Handler(void (CommandChannel::*Member)(const QByteArray &));

    // Shows "Instrument Not Responding". Within one operation (a BusyScope)
    // an indicator that stays silent is reported once: again only after a
    // reply has arrived since.
    void ReportNotResponding();

    // Ends the waiting transaction: success or failure.
    void EndWait(bool Success);
    // Ends the waiting transaction with success and Value as its field-1
    // result (m_lastValue1), for handlers that parse the reply themselves.
    void EndWaitWithValue(int Value);

    // --- state, read by everybody, changed through the operations below
    ChannelMode CommsMode() const { return m_commsMode.load(); }
    // Sets the communication mode (see ModeRuleForPage for which page sets
    // which); the poll thread sees it at its next test.
    void SetMode(ChannelMode Mode);
    int TimeoutTicks() const { return m_timeoutTicks.load(); }
    void SetTimeoutTicks(int Ticks) { m_timeoutTicks = Ticks; }
    int UnitAddress() const { return m_unitAddress.load(); }
    void SetUnitAddress(int Address);
    // The weight log's mode (0 stopped, 1 streamed, 2 timed).
    int LogMode() const { return m_logMode.load(); }
    void SetLogMode(int Mode);
    // The window is closing: received data is dropped and polling ends.
    bool Closing() const { return m_closing.load(); }
    void SetClosing(bool Closing);
    // The link has closed: the display-blank countdown stops, the mode
    // returns to cmIdle and the weight log stops.
    void EnterClosedState();

    bool Waiting() const { return m_waiting.load(); }
    // A passcode command ("PCD<N>") went out on this link and no "PCD" has
    // locked the indicator since: whoever ends the program relocks it first.
    bool Unlocked() const { return m_unlocked.load(); }
    bool TransferBusy() const { return m_transferBusy.load(); }
    bool CalBusy() const { return m_calBusy.load(); }
    // A transaction waits or a run of exchanges holds the link: no other
    // request may start (the window disables Read / Write meanwhile).
    bool Busy() const { return m_waiting || m_transferBusy || m_calBusy; }
    bool PollRunning() const { return m_pollRunning.load(); }
    bool PollWaiting() const { return m_pollWaiting.load(); }
    int DisplayTicks() const { return m_displayTicks; }

    // Results of the last transactions (ReplyField1, ReplyField2, ReplyText).
    int LastValue1() const { return m_lastValue1; }
    int LastValue2() const { return m_lastValue2; }
    const QByteArray &ReplyTag() const { return m_replyTag; }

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
        CommandChannel &m_channel;
        Kind m_kind;
        bool m_was;
    };

    // Holds a communication mode for the life of the scope, then returns to
    // the mode found at its start and, when that mode polls the front panel,
    // starts polling again.
    class ModeScope
    {
    public:
        // Remembers the present mode and leaves it in place.
        explicit ModeScope(CommandChannel &Channel);
        ModeScope(CommandChannel &Channel, ChannelMode Mode);
        ~ModeScope();
        void Set(ChannelMode Mode) { m_channel.SetMode(Mode); }
        ChannelMode Saved() const { return m_saved; }
        ModeScope(const ModeScope &) = delete;
        ModeScope &operator=(const ModeScope &) = delete;

    private:
        CommandChannel &m_channel;
        ChannelMode m_saved;
    };

    // Replies that sendings already given up may still get (a transfer that
    // ended before all its sendings were answered). Such replies are shown
    // but never given to a settings transfer.
    void ExpectLateReplies(int Count);

    // The LCDs the display replies go to: the Display page's (cmDisplay) and
    // the Calibration page's (cmCalibration); either may be null.
    void SetDisplayLcd(LcdSink *Lcd) { m_displayLcd = Lcd; }
    void SetCalibrationLcd(LcdSink *Lcd) { m_calibrationLcd = Lcd; }
    LcdSink *DisplayLcd() const { return m_displayLcd; }
    LcdSink *CalibrationLcd() const { return m_calibrationLcd; }
    // Where the channel's messages ("Instrument Not Responding", ...) go.
    UserInteraction &Ui() const { return m_ui; }

    // Ticks counted since the channel was made (for bounded waits).
    qint64 TickCount() const { return m_tickCount; }
    // The number of polls the poll thread has started (diagnostics, tests).
    int PollThreadsStarted() const { return m_pollThreadsStarted; }
    // Times the poll thread woke up (diagnostics, the benchmark).
    qint64 PollWakeups() const { return m_pollWakeups.load(); }

signals:
    // A command went out, as a person may see it: the passcode masked,
    // control characters left out.
    void commandSent(const QString &Text);
    // A reply line came, as a person may see it (control characters left
    // out), before it is dispatched.
    void replyReceived(const QString &Text);
    // A line of the traffic for a terminal: a command sent, with ">>>" in
    // front and the passcode masked, or a reply line (or a reply's part
    // that has waited too long for its line end).
    void trafficLine(const QByteArray &Line);
    // A reply line has been dispatched (after every consumer saw it).
    void replyDispatched(const QByteArray &Reply);
    // Busy() changed.
    void busyChanged(bool Busy);
    // A 10 ms tick has passed (after the channel's own work for it).
    void ticked();
    // A reply in cmLog, for the weight logger.
    void logReplyReceived(const QByteArray &Reply);
    // A reply in cmReading or cmWriting, for the settings transfer (not one
    // that answers a sending already given up).
    void transferReplyReceived(const QByteArray &Reply);

private:
    UserInteraction &m_ui;
    LcdSink *m_displayLcd = nullptr;
    LcdSink *m_calibrationLcd = nullptr;

    friend class PollThread;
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
    // The poll thread takes its mark back (a poll it did not send, or one
    // whose time ran out). A transaction on the channel's thread may be
    // waiting for that with nothing else to wake it, so its event loop is
    // woken too.
    void PollMarkTakenBack();
    void WakePollThread();
    void BusyMayHaveChanged();
    // True when a reply now arriving is one owed by a sending given up
    // earlier (and counts it off).
    bool TakeLateReply();
    void OweLateReply();

    // --- state (names as the rest of the program knows them)
    std::atomic<ChannelMode> m_commsMode {cmIdle};
    QByteArray m_rxLine;
    QByteArray m_termLine;
    std::atomic<int> m_timeoutTicks {0};
    std::atomic<bool> m_waiting {false};
    int m_ticksLeft = 0;
    ReplyHandler m_replyHandler;
    QByteArray m_replyTag;
    int m_lastValue1 = 0;
    int m_lastValue2 = 0;
    std::atomic<int> m_unitAddress {99};
    std::atomic<bool> m_pollWaiting {false};
    int m_displayTicks = 0;
    std::atomic<bool> m_calBusy {false};
    std::atomic<bool> m_transferBusy {false};
    std::atomic<bool> m_closing {false};
    std::atomic<bool> m_unlocked {false};
    int m_delayTicks = 0;
    int m_secondTicks = 0;
    std::atomic<bool> m_pollRunning {false};
    std::atomic<int> m_logMode {0};
    ReplyFields m_parser;

    std::unique_ptr<IndicatorLink> m_ioInterface;
    std::atomic<bool> m_linkOpen {false};
    QTimer m_timer;
    QElapsedTimer m_tickClock;
    qint64 m_timerTicks = 0;
    qint64 m_tickCount = 0;
    bool m_busyShown = false;
    // Received bytes not yet framed (at most MaxBytesPerTurn go per turn).
    QByteArray m_pending;
    qsizetype m_pendingPos = 0;
    bool m_pendingDropped = false;
    bool m_processQueued = false;
    // Replies dispatched since the waiting transaction's command went out.
    int m_repliesInWait = 0;
    // "Instrument Not Responding" was shown and no reply has come since.
    bool m_silenceReported = false;
    // A quiet wait is running: a time-out shows no message.
    bool m_quietWait = false;
    // Tick counts until which replies owed by given-up sendings are expected.
    QList<qint64> m_lateReplies;
    std::unique_ptr<PollThread> m_pollThread;
    std::mutex m_pollMutex;
    std::mutex m_pollSendMutex;
    QByteArrayList m_pollSends;
    int m_pollThreadsStarted = 0;
    // The poll thread sleeps on this; WakePollThread() notifies it.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<qint64> m_pollWakeups {0};
};
