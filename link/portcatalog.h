#pragma once

// Every port that a COMn number names, with what the system knows of its device: the list
// behind `zarnel ports` and the ports that `zarnel scan` tries by default. Numbers are the
// window's (LocateCommPort); a device that no number reaches is listed under its path.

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
};

// The window's ports are COM1 to COM16; more when the computer has more, or a link names one.
QList<PortEntry> CatalogPorts();
