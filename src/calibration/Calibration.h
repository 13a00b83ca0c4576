// The calibration operations of the Calibration page, free of widgets: zero,
// span, direct mV/V, linearisation points, and the backup and restore of the
// indicator's calibration blocks. The window and z810ctl both run them on the
// session's channel and model; what only a window can do (lock itself, show
// progress, refill the editor) they ask of CalibrationHooks, and every message
// and question goes through the channel's UserInteraction.
//
// Every operation runs inside BeginCalibration / EndCalibration; the first
// error ends its steps, EndCalibration runs whatever happened, and the error
// is then shown in an error box.
#pragma once

#include "channel/CommandChannel.h"
#include "session/ViewerSession.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class UserInteraction;
class IndicatorSettings;

// The calibration steps a record is made of.
enum class CalibrationStep { Zero, Span, Direct, LinearisationSet, LinearisationClear, Restore };

// A calibration step that sent something to the indicator, and how it ended,
// for a record of it (Calibrator::calibrationEnded). Never holds the passcode.
struct CalibrationRecord
{
    CalibrationStep Step = CalibrationStep::Zero;
    // Completed: every command and the save question's answer acknowledged,
    // and no error code. Refused: the passcode refused, or the indicator
    // refused the step ("?" before taking any command, or an error code while
    // calibrating). Stopped: a later command or the save unacknowledged.
    // LinkLost: the link closed once a change had gone out.
    IndicatorChangeOutcome Outcome = IndicatorChangeOutcome::Completed;
    // The values involved, label and text, in order: the test weight, the
    // mV/V values, the point and its correction, the file and the blocks
    // restored. The mV/V of a zero or span are those read afterwards.
    QList<QPair<QString, QString>> Values;
    // The save ("TDD1") was acknowledged.
    bool Saved = false;
    // The calibration blocks' checksum (CalChecksum) before and after: read
    // from the indicator around a zero, span, direct or linearisation step
    // (when the record is wanted); after a restore that sent all five blocks,
    // theirs. Nothing where it could not be read.
    std::optional<int> ChecksumBefore;
    std::optional<int> ChecksumAfter;
    // The weight the indicator displayed ("MSV?", its text as sent, without
    // units) just before the step's first command and just after its last:
    // "as found" and "as left". Nothing where it could not be read.
    std::optional<QString> AsFound;
    std::optional<QString> AsLeft;
    // The error shown, when there was one.
    QString Detail;
};

class CalibrationHooks
{
public:
    virtual ~CalibrationHooks() = default;
    // Busy cursor and the pages, tool bar and menus disabled (true), or back.
    virtual void LockWindow(bool Locked) {}
    // A progress reply of the indicator while it calibrates (Status 1 running,
    // 0 finished); Remaining counts the "finished" replies still awaited.
    virtual void CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining) {}
    // The whole model shown in the editor controls (a linearisation point read).
    virtual void SettingsToControls() {}
};

class Calibrator : public QObject
{
    Q_OBJECT
public:
    static const QString SaveQuestion;
    // Asked before anything of a calibration goes out; No or Cancel ends the
    // operation with nothing sent.
    static const QString ZeroQuestion;
    static QString SpanQuestion(const QString &Weight);
    static QString DirectQuestion(int Zero, int Span, const QLocale &Locale);
    static QString RestoreQuestion(const QString &FileName, const QByteArray &Serial);

    Calibrator(ViewerSession &Session, CalibrationHooks &Hooks);
    ~Calibrator();

    // A weight as typed, in display units, as a count of the display's last
    // digit: the text is first normalised to Decimals decimals, so "100" at
    // two decimals is 100.00, the count 10000.
    static int WeightCounts(const QByteArray &Text, int Decimals);
    // Counts at Decimals decimals with the units: "150.00 kg".
    static QString WeightText(int Counts, int Decimals, const QString &Units, char Separator = '.');
    // The name of the indicator's units (index ENU) as the settings show it.
    static QString UnitsName(int Units);

    // --- the page's operations; true when they ended without error (false
    // when the person said No or Cancel)
    bool Zero();
    // Counts: the span weight in display counts ("CWT<counts>"); Decimals
    // and Separator only write it in the question.
    bool Span(int Counts, int Decimals, char Separator = '.');
    // The two mV/V texts, read with Locale's decimal separator.
    bool Direct(const QString &ZeroText, const QString &SpanText,
                const QLocale &Locale = QLocale());
    // Point is the 0-based selected line of the point list, -1 for none;
    // Counts the weight in display counts.
    bool SetLinPoint(int Point, int Counts);
    bool ClearLinPoint(int Point);
    // The file comes from UserInteraction::ChooseFile.
    bool Backup();
    bool Restore();

    // True while a calibration cut short by a lost link waits to be read
    // back: it is read once the same indicator is connected again.
    bool ReadBackPending() const { return m_readBackPending; }
    // Reads the calibration (CWT, LDN, LWN, the ten LIC points) into both
    // settings models and shows it; true when every query was answered.
    // Tried once per lost calibration; a failure says so.
    bool ReadBackCalibration();

    // --- the shared steps
    void BeginCalibration();
    void EndCalibration();
    void PollCalibration(const QByteArray &Mnemonic);
    void ShowCalibrationError(int Code);
    static QString CalibrationErrorText(int Code);
    // Nothing, or the error that ends the operation (empty: already reported,
    // the link having closed).
    std::optional<QString> AskSaveCalibration();
    // Reply handler of "LIC?n"; Tag is "LICn,".
    void ReplyLinPoint(const QByteArray &Tag, const QByteArray &Reply);

    // Lines "BCAn=block" of the blocks the indicator handed out. A block
    // whose reply does not begin with its own number (a late reply of
    // another block) is asked for once more, then counts as not read.
    QByteArrayList ReadCalBlocks();
    // Nothing, or the file error.
    std::optional<QString> WriteCalFile(const QString &FileName);
    // True when the blocks were sent; false when the person said No, the
    // file could not be read or holds a block under another block's key, or
    // the indicator did not take a block (Error then says why).
    bool ReadCalFile(const QString &FileName, QString &Error);
    // Sends the blocks in order; the first one refused or unanswered stops
    // the restore with no save question, and the error names the block.
    std::optional<QString> WriteCalBlocks(const QByteArrayList &Lines);
    // What a restore stopped at Block tells the person: refused or
    // unanswered, and the blocks the indicator took before it.
    static QString RestoreStoppedText(int Block, bool Refused, const QList<int> &Taken);
    // A block of the file under key BCA<Key> that begins with another
    // number (or none).
    static QString WrongBlockText(int Key, const QByteArray &Block);
    // What is shown when the link closed while a calibration was changing
    // the indicator; ReadBack says it will be read back on reconnection.
    static QString LinkLostText(const QString &What, bool ReadBack);
    // 165 plus the sum of the bytes of Lines, each followed by CR LF.
    static int CalChecksum(const QByteArrayList &Lines);
    // The checksum of the five blocks as the indicator hands them out now,
    // read without a message; nothing when a block cannot be read.
    std::optional<int> ReadChecksum();
    // The weight the indicator displays now ("MSV?": its first field, as
    // sent), read without a message; nothing when it does not answer so.
    std::optional<QString> ReadDisplayedWeight();

    // A mV/V text as an integer in 0.0001 mV/V (halves to even), or nothing
    // when it is not a number.
    static std::optional<int> MvvToInt(const QString &Text, const QLocale &Locale);
    // A value in 0.0001 mV/V as text with four decimals and a point.
    static QString MvvText(int Value);
    // "0, 1, 2" ("none" for no block).
    static QString BlockNumbers(const QList<int> &Blocks);
    // The ten lines of the point list.
    static QStringList LinearisationLines(const IndicatorSettings &Model, const QString &Units,
                                          char Separator);

    // Blocks the last ReadCalBlocks got (5 when none failed).
    int BlocksRead() const { return m_blocksRead; }
    // The indicator's last error code (above 100) in a progress wait of the
    // last operation; 0 for none.
    int LastCalibrationError() const { return m_lastCalError; }

    // True while an operation runs.
    bool Running() const { return m_running; }

signals:
    // A zero, span, direct, linearisation or restore step ended that sent a
    // change to the indicator or had its passcode refused; emitted after the
    // settings were read back, before the operation returns. A step that the
    // person cancelled, or that ended before it sent a change, emits nothing.
    void calibrationEnded(const CalibrationRecord &Record);

private:
    // Runs Steps inside the frame; shows its error; true without one and
    // without the person's No. What names an operation that changes the
    // calibration ("zero calibration"): a link lost once it has sent a
    // change makes its outcome unknown, and the calibration is read back.
    // Step names the record the operation makes (see calibrationEnded).
    template <typename F>
    bool Run(F Steps, const QString &What = QString(), std::optional<CalibrationStep> Step = std::nullopt);
    // Run, then the settings read from the indicator when it ended without
    // error, then the record.
    template <typename F> bool RunThenReadSettings(F Steps, const QString &What, CalibrationStep Step);
    // The record of the operation that ended in Run, with the outcome from
    // Error (what Run shows) and the state of the link.
    void MakeRecord(CalibrationStep Step, const std::optional<QString> &Error);
    // Emits the record made, if any; SettingsRead: the settings were read
    // after the step (its mV/V values are then added).
    void EmitRecord(bool SettingsRead);
    // Steps with the readings of the record around them: the displayed
    // weight and the checksum before, and after when a change went out and
    // the link is still there. Taken only when the record is wanted (someone
    // listens to calibrationEnded): each reading is six more exchanges.
    template <typename F> std::optional<QString> Measured(F Steps);
    bool RecordWanted() const;
    // Steps between the passcode step and the relock ("PCD") when Commands
    // hold a protected setting; Steps alone otherwise.
    template <typename F> std::optional<QString> WithPasscode(const QByteArrayList &Commands, F Steps);
    // Sends Command with the acknowledgement handler; true for "0". Refused
    // is set for a "?". TimeoutTicks above 0 replaces the channel's time-out.
    bool Ack(const QByteArray &Command, bool *Refused = nullptr, int TimeoutTicks = 0);
    bool LinPoint(int Point, const int *Counts);
    void ConnectionChanged(bool Connected);
    // Reads the calibration back soon, once the channel is free.
    void TryReadBack();
    static constexpr int ReadBackRetryMs = 100;

    ViewerSession &m_session;
    CalibrationHooks &m_hooks;
    CommandChannel &m_channel;
    UserInteraction &m_ui;
    bool m_running = false;
    int m_blocksRead = 0;
    int m_lastCalError = 0;
    // The person said No or Cancel to a question of the running operation.
    bool m_cancelled = false;
    // A command that changes the calibration went out in this operation.
    bool m_changeSent = false;
    // Blocks of the running restore the indicator took, and the lines sent.
    QList<int> m_blocksTaken;
    QByteArrayList m_blocksSent;
    // For the record of the running operation: commands acknowledged (the
    // save excluded), a command refused, the passcode refused, the save
    // acknowledged, and the values involved.
    int m_changesTaken = 0;
    bool m_changeRefused = false;
    bool m_passcodeRefused = false;
    bool m_saved = false;
    QList<QPair<QString, QString>> m_values;
    std::optional<QString> m_asFound, m_asLeft;
    // A reading of this step went unanswered: the others are not tried, so
    // a link that loses replies costs the step at most one time-out more.
    bool m_readingFailed = false;
    std::optional<int> m_checksumBefore, m_checksumAfter;
    std::optional<CalibrationRecord> m_record;
    // The lines of the last backup's blocks.
    QByteArrayList m_lastBackupLines;
    bool m_readBackPending = false;
    // The indicator whose calibration is to be read back.
    QByteArray m_readBackSerial;
    std::optional<CommandChannel::BusyScope> m_busy;
    // Owns the connections to the session, which end with this object.
    QObject m_context;
};
