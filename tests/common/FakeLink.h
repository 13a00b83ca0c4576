// A link for channel tests: records what is sent and lets the test feed bytes
// as if the indicator had sent them.
#pragma once

#include "link/Link.h"

#include <QList>
#include <functional>

class FakeLink : public IndicatorLink
{
    Q_OBJECT
public:
    using IndicatorLink::IndicatorLink;

    bool IsOpen() const override { return m_open; }
    void Open() override
    {
        ++Opens;
        if (Refuse) {
            emit errorOccurred(QStringLiteral("refused"));
            return;
        }
        m_open = true;
        emit connected(this);
    }
    void Close() override
    {
        m_open = false;
        emit disconnected(this);
    }
    void Send(const QByteArray &Text) override
    {
        Sent.append(Text);
        if (OnSend)
            OnSend(Text);
    }
    QString Description() const override { return QStringLiteral("fake"); }

    // Bytes from the indicator.
    void Feed(const QByteArray &Bytes) { emit dataReceived(Bytes); }
    // The far end went away (a dropped connection, an unplugged adapter).
    void Drop()
    {
        m_open = false;
        emit disconnected(this);
    }

    // Open() fails with OnError("refused") while set.
    bool Refuse = false;
    int Opens = 0;

    QList<QByteArray> Sent;
    // Called for every send, e.g. to answer it.
    std::function<void(const QByteArray &)> OnSend;

private:
    bool m_open = false;
};
