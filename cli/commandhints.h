#pragma once

// The session speaks of the modem; the command line names its own options and commands
// where a message's hint asks for them.

#include "zarnelsession.h"

#include <QString>

// The message with " (-p, -b); zarnel scan finds where a modem answers." or " (zarnel read)."
// in place of its final full stop, as the hint says; unchanged without one.
QString WithCommandHints(const QString &message, ZarnelSession::Hint hint);

inline QString WithCommandHints(const ZarnelSession::Status &status)
{
    return WithCommandHints(status.message, status.hint);
}
