// The connection factory: the stored connection values and the link they
// make.
#pragma once

#include "link/Link.h"

#include <QString>
#include <memory>

class ConfigStore;

// The stored connection values (the connection dialog writes them to the
// configuration; the factory turns them into a link).
struct LinkSettings
{
    int ConnectionType = 0; // 0 serial, 1 TCP
    QString SerialPort = QStringLiteral("COM1");
    int BaudRate = 9600;
    int DataBits = 8;
    int StopBits = 1;
    int Parity = 0;
    int SerialAddress = 99; // 1..31, or 99 for any unit (always 99 for TCP)
    QString TcpHostname = QStringLiteral("192.168.1.70");
    int TcpPort = 2222;

    static LinkSettings FromStore(const ConfigStore &Store);
};

// The unit address put in front of the identification queries: the serial
// address 1..31, otherwise 99 (any unit; always 99 for TCP).
int UnitAddress(const LinkSettings &Settings);

// A configured, unopened link for the stored values: TCP with SetAddress for a
// numeric address and SetHost otherwise; serial with SetPort, SetBaud,
// SetDataBits, SetStopBits, SetParity in that order.
std::unique_ptr<IndicatorLink> CreateLink(const LinkSettings &Settings);

