// The one way the core talks to the person at the program. The desktop program
// implements it with message boxes and dialogs, z810ctl with stderr and its
// flags, and tests with a scripted fake that records every message.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class UserInteraction
{
public:
    virtual ~UserInteraction() = default;

    // A plain message with one Ok button ("Instrument Not Responding").
    virtual void ShowMessage(const QString &Text) = 0;
    // An error box with one Ok button ("Invalid Setting").
    virtual void ShowError(const QString &Text) = 0;
    // A warning box with one Ok button (version advice).
    virtual void ShowWarning(const QString &Text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString &Text) = 0;
    // An instruction to act first ("..., then press OK.") with OK and
    // Cancel; true for OK. Kinds without such a box ask it as a question.
    virtual bool AskOkCancel(const QString &Text) { return AskYesNo(Text); }
    // A question with two named answers ("Open", "Discard"): true for the
    // first, false for the second, nothing when no answer was given (the
    // box closed). Kinds without such a box ask it as a question.
    virtual std::optional<bool> AskChoice(const QString &Text, const QString &First, const QString &Second)
    {
        Q_UNUSED(First);
        Q_UNUSED(Second);
        return AskYesNo(Text);
    }
    // The passcode prompt; nothing when the person cancels.
    virtual std::optional<QByteArray> AskPasscode() = 0;
    // A file to open or save; nothing when cancelled.
    virtual std::optional<QString> ChooseFile(bool Save, const QString &Title,
                                              const QString &Filter,
                                              const QString &DefaultExt) = 0;
    // A file to save, with Proposed as the name offered; kinds that cannot
    // offer a name ask as ChooseFile does.
    virtual std::optional<QString> ChooseSaveFile(const QString &Title, const QString &Filter,
                                                  const QString &DefaultExt, const QString &Proposed)
    {
        Q_UNUSED(Proposed);
        return ChooseFile(true, Title, Filter, DefaultExt);
    }
};

// Does nothing and answers every question with "no" / cancel. Used where no
// person is at hand (before the window exists, in benchmarks).
class SilentInteraction : public UserInteraction
{
public:
    void ShowMessage(const QString &) override {}
    void ShowError(const QString &) override {}
    void ShowWarning(const QString &) override {}
    bool AskYesNo(const QString &) override { return false; }
    std::optional<QByteArray> AskPasscode() override { return std::nullopt; }
    std::optional<QString> ChooseFile(bool, const QString &, const QString &,
                                      const QString &) override
    {
        return std::nullopt;
    }
};
