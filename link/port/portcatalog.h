#pragma once

// Every port that a COMn number names, with what the system knows of its device: the list
// behind `zarnel ports` and the ports that `zarnel scan` tries by default. The numbers are
// the window's (CommPorts): each COMn once, every serial port of the computer with one.

#include <QList>
#include <QString>

struct PortEntry
{
    QString name;   // "COM3", or the device path when no number reaches it
    QString device; // "/dev/ttyUSB0"
    bool exists = false;
    QString driver; // kernel driver ("ftdi_sio"); "pseudo-terminal" for /dev/pts/*
    QString description;
    QString manufacturer;
    QString serialNumber;
    int vendorId = -1; // USB ids; -1 when not USB
    int productId = -1;
    QString link;    // the runtime link or pin that names the device, if one does
    QString refusal; // why the pin of this number is not followed; device is empty then
    QString stale;   // why the runtime link of this number is left behind; opening it fails
};

QList<PortEntry> CatalogPorts();
