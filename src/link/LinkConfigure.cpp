/*
 * Turns stored connection values into LinkSettings, and LinkSettings into an unopened SerialLink
 * or TcpLink; it also derives the unit address used for the identification queries.
 */
#include "link/LinkConfigure.h"

#include "config/ConfigStore.h"

int UnitAddress(const LinkSettings &Settings)
{
    // TCP always gives 99, and a serial address of 0 or 40 gives 99 as well.
    if (Settings.ConnectionType == 1)
        return 99;
    return Settings.SerialAddress >= 1 && Settings.SerialAddress <= 31 ? Settings.SerialAddress
                                                                       : 99;
}


LinkSettings LinkSettings::FromStore(const ConfigStore &Store)
{
    LinkSettings s;
    // Any stored type other than 1, such as 2, falls back to serial.
    s.ConnectionType = Store.GetConnectionType() == 1 ? 1 : 0;
    s.SerialPort = Store.GetSerialPort();
    s.BaudRate = Store.GetBaudRate();
    s.DataBits = Store.GetDataBits();
    s.StopBits = Store.GetStopBits();
    s.Parity = Store.GetParityBits();
    s.SerialAddress = Store.GetSerialAddress();
    s.TcpHostname = Store.GetTcpHostname();
    s.TcpPort = Store.GetTcpPort();
    return s;
}

std::unique_ptr<IndicatorLink> CreateLink(const LinkSettings &Settings)
{
    if (Settings.ConnectionType == 1) {
        auto link = std::make_unique<TcpLink>();
        if (IsNumericAddress(Settings.TcpHostname))
            link->SetAddress(Settings.TcpHostname);
        else
            link->SetHost(Settings.TcpHostname);
        link->SetPort(Settings.TcpPort);
        return link;
    }
    auto link = std::make_unique<SerialLink>();
    link->SetPort(Settings.SerialPort);
    link->SetBaud(Settings.BaudRate);
    link->SetDataBits(Settings.DataBits);
    link->SetStopBits(Settings.StopBits);
    link->SetParity(Settings.Parity);
    return link;
}

