/*
 * Lists the COMn entries of a folder as CommLink records and decides whether a pin may be
 * followed. ReadCommLinks filters names through linkNumber and, for Pin, gathers ownership facts
 * with lstat and stat in ownershipOf, which PinRefusal turns into a reason text. Only a link with
 * an empty refusal gets its target and canonical path filled in. The list comes back sorted by
 * number, and off Unix it is always empty.
 */
#include "commlinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The number of a link named COMn; 0 for any other name.
int linkNumber(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM")))
        return 0;
    const QString digits = name.mid(3);
    bool ok = false;
    const int number = digits.toInt(&ok);
    // The round trip through QString::number rejects leading zeros and signs: "COM07" gives digits
    // "07" and toInt 7, but "7" differs from "07", so the result is 0.
    if (!ok || number < 1 || number > 32767 || QString::number(number) != digits)
        return 0;
    return number;
}

#ifdef Q_OS_UNIX
// The user's own group, of which nobody else is a member (a "user private group", where the
// usual umask leaves new folders group-writable).
bool isPrivateGroup(gid_t gid)
{
    // If either lookup fails, the group is not private, so a group-writable folder then counts as
    // writable by others.
    const passwd *user = ::getpwuid(::geteuid());
    const group *members = ::getgrgid(gid);
    return user && members && user->pw_gid == gid &&
           qstrcmp(user->pw_name, members->gr_name) == 0 &&
           (!members->gr_mem || !members->gr_mem[0]);
}

PinOwnership ownershipOf(const QString &pinPath, const QString &folder)
{
    PinOwnership facts;
    facts.user = ::geteuid();
    struct stat pin = {};
    // lstat, not stat, so the pin's own owner and type are recorded rather than those of the
    // device it points to.
    if (::lstat(QFile::encodeName(pinPath).constData(), &pin) == 0) {
        facts.pinOwner = pin.st_uid;
        facts.isLink = S_ISLNK(pin.st_mode);
    }
    struct stat holder = {};
    // If stat fails, folderOwner stays 0, which PinRefusal reports as another user's folder unless
    // the tool runs as root (uid 0).
    if (::stat(QFile::encodeName(folder).constData(), &holder) == 0) {
        facts.folderOwner = holder.st_uid;
        facts.folderWritableByOthers =
            (holder.st_mode & S_IWOTH) != 0 ||
            ((holder.st_mode & S_IWGRP) != 0 && !isPrivateGroup(holder.st_gid));
    }
    return facts;
}
#endif

} // namespace

QString PinRefusal(const QString &pinPath, const PinOwnership &ownership)
{
    const QString folder = QFileInfo(pinPath).path();
    QString why;
    // The checks run folder first, then pin, and only the first failure is reported.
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
    // QDir::System also lists broken symbolic links on Unix, so a pin to a missing device still
    // appears.
    const QStringList names =
        dir.entryList({QStringLiteral("COM*")},
                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int number = linkNumber(name);
        if (number == 0)
            continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // Runtime keeps only symbolic links; Pin keeps every entry so that a non-link can be
        // refused.
        if (kind == CommLink::Runtime && !info.isSymLink())
            continue;
        CommLink link;
        link.number = number;
        link.kind = kind;
        link.path = path;
        if (kind == CommLink::Pin)
            link.refusal = PinRefusal(path, ownershipOf(path, folder));
        // Runtime links never get a refusal, so they always get a target; canonicalFilePath is
        // empty when that target does not exist.
        if (link.refusal.isEmpty()) {
            link.target = info.symLinkTarget();
            link.resolved = info.canonicalFilePath();
        }
        links << link;
    }
    // entryList orders by name, which puts "COM10" before "COM2".
    std::sort(links.begin(), links.end(),
              [](const CommLink &a, const CommLink &b) { return a.number < b.number; });
#else
    Q_UNUSED(folder)
    Q_UNUSED(kind)
#endif
    return links;
}
