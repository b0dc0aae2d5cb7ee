#pragma once

// The COMn links of a folder, and whether a pin may be followed.

#include "commname.h"
#include "pintrust.h"
#include "portnumbering.h"

#include <QList>
#include <QString>
#include <QStringList>

// Who could have placed a pin, or changed where it leads.
struct PinOwnership
{
    uint user = 0;      // the user running the tool
    uint pinOwner = 0;  // of the pin itself, not of what it points to
    bool isLink = true; // a symbolic link, as pins are
    uint folderOwner = 0;
    bool folderWritableByOthers = false; // by anyone, or by a group with other members
    QString aboveProblem;                // a folder above the pin's that lets others in
    QString chainProblem;                // a link between the pin and its device that does
};

// Why a pin must not be followed, or empty when it may. A pin chooses the device that the
// tool writes commands to, so only the user may have placed it.
QString PinRefusal(const QString &pinPath, const PinOwnership &ownership);

// Why a runtime link to a pseudo-terminal must not be followed, or empty when it may. Only a
// simulated Zarnel links pseudo-terminals, holding COMn.lock (its pid inside) beside the link
// while it lives; one that was killed leaves both behind, and the kernel hands its
// pseudo-terminal to whoever opens the next one. A link without a lock file was made by hand
// and is followed. lockFile: the lock file's path (it may not exist).
QString StaleLinkReason(const QString &linkPath, const QString &device, const QString &lockFile);

// The links COMn (n from 1 to 32767, without leading zeros) in folder, in number order.
// Runtime: only symbolic links and regular files count (the folder also holds lock files),
// and each link that names a pseudo-terminal is checked with StaleLinkReason(). Pin: every
// COMn entry counts, and each link is checked with PinRefusal(). In both, a regular file
// names a serial device server (ReadServerFile(): target and resolved are its URL), and a
// link to a regular file is refused.
QList<CommLink> ReadCommLinks(const QString &folder, CommLink::Kind kind);
