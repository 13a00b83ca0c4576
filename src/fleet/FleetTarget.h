// Where the indicators of a fleet run are reached: one host and TCP port
// each, from a hosts file or the device finder's answers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The TCP port of an indicator that names none.
constexpr int FleetDefaultTcpPort = 2222;

// Where one indicator of a fleet is reached.
struct FleetTarget
{
    QString Host;
    int Port = FleetDefaultTcpPort;
    // The line of the hosts file that named it; 0 when the finder found it.
    int Line = 0;

    // "host:port", "[v6 address]:port".
    QString Label() const;
};

// What a hosts file holds: one HOST[:PORT] a line (PORT defaults to 2222,
// an IPv6 address with a port goes in brackets), "#" starting a comment,
// blank lines. A target listed again is taken once (Notes says so); a line
// that names no target is an error (Errors names its line).
struct HostsList
{
    QList<FleetTarget> Targets;
    QStringList Notes;
    QStringList Errors;
};
HostsList ParseHostsText(const QByteArray &Text, const QString &FileName);
