// The instrument-facing logic of the main window, free of widgets: the command
// channel, the two settings models, connecting and identifying, and reading,
// writing, opening and saving settings. MainWindow owns one and forwards to it;
// z810ctl owns one too. What only a window can do (dialogs, tabs, editor
// controls, cursor) the session asks of its ViewerHooks.
#pragma once

#include "channel/CommandChannel.h"
#include "link/LinkConfigure.h"
#include "logging/WeightLog.h"
#include "settings/IndicatorSettings.h"
#include "settings/SettingsCompare.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigStore;
class UserInteraction;
class SettingsTransfer;

// How a change sent to the indicator ended: a settings write or a
// calibration step.
enum class IndicatorChangeOutcome {
    Completed, // the indicator acknowledged every step, the save included
    Refused, // the indicator refused it (or the passcode) and took nothing
    Stopped, // stopped part way: a step or the save was not acknowledged
    LinkLost, // the link closed before it ended
};

// What a Write Settings sent to the indicator and how it ended, for a record
// of it (ViewerSession::settingsWriteEnded). Never holds the passcode.
struct SettingsWriteRecord
{
    // The settings file the written settings were opened from ("-" for
    // standard input); nothing when they came from a read and the editor.
    std::optional<QString> FileName;
    // The changes that went out, as the review listed them (First the
    // indicator's value before, Second the value sent), and one flag each:
    // true when the indicator took it.
    std::vector<SettingDifference> Changes;
    std::vector<bool> Taken;
    // The save ("TDD1") was acknowledged.
    bool Saved = false;
    IndicatorChangeOutcome Outcome = IndicatorChangeOutcome::Completed;
    // What the person was told about it; empty when it simply completed.
    QString Detail;
};

// What the session asks of whoever drives it, where it needs an answer:
// showing the working settings in the settings editor, running a transfer,
// and the review of a write's changes. Every member but RunTransfer has a
// harmless default so that z810ctl and tests implement only what they use.
// What the session has to tell, it tells through its signals.
class ViewerHooks
{
public:
    virtual ~ViewerHooks() = default;

    // The settings editor shows m_settings in every control (after a read, a
    // write or a file). The editor writes each edit into m_settings itself,
    // so the working settings are always what it shows.
    virtual void SettingsToControls() {}
    // Runs the progress dialog modally over Transfer: every 20 ms it calls
    // Transfer.Step() until Transfer.Finished(); Cancel calls
    // Transfer.Cancel(). Returns true when it ended with OK.
    virtual bool RunTransfer(SettingsTransfer &Transfer) = 0;
    // Before a write sends Changes (the indicator's value first, the new one
    // second): which of them to send, one flag each; nothing ends the write
    // with nothing sent. The window asks the person; the default sends all.
    virtual std::optional<std::vector<bool>> ReviewChanges(const std::vector<SettingDifference> &Changes)
    {
        return std::vector<bool>(Changes.size(), true);
    }
};

class ViewerSession;

// RunTransfer for a caller without a window (z810ctl, a fleet link): steps
// Transfer every TimerIntervalMs in a local event loop until it finishes,
// cancels it when Session (if given) loses its link, and calls Show at the
// start and at each progress. True when it ended with OK.
bool RunTransferWithoutWindow(SettingsTransfer &Transfer, ViewerSession *Session,
                              const std::function<void()> &Show);

class ViewerSession : public QObject
{
    Q_OBJECT
public:
    ViewerSession(ConfigStore &Store, UserInteraction &Ui, ViewerHooks &Hooks, QObject *Parent = nullptr);
    ~ViewerSession() override;

    CommandChannel &Channel() { return m_channel; }
    SettingsTransfer &Transfer() { return *m_transfer; }

    // --- connection and identification
    // Closes an open link; otherwise asks Factory for a new link (nothing when
    // the person cancelled; Factory also gives the unit address), installs it,
    // ResetChannel, Open. m_timeoutTicks from the store before and after.
    void ToggleConnection(const std::function<std::unique_ptr<IndicatorLink>(int &UnitAddress)> &Factory);
    // Connect straight to the stored connection values (z810ctl, device finder).
    void ConnectStored();
    // Connect straight to Settings: an open link is closed first; the unit
    // address is Settings.SerialAddress for serial (1..31, else 99) and 99 for
    // TCP; TimeoutTicks above 0 replaces the configured time-out of the type.
    void ConnectWith(const LinkSettings &Settings, int TimeoutTicks = 0);
    bool Connected() const;
    // The link's OnConnect and OnDisconnect handlers: a traffic-log line, then
    // SetConnected.
    void LinkConnected(IndicatorLink *Sender);
    void LinkDisconnected(IndicatorLink *Sender);
    void SetConnected(bool Connected);
    void IdentifyInstrument();

    // --- reconnecting
    // A link lost without being asked (not by Disconnect, closing or another
    // connection) is opened again every ReconnectTicks while the store's
    // "Reconnect automatically" is on. A new link (ToggleConnection,
    // ConnectWith) ends the retries; Disconnect and closing call
    // StopReconnecting.
    static constexpr int ReconnectTicks = 200;
    // False where nobody waits for a lost link to return (z810ctl).
    bool MayReconnect() const { return m_mayReconnect; }
    void SetMayReconnect(bool May) { m_mayReconnect = May; }
    // Whether "Instrument Not Connected" is shown when the link closes
    // unasked while something uses it: a settings transfer or write, a
    // calibration, a log. Off where the caller reports a lost link itself
    // (z810ctl).
    void SetReportsLostLink(bool Reports) { m_reportsLostLink = Reports; }
    bool Reconnecting() const { return m_reconnecting; }
    void StopReconnecting();
    // "Connection to the indicator lost — reconnecting to <link>…"
    static QString ReconnectingText(const QString &Link);
    // Shows Page as far as the link is concerned: the page's mode (see
    // ModeRuleForPage), the identification on the Display page, then
    // BeforePolling (the Calibration page's question), then polling. The page
    // counts as shown from then on.
    void EnterPage(ViewerPage Page, const std::function<void()> &BeforePolling = {});
    // The page shown, as the session was told: by EnterPage, or by
    // SetPageShown for a page the window shows without entering it (at its
    // start, or when the page shown goes with its hidden tab). A link that
    // opens while the Display page is shown takes the Display page's mode.
    ViewerPage PageShown() const { return m_pageShown; }
    void SetPageShown(ViewerPage Page) { m_pageShown = Page; }
    void ReplyIdn(const QByteArray &Reply);
    // True when the last identification got an answer to "IDN?".
    bool IdentifyAnswered() const { return m_idnAnswered; }
    // The serial number of the indicator identified last (kept across a
    // disconnect; a settings file opened meanwhile does not change it).
    const QByteArray &IdentifiedSerial() const { return m_identifiedSerial; }
    // The unit id (IDN field 1) the last identification answered; the
    // settings models take it only from a read. Kept like the serial number.
    const QByteArray &IdentifiedUnitId() const { return m_identifiedUnitId; }
    // Warns when the indicator's major.minor differs from the program's.
    void VersionAdvice(const QByteArray &Version);
    // "Unit %d, SN: %s, Version %s, ID: %s, Port: %s" or the port part alone.
    QString InstrumentStatusText() const;
    void UpdateStatusPanel();
    void CheckSettingsSent();

    // --- settings transfers (all return true when they completed)
    bool ReadSettings();
    bool WriteSettings();
    // Shown after "Invalid Setting" when the indicator refuses the passcode.
    static const QString PasscodeRefusedText;
    // The passcode step before protected settings go out (Write Settings and
    // the calibration steps that send one): "PCD?", and unless the indicator
    // answers 0, the passcode prompt and "PCD<passcode>". Nothing is shown
    // here beyond the channel's own messages.
    enum class PasscodeStep {
        Open, // the indicator answered 0: nothing to unlock
        Unlocked, // the passcode was taken
        Cancelled, // the person cancelled the prompt
        Refused, // the indicator answered "?" to the passcode
        Failed, // no answer to the passcode, or the link closed
    };
    PasscodeStep UnlockProtected();
    // What a write that failed after the passcode step tells the person: the
    // lines the indicator took (of Total) and whether they were saved.
    static QString WriteStoppedText(const QByteArrayList &Taken, int Total, bool Saved);
    // What a write that stopped after some set lines went out tells the
    // person: the settings the indicator took and those it did not ("label =
    // value"), and whether the ones taken were saved.
    static QString WriteStoppedText(const QStringList &Taken, const QStringList &NotTaken, bool Saved);
    // "The indicator refused UDP.O.1 DST.PRT = 70000": the settings of Line
    // among Changes (the raw line when none carries it).
    static QString RefusedLineText(const QByteArray &Line, const std::vector<SettingDifference> &Changes);
    // The refusal of a write whose values the indicator would not take.
    static QString OutOfBoundsText(const std::vector<SettingDifference> &Changes);
    bool PreReadBuildSettings(QByteArrayList &Changed);
    // The set lines of m_settings that differ from m_instrumentSettings: what
    // Write Settings sends, before its pre-read drops what the indicator
    // already holds. False (and *Error set) when a text cannot be sent.
    bool ChangedSetLines(QByteArrayList &Changed, QString *Error = nullptr) const;

    // --- settings files (the caller chose the file name)
    bool SaveSettingsFile(const QString &FileName);
    bool OpenSettingsFile(const QString &FileName);
    // The same open for lines already read (a pipe or FIFO can be read only
    // once, so z810ctl reads it before it connects).
    bool OpenSettingsFile(const QByteArrayList &Lines, const QString &FileName = QString());
    // The file the working settings were opened from since the last read or
    // completed write; nothing when they are the indicator's and the editor's.
    const std::optional<QString> &SettingsFile() const { return m_settingsFile; }
    void ReplyWfp(const QByteArray &Reply);

    // --- ending the program (a terminating signal)
    // Cancels a running settings transfer and, when a passcode sent on this
    // link unlocked the indicator (a write, a calibration, the terminal), locks
    // it again with "PCD": first the answer owed to a command in flight is
    // awaited (at most one time-out), so that it is not taken for the
    // relock's; with AwaitOwed also when nothing is to be relocked, so that a
    // write's summary counts a line answered while stopping. Nothing else is
    // sent; the caller closes the link next.
    void RelockForExit(bool AwaitOwed = false);

    // --- weight log (its replies come from the channel in cmLog)
    WeightLog &Log() { return m_log; }
    // The chart set-up from m_settings and the log dialog's rate.
    ChartConfig LogChartConfig(const LogSettings &Setup) const;
    // Start: "Instrument Not Connected" and false when no link is open;
    // else PrepareLog then BeginLog. The window calls the two halves itself
    // to set its chart axes in between.
    bool StartLog(const LogSettings &Setup);
    // Removes every point and applies the set-up (kinds, interval, divisor)
    // and the origin (OriginOfLog); returns the set-up for the chart's axes.
    ChartConfig PrepareLog(const LogSettings &Setup);
    // The connected indicator (serial number, version, id) with the units
    // and decimals of Config: what a log started now records.
    LogOrigin OriginOfLog(const ChartConfig &Config) const;
    // Reply format, unloggable-I/O warning, start in Mode (1 or 2).
    void BeginLog(int Mode);
    // Stop: "STP;" in the streaming mode only.
    void StopLog();

    // Set by "Use System" on the clock page: a write sends the computer's
    // time as it is when the clock line goes out, not as it was when the
    // button was pressed. Cleared when a write ends.
    bool ClockFromSystem() const { return m_clockFromSystem; }
    void SetClockFromSystem(bool FromSystem) { m_clockFromSystem = FromSystem; }
    // The clock fields of Model set to When.
    static void SetClock(IndicatorSettings &Model, const QDateTime &When);
    // After an edit of the working settings: true when they differ from the
    // indicator's settings in anything a write would send; then the settings
    // count as not sent and the status panel turns red.
    bool NoteEditedSettings();

    // --- models and window flags
    // The working settings: what the editor shows and a write sends.
    IndicatorSettings &Settings() { return m_settings; }
    const IndicatorSettings &Settings() const { return m_settings; }
    // The settings as last read from (or written to) the indicator.
    const IndicatorSettings &InstrumentSettings() const { return m_instrumentSettings; }
    void SetInstrumentSettings(const IndicatorSettings &Settings) { m_instrumentSettings = Settings; }
    // Lines read back from the indicator (answers to its queries) go into
    // both the working settings and the indicator's.
    void ApplyReadBackLines(const QByteArrayList &Lines)
    {
        m_settings.ApplyLines(Lines);
        m_instrumentSettings.ApplyLines(Lines);
    }
    // False while the working settings hold changes neither written nor saved.
    bool SettingsSent() const { return m_settingsSent; }
    void SetSettingsSent(bool Sent) { m_settingsSent = Sent; }
    // True once settings were read or loaded since the last connect or
    // disconnect: the Settings and Calibration tabs are shown then, and Write
    // Settings works only then.
    bool SettingsPagesVisible() const { return m_settingsPagesVisible; }
    void SetSettingsPagesVisible(bool Visible) { m_settingsPagesVisible = Visible; }

signals:
    // The link opened (emitted before the identification) or closed. The
    // working settings stop being available at the same moment
    // (settingsAvailableChanged(false, false) just before).
    void linkOpenChanged(bool Open);
    // SetConnected has finished (after the identification when connected).
    void connectionChanged(bool Connected);
    // The working settings can be edited (Available: read from the indicator,
    // or opened from a file, FromFile, which also brings the log's page) or
    // not (a link opened or closed; a read or a file makes them so again).
    void settingsAvailableChanged(bool Available, bool FromFile);
    // The working settings were replaced whole, by a read or a file (the
    // weight chart's scale follows them).
    void settingsReplaced();
    // The indicator's identity as the status bar shows it, and whether the
    // working settings were sent to it.
    void statusChanged(const QString &InstrumentText, bool SettingsSent);
    // The session waits on the indicator in a loop of its own (the
    // identification, the steps of a write); the window shows it is busy.
    void busyChanged(bool Busy);
    // The link closed: a weight log that was running ended with it.
    void logEndedWithLink();
    // A write ended that sent the edited clock or dropped it: the clock is no
    // longer edited.
    void clockEditsEnded();
    // The link could not be opened (also shown through UserInteraction).
    void linkError(const QString &Text);
    // Retries started (Text says so) or ended (Text empty).
    void reconnectingChanged(bool Reconnecting, const QString &Text);
    // A lost link is open again and the indicator identified.
    void reconnected();
    // A Write Settings ended that sent something to the indicator: changed
    // lines, or a passcode it refused (then with no changes). A write
    // cancelled in the review, one with nothing to change, and one whose
    // passcode step failed otherwise (cancelled, unanswered) send no change
    // and emit nothing. Emitted before WriteSettings returns.
    void settingsWriteEnded(const SettingsWriteRecord &Record);

private:
    IndicatorSettings m_settings;
    IndicatorSettings m_instrumentSettings;
    bool m_settingsSent = true;
    bool m_mayReconnect = true;
    bool m_reportsLostLink = true;
    bool m_clockFromSystem = false;
    bool m_settingsPagesVisible = false;
    ViewerPage m_pageShown = ViewerPage::None;

    void InstallLink(std::unique_ptr<IndicatorLink> Link);
    // Blanks the Display LCD (all segments lit or dark) and redraws it.
    void BlankAndRedraw(bool AllOn);
    // The clock edits are written (or dropped) with this write.
    void ClearClockEdited();
    // After a write stopped: waits (up to a time-out) for the answer to the
    // set command awaited at the stop.
    void AwaitStoppingReply();
    // Reads the settings lines of Lines' mnemonics (and line numbers) back
    // into m_instrumentSettings; true when the read completed.
    bool ReadBack(const QByteArrayList &Lines);
    // Shows the progress dialog over the loaded transfer; true for OK.
    // Reading: only replies that decode as settings lines are taken.
    bool RunTransfer(const QString &Caption, bool Reading);
    // A new connection: what belonged to the previous indicator goes.
    void ForgetIdentity();
    // Closes the open link on the person's or the program's request: no
    // retries follow.
    void CloseOnRequest();
    void ReconnectTick();
    void RetryOpen();

    ConfigStore &m_store;
    UserInteraction &m_ui;
    ViewerHooks &m_hooks;
    CommandChannel m_channel;
    WeightLog m_log;
    std::unique_ptr<SettingsTransfer> m_transfer;
    bool m_idnAnswered = false;
    // The serial number of the indicator identified last (kept across a
    // disconnect, unlike the model's).
    QByteArray m_identifiedSerial;
    QByteArray m_identifiedUnitId;
    // The last pre-read was cancelled or gave up (as opposed to finding
    // nothing left to write).
    bool m_preReadFailed = false;
    // The settings file the working settings were opened from since the last
    // read or completed write.
    std::optional<QString> m_settingsFile;
    // The link reported OnConnect and has not closed since.
    bool m_linkUp = false;
    // A Close asked for by the program is under way.
    bool m_closingOnRequest = false;
    bool m_reconnecting = false;
    int m_retryTicksLeft = 0;
    // What the lost link's indicator showed: when the reconnected one is the
    // same indicator (same serial number) its read settings stay valid, so
    // the Settings and Calibration pages come back with its identity.
    struct StateBeforeLoss
    {
        bool PagesVisible = false;
        IndicatorSettings Settings;
        IndicatorSettings InstrumentSettings;
    };
    std::optional<StateBeforeLoss> m_beforeLoss;
    void RestoreAfterReconnect();
};
