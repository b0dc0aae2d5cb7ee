/*
 * Decides whether anyone but the effective user can change where a path leads. IsPrivateGroup and
 * NamedAclWriters judge facts already gathered, so they need no system access. On Unix,
 * isPrivateGroup and aclLetsOthersWrite gather those facts from the user and group databases and
 * from a folder's descriptor. TrustedFolder walks from the root, checking each folder above the
 * target before opening the next one relative to it. LinkChainProblem follows a pin's links one
 * step at a time and checks each link and its folder with a fresh TrustedFolder.
 */
#include "pintrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

// The layout of "system.posix_acl_access": a version, then entries of a tag, a permission
// set and an id, all little-endian.
constexpr quint32 AclVersion = 2;
constexpr int AclHeaderBytes = 4;
constexpr int AclEntryBytes = 8;
constexpr quint16 AclUser = 0x02;
constexpr quint16 AclGroup = 0x08;
constexpr quint16 AclMask = 0x10;
constexpr quint16 AclWrite = 0x02;

} // namespace

// All conditions must hold: the group's id is the user's primary group id, its name is the user's
// name, and every listed member and every user with it as primary group is the user.
bool IsPrivateGroup(const GroupFacts &group)
{
    // Its only member, named in the group list or by a primary group, if any, is the user.
    const auto onlyUser = [&](const QStringList &names) {
        // all_of is true on an empty list, so a group with no listed members and no other primary
        // users passes this part.
        return std::all_of(names.cbegin(), names.cend(),
                           [&](const QString &m) { return m == group.userName; });
    };
    return group.gid == group.userGid && group.name == group.userName && onlyUser(group.members) &&
           onlyUser(group.primaryOf);
}

// Collects named user and group entries that carry the write bit, then drops them all if a mask
// without write is present.
AclWriters NamedAclWriters(const QByteArray &attributeValue)
{
    AclWriters result;
    const qsizetype size = attributeValue.size();
    const auto *data = reinterpret_cast<const uchar *>(attributeValue.constData());
    // Rejects a value shorter than the header, one whose entries are not whole, or one with
    // another version; for example 12 bytes (header plus one entry) passes, 13 fails.
    if (size < AclHeaderBytes || (size - AclHeaderBytes) % AclEntryBytes != 0 ||
        qFromLittleEndian<quint32>(data) != AclVersion) {
        result.unreadable = true;
        return result;
    }
    bool masked = false;
    quint16 mask = 0;
    // Entries start at offsets 4, 12, 20 and so on; each has its tag at +0, permissions at +2 and
    // id at +4.
    for (qsizetype at = AclHeaderBytes; at < size; at += AclEntryBytes) {
        const quint16 tag = qFromLittleEndian<quint16>(data + at);
        const quint16 permissions = qFromLittleEndian<quint16>(data + at + 2);
        const quint32 id = qFromLittleEndian<quint32>(data + at + 4);
        // The mask may appear anywhere in the list; it is applied only after the loop, so entry
        // order does not matter.
        if (tag == AclMask) {
            masked = true;
            mask = permissions;
        } else if ((tag == AclUser || tag == AclGroup) && (permissions & AclWrite) != 0) {
            result.writers << AclWriter{tag == AclUser ? AclWriter::User : AclWriter::Group, id};
        }
    }
    // The mask bounds every named entry: without write in it, none of them can write.
    if (masked && (mask & AclWrite) == 0)
        result.writers.clear();
    return result;
}

#ifdef Q_OS_UNIX

namespace {

// An unknown effective user or group yields false, so that group's write bit is then counted as
// letting others in.
bool isPrivateGroup(gid_t gid)
{
    const passwd *user = ::getpwuid(::geteuid());
    if (!user)
        return false;
    GroupFacts facts;
    facts.userName = QString::fromLocal8Bit(user->pw_name);
    facts.userGid = user->pw_gid;
    const group *entry = ::getgrgid(gid);
    if (!entry)
        return false;
    facts.gid = entry->gr_gid;
    facts.name = QString::fromLocal8Bit(entry->gr_name);
    // gr_mem is a null-terminated array of member names.
    for (char **member = entry->gr_mem; member && *member; ++member)
        facts.members << QString::fromLocal8Bit(*member);
    // Members by their primary group are in the password database only.
    ::setpwent();
    // Scans the whole password database on every call, once for each group whose write permission
    // is judged.
    while (const passwd *other = ::getpwent()) {
        if (other->pw_gid == gid)
            facts.primaryOf << QString::fromLocal8Bit(other->pw_name);
    }
    ::endpwent();
    return IsPrivateGroup(facts);
}

// Reads the ACL through the descriptor, so the folder judged is the one actually opened.
bool aclLetsOthersWrite(int fd)
{
    // 1024 bytes holds the header and 127 entries ((1024 - 4) / 8); a larger attribute fails with
    // ERANGE and is counted as letting others write.
    QByteArray value(1024, Qt::Uninitialized);
    const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", value.data(), value.size());
    if (size < 0)
        // No ACL, or a file system without them; a value too long to read is one we cannot
        // vouch for.
        return errno == ERANGE;
    value.truncate(size);
    const AclWriters named = NamedAclWriters(value);
    // An attribute that cannot be parsed is treated as letting others write.
    if (named.unreadable)
        return true;
    // A named user other than the effective user, or a named group that is not the user's private
    // group, makes the folder writable by others.
    return std::any_of(named.writers.cbegin(), named.writers.cend(), [](const AclWriter &w) {
        return w.kind == AclWriter::User ? w.id != ::geteuid() : !isPrivateGroup(w.id);
    });
}

// Any one suffices: the world write bit, the group write bit of a group that is not private, or an
// ACL entry naming someone else.
bool othersMayWrite(int fd, const struct stat &st)
{
    return (st.st_mode & S_IWOTH) != 0 ||
           ((st.st_mode & S_IWGRP) != 0 && !isPrivateGroup(st.st_gid)) || aclLetsOthersWrite(fd);
}

// Root's ownership is accepted alongside the user's.
bool ownedByUserOrRoot(uint owner)
{
    return owner == ::geteuid() || owner == 0;
}

} // namespace

TrustedFolder::TrustedFolder(const QString &path)
{
    // The canonical path resolves links up front; the walk below then reopens it from the root one
    // component at a time.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not resolve leaves m_fd at -1 with a problem set.
    if (canonical.isEmpty()) {
        m_problem = QStringLiteral("its folder %1 cannot be opened").arg(path);
        return;
    }
    // For example /home/u/pins gives home, u, pins: steps 0 to 2 check the folders above it, and
    // at step 3 the descriptor is the folder itself.
    const QStringList parts = canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString walked = QStringLiteral("/");
    // The loop also ends when openat fails and fd becomes -1, which falls through to the problem
    // below.
    for (qsizetype i = 0; fd >= 0; ++i) {
        struct stat st = {};
        if (::fstat(fd, &st) != 0)
            break;
        const bool last = i == parts.size();
        // The folder itself is not judged here: its facts are stored for the caller, and the
        // descriptor passes to m_fd, which the destructor closes.
        if (last) {
            m_fd = fd;
            m_owner = st.st_uid;
            m_writableByOthers = othersMayWrite(fd, st);
            m_sticky = (st.st_mode & S_ISVTX) != 0;
            return;
        }
        // Above the folder: whoever can replace a folder on the way can replace the pin.
        if (!ownedByUserOrRoot(st.st_uid)) {
            m_problem =
                QStringLiteral("the folder %1 above it belongs to another user").arg(walked);
        } else if ((st.st_mode & S_ISVTX) == 0 && othersMayWrite(fd, st)) {
            m_problem =
                QStringLiteral("the folder %1 above it is writable by other users").arg(walked);
        }
        // On any problem the descriptor is closed, so m_fd stays -1 whenever problem() is
        // non-empty.
        if (!m_problem.isEmpty()) {
            ::close(fd);
            return;
        }
        // A folder replaced by a link since the path was resolved is not followed.
        const int next = ::openat(fd, QFile::encodeName(parts.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        // walked serves only the messages.
        walked = QDir::cleanPath(walked + QLatin1Char('/') + parts.at(i));
    }
    // Reached when fstat fails (fd still open) or when an openat fails.
    if (fd >= 0)
        ::close(fd);
    m_problem = QStringLiteral("its folder %1 cannot be opened").arg(path);
}

TrustedFolder::~TrustedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LinkChainProblem(const QString &folder, const QString &target)
{
    // As the kernel follows them, at most 40 links deep.
    QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(target));
    // Each step checks one link, then moves to its target; a path that is not a link ends the
    // chain with no problem.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st = {};
        // lstat does not follow the link, so the entry itself is examined.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return QString(); // the device, or nothing: opening it tells
        if (!ownedByUserOrRoot(st.st_uid))
            return QStringLiteral("the link %1 on its way belongs to another user").arg(path);
        const QString holder = QFileInfo(path).path();
        // The link's folder must pass the full walk from the root, and must itself belong to the
        // user or root and not be writable by others unless sticky.
        const TrustedFolder folderOfLink(holder);
        if (!folderOfLink.problem().isEmpty())
            return QStringLiteral("on its way, %1").arg(folderOfLink.problem());
        if (!ownedByUserOrRoot(folderOfLink.owner()) ||
            (folderOfLink.writableByOthers() && !folderOfLink.sticky()))
            return QStringLiteral("the link %1 on its way lies in a folder other users can write "
                                  "into")
                .arg(path);
        QByteArray next(PATH_MAX, Qt::Uninitialized);
        // readlink adds no terminator; the buffer is cut to the returned length, and a failed read
        // ends the chain with no problem.
        const ssize_t length =
            ::readlink(QFile::encodeName(path).constData(), next.data(), next.size());
        if (length <= 0)
            return QString();
        next.truncate(length);
        // A relative target is resolved against the link's own folder; an absolute one replaces
        // the path.
        path = QDir::cleanPath(QDir(holder).absoluteFilePath(QFile::decodeName(next)));
    }
    return QStringLiteral("its links lead more than 40 deep");
}

#endif
