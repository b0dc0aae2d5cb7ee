#pragma once

// Which device a port number names.
//
// Windows: COMn. Linux and macOS, in this order:
// - a symbolic link COMn in the per-user runtime folder (which only that user can write),
//   made for the session, by a simulated Zarnel for instance;
// - a pin: a symbolic link COMn in the per-user configuration folder, typically into
//   /dev/serial/by-id/, which names the same adapter across reboots and re-plugging. A pin
//   that another user could have placed is refused, and its number then opens nothing;
// - otherwise the serial ports of the computer, USB and ACM adapters first, then the rest,
//   each in natural name order (ttyUSB2 before ttyUSB10), take the numbers that no link
//   takes, from 1 up. A port that a link or pin names already is not numbered again.

#include "commname.h"
#include "portnumbering.h"

#include <QString>
#include <QStringList>
#include <optional>

struct PortLocation
{
    QString device;          // system location to open; empty when the number names no port
    QString error;           // set when device is empty
    bool noSuchPort = false; // the number names nothing (error then lists the ports found)
    QString link;            // the link or pin that named the device, if one did
    bool pinned = false;     // the link is a pin
};

// The folder that holds the COMn links of the session (it may not exist yet).
QString CommLinkFolder();

// The folder that holds the pins ($XDG_CONFIG_HOME/setzarnel; it may not exist).
QString CommPinFolder();

// Serial ports of the computer, as device paths, in numbering order.
QStringList SystemSerialPorts();

// Every port number that names something, with its device and what the system knows of
// it, in ascending order, each number once.
QList<CommPortEntry> CommPorts();

PortLocation LocateCommPort(int commPort);
// The same from a list that CommPorts() gave, for many numbers at once: a number that names
// nothing has a short error, without the list of the ports found.
PortLocation LocateCommPortIn(int commPort, const QList<CommPortEntry> &ports);

// How a port name opens, decided here for every caller: "COMn" in any case and without a "/"
// by its number, anything else as the device path it is.
struct ResolvedPort
{
    QString name;                 // "COM3" as the port list writes it, or the path (trimmed)
    std::optional<qint16> number; // set for a COMn
    QString path;                 // set for a path
    QString error;                // a COM name that is not a number: it opens nothing
};
ResolvedPort ResolvePort(const QString &port);

// The rfc2217://HOST:PORT that a COMn names through a file in the runtime or configuration
// folder, else empty (a serial port, a path, a refused file, nothing).
QString ServerOfPort(const QString &port);

// The device that a port name opens: COMn (in any case) through ports, anything else as the
// path it is. Empty, with error, when the name opens nothing.
PortLocation LocatePort(const QString &port, const QList<CommPortEntry> &ports);

// What a device is, whatever the name it goes by: the same for two names of one device (a
// link and its target, /dev/serial/by-id and /dev/ttyUSB0), different for two devices. Empty
// when the device cannot be found.
QString DeviceIdentity(const QString &device);

// "COM1 and /dev/pts/3 are the same port twice (/dev/pts/3)" for the first two names in
// ports that open one device (or are one name), else empty. Nothing is opened.
QString SamePortTwice(const QStringList &ports);
