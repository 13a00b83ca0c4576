// A viewer session on a fake link, with a scripted indicator that answers from
// tables, hooks that record what the window would show and run the progress
// dialog step by step, and a tick timer that runs once per event-loop pass, so
// that pauses and time-outs pass without anybody sleeping.
#pragma once

#include "FakeLink.h"
#include "ScriptedInteraction.h"
#include "config/ConfigStore.h"
#include "session/ViewerSession.h"
#include "session/SettingsTransfer.h"

#include <QCoreApplication>
#include <QMap>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <memory>

// Answers the commands that reach a FakeLink. Commands are recorded without
// their unit address prefix and terminator.
class FakeIndicator
{
public:
    void Attach(FakeLink *Link, const CommandChannel *Channel)
    {
        m_link = Link;
        m_channel = Channel;
        Link->OnSend = [this](const QByteArray &Bytes) { Receive(Bytes); };
    }

    // Replies to queries by their text ("ENU?", "LBT?2"); others get
    // DefaultAnswer, or, for a settings query whose line "0" would not make
    // (an index first, a range from 1), the default model's own answer.
    QMap<QByteArray, QByteArray> Answers;
    QByteArray DefaultAnswer = "0";
    // Reply to a command without "?".
    QByteArray SetAnswer = "0";
    // Replies for one command, one per receipt, before the rules above; an
    // empty entry means no reply.
    QMap<QByteArray, QQueue<QByteArray>> Script;
    // Commands (whole text or mnemonic) that get no reply.
    QSet<QByteArray> Silent{"STP"};

    QByteArrayList Received;
    // Channel tick count at each receipt.
    QList<qint64> ReceivedAt;

private:
    static QByteArray PlausibleAnswer(const QByteArray &Query)
    {
        QByteArrayList queries, heads, lines;
        const IndicatorSettings model;
        model.BuildQueryList(true, queries, heads);
        model.BuildSetCommands(lines);
        const qsizetype i = queries.indexOf(Query);
        if (i < 0 || IndicatorSettings::TakesLine(heads[i] + "0"))
            return "0";
        const QByteArray head = heads[i];
        const QByteArray index = Query.mid(Query.indexOf('?') + 1);
        const QByteArray start = head.endsWith(',') || index.isEmpty() ? head : head + index + ',';
        for (const QByteArray &line : lines)
            if (line.startsWith(start))
                return line.mid(head.size());
        return "0,0"; // a linearisation point: error and weight
    }

    void Receive(const QByteArray &Bytes)
    {
        static const QRegularExpression prefix(QStringLiteral("^S\\d\\d$"));
        for (const QByteArray &part : Bytes.split(';')) {
            if (part.isEmpty() || prefix.match(QString::fromLatin1(part)).hasMatch())
                continue;
            Received << part;
            ReceivedAt << (m_channel ? m_channel->TickCount() : 0);
            QByteArray reply;
            bool answer = true;
            auto s = Script.find(part);
            if (s != Script.end() && !s->isEmpty()) {
                reply = s->dequeue();
                answer = !reply.isEmpty();
            } else if (Silent.contains(part) || Silent.contains(part.left(3))) {
                answer = false;
            } else if (part.contains('?')) {
                reply = Answers.value(part, DefaultAnswer);
                if (!Answers.contains(part) && reply == "0")
                    reply = PlausibleAnswer(part);
            } else {
                reply = SetAnswer;
            }
            if (answer) {
                FakeLink *link = m_link;
                QTimer::singleShot(0, link, [link, reply] { link->Feed(reply + "\r\n"); });
            }
        }
    }

    FakeLink *m_link = nullptr;
    const CommandChannel *m_channel = nullptr;
};

class RecordingHooks : public ViewerHooks
{
public:
    void SettingsToControls() override { ++SettingsToControlsCalls; }
    void ConnectedChanged(bool Connected) { ConnectedLook << Connected; }
    void ShowSettingsPages(bool Visible, bool AlsoLog)
    {
        PagesShown = Visible;
        LogShown = LogShown || (Visible && AlsoLog);
    }
    void StatusPanelChanged(const QString &Text, bool SettingsSent)
    {
        StatusText = Text;
        StatusSent = SettingsSent;
    }
    void ConfigureChartFromSettings() { ++ChartConfigured; }
    void StopLogging() { ++LoggingStopped; }
    void ClearClockEdited() { ++ClockEditedCleared; }
    std::optional<std::vector<bool>> ReviewChanges(const std::vector<SettingDifference> &Changes) override
    {
        Reviewed = Changes;
        return Review ? Review(Changes) : ViewerHooks::ReviewChanges(Changes);
    }

    struct Run
    {
        QString Caption;
        QByteArrayList Commands;
        ChannelMode Mode;
        bool TransferBusy;
        bool Ok;
    };

    bool RunTransfer(SettingsTransfer &T) override
    {
        Run run{T.Caption(), T.Commands(), Channel->CommsMode(), Channel->TransferBusy(), false};
        int steps = 0;
        while (!T.Finished()) {
            if (OnStep)
                OnStep(T, steps);
            if (T.Finished())
                break;
            T.Step();
            ++steps;
            QCoreApplication::processEvents();
        }
        run.Ok = T.GetResult() == SettingsTransfer::Ok;
        Runs << run;
        return run.Ok;
    }

    CommandChannel *Channel = nullptr;
    std::function<void(SettingsTransfer &, int Step)> OnStep;
    std::function<std::optional<std::vector<bool>>(const std::vector<SettingDifference> &)> Review;
    std::vector<SettingDifference> Reviewed;
    QList<bool> ConnectedLook;
    bool PagesShown = false;
    bool LogShown = false;
    QString StatusText;
    bool StatusSent = true;
    int SettingsToControlsCalls = 0;
    int ChartConfigured = 0;
    int LoggingStopped = 0;
    int ClockEditedCleared = 0;
    QList<Run> Runs;
};

class RecordingLcd : public LcdSink
{
public:
    int SegmentCount() const override { return 16; }
    void SetSegmentsFromHex(const QByteArray &Hex) override { Texts << Hex; }
    void Redraw() override { ++Redraws; }
    QByteArrayList Texts;
    int Redraws = 0;
};

class SessionFixture
{
public:
    SessionFixture()
    {
        Hooks.Channel = &Session.Channel();
        // What the session tells goes into the hooks' record too.
        RecordingHooks *h = &Hooks;
        QObject::connect(&Session, &ViewerSession::linkOpenChanged, [h](bool Open) { h->ConnectedChanged(Open); });
        QObject::connect(&Session, &ViewerSession::settingsAvailableChanged,
                         [h](bool Available, bool FromFile) { h->ShowSettingsPages(Available, FromFile); });
        QObject::connect(&Session, &ViewerSession::settingsReplaced, [h] { h->ConfigureChartFromSettings(); });
        QObject::connect(&Session, &ViewerSession::statusChanged,
                         [h](const QString &Text, bool Sent) { h->StatusPanelChanged(Text, Sent); });
        QObject::connect(&Session, &ViewerSession::logEndedWithLink, [h] { h->StopLogging(); });
        QObject::connect(&Session, &ViewerSession::clockEditsEnded, [h] { h->ClearClockEdited(); });
        Session.Channel().SetTickTimerEnabled(false);
        QObject::connect(&Ticker, &QTimer::timeout, &Session.Channel(), &CommandChannel::Tick);
        Ticker.start(0);
        Session.Channel().SetDisplayLcd(&Lcd);
    }
    ~SessionFixture() { Session.Channel().StopPolling(); }

    // Connects through ToggleConnection with a fresh fake link; returns after
    // the connection's identification.
    void Connect(int UnitAddress = 99)
    {
        Session.ToggleConnection([this, UnitAddress](int &Address) {
            Address = UnitAddress;
            auto link = std::make_unique<FakeLink>();
            Link = link.get();
            Indicator.Attach(Link, &Session.Channel());
            return std::unique_ptr<IndicatorLink>(std::move(link));
        });
    }

    // Settings as if just read: both models equal and the editor pages shown.
    void AsIfRead(const IndicatorSettings &Model = IndicatorSettings())
    {
        Session.Settings() = Model;
        Session.SetInstrumentSettings(Model);
        Session.SetSettingsPagesVisible(true);
        Session.SetSettingsSent(true);
    }

    // What reached the indicator since Mark().
    void Mark() { m_mark = Indicator.Received.size(); }
    QByteArrayList SinceMark() const { return Indicator.Received.mid(m_mark); }

    ConfigStore Store{QString()};
    ScriptedInteraction Ui;
    RecordingHooks Hooks;
    RecordingLcd Lcd;
    ViewerSession Session{Store, Ui, Hooks};
    FakeIndicator Indicator;
    FakeLink *Link = nullptr;
    QTimer Ticker;

private:
    qsizetype m_mark = 0;
};
