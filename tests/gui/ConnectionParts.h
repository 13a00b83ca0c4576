// The connection dialog's controls, found by their object names as a person
// finds them by their captions: the dialog keeps its widgets to itself.
#pragma once

#include "WindowPart.h"

#include "link/ui/ConnectionDialog.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Every pointer refers to a widget inside the dialog given, so a ConnectionParts is usable only
// while that dialog lives. The tests build one for each dialog, inside the code that finds it once
// it is up.
struct ConnectionParts
{
    explicit ConnectionParts(const ConnectionDialog &D)
        : Connection(WindowPart<RadioGroup>(D, "connectionGroup")),
          SerialGroup(WindowPart<QGroupBox>(D, "serialGroup")), Port(WindowPart<QComboBox>(D, "portCombo")),
          PortMissing(WindowPart<QLabel>(D, "portMissingLabel")), Baud(WindowPart<QComboBox>(D, "baudCombo")),
          Parity(WindowPart<RadioGroup>(D, "parityGroup")),
          DataBits(WindowPart<RadioGroup>(D, "dataBitsGroup")),
          StopBits(WindowPart<RadioGroup>(D, "stopBitsGroup")),
          TcpGroup(WindowPart<QGroupBox>(D, "tcpGroup")), Host(WindowPart<QLineEdit>(D, "hostEdit")),
          TcpPort(WindowPart<QLineEdit>(D, "tcpPortEdit")),
          AddressGroup(WindowPart<QGroupBox>(D, "addressGroup")),
          Address(WindowPart<QComboBox>(D, "addressCombo")), Ok(WindowPart<QPushButton>(D, "okButton")),
          Cancel(WindowPart<QPushButton>(D, "cancelButton"))
    {
    }

    // Item 0 is the serial connection and item 1 is TCP. Clicking a button swaps the serial and
    // address groups for the TCP group.
    RadioGroup *Connection;
    QGroupBox *SerialGroup;
    QComboBox *Port;
    // Empty while the typed port is found, and ConnectionDialog::PortNotFoundText while it is
    // marked as not found.
    QLabel *PortMissing;
    QComboBox *Baud;
    RadioGroup *Parity;
    RadioGroup *DataBits;
    RadioGroup *StopBits;
    QGroupBox *TcpGroup;
    QLineEdit *Host;
    QLineEdit *TcpPort;
    QGroupBox *AddressGroup;
    QComboBox *Address;
    QPushButton *Ok;
    QPushButton *Cancel;
};
