#pragma once

// A profile's text, from a file or from standard input ("-"), read so that nothing can
// hold zarnel for ever: a FIFO or a device given by path is refused without being opened,
// a profile over MaxProfileBytes is refused, and standard input is read on the event loop,
// where Ctrl+C or SIGTERM ends the wait at once and a long silence ends it too.

#include "zarnelprofilefile.h"

#include <QByteArray>
#include <QString>

class Interrupts;

using zarnel::MaxProfileBytes;
// Standard input that stays open and silent this long gives no profile.
inline constexpr int ProfileSilenceMs = 30000;

struct ProfileText
{
    QByteArray bytes;
    QString error;            // why there is no text; empty when it was read
    bool interrupted = false; // Ctrl+C or SIGTERM ended the reading; error says so
};

ProfileText ReadProfileText(const QString &path, Interrupts &interrupts);
