/*
 * Keeps the production log as a raw descriptor opened for appending. open() refuses folders,
 * FIFOs, sockets and devices other than the memory devices, both before and after opening, and it
 * records the file's device and inode. Each append() first calls check(), which stats the path
 * again and fails if the path no longer names that same file. It then writes the JSON line whole
 * and, for a regular file, syncs the data to disk. With an empty path nothing is opened, and
 * check() and append() then succeed without writing anything.
 */
#include "productionlog.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The kernel's memory devices (/dev/null, /dev/full, /dev/zero) take writes and go nowhere.
constexpr unsigned MemoryDeviceMajor = 1;

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Empty when a log may be written there, else what the path is.
QString unfitKind(const struct stat &st)
{
    // A regular file is always fit. A character device is fit only with the memory devices' major
    // number, so /dev/null passes and a serial line is called a device. Block devices and any
    // other kind fall through to the last line.
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISCHR(st.st_mode))
        return major(st.st_rdev) == MemoryDeviceMajor ? QString() : QStringLiteral("a device");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}
} // namespace

ProductionLog::~ProductionLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProductionLog::open(const QString &path, QString *error)
{
    m_path = path;
    if (path.isEmpty())
        return true;
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // A path that does not exist yet (ENOENT) is let through, because O_CREAT makes it below. Any
    // other stat failure, such as a permission error on a folder, is reported at once.
    if (::stat(name.constData(), &st) == 0) {
        if (const QString kind = unfitKind(st); !kind.isEmpty()) {
            *error = QStringLiteral("the log %1 is %2, not a file: give a file to append to")
                         .arg(path, kind);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = QStringLiteral("cannot write the log %1: %2").arg(path, systemError(errno));
        return false;
    }
    // Non-blocking: a FIFO made after the check fails at once instead of waiting for a reader.
    m_fd = ::open(name.constData(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot write the log %1: %2").arg(path, systemError(errno));
        return false;
    }
    // The kind is checked again on the descriptor itself, since the path may have been replaced
    // between stat and open. A failure here closes the descriptor, so isOpen() stays false.
    if (::fstat(m_fd, &st) != 0 || !unfitKind(st).isEmpty()) {
        *error = QStringLiteral("the log %1 is not a file: give a file to append to").arg(path);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Only a regular file is synced after each line, so fdatasync is skipped for a memory device.
    // The device and inode identify the file for check().
    m_regular = S_ISREG(st.st_mode);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

bool ProductionLog::check(QString *error) const
{
    if (m_fd < 0)
        return true;
    struct stat st = {};
    // The check stats the path, not the descriptor. A moved or deleted file still stats fine
    // through its descriptor, so only the path shows that the lines would go where the path no
    // longer leads.
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0) {
        *error = QStringLiteral("the log %1 is gone (its folder removed, or the file moved or "
                                "deleted): %2")
                     .arg(m_path, systemError(errno));
        return false;
    }
    if (st.st_dev != m_device || st.st_ino != m_inode) {
        *error = QStringLiteral("the log %1 is no longer the file this run opened (moved or "
                                "replaced)")
                     .arg(m_path);
        return false;
    }
    return true;
}

bool ProductionLog::append(const QJsonObject &line, QString *error)
{
    if (m_fd < 0)
        return true;
    if (!check(error))
        return false;
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    qsizetype done = 0;
    // A write may take fewer bytes than asked, so the loop resumes from done until the whole line
    // is written. EINTR retries. A zero return sets no errno, so it is reported as EIO.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QStringLiteral("cannot write the log %1: %2")
                         .arg(m_path, systemError(n < 0 ? errno : EIO));
            return false;
        }
        done += n;
    }
    if (m_regular && ::fdatasync(m_fd) != 0) {
        *error = QStringLiteral("cannot write the log %1 through to the disk: %2")
                     .arg(m_path, systemError(errno));
        return false;
    }
    return true;
}
