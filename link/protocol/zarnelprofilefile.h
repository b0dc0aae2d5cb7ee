#pragma once

// A profile file's text, read so that nothing can hold the reader: a FIFO, a device or a
// folder given by path is refused without being opened, and a profile over MaxProfileBytes
// is refused. zarnel and the window read profiles this way and say the same things.

#include <QByteArray>
#include <QString>

namespace zarnel {

inline constexpr qsizetype MaxProfileBytes = 1024 * 1024;

struct ProfileFileText
{
    QByteArray bytes;
    QString error; // why there is no text; empty when it was read
};

// A profile by its path.
ProfileFileText ReadProfileFile(const QString &path);
// An open regular file (standard input redirected from one), named in messages by name.
ProfileFileText ReadRegularProfile(int fd, const QString &name);
// A profile that grew past MaxProfileBytes while it was read from a stream.
QString ProfileTooLarge(const QString &name);
// A profile that the file checks or the parser refused, named by its path.
QString ProfileRefused(const QString &path, const QString &reason);

} // namespace zarnel
