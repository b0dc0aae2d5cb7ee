/*
 * Lists a folder's COMn entries as CommLink records, where an entry is a symbolic link or a plain
 * file that names a server. A pin is judged through pinFacts, which opens the folder once as a
 * TrustedFolder and reads the pin with fstatat and readlinkat on that descriptor, so the entry
 * checked is the entry read. PinRefusal turns those facts into the first reason found. A runtime
 * link also gets a stale verdict from StaleLinkReason, based on its lock file. The list is sorted
 * by number, and off Unix it is empty.
 */
#include "commlinks.h"

#include "portholder.h"
#include "serverfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// What the checks of a pin found, and where it leads when it may be followed. The folder is
// opened once, without following links, and the pin is read through that one descriptor:
// what was checked is what is followed.
struct PinFacts
{
    PinOwnership ownership;
    QString target; // the pin's own text
};

PinFacts pinFacts(const QString &folder, const QString &name)
{
    PinFacts facts;
    facts.ownership.user = ::geteuid();
    const TrustedFolder holder(folder);
    // When the folder cannot be opened, only aboveProblem is filled, and PinRefusal checks that
    // before anything else.
    if (holder.fd() < 0) {
        facts.ownership.aboveProblem = holder.problem();
        return facts;
    }
    facts.ownership.folderOwner = holder.owner();
    facts.ownership.folderWritableByOthers = holder.writableByOthers();
    const QByteArray entry = QFile::encodeName(name);
    struct stat pin = {};
    // AT_SYMLINK_NOFOLLOW records the pin's own owner and type, not those of what it points to.
    if (::fstatat(holder.fd(), entry.constData(), &pin, AT_SYMLINK_NOFOLLOW) != 0)
        return facts;
    facts.ownership.pinOwner = pin.st_uid;
    facts.ownership.isLink = S_ISLNK(pin.st_mode);
    if (!facts.ownership.isLink)
        return facts;
    // readlinkat returns a length and adds no terminating zero, hence the truncate below.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length =
        ::readlinkat(holder.fd(), entry.constData(), target.data(), target.size());
    if (length <= 0)
        return facts;
    target.truncate(length);
    facts.target = QFile::decodeName(target);
    // The chain's verdict is the last reason PinRefusal looks at.
    facts.ownership.chainProblem = LinkChainProblem(folder, facts.target);
    return facts;
}
#endif

// Only pseudo-terminals are ever judged stale.
bool isPseudoTerminal(const QString &device)
{
    return device.startsWith(QLatin1String("/dev/pts/")) ||
           device.startsWith(QLatin1String("/dev/ttys"));
}

} // namespace

QString StaleLinkReason(const QString &linkPath, const QString &device, const QString &lockFile)
{
    // Without a pseudo-terminal and an existing lock file there is no verdict.
    if (!isPseudoTerminal(device) || !QFileInfo::exists(lockFile))
        return QString();
    qint64 pid = 0;
    QString host;
    QString app;
    const QString stale = QStringLiteral("the link %1 to %2 is stale: ").arg(linkPath, device);
    if (!QLockFile(lockFile).getLockInfo(&pid, &host, &app) || pid <= 0)
        return stale + QStringLiteral("its lock file %1 names no process").arg(lockFile);
    // Example: with no application name and pid 1234 the text is "process 1234".
    const QString maker = app.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                        : QStringLiteral("%1 (process %2)").arg(app).arg(pid);
    if (!ProcessAlive(pid))
        return stale + QStringLiteral("%1, which made it, has ended").arg(maker);
    // A device that is gone is the usual "missing", with the maker still there to replug it.
    if (QFileInfo::exists(device) && !ProcessHoldsFile(pid, device))
        return stale + QStringLiteral("%1, which made it, no longer holds that device").arg(maker);
    // An empty result means the link is not stale.
    return QString();
}

QString PinRefusal(const QString &pinPath, const PinOwnership &ownership)
{
    const QString folder = QFileInfo(pinPath).path();
    QString why;
    // The checks run in order, from above the folder down to the link chain, and only the first
    // failure is reported.
    if (!ownership.aboveProblem.isEmpty())
        why = ownership.aboveProblem;
    else if (ownership.folderOwner != ownership.user)
        why = QStringLiteral("its folder %1 belongs to another user").arg(folder);
    else if (ownership.folderWritableByOthers)
        why =
            QStringLiteral("its folder %1 is writable by other users (chmod go-w %1)").arg(folder);
    else if (ownership.pinOwner != ownership.user)
        why = QStringLiteral("it belongs to another user");
    else if (!ownership.isLink)
        why = QStringLiteral("it is not a symbolic link");
    else if (!ownership.chainProblem.isEmpty())
        why = ownership.chainProblem;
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
        // Runtime keeps symbolic links and plain files; every other entry is skipped.
        const bool serverFile = !info.isSymLink() && info.isFile();
        if (kind == CommLink::Runtime && !info.isSymLink() && !serverFile)
            continue;
        CommLink link;
        link.number = number;
        link.kind = kind;
        link.path = path;
        // ReadServerFile is told whether this is a pin, and its url serves as both target and
        // resolved path, so a server file gets no stale check.
        if (serverFile) {
            const ServerFile file = ReadServerFile(folder, name, kind == CommLink::Pin);
            link.refusal = file.refusal;
            link.target = file.url;
            link.resolved = file.url;
            links << link;
            continue;
        }
        if (kind == CommLink::Pin) {
            const PinFacts pin = pinFacts(folder, name);
            link.refusal = PinRefusal(path, pin.ownership);
            if (link.refusal.isEmpty()) {
                // A relative pin text is resolved against the folder: "../../dev/ttyS0" in
                // /run/links becomes "/dev/ttyS0".
                link.target = QDir::cleanPath(dir.absoluteFilePath(pin.target));
                // canonicalFilePath is empty when the device is missing.
                link.resolved = QFileInfo(link.target).canonicalFilePath();
            }
        } else {
            link.target = info.symLinkTarget();
            link.resolved = info.canonicalFilePath();
        }
        // A file naming a server is read where it lies; through a link, who could change
        // the file is not checked.
        if (link.refusal.isEmpty() && !link.resolved.isEmpty() && QFileInfo(link.resolved).isFile())
            link.refusal = QStringLiteral("the link %1 leads to the file %2: a COMn that "
                                          "names a server must be the file itself")
                               .arg(path, link.resolved);
        // A missing device has an empty resolved path, so the raw target is judged instead; the
        // lock file is the name plus ".lock", such as COM3.lock.
        if (kind == CommLink::Runtime)
            link.stale =
                StaleLinkReason(path, link.resolved.isEmpty() ? link.target : link.resolved,
                                dir.filePath(name + QStringLiteral(".lock")));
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
