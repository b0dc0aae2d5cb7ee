/*
 * Opens a pseudo-terminal pair and keeps both descriptors. The master is read and written here;
 * the slave descriptor is held open and is also the target for setting its mode and flushing its
 * input. write(), lineSpeed() and setReading() all check for an open master and fall back when it
 * is -1. Incoming data arrives through a socket notifier on the master, which drains everything
 * readable into one received() signal. close() removes the notifier, then both descriptors, and
 * open() and the destructor both call it, so each open() yields a fresh pair.
 */
#include "pseudoterminal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Reported whenever the speed cannot be read or matches no entry below; also the rate that open()
// sets on a fresh slave.
constexpr int UnknownSpeed = 9600;

struct SpeedCode
{
    speed_t code;
    int rate;
};

// Maps termios speed codes, which are constants rather than baud counts, to rates; lineSpeed()
// scans it in order, so a code not listed here reads as UnknownSpeed.
constexpr SpeedCode SpeedCodes[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

// Must run right after the failing call, before anything else can change errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

PseudoTerminal::PseudoTerminal(QObject *parent) : QObject(parent) {}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open()
{
    // Drops any previous pair first, so calling open() twice never leaks descriptors or a
    // notifier.
    close();
    m_error.clear();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        m_error = systemError("posix_openpt");
        return false;
    }
    char name[128] = {};
    // Any of these three steps failing leaves only the master to release, because the slave is not
    // open yet.
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        m_error = systemError("pseudo-terminal slave");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        m_error = systemError(name);
        ::close(master);
        return false;
    }
    // Raw mode at 9600 gives every fresh slave a known state, so lineSpeed() reports 9600 until
    // the tool sets another speed.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave, TCSANOW, &t);
    // A non-blocking master lets onReadable() read until EAGAIN, and lets write() see a full slave
    // queue instead of stalling the event loop.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    // Parented to this object; close() disables it and schedules its deletion.
    m_notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PseudoTerminal::onReadable);
    return true;
}

void PseudoTerminal::close()
{
    if (m_notifier) {
        // Possibly called from inside its own notification.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
    m_slavePath.clear();
}

// Example: after the tool sets 115200, cfgetospeed returns B115200 and the loop returns 115200; a
// code not in the table returns 9600.
int PseudoTerminal::lineSpeed() const
{
    termios t{};
    // The master reports the termios that the slave's user set.
    if (m_master < 0 || tcgetattr(m_master, &t) != 0)
        return UnknownSpeed;
    const speed_t code = cfgetospeed(&t);
    for (const SpeedCode &s : SpeedCodes) {
        if (s.code == code)
            return s.rate;
    }
    return UnknownSpeed;
}

qsizetype PseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return 0;
    // A partial write returns the count taken; only the full-queue case is retried, and only once.
    ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
    if (n < 0 && errno == EAGAIN) {
        // Nobody reads the slave and its queue is full: what waits there is lost.
        tcflush(m_slave, TCIFLUSH);
        // Retried after discarding the slave's unread input; if this also fails, the call reports
        // 0.
        n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
    }
    // Errors other than EAGAIN also report 0 bytes taken.
    return n < 0 ? 0 : qsizetype(n);
}

void PseudoTerminal::setReading(bool on)
{
    if (m_notifier)
        m_notifier->setEnabled(on);
}

// Reads until the master would block, so one activation delivers everything pending in a single
// signal; EINTR just retries the read.
void PseudoTerminal::onReadable()
{
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN is the normal end of a drain and leaves the notifier on.
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // Only a hang-up ends up here, and it would fire without end: stop listening.
            m_notifier->setEnabled(false);
        }
        break;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}
