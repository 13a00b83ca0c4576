// How z810ctl talks to the person: messages as single stderr lines, the
// passcode from the command line, and the progress of a transfer driven by a
// 20 ms timer.
#pragma once

#include "config/UserInteraction.h"
#include "session/ViewerSession.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <functional>

// stderr with one progress line that may be open (being updated in place).
class CtlConsole
{
public:
    CtlConsole();

    // One whole line on stderr; an open progress line is ended first.
    void Line(const QString &Text);
    // Progress: in place on a terminal; otherwise kept for EndProgress.
    void Progress(const QString &Text);
    // Ends the progress line (on a terminal) or prints its last state.
    void EndProgress();

    // Standard output is written through stdio, which remembers a failed
    // write (a full disk, a closed pipe). CheckStdout flushes it and says
    // whether every write went through; StdoutFailed prints "Cannot write to
    // standard output" the first time it is called.
    bool CheckStdout();
    void StdoutFailed();

    bool Quiet = false;
    bool Terminal = false;

private:
    QString m_pending;
    bool m_open = false;
    bool m_stdoutReported = false;
};

class CtlInteraction : public UserInteraction
{
public:
    explicit CtlInteraction(CtlConsole &Console) : m_console(Console) {}

    void ShowMessage(const QString &Text) override { m_console.Line(Text); }
    void ShowError(const QString &Text) override { m_console.Line(Text); }
    void ShowWarning(const QString &Text) override { m_console.Line(Text); }
    // Without OnQuestion every question is answered No.
    bool AskYesNo(const QString &Text) override { return OnQuestion ? OnQuestion(Text) : false; }
    bool AskOkCancel(const QString &Text) override
    {
        return OnOkCancel ? OnOkCancel(Text) : AskYesNo(Text);
    }
    // The passcode of --passcode; without it, "Passcode required" and cancel.
    std::optional<QByteArray> AskPasscode() override;
    std::optional<QString> ChooseFile(bool Save, const QString &, const QString &,
                                      const QString &) override
    {
        return OnChooseFile ? OnChooseFile(Save) : std::nullopt;
    }

    // The answers of a command that asks (the calibration commands).
    std::function<bool(const QString &)> OnQuestion;
    std::function<std::optional<QString>(bool Save)> OnChooseFile;
    std::function<bool(const QString &)> OnOkCancel;

    std::optional<QByteArray> Passcode;
    int PasscodeRequests = 0;

private:
    CtlConsole &m_console;
};

class CtlHooks : public ViewerHooks
{
public:
    explicit CtlHooks(CtlConsole &Console) : m_console(Console) {}

    // Runs a 20 ms timer calling Step until the transfer ends; gives up
    // at once (Cancel) when the link closes.
    bool RunTransfer(SettingsTransfer &Transfer) override;

    ViewerSession *Session = nullptr;

private:
    CtlConsole &m_console;
};
