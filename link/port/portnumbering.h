#pragma once

// How port numbers are given out: pure functions of what was found, the serial ports that
// the system lists and the user's COMn links, so that any machine's ports can be played
// through without its hardware.

#include <QList>
#include <QString>
#include <optional>

// What the system knows of a serial port (the fields of QSerialPortInfo that matter here).
struct SerialPortRecord
{
    QString systemLocation; // e.g. /dev/ttyUSB0
    QString description;    // e.g. FT232R USB UART
    QString manufacturer;   // e.g. FTDI
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

// USB and ACM adapters first, then every other port, each group in natural name order
// (ttyUSB2 before ttyUSB10): a single adapter is COM1 on any machine, whatever on-board or
// virtual ports it has.
QList<SerialPortRecord> OrderSerialPorts(QList<SerialPortRecord> ports);

// A COMn link of the user's.
struct CommLink
{
    enum Kind {
        Runtime, // in the runtime folder, made for this session (a simulated Zarnel, say)
        Pin,     // in the configuration folder, kept across reboots and re-plugging
    };
    int number = 0;
    Kind kind = Runtime;
    QString path;     // the link itself
    QString target;   // what it points to, as an absolute path
    QString resolved; // the device at the end of the chain of links; empty when missing
    QString refusal;  // why the link must not be followed; empty when it may
    QString stale;    // a runtime link whose maker is gone: why, and who made it
};

// One port number and what opening it opens.
struct CommPortEntry
{
    enum Source { RuntimeLink, Pin, System };
    int number = 0;
    Source source = System;
    QString device;       // what opening COMn opens; empty when the pin is refused
    QString link;         // the link or pin that names the device
    QString refusal;      // why the pin of this number is not followed
    QString stale;        // why the runtime link of this number is left behind
    bool missing = false; // a link whose device does not exist (unplugged, or stale)
    std::optional<SerialPortRecord> known; // what the system knows of the device
};

// Every number that names something, in ascending order, each once. A runtime link wins
// over a pin of the same number; a refused pin keeps its number, so that opening it fails
// instead of opening something else. Every port that no followed link names already takes
// the lowest number that no link takes, in the order of OrderSerialPorts().
QList<CommPortEntry> NumberCommPorts(const QList<CommLink> &links,
                                     const QList<SerialPortRecord> &ports);

// "COM1 = /dev/ttyUSB0, FT232R USB UART (FTDI), serial A50285BI", with where a link or pin
// lives, or why a pin is refused.
QString DescribeCommPort(const CommPortEntry &entry);
// The entry of that number described, or that the number names no port.
QString DescribeCommPort(int number, const QList<CommPortEntry> &ports);
// Every entry, described and separated by "; ", or "none".
QString ListCommPorts(const QList<CommPortEntry> &ports);
