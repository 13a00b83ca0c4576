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

    // --quiet: no progress lines.
    bool Quiet() const { return m_quiet; }
    void SetQuiet(bool Quiet) { m_quiet = Quiet; }
    // Whether standard error is a terminal (progress is then redrawn in place).
    bool Terminal() const { return m_terminal; }

private:
    bool m_quiet = false;
    bool m_terminal = false;
    QString m_pending;
    bool m_open = false;
    bool m_stdoutReported = false;
};

// The answers of a command that asks (the calibration commands); without
// them every question is answered No, and no file is chosen.
struct CtlAnswers
{
    std::function<bool(const QString &)> Question;
    std::function<std::optional<QString>(bool Save)> ChooseFile;
    std::function<bool(const QString &)> OkCancel;
};

class CtlInteraction : public UserInteraction
{
public:
    explicit CtlInteraction(CtlConsole &Console) : m_console(Console) {}

    void ShowMessage(const QString &Text) override { m_console.Line(Text); }
    void ShowError(const QString &Text) override { m_console.Line(Text); }
    void ShowWarning(const QString &Text) override { m_console.Line(Text); }
    bool AskYesNo(const QString &Text) override { return m_answers.Question ? m_answers.Question(Text) : false; }
    bool AskOkCancel(const QString &Text) override
    {
        return m_answers.OkCancel ? m_answers.OkCancel(Text) : AskYesNo(Text);
    }
    // The passcode of --passcode; without it, "Passcode required" and cancel.
    std::optional<QByteArray> AskPasscode() override;
    std::optional<QString> ChooseFile(bool Save, const QString &, const QString &,
                                      const QString &) override
    {
        return m_answers.ChooseFile ? m_answers.ChooseFile(Save) : std::nullopt;
    }

    void SetAnswers(CtlAnswers Answers) { m_answers = std::move(Answers); }
    // The passcode AskPasscode gives (--passcode or Z810_PASSCODE).
    void SetPasscode(const QByteArray &Passcode) { m_passcode = Passcode; }

private:
    CtlConsole &m_console;
    CtlAnswers m_answers;
    std::optional<QByteArray> m_passcode;
};

class CtlHooks : public ViewerHooks
{
public:
    explicit CtlHooks(CtlConsole &Console) : m_console(Console) {}

    // Runs a 20 ms timer calling Step until the transfer ends; gives up
    // at once (Cancel) when the link closes.
    bool RunTransfer(SettingsTransfer &Transfer) override;

    // The session whose link a transfer watches.
    void SetSession(ViewerSession *Session) { m_session = Session; }

private:
    CtlConsole &m_console;
    ViewerSession *m_session = nullptr;
};
