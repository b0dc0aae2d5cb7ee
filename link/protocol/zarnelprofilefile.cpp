/*
 * Reads a profile file's bytes so that a FIFO, a device or a folder cannot stall the reader.
 * ReadProfileFile stats the path and refuses anything but a regular file. It then opens the file
 * non-blocking, checks the open descriptor again, and hands it to ReadRegularProfile, which reads
 * up to one byte past MaxProfileBytes to detect an oversized file. Each failure comes back as an
 * error text in ProfileFileText with empty bytes, and the message builders keep the wording in one
 * place.
 */
#include "zarnelprofilefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarnel {

namespace {

QString systemReason()
{
    // errno has to be read straight after the failing call, since any call in between may
    // overwrite it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

} // namespace

QString ProfileTooLarge(const QString &name)
{
    // The limit is shown in whole megabytes: with MaxProfileBytes at 1024 * 1024 the text says 1
    // MB.
    return QStringLiteral("the profile %1 is larger than %2 MB: not a profile")
        .arg(name)
        .arg(MaxProfileBytes / (1024 * 1024));
}

QString ProfileRefused(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 is refused, nothing was written: %2").arg(path, reason);
}

// A regular file never blocks: a plain read up to one byte past the limit.
ProfileFileText ReadRegularProfile(int fd, const QString &name)
{
    ProfileFileText out;
    // One byte more than the limit: a file of exactly MaxProfileBytes stops at end of file with
    // filled equal to the limit, while a larger one fills the buffer to MaxProfileBytes + 1, and
    // only then is it refused, without the rest being read.
    QByteArray buffer(MaxProfileBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
        // A read cut short by a signal is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.error = QStringLiteral("cannot read the profile %1: %2").arg(name, systemReason());
            return out;
        }
        if (n == 0)
            break;
        filled += n;
    }
    // filled can only pass the limit by filling the whole buffer; the file may be longer still,
    // and its rest stays unread.
    if (filled > MaxProfileBytes) {
        out.error = ProfileTooLarge(name);
        return out;
    }
    buffer.truncate(filled);
    out.bytes = buffer;
    return out;
}

ProfileFileText ReadProfileFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    // stat first: opening a FIFO blocks until a writer comes.
    if (::stat(native.constData(), &info) != 0)
        return {{}, QStringLiteral("cannot read the profile %1: %2").arg(path, systemReason())};
    if (!S_ISREG(info.st_mode))
        return {{},
                QStringLiteral("the profile %1 is %2: a profile is a file, or - for standard "
                               "input")
                    .arg(path, kindOf(info.st_mode))};
    // O_NONBLOCK: should the path become a FIFO after the stat, opening it does not block.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {{}, QStringLiteral("cannot read the profile %1: %2").arg(path, systemReason())};
    ProfileFileText out;
    // fstat checks what was actually opened, because the path may name something else than at the
    // stat; fd is closed on both branches, as ReadRegularProfile leaves closing to its caller.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        out.error = QStringLiteral("the profile %1 is not a regular file").arg(path);
    else
        out = ReadRegularProfile(fd, path);
    ::close(fd);
    return out;
}

} // namespace zarnel
