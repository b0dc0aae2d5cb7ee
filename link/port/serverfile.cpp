#include "serverfile.h"

#include "pintrust.h"
#include "rfc2217line.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString ServerFileTextProblem(const QByteArray &text)
{
    // Length is checked first, so the byte scan below never runs on an over-long text.
    if (text.size() > ServerFileMaxBytes)
        return QStringLiteral("it is longer than %1 bytes; it must hold one line "
                              "rfc2217://HOST:PORT")
            .arg(ServerFileMaxBytes);
    // Only one LF, and a CR just before it, are removed. Any other control byte, a second line end
    // included, is rejected by the scan below, and so is any byte above 0x7e.
    QByteArray line = text;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    for (const char c : std::as_const(line)) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return QStringLiteral("it holds more than one line rfc2217://HOST:PORT");
    }
    const QString url = QString::fromLatin1(line);
    // Leading or trailing spaces are rejected rather than trimmed, so the url is used exactly as
    // written.
    if (!IsRfc2217Name(url) || url != url.trimmed())
        return QStringLiteral("it is neither a symbolic link nor a file holding one line "
                              "rfc2217://HOST:PORT");
    // A parse error is returned as ParseRfc2217Url words it.
    const Rfc2217Url parsed = ParseRfc2217Url(url);
    if (!parsed.error.isEmpty())
        return parsed.error;
    return QString();
}

ServerFile ReadServerFile(const QString &folder, const QString &name, bool pin)
{
    ServerFile file;
    const QString path = folder + QLatin1Char('/') + name;
    // Returns the file by value so each check can end with return refuse(...). The wording depends
    // on pin: for example, "the pin PATH is not followed: WHY".
    const auto refuse = [&](const QString &why) {
        file.url.clear();
        file.refusal = (pin ? QStringLiteral("the pin %1 is not followed: %2")
                            : QStringLiteral("the file %1 is not used: %2"))
                           .arg(path, why);
        return file;
    };
#ifdef Q_OS_UNIX
    const TrustedFolder holder(folder);
    if (holder.fd() < 0)
        return refuse(holder.problem());
    if (holder.owner() != ::geteuid())
        return refuse(QStringLiteral("its folder %1 belongs to another user").arg(folder));
    if (holder.writableByOthers())
        return refuse(
            QStringLiteral("its folder %1 is writable by other users (chmod go-w %1)").arg(folder));
    const QByteArray entry = QFile::encodeName(name);
    // With O_NOFOLLOW, a symbolic link fails to open and is reported as unreadable. With
    // O_NONBLOCK, opening a FIFO does not wait for a writer; fstat then refuses it as not a
    // regular file.
    const int fd =
        ::openat(holder.fd(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refuse(QStringLiteral("it cannot be read (%1)").arg(qt_error_string(errno)));
    struct stat info = {};
    QByteArray text;
    QString why;
    // The checks use the descriptor that is read, so they describe the same file whose bytes are
    // taken.
    if (::fstat(fd, &info) != 0)
        why = QStringLiteral("it cannot be read (%1)").arg(qt_error_string(errno));
    else if (!S_ISREG(info.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("it is writable by other users (chmod go-w %1)").arg(path);
    else {
        // One byte more than allowed tells a long file from one that fits.
        text.resize(ServerFileMaxBytes + 1);
        // With a limit of 300, a 301-byte file fills the whole buffer, and ServerFileTextProblem
        // then reports it as too long.
        const ssize_t got = ::read(fd, text.data(), size_t(text.size()));
        if (got < 0)
            why = QStringLiteral("it cannot be read (%1)").arg(qt_error_string(errno));
        else
            text.truncate(got);
    }
    ::close(fd);
    if (why.isEmpty())
        why = ServerFileTextProblem(text);
    if (!why.isEmpty())
        return refuse(why);
    // trimmed drops the line end still in text; the rest was already shown to have no surrounding
    // spaces.
    file.url = QString::fromLatin1(text.trimmed());
#else
    // On other systems every call is refused, without looking at the folder or the name.
    Q_UNUSED(folder)
    Q_UNUSED(name)
    return refuse(QStringLiteral("COMn files are read on Linux and macOS only"));
#endif
    return file;
}
