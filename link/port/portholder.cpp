/*
 * Finds which processes hold a serial device. PortHolder first takes the live owners named in lock
 * files, searched in a fixed list of folders under both the given and the resolved device name. On
 * Linux it adds every process whose open descriptors under /proc lead to the same file. It then
 * drops its own process and joins the DescribeProcess names into one phrase.
 */
#include "portholder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#endif

namespace {
#ifdef Q_OS_LINUX
// The same file, not only the same name: a process in another mount namespace (a container)
// can hold a /dev/pts/0 of its own.
bool sameFile(const QString &a, const QString &b)
{
    // Two files are the same when both stat calls succeed and device and inode match; any failed
    // stat gives false.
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

bool holdsResolved(const QString &pidDir, const QString &target)
{
    // Other users' descriptors are unreadable and simply not listed.
    const QDir fds(pidDir + QStringLiteral("/fd"));
    const QStringList entries = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries) {
        const QString held = fds.filePath(fd);
        // Comparing link text first is a cheap filter; sameFile then confirms it is the same file,
        // not just the same path.
        if (QFileInfo(held).symLinkTarget() == target && sameFile(held, target))
            return true;
    }
    return false;
}
#endif

// Where serial programs put their lock files, in the order QSerialPort looks.
QStringList lockDirectories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// LCK..ttyUSB0 for /dev/ttyUSB0, LCK..pts_3 for /dev/pts/3.
QString lockFileName(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The first line is the pid and the second the program name; an unreadable file or a pid that does
// not parse or is not positive gives 0. At most 4096 bytes are read.
qint64 lockOwner(const QString &path, QString *appName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    *appName = QString::fromLocal8Bit(lines.value(1).trimmed());
    return ok && pid > 0 ? pid : 0;
}

// For example a, b, c becomes "a, b and c"; a single name stays as it is and an empty list gives
// an empty string.
QString joinedNames(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}
} // namespace

bool ProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_LINUX
    // A killed child that nobody has waited for yet is a zombie: gone, for whatever it held.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter follows ") " after the command name; the last ')' is used because the name
    // itself may contain one. A pid whose stat file cannot be opened is not alive.
    const qsizetype close = text.lastIndexOf(')');
    // Text with no ')' counts as alive.
    return close < 0 || text.mid(close + 2, 1) != "Z";
#elif defined(Q_OS_UNIX)
    // EPERM means the process exists but belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    // Where nothing can be checked, any positive pid counts as alive.
    return true;
#endif
}

bool ProcessHoldsFile(qint64 pid, const QString &path)
{
#ifdef Q_OS_LINUX
    // A path that no longer resolves is held by nobody.
    const QString target = QFileInfo(path).canonicalFilePath();
    return !target.isEmpty() && holdsResolved(QStringLiteral("/proc/%1").arg(pid), target);
#else
    Q_UNUSED(path)
    return ProcessAlive(pid);
#endif
}

QString DescribeProcess(qint64 pid, const QString &fallbackName)
{
    QString name;
#ifdef Q_OS_LINUX
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.readAll()).trimmed();
#endif
    if (name.isEmpty())
        name = fallbackName;
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                          : QStringLiteral("process %1 (%2)").arg(pid).arg(name);
}

QList<qint64> LockFileOwners(const QString &device)
{
    // The resolved name is added only when it gives another lock name: /dev/serial/by-id/x
    // resolving to /dev/ttyUSB0 checks LCK..serial_by-id_x and LCK..ttyUSB0.
    QStringList names{lockFileName(device)};
    const QString resolved = QFileInfo(device).canonicalFilePath();
    if (!resolved.isEmpty() && !names.contains(lockFileName(resolved)))
        names << lockFileName(resolved);
    QList<qint64> owners;
    // The folder loop is outermost, so owners keep the folder search order; a pid found in several
    // folders is listed once.
    for (const QString &directory : lockDirectories()) {
        for (const QString &name : names) {
            QString app;
            const qint64 pid = lockOwner(directory + QLatin1Char('/') + name, &app);
            if (pid > 0 && !owners.contains(pid) && ProcessAlive(pid))
                owners << pid;
        }
    }
    return owners;
}

QString PortHolder(const QString &device)
{
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> holders = LockFileOwners(device);
#ifdef Q_OS_LINUX
    const QString target = QFileInfo(device).canonicalFilePath();
    if (!target.isEmpty()) {
        const QDir proc(QStringLiteral("/proc"));
        // Only entries whose names parse as numbers are processes.
        const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : pids) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (isPid && !holders.contains(pid) && pid != self &&
                holdsResolved(proc.filePath(entry), target))
                holders << pid;
        }
    }
#endif
    // Removed again because a lock file may name this process.
    holders.removeAll(self);
    QStringList names;
    for (const qint64 pid : holders)
        names << DescribeProcess(pid);
    return joinedNames(names);
}
