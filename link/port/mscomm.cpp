#include "mscomm.h"

#include "linesettings.h"
#include "linklog.h"
#include "portholder.h"
#include "portlocator.h"
#include "rfc2217line.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {
// Longest wait for the operating system to take written bytes: generous for any line rate
// the tool offers, short enough that a stuck device never hangs the window.
constexpr int OutputFlushMs = 2000;

bool isHarmless(QSerialPort::SerialPortError error)
{
    // Pseudo-terminals reject modem-control calls.
    return error == QSerialPort::UnsupportedOperationError;
}
} // namespace

MSComm::MSComm(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &MSComm::onErrorOccurred);
    // However fast the line, Qt keeps no more than one read's worth: a flood then waits in
    // the system (or at the sender) and is taken in bounded pieces.
    m_port.setReadBufferSize(PullLimit);
}

MSComm::~MSComm()
{
    closeNetwork();
    // Closing first keeps errorOccurred from reaching a half-destroyed object.
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

QString MSComm::portName() const
{
    if (!m_devicePath.isEmpty())
        return m_devicePath;
    return CommPortName(m_commPort);
}

bool MSComm::portOpen() const
{
    if (m_net)
        return m_net->isOpen() && !m_lost;
    return m_port.isOpen() && !m_lost;
}

bool MSComm::setPortOpen(bool open)
{
    m_error.clear();
    m_openError = QSerialPort::NoError;
    if (!open && m_net) {
        const bool wasOpen = m_net->isOpen();
        closeNetwork();
        resetReading();
        m_lost = false;
        if (wasOpen)
            emit closed();
        return true;
    }
    if (!open) {
        const bool wasOpen = m_port.isOpen();
        if (wasOpen)
            m_port.close();
        resetReading();
        m_lost = false;
        if (wasOpen)
            emit closed();
        return true;
    }
    if (m_port.isOpen() || m_net) {
        m_error = QStringLiteral("%1: the port is already open").arg(portName());
        return false;
    }

    const LineSettingsResult parsed = ParseLineSettings(m_settings);
    if (!parsed.settings) {
        m_error = parsed.error;
        m_openError = QSerialPort::UnsupportedOperationError;
        return false;
    }
    PortLocation where;
    if (m_devicePath.isEmpty())
        where = LocateCommPort(m_commPort);
    else
        where.device = m_devicePath;
    if (where.device.isEmpty()) {
        m_error = where.error;
        m_openError = QSerialPort::DeviceNotFoundError;
        return false;
    }

    const LineSettings &s = *parsed.settings;
    if (IsRfc2217Name(where.device))
        return openNetwork(where.device, s);
    m_port.setPortName(where.device);
    m_port.setBaudRate(s.baudRate);
    m_port.setParity(s.parity);
    m_port.setDataBits(s.dataBits);
    m_port.setStopBits(s.stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);

    resetReading();
    m_opening = true;
    const bool opened = m_port.open(QIODevice::ReadWrite);
    m_opening = false;
    if (!opened) {
        m_openError = m_port.error();
        m_error = describeOpenFailure(m_port.error(), where);
        m_port.clearError();
        return false;
    }
    // Settings are applied at open; a device that refused one must not stay open with
    // something else than what was asked for.
    if (m_port.baudRate() != s.baudRate || m_port.parity() != s.parity ||
        m_port.dataBits() != s.dataBits || m_port.stopBits() != s.stopBits) {
        m_error = QStringLiteral("%1 (%2): the device does not accept the settings \"%3\"")
                      .arg(portName(), where.device, m_settings);
        m_openError = QSerialPort::UnsupportedOperationError;
        m_port.close();
        return false;
    }
    // Whatever the device sent before this open belongs to no one.
    m_port.clear(QSerialPort::Input);
    m_device = where.device;
    m_lost = false;
    return true;
}

bool MSComm::openNetwork(const QString &url, const LineSettings &settings)
{
    resetReading();
    m_netInput.clear();
    m_net = std::make_unique<Rfc2217Line>();
    Rfc2217Line *line = m_net.get();
    connect(line, &Line::arrived, this, &MSComm::onNetworkArrived);
    connect(line, &Line::ended, this, &MSComm::onNetworkEnded);
    // The connection and the negotiation are bounded waits that keep the window alive: a
    // Close meanwhile (setPortOpen(false)) interrupts them. The line is then let go from the
    // event loop, as its open is still on the stack.
    m_netOpening = true;
    const bool opened = line->open(url, settings);
    m_netOpening = false;
    if (m_net.get() != line) {
        line->deleteLater();
        m_error =
            QStringLiteral("%1 (%2): the port was closed while it opened").arg(portName(), url);
        m_openError = QSerialPort::UnknownError;
        return false;
    }
    if (!opened) {
        m_error = QStringLiteral("%1: %2").arg(portName(), line->errorString());
        switch (line->openError()) {
        case Line::OpenError::NotFound:
            m_openError = QSerialPort::DeviceNotFoundError;
            break;
        case Line::OpenError::NoAccess:
            m_openError = QSerialPort::PermissionError;
            break;
        case Line::OpenError::Unsupported:
            m_openError = QSerialPort::UnsupportedOperationError;
            break;
        default:
            m_openError = QSerialPort::UnknownError;
            break;
        }
        line->disconnect(this);
        m_net.reset();
        return false;
    }
    m_device = url;
    m_lost = false;
    return true;
}

void MSComm::closeNetwork()
{
    if (!m_net)
        return;
    m_net->disconnect(this);
    if (m_netOpening) {
        // openNetwork() sees the line gone and lets it go once its open returns.
        m_net->interrupt();
        (void)m_net.release();
        return;
    }
    m_net->close();
    m_net.reset();
    m_netInput.clear();
}

void MSComm::onNetworkArrived()
{
    if (m_pulling || m_lost || m_notified)
        return;
    m_notified = true;
    emit readyRead();
}

void MSComm::onNetworkEnded()
{
    if (m_netOpening || m_lost || !m_net)
        return;
    // As for an unplugged adapter: closed, and reported once, from the event loop rather
    // than inside the line's own notification.
    m_lost = true;
    const QString description =
        QStringLiteral("%1 (%2): the connection to the serial device server was lost. The port "
                       "has been closed.")
            .arg(portName(), m_device);
    Rfc2217Line *line = m_net.get();
    QMetaObject::invokeMethod(
        this,
        [this, line, description] {
            if (m_net.get() == line)
                closeNetwork();
            emit closed();
            emit lost(description);
        },
        Qt::QueuedConnection);
}

QString MSComm::describeOpenFailure(QSerialPort::SerialPortError error,
                                    const PortLocation &location) const
{
    const QString &device = location.device;
    const QString where =
        portName() == device ? device : QStringLiteral("%1 (%2)").arg(portName(), device);
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        if (location.pinned)
            return QStringLiteral("%1: the device is gone (its pin in %2 names nothing now: is "
                                  "the adapter plugged in?)")
                .arg(where, QFileInfo(location.link).path());
        if (!location.link.isEmpty())
            return QStringLiteral("%1: the device is gone (its link in %2 is stale)")
                .arg(where, QFileInfo(location.link).path());
        return QStringLiteral("%1: the device does not exist").arg(where);
    case QSerialPort::PermissionError:
#ifdef Q_OS_LINUX
        if (!QFileInfo(device).isReadable() || !QFileInfo(device).isWritable())
            return QStringLiteral("%1: permission denied. To get access, add your user to the "
                                  "dialout group (sudo usermod -aG dialout $USER), then log out "
                                  "and back in.")
                .arg(where);
#endif
        {
            const QString inUse = QStringLiteral("%1: the port is in use by another program (%2)")
                                      .arg(where, m_port.errorString());
            const QString holder = PortHolder(device);
            if (!holder.isEmpty())
                return inUse + QStringLiteral(". It is held by %1: end that program, or choose "
                                              "another port.")
                                   .arg(holder);
            return inUse +
                   QStringLiteral(". End the program that uses it, or choose another port.");
        }
    case QSerialPort::OpenError:
        return QStringLiteral("%1: the port is already open").arg(where);
    default:
        return QStringLiteral("%1: cannot open the port: %2").arg(where, m_port.errorString());
    }
}

void MSComm::pullFromSystem()
{
    if (!portOpen())
        return;
    if (m_net) {
        m_notified = false;
        m_pulling = true;
        m_net->pullWaiting(PullLimit - m_netInput.size());
        m_pulling = false;
        m_netInput += m_net->take();
        return;
    }
    // QSerialPort fills its buffer only from the event loop or its wait functions; a
    // handler that slept has to fetch what the system holds itself.
    m_notified = false;
    releaseNotifications();
    m_pulling = true;
    while (m_port.isOpen() && m_port.bytesAvailable() < PullLimit && m_port.waitForReadyRead(0)) {
    }
    m_pulling = false;
}

void MSComm::announceTakenInput()
{
    // Taken while writing, when no notification is raised: nobody would hear of it until
    // more arrived.
    m_notified = true;
    holdNotifications();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_notified && portOpen())
                emit readyRead();
        },
        Qt::QueuedConnection);
}

void MSComm::holdNotifications()
{
    m_held = true;
    applyReadLimit();
}

void MSComm::releaseNotifications()
{
    if (!m_held)
        return;
    m_held = false;
    applyReadLimit(); // and Qt listens again
}

void MSComm::applyReadLimit()
{
    // Qt stops listening once its buffer is full: held, room for one byte more than it
    // holds lets one more notification in and then none until a read makes room again.
    // Never below what it holds already, which would stop nothing.
    const qint64 held = m_port.bytesAvailable();
    m_port.setReadBufferSize(m_held ? held + 1 : qMax(PullLimit, held + 1));
}

void MSComm::resetReading()
{
    m_notified = false;
    m_fastLine = false;
    m_sinceInput.invalidate();
    releaseNotifications();
}

qint16 MSComm::inBufferCount()
{
    pullFromSystem();
    if (!portOpen())
        return 0;
    const qint64 held = m_net ? m_netInput.size() : m_port.bytesAvailable();
    return qint16(qMin<qint64>(held, 32767));
}

QString MSComm::input()
{
    return QString::fromLatin1(inputBytes());
}

QByteArray MSComm::inputBytes()
{
    pullFromSystem();
    if (!portOpen())
        return QByteArray();
    QByteArray bytes;
    if (m_net) {
        bytes = m_inputLen > 0 ? m_netInput.left(m_inputLen) : m_netInput;
        m_netInput.remove(0, bytes.size());
    } else {
        bytes = m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
    }
    if (!bytes.isEmpty()) {
        const qint64 ns = m_sinceInput.isValid() ? m_sinceInput.nsecsElapsed() : 0;
        m_fastLine = ns > 0 && double(bytes.size()) * 1e9 / double(ns) >= FastLineBytesPerSecond;
        m_sinceInput.start();
    }
    return bytes;
}

bool MSComm::setOutput(const QString &text)
{
    return writeBytes(text.toLatin1());
}

bool MSComm::writeBytes(const QByteArray &bytes)
{
    m_error.clear();
    if (!portOpen()) {
        m_error = QStringLiteral("%1: the port is not open").arg(portName());
        return false;
    }
    if (bytes.isEmpty())
        return true;
    if (m_net) {
        if (m_net->write(bytes))
            return portOpen();
        m_error =
            m_lost ? QStringLiteral("%1: the connection to the server was lost").arg(portName())
                   : QStringLiteral("%1: write failed: %2").arg(portName(), m_net->errorString());
        return false;
    }
    if (m_port.write(bytes) != bytes.size()) {
        m_error = QStringLiteral("%1: write failed: %2").arg(portName(), m_port.errorString());
        return false;
    }
    // write() only buffers; hand everything to the system now so that a following Sleep
    // measures time on the line. The far end may answer meanwhile (a loopback does at
    // once): Qt takes its bytes while it waits, and with its buffer at our limit it would
    // give up at once, again and again, without writing.
    m_pulling = true;
    m_port.setReadBufferSize(0);
    const QDeadlineTimer deadline(OutputFlushMs);
    while (m_port.isOpen() && !m_lost && m_port.bytesToWrite() > 0 && !deadline.hasExpired())
        m_port.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0)));
    m_pulling = false;
    applyReadLimit();
    if (m_port.bytesAvailable() > 0 && !m_notified && m_port.isOpen())
        announceTakenInput();
    if (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        m_error = QStringLiteral("%1: the device did not take the data within %2 ms")
                      .arg(portName())
                      .arg(OutputFlushMs);
        return false;
    }
    return portOpen();
}

bool MSComm::hungUp() const
{
#ifdef Q_OS_UNIX
    pollfd pfd{int(m_port.handle()), POLLIN, 0};
    return ::poll(&pfd, 1, 0) < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

void MSComm::onReadyRead()
{
    if (m_pulling || m_lost || m_notified)
        return;
    m_notified = true;
    // A fast line is read as it arrives, or the system's buffer would fill and the sender
    // wait (or a device without flow control lose data) until the next read; a serial
    // line's pace waits in the system until then.
    if (!m_fastLine)
        holdNotifications();
    emit readyRead();
}

void MSComm::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // A timeout only ends a wait of our own; a failed open is reported by setPortOpen.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || m_opening)
        return;
    if (isHarmless(error) || m_lost || !m_port.isOpen()) {
        qCDebug(lcLink).noquote() << portName() << "ignored" << error << m_port.errorString()
                                  << (m_lost ? "(the loss is reported already)" : "");
        return;
    }
#ifdef Q_OS_UNIX
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && !hungUp()) {
        // A read that found nothing: the read notifier fired for bytes that a pull had
        // already taken, and Qt takes the empty read (EAGAIN, or a stale errno) for a failure
        // and, for a resource error, stops reading. The device is still there: go on reading.
        qCDebug(lcLink).noquote() << portName() << "ignored" << error << m_port.errorString()
                                  << "(the device is still there)";
        m_port.clearError();
        m_port.setReadBufferSize(m_port.readBufferSize()); // re-arms the read notifier
        return;
    }
#endif
    // Qt repeats the error for as long as a hung-up device stays open: stop listening at
    // once, close from the event loop (not inside QSerialPort's own notification), and
    // report it once in our words.
    m_lost = true;
    // A hang-up is a pulled adapter or a closed far end, whatever error Qt made of it (a
    // read error with a stale errno such as "Inappropriate ioctl for device", often).
    const bool gone = error == QSerialPort::ResourceError || hungUp();
    const QString what = gone ? QStringLiteral("the device was disconnected")
                              : QStringLiteral("the device failed (%1)").arg(m_port.errorString());
    const QString description =
        QStringLiteral("%1 (%2): %3. The port has been closed.").arg(portName(), m_device, what);
    QMetaObject::invokeMethod(
        this,
        [this, description] {
            if (m_port.isOpen())
                m_port.close();
            m_port.clearError();
            emit closed();
            emit lost(description);
        },
        Qt::QueuedConnection);
}
