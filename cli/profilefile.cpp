/*
 * Reads a profile's bytes in one of two ways. A named path, or a regular file on standard input,
 * goes through the zarnel file reader. Any other standard input is read on a Qt event loop, which
 * ends at end of input, a read error, the size limit, ProfileSilenceMs without new data, or an
 * interrupt.
 */
#include "profilefile.h"

#include "interrupts.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

ProfileText fromFile(const zarnel::ProfileFileText &file)
{
    return {file.bytes, file.error};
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
    // Each readable signal reads one chunk of up to 64 KiB. EINTR and EAGAIN just wait for the
    // next signal. Data restarts the silence timer and keeps the loop running. End of input, an
    // error, or a chunk that would pass MaxProfileBytes quits the loop; such a chunk is refused
    // whole, not kept in part.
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
            out.error = zarnel::ProfileTooLarge(name);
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
    // The loop is not entered when an interrupt was already received, so the read cannot sit
    // waiting out the silence limit.
    if (!interrupts.received())
        loop.exec();
    // An interrupt outranks silence and read errors in the message, and it sets interrupted for
    // the caller.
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
    // Bytes are never returned alongside an error from a stream, so a partial profile cannot be
    // applied.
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
    // A regular file redirected to standard input is read by the file reader. The silence limit
    // only matters for pipes, FIFOs and terminals.
    if (S_ISREG(info.st_mode))
        return fromFile(zarnel::ReadRegularProfile(STDIN_FILENO, name));
    return readStream(STDIN_FILENO, name, interrupts);
}

} // namespace

ProfileText ReadProfileText(const QString &path, Interrupts &interrupts)
{
    // Only the exact string "-" selects standard input.
    if (path == QLatin1String("-"))
        return fromStandardInput(interrupts);
    return fromFile(zarnel::ReadProfileFile(path));
}
