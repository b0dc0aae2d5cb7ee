#include "profilefile.h"

#include "interrupts.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString tooLarge(const QString &name)
{
    return QStringLiteral("the profile %1 is larger than %2 MB: not a profile")
        .arg(name)
        .arg(MaxProfileBytes / (1024 * 1024));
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

// A regular file: never blocks, so a plain read up to one byte past the limit.
ProfileText readRegular(int fd, const QString &name)
{
    ProfileText out;
    QByteArray buffer(MaxProfileBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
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
    if (filled > MaxProfileBytes) {
        out.error = tooLarge(name);
        return out;
    }
    buffer.truncate(filled);
    out.bytes = buffer;
    return out;
}

// A pipe, FIFO or terminal: read only when the event loop says there is something, so that
// an interrupt or the silence limit ends the wait.
ProfileText readStream(int fd, const QString &name, Interrupts &interrupts)
{
    ProfileText out;
    QEventLoop loop;
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QTimer silence;
    silence.setSingleShot(true);
    bool ended = false;
    bool silent = false;
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n < 0) {
            out.error = QStringLiteral("cannot read the profile %1: %2").arg(name, systemReason());
        } else if (n == 0) {
            ended = true;
        } else if (out.bytes.size() + n > MaxProfileBytes) {
            out.error = tooLarge(name);
        } else {
            out.bytes.append(chunk, n);
            silence.start(ProfileSilenceMs);
            return;
        }
        loop.quit();
    });
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        silent = true;
        loop.quit();
    });
    QObject::connect(&interrupts, &Interrupts::interrupted, &loop, &QEventLoop::quit);
    silence.start(ProfileSilenceMs);
    if (!interrupts.received())
        loop.exec();
    if (interrupts.received()) {
        out.interrupted = true;
        out.error = QStringLiteral("interrupted while reading the profile %1; nothing was "
                                   "written")
                        .arg(name);
    } else if (silent) {
        out.error = QStringLiteral("nothing more came for %1 s and the profile %2 did not end: "
                                   "give the profile, then end it (Ctrl+D on a terminal)")
                        .arg(ProfileSilenceMs / 1000)
                        .arg(name);
    } else if (!ended && out.error.isEmpty()) {
        out.error = QStringLiteral("cannot read the profile %1").arg(name);
    }
    if (!out.error.isEmpty())
        out.bytes.clear();
    return out;
}

ProfileText fromStandardInput(Interrupts &interrupts)
{
    const QString name = QStringLiteral("on standard input");
    struct stat info = {};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return {{}, QStringLiteral("cannot read the profile %1: %2").arg(name, systemReason())};
    if (S_ISREG(info.st_mode))
        return readRegular(STDIN_FILENO, name);
    return readStream(STDIN_FILENO, name, interrupts);
}

ProfileText fromPath(const QString &path)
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
    ProfileText out;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        out.error = QStringLiteral("the profile %1 is not a regular file").arg(path);
    else
        out = readRegular(fd, path);
    ::close(fd);
    return out;
}

} // namespace

ProfileText ReadProfileText(const QString &path, Interrupts &interrupts)
{
    if (path == QLatin1String("-"))
        return fromStandardInput(interrupts);
    return fromPath(path);
}
