// A command channel on a fake link, with the tick timer off so that tests
// drive time themselves.
#pragma once

#include "FakeLink.h"
#include "ScriptedInteraction.h"
#include "channel/CommandChannel.h"

#include <QTimer>
#include <memory>

class ChannelFixture
{
public:
    ChannelFixture()
    {
        Channel.SetTickTimerEnabled(false);
        auto link = std::make_unique<FakeLink>();
        Link = link.get();
        Channel.SetLink(std::move(link));
        Channel.SetTimeoutTicks(60);
        Channel.ResetChannel();
        Link->Open();
    }

    // Runs one tick per event-loop pass while a wait is in progress, so that a
    // time-out happens without anybody sleeping.
    void AutoTick(bool On)
    {
        if (On) {
            QObject::connect(&Ticker, &QTimer::timeout, &Channel, &CommandChannel::Tick,
                             Qt::UniqueConnection);
            Ticker.start(0);
        } else {
            Ticker.stop();
        }
    }

    // Feeds Bytes once the next wait is running.
    void FeedLater(const QByteArray &Bytes)
    {
        QTimer::singleShot(0, Link, [this, Bytes] { Link->Feed(Bytes); });
    }

    ScriptedInteraction Ui;
    CommandChannel Channel{Ui};
    FakeLink *Link = nullptr;
    QTimer Ticker;
};
