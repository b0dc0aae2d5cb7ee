/*
 * Finds another process that holds a device open by scanning /proc/<pid>/fd on Linux. Each
 * descriptor link is first compared by text with the device's canonical path, then sameFile
 * confirms device and inode, so a same-named file in another mount namespace does not count. The
 * first match is named with its /proc/<pid>/comm text. On other systems, or when the device path
 * does not resolve, the result is empty.
 */
#include "portholder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>

namespace {
// The same file, not only the same name: a process in another mount namespace (a container)
// can hold a /dev/pts/0 of its own.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
} // namespace
#endif

QString PortHolder(const QString &device)
{
#ifdef Q_OS_LINUX
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir proc(QStringLiteral("/proc"));
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // Skips this process and every /proc entry that does not start with a digit.
        if (pid == self || !pid.at(0).isDigit())
            continue;
        // Other users' descriptors are unreadable and simply not listed.
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        const QStringList entries = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : entries) {
            const QString held = fds.filePath(fd);
            // The text comparison runs first, so the two stat calls are made only for descriptors
            // that already name the target.
            if (QFileInfo(held).symLinkTarget() != target || !sameFile(held, target))
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name = comm.open(QIODevice::ReadOnly)
                                     ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                     : QString();
            // An unreadable or empty comm still yields "process 1234".
            return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                  : QStringLiteral("process %1 (%2)").arg(pid, name);
        }
    }
#else
    Q_UNUSED(device)
#endif
    return QString();
}
