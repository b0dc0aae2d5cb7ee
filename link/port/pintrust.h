#pragma once

// Whether anyone but the user can change where a pin leads: by writing into its folder or a
// folder above it, by an access-control entry naming someone else, or through a link on the
// way to the device that belongs to someone else.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The group of a folder, as far as deciding who else may write into it.
struct GroupFacts
{
    QString userName;
    uint userGid = 0; // the user's primary group
    uint gid = 0;     // the folder's group
    QString name;     // of the folder's group
    QStringList members;
    QStringList primaryOf; // users whose primary group it is (they are not listed as members)
};

// The user's own group, of which nobody else is a member (a "user private group", where the
// usual umask leaves new folders group-writable): its write permission lets no other user in.
bool IsPrivateGroup(const GroupFacts &group);

// A named entry of a POSIX access ACL that lets its user or group write.
struct AclWriter
{
    enum Kind { User, Group };
    Kind kind = User;
    uint id = 0;
    bool operator==(const AclWriter &other) const { return kind == other.kind && id == other.id; }
};

// The named entries of an access ACL, as the kernel keeps it in the extended attribute
// "system.posix_acl_access", whose write permission the mask leaves in force. A value that
// cannot be read is marked unreadable: who it lets in is unknown.
struct AclWriters
{
    QList<AclWriter> writers;
    bool unreadable = false;
};
AclWriters NamedAclWriters(const QByteArray &attributeValue);

#ifdef Q_OS_UNIX

// A folder opened from the root one component at a time, following no link, each folder on
// the way checked: it belongs to the user or to root, and nobody else can write into it
// (a sticky folder such as /tmp lets others create entries but not replace ours). The
// descriptor is closed with the object.
class TrustedFolder
{
public:
    explicit TrustedFolder(const QString &path);
    ~TrustedFolder();
    TrustedFolder(const TrustedFolder &) = delete;
    TrustedFolder &operator=(const TrustedFolder &) = delete;

    // -1 when the folder could not be opened or a folder above it is not trusted.
    int fd() const { return m_fd; }
    // Why the folder or one above it lets others in; empty when none does.
    QString problem() const { return m_problem; }
    // The folder itself (not those above it): its owner, whether others may write in it, and
    // whether its sticky bit keeps them from replacing entries they do not own.
    uint owner() const { return m_owner; }
    bool writableByOthers() const { return m_writableByOthers; }
    bool sticky() const { return m_sticky; }

private:
    int m_fd = -1;
    QString m_problem;
    uint m_owner = 0;
    bool m_writableByOthers = false;
    bool m_sticky = false;
};

// Why the chain of links from a pin's target to its device lets others in (a link or its
// folder that belongs to someone else, or a folder others can write into), or empty. target
// is the pin's own text; folder is where the pin lies.
QString LinkChainProblem(const QString &folder, const QString &target);

#endif
