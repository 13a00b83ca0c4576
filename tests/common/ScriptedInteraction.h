// A scripted stand-in for the person at the program: records every message and
// answers questions from queues filled by the test.
#pragma once

#include "config/UserInteraction.h"

#include <QList>
#include <QPair>
#include <QQueue>
#include <functional>

class ScriptedInteraction : public UserInteraction
{
public:
    enum Kind { Message, Error, Warning, Question, Passcode, File };

    void ShowMessage(const QString &Text) override { Record(Message, Text); }
    void ShowError(const QString &Text) override { Record(Error, Text); }
    void ShowWarning(const QString &Text) override { Record(Warning, Text); }
    bool AskYesNo(const QString &Text) override
    {
        Record(Question, Text);
        return Answers.isEmpty() ? DefaultAnswer : Answers.dequeue();
    }
    std::optional<QByteArray> AskPasscode() override
    {
        Record(Passcode, QString());
        if (Passcodes.isEmpty())
            return std::nullopt;
        return Passcodes.dequeue();
    }
    std::optional<QString> ChooseFile(bool Save, const QString &Title, const QString &,
                                      const QString &) override
    {
        Record(File, Title);
        if (Files.isEmpty())
            return std::nullopt;
        return Files.dequeue();
    }
    std::optional<QString> ChooseSaveFile(const QString &Title, const QString &Filter,
                                          const QString &DefaultExt, const QString &Proposed) override
    {
        LastProposed = Proposed;
        return ChooseFile(true, Title, Filter, DefaultExt);
    }

    // Texts of every shown message, error and warning, in order.
    QStringList Texts() const
    {
        QStringList out;
        for (const auto &e : Events)
            if (e.first == Message || e.first == Error || e.first == Warning)
                out << e.second;
        return out;
    }
    int Count(const QString &Text) const { return int(Texts().count(Text)); }
    void Clear() { Events.clear(); }

    QList<QPair<Kind, QString>> Events;
    QQueue<bool> Answers;
    bool DefaultAnswer = false;
    QQueue<std::optional<QByteArray>> Passcodes;
    QQueue<QString> Files;
    // The file name offered by the last ChooseSaveFile.
    QString LastProposed;

    // Called for every recorded event, e.g. to let a test act inside a nested loop.
    std::function<void(Kind, const QString &)> OnEvent;

private:
    void Record(Kind K, const QString &Text)
    {
        Events.append({K, Text});
        if (OnEvent)
            OnEvent(K, Text);
    }
};
