#pragma once

// Which processes hold a device open, as far as the system tells this user: the owner named
// in the serial lock file (LCK..name, which QSerialPort and other serial programs take) and,
// on Linux, the open files under /proc that this user may read. Elsewhere, and when nothing
// is found, empty.

#include <QList>
#include <QString>

// "process 1234 (minicom)", or "process 1234 (zarnel) and process 987 (zarnel-sim)" when
// several hold it: the lock file's owner first, for it is the program that has the port,
// where others may only keep a descriptor of it. This process itself is never named.
QString PortHolder(const QString &device);

// The live owners named in the serial lock files of device (under each of its names: as
// given and as resolved), in the order the lock directories are searched.
QList<qint64> LockFileOwners(const QString &device);

// The process is running (not ended, not a zombie).
bool ProcessAlive(qint64 pid);
// The process holds the file open (Linux; elsewhere, true for a live process, as nothing
// tells otherwise).
bool ProcessHoldsFile(qint64 pid, const QString &path);
// "process 1234 (minicom)", or "process 1234" when its name cannot be read.
QString DescribeProcess(qint64 pid, const QString &fallbackName = QString());
