/*
 * Claims a COMn name in CommLinkFolder() in a fixed order: claim() takes the lock file first, then
 * checks that the link beside it may be replaced, and keeps the lock only when both pass.
 * pointAt() then swaps the link onto a device, and release(), also run by the destructor and at
 * the start of every claim(), removes the link only if it still names that device before
 * unlocking. The recorded device is what keeps release() from deleting a link that has since been
 * pointed elsewhere.
 */
#include "commlinkclaim.h"

#include "portlocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whose link is this: nobody's (missing), a leftover one (dangling, or a pseudo-terminal,
// which only a simulator links) or a real port that someone linked by hand.
QString refusalToReplace(const QString &linkPath)
{
    // A dangling link reports that it does not exist, hence the second test: only a path that is
    // neither present nor a link is free outright.
    const QFileInfo link(linkPath);
    if (!link.exists() && !link.isSymLink())
        return QString();
    if (!link.isSymLink())
        return QStringLiteral("%1 exists and is not a link").arg(linkPath);
    const QString target = link.symLinkTarget();
    // A target that no longer exists, or any pseudo-terminal, counts as a leftover that may be
    // replaced.
    if (!QFileInfo::exists(target) || target.startsWith(QLatin1String("/dev/pts/")))
        return QString();
    return QStringLiteral("%1 names %2, a device that no simulated Zarnel made; remove the "
                          "link to use this port number")
        .arg(linkPath, target);
}
} // namespace

bool MakeCommLinkFolder(QString *error)
{
    const QString folder = CommLinkFolder();
    // The parent comes first because mkdir() makes only the last component; mode 0700 applies only
    // when this call creates the folder, and an existing folder keeps its mode.
    QDir().mkpath(QFileInfo(folder).path());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

CommLinkClaim::~CommLinkClaim()
{
    release();
}

bool CommLinkClaim::claim(int comPort, QString *error)
{
    // A new claim gives up any earlier one, so one instance holds at most one port.
    release();
    const QString name = CommPortName(comPort);
    if (comPort < 1) {
        *error = QStringLiteral("%1: port numbers start at 1").arg(name);
        return false;
    }
    if (!MakeCommLinkFolder(error))
        return false;
    const QString folder = CommLinkFolder();

    auto lock =
        std::make_unique<QLockFile>(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // A live owner keeps its claim however long it runs.
    lock->setStaleLockTime(0);
    // tryLock(0) returns at once instead of waiting; a lock held by another process yields its pid
    // for the message, and any other failure means the lock file could not be created.
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock->getLockInfo(&pid, &host, &app);
        *error = lock->error() == QLockFile::LockFailedError
                     ? QStringLiteral("%1 is in use by another simulated Zarnel (process %2)")
                           .arg(name)
                           .arg(pid)
                     : QStringLiteral("%1: cannot create its lock file in %2").arg(name, folder);
        return false;
    }
    const QString linkPath = folder + QLatin1Char('/') + name;
    // The check runs while the lock is held, so no other claimant can create the link in between;
    // on refusal the local lock object is destroyed, which releases it.
    const QString refusal = refusalToReplace(linkPath);
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    m_lock = std::move(lock);
    m_comPort = comPort;
    m_linkPath = linkPath;
    return true;
}

bool CommLinkClaim::pointAt(const QString &device, QString *error)
{
    if (!m_lock) {
        *error = QStringLiteral("no port number claimed");
        return false;
    }
    // The pid in the temporary name keeps two processes apart; symlink then rename replaces the
    // link in one step, so the name never goes missing for a tool opening it.
    const QString temporary =
        QStringLiteral("%1.new%2").arg(m_linkPath).arg(QCoreApplication::applicationPid());
    QFile::remove(temporary);
    if (::symlink(QFile::encodeName(device).constData(),
                  QFile::encodeName(temporary).constData()) != 0 ||
        std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(m_linkPath).constData()) != 0) {
        *error = QStringLiteral("cannot link %1 to %2: %3")
                     .arg(m_linkPath, device, QString::fromLocal8Bit(strerror(errno)));
        // On either failure the temporary link, if it was made, is removed and m_device keeps its
        // earlier value.
        QFile::remove(temporary);
        return false;
    }
    m_device = device;
    return true;
}

void CommLinkClaim::release()
{
    if (!m_lock)
        return;
    const QFileInfo link(m_linkPath);
    // A link that now names some other device is left in place; only the lock is given up.
    if (link.isSymLink() && !m_device.isEmpty() && link.symLinkTarget() == m_device)
        QFile::remove(m_linkPath);
    m_lock->unlock();
    m_lock.reset();
    m_comPort = 0;
    m_linkPath.clear();
    m_device.clear();
}
