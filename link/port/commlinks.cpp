#include "commlinks.h"

#include "portholder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
bool isPrivateGroup(gid_t gid)
{
    const passwd *user = ::getpwuid(::geteuid());
    const group *entry = ::getgrgid(gid);
    if (!user || !entry)
        return false;
    GroupFacts facts;
    facts.userName = QString::fromLocal8Bit(user->pw_name);
    facts.userGid = user->pw_gid;
    facts.gid = entry->gr_gid;
    facts.name = QString::fromLocal8Bit(entry->gr_name);
    for (char **member = entry->gr_mem; member && *member; ++member)
        facts.members << QString::fromLocal8Bit(*member);
    return IsPrivateGroup(facts);
}

PinOwnership ownershipOf(const QString &pinPath, const QString &folder)
{
    PinOwnership facts;
    facts.user = ::geteuid();
    struct stat pin = {};
    if (::lstat(QFile::encodeName(pinPath).constData(), &pin) == 0) {
        facts.pinOwner = pin.st_uid;
        facts.isLink = S_ISLNK(pin.st_mode);
    }
    struct stat holder = {};
    if (::stat(QFile::encodeName(folder).constData(), &holder) == 0) {
        facts.folderOwner = holder.st_uid;
        facts.folderWritableByOthers =
            (holder.st_mode & S_IWOTH) != 0 ||
            ((holder.st_mode & S_IWGRP) != 0 && !isPrivateGroup(holder.st_gid));
    }
    return facts;
}
#endif

bool isPseudoTerminal(const QString &device)
{
    return device.startsWith(QLatin1String("/dev/pts/")) ||
           device.startsWith(QLatin1String("/dev/ttys"));
}

} // namespace

bool IsPrivateGroup(const GroupFacts &group)
{
    // Its only member named in the group list, if any, is the user.
    const bool noOtherMember = std::all_of(group.members.cbegin(), group.members.cend(),
                                           [&](const QString &m) { return m == group.userName; });
    return group.gid == group.userGid && group.name == group.userName && noOtherMember;
}

QString StaleLinkReason(const QString &linkPath, const QString &device, const QString &lockFile)
{
    if (!isPseudoTerminal(device) || !QFileInfo::exists(lockFile))
        return QString();
    qint64 pid = 0;
    QString host;
    QString app;
    const QString stale = QStringLiteral("the link %1 to %2 is stale: ").arg(linkPath, device);
    if (!QLockFile(lockFile).getLockInfo(&pid, &host, &app) || pid <= 0)
        return stale + QStringLiteral("its lock file %1 names no process").arg(lockFile);
    const QString maker = app.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                        : QStringLiteral("%1 (process %2)").arg(app).arg(pid);
    if (!ProcessAlive(pid))
        return stale + QStringLiteral("%1, which made it, has ended").arg(maker);
    // A device that is gone is the usual "missing", with the maker still there to replug it.
    if (QFileInfo::exists(device) && !ProcessHoldsFile(pid, device))
        return stale + QStringLiteral("%1, which made it, no longer holds that device").arg(maker);
    return QString();
}

QString PinRefusal(const QString &pinPath, const PinOwnership &ownership)
{
    const QString folder = QFileInfo(pinPath).path();
    QString why;
    if (ownership.folderOwner != ownership.user)
        why = QStringLiteral("its folder %1 belongs to another user").arg(folder);
    else if (ownership.folderWritableByOthers)
        why =
            QStringLiteral("its folder %1 is writable by other users (chmod go-w %1)").arg(folder);
    else if (ownership.pinOwner != ownership.user)
        why = QStringLiteral("it belongs to another user");
    else if (!ownership.isLink)
        why = QStringLiteral("it is not a symbolic link");
    if (why.isEmpty())
        return QString();
    return QStringLiteral("the pin %1 is not followed: %2").arg(pinPath, why);
}

QList<CommLink> ReadCommLinks(const QString &folder, CommLink::Kind kind)
{
    QList<CommLink> links;
#ifdef Q_OS_UNIX
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("COM*")},
                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int number = CommLinkNumber(name);
        if (number == 0)
            continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (kind == CommLink::Runtime && !info.isSymLink())
            continue;
        CommLink link;
        link.number = number;
        link.kind = kind;
        link.path = path;
        if (kind == CommLink::Pin)
            link.refusal = PinRefusal(path, ownershipOf(path, folder));
        if (link.refusal.isEmpty()) {
            link.target = info.symLinkTarget();
            link.resolved = info.canonicalFilePath();
        }
        if (kind == CommLink::Runtime)
            link.stale =
                StaleLinkReason(path, link.resolved.isEmpty() ? link.target : link.resolved,
                                dir.filePath(name + QStringLiteral(".lock")));
        links << link;
    }
    std::sort(links.begin(), links.end(),
              [](const CommLink &a, const CommLink &b) { return a.number < b.number; });
#else
    Q_UNUSED(folder)
    Q_UNUSED(kind)
#endif
    return links;
}
