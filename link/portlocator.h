#pragma once

// Which device a port number names.
//
// Windows: COMn. Linux and macOS: a symbolic link setzarnel/COMn in the per-user runtime
// folder (which only that user can write) names the device it points to; otherwise COMn
// is the n-th serial port of the computer in natural name order (ttyUSB2 before ttyUSB10).

#include <QString>
#include <QStringList>
#include <optional>

struct PortLocation
{
    QString device; // system location to open; empty when the number names no port
    QString error;  // set when device is empty
};

struct PortNumber
{
    std::optional<qint16> number;
    QString error; // set when number is empty: why the name names no port
};

// The port number of a port name as the port list shows it: the characters after its first
// three ("COM12" gives 12), as a 16-bit whole number.
PortNumber PortNumberFrom(const QString &portName);

// The folder that holds the COMn links (it may not exist yet).
QString CommLinkFolder();

// Serial ports of the computer, as device paths, in natural name order.
QStringList SystemSerialPorts();

PortLocation LocateCommPort(int commPort);
