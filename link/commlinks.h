#pragma once

// The COMn links of a folder, and whether a pin may be followed.

#include "portnumbering.h"

#include <QList>
#include <QString>

// Who could have placed a pin.
struct PinOwnership
{
    uint user = 0;      // the user running the tool
    uint pinOwner = 0;  // of the pin itself, not of what it points to
    bool isLink = true; // a symbolic link, as pins are
    uint folderOwner = 0;
    bool folderWritableByOthers = false; // by anyone, or by a group with other members
};

// Why a pin must not be followed, or empty when it may. A pin chooses the device that the
// tool writes commands to, so only the user may have placed it.
QString PinRefusal(const QString &pinPath, const PinOwnership &ownership);

// The links COMn (n from 1 to 32767, without leading zeros) in folder, in number order.
// Runtime: only symbolic links count (the folder also holds lock files). Pin: every COMn
// entry counts, and each is checked with PinRefusal().
QList<CommLink> ReadCommLinks(const QString &folder, CommLink::Kind kind);
