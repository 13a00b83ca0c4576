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

#include <QByteArray>
#include <QByteArrayList>
#include <QLocale>
#include <QString>
#include <optional>

class ViewerSession;
class UserInteraction;
class Tdata7300;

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

class TCalibration
{
public:
    static const QString SaveQuestion;
    TCalibration(ViewerSession &Session, CalibrationHooks &Hooks);

    // --- the page's operations; true when they ended without error
    bool Zero();
    // WeightText: the span weight as edited (read with DigitsToInt).
    bool Span(const QByteArray &WeightText);
    // The two mV/V texts, read with Locale's decimal separator.
    bool Direct(const QString &ZeroText, const QString &SpanText,
                const QLocale &Locale = QLocale());
    // Point is the 0-based selected line of the point list, -1 for none.
    bool SetLinPoint(int Point, const QByteArray &WeightText);
    bool ClearLinPoint(int Point);
    // The file comes from UserInteraction::ChooseFile.
    bool Backup();
    bool Restore();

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

    // Lines "BCAn=block" of the blocks the indicator handed out.
    QByteArrayList ReadCalBlocks();
    // Nothing, or the file error.
    std::optional<QString> WriteCalFile(const QString &FileName);
    // True when the blocks were sent; false when the person said No or the
    // file could not be read (Error then says why).
    bool ReadCalFile(const QString &FileName, QString &Error);
    std::optional<QString> WriteCalBlocks(const QByteArrayList &Lines);
    // 165 plus the sum of the bytes of Lines, each followed by CR LF.
    static int CalChecksum(const QByteArrayList &Lines);

    // A mV/V text as an integer in 0.0001 mV/V (halves to even), or nothing
    // when it is not a number.
    static std::optional<int> MvvToInt(const QString &Text, const QLocale &Locale);
    // The ten lines of the point list.
    static QStringList LinearisationLines(const Tdata7300 &Model, const QString &Units,
                                          char Separator);

    // Blocks the last ReadCalBlocks got (5 when none failed).
    int BlocksRead() const { return FBlocksRead; }
    // The indicator's last error code (above 100) in a progress wait of the
    // last operation; 0 for none.
    int LastCalibrationError() const { return FLastCalError; }

    // True while an operation runs.
    bool Running() const { return FRunning; }

private:
    // Runs Steps inside the frame; shows its error; true without one.
    template <typename F> bool Run(F Steps);
    // Run, then the settings read from the indicator when it ended without error.
    template <typename F> bool RunThenReadSettings(F Steps);
    // Sends Command with the acknowledgement handler; true for "0".
    bool Ack(const QByteArray &Command);
    bool LinPoint(int Point, const QByteArray *WeightText);

    ViewerSession &FSession;
    CalibrationHooks &FHooks;
    CommandChannel &FChannel;
    UserInteraction &FUi;
    bool FRunning = false;
    int FBlocksRead = 0;
    int FLastCalError = 0;
    std::optional<CommandChannel::BusyScope> FBusy;
};
