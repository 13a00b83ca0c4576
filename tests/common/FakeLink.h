// A link for channel tests: records what is sent and lets the test feed bytes
// as if the indicator had sent them.
#pragma once

#include "link/IOIface.h"

#include <QList>
#include <functional>

class FakeLink : public TIOIface
{
    Q_OBJECT
public:
    using TIOIface::TIOIface;

    bool IsOpen() const override { return FOpen; }
    void Open() override
    {
        ++Opens;
        if (Refuse) {
            emit OnError(QStringLiteral("refused"));
            return;
        }
        FOpen = true;
        emit OnConnect(this);
    }
    void Close() override
    {
        FOpen = false;
        emit OnDisconnect(this);
    }
    void Send(const QByteArray &Text) override
    {
        Sent.append(Text);
        if (OnSend)
            OnSend(Text);
    }
    QString Description() const override { return QStringLiteral("fake"); }

    // Bytes from the indicator.
    void Feed(const QByteArray &Bytes) { emit OnData(Bytes); }
    // The far end went away (a dropped connection, an unplugged adapter).
    void Drop()
    {
        FOpen = false;
        emit OnDisconnect(this);
    }

    // Open() fails with OnError("refused") while set.
    bool Refuse = false;
    int Opens = 0;

    QList<QByteArray> Sent;
    // Called for every send, e.g. to answer it.
    std::function<void(const QByteArray &)> OnSend;

private:
    bool FOpen = false;
};
