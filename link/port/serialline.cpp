/*
 * Opens a serial line through an MSComm member, by COM number or by the device path that
 * ResolvePort gives for the name, and reports failures as a text and an OpenError kind. The
 * constructor forwards the port's readyRead as arrived. It also turns the port's lost signal into
 * ended, keeping the loss text in m_lost so that write and endedMessage can report it. open closes
 * first and resets the error text, loss text and error kind, so each attempt starts with nothing
 * left from the one before.
 */
#include "serialline.h"

#include "portlocator.h"

#include <QFileInfo>

namespace {
// Only the four listed QSerialPort errors get their own kind; every other value, timeouts
// included, becomes Failed.
Line::OpenError kindOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return Line::OpenError::None;
    case QSerialPort::DeviceNotFoundError:
        return Line::OpenError::NotFound;
    case QSerialPort::PermissionError:
        return Line::OpenError::NoAccess;
    case QSerialPort::UnsupportedOperationError:
        return Line::OpenError::Unsupported;
    default:
        return Line::OpenError::Failed;
    }
}

// Builds the "baud,parity,data,stop" text that MSComm::setSettings reads. For example, 9600 baud,
// no parity, 8 data bits and one stop bit give "9600,N,8,1". An unlisted parity falls to 'N', and
// stop bits other than 1.5 and 2 fall to "1".
QString settingsText(const LineSettings &s)
{
    const char parity = s.parity == QSerialPort::EvenParity    ? 'E'
                        : s.parity == QSerialPort::OddParity   ? 'O'
                        : s.parity == QSerialPort::MarkParity  ? 'M'
                        : s.parity == QSerialPort::SpaceParity ? 'S'
                                                               : 'N';
    const QString stop = s.stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5")
                         : s.stopBits == QSerialPort::TwoStop      ? QStringLiteral("2")
                                                                   : QStringLiteral("1");
    return QStringLiteral("%1,%2,%3,%4")
        .arg(s.baudRate)
        .arg(QLatin1Char(parity))
        .arg(int(s.dataBits))
        .arg(stop);
}
} // namespace

SerialLine::SerialLine(QObject *parent) : Line(parent), m_port(this)
{
    // The description is stored before ended is emitted, so a handler of ended that calls
    // endedMessage already sees the loss text.
    connect(&m_port, &MSComm::lost, this, [this](const QString &description) {
        m_lost = description;
        emit ended();
    });
    connect(&m_port, &MSComm::readyRead, this, &Line::arrived);
}

bool SerialLine::open(const QString &name, const LineSettings &settings)
{
    // If a previous port is open, close emits ended for it before the fields below are reset.
    close();
    m_error.clear();
    m_lost.clear();
    m_openError = OpenError::None;
    m_settings = settings;
    const ResolvedPort port = ResolvePort(name);
    m_name = port.name;
    // A resolved number wins over a path. Clearing the device path is what nameMoved later reads
    // as "opened by number".
    if (port.number) {
        m_port.setDevicePath(QString());
        m_port.setCommPort(*port.number);
    } else if (!port.path.isEmpty()) {
        // QSerialPort takes a name without a "/" for one under /dev; a relative path is
        // relative to the working folder.
        m_port.setDevicePath(port.path.contains(QLatin1Char('/'))
                                 ? QFileInfo(port.path).absoluteFilePath()
                                 : port.path);
    } else {
        // Neither a number nor a path came back; the resolver's own text is kept when it gave one.
        m_error = port.error.isEmpty() ? QStringLiteral("no port is named") : port.error;
        m_openError = OpenError::NotFound;
        return false;
    }
    m_port.setSettings(settingsText(settings));
    if (m_port.setPortOpen(true))
        return true;
    m_error = m_port.errorString();
    // m_error and m_openError are read from the port at the same moment, so they describe the same
    // failed open.
    m_openError = kindOf(m_port.openError());
    return false;
}

void SerialLine::close()
{
    // The QSerialPort is closed even when portOpen already reports false, but ended is emitted
    // only when portOpen was true.
    const bool wasOpen = m_port.portOpen();
    if (wasOpen || m_port.serialPort().isOpen())
        (void)m_port.setPortOpen(false);
    if (wasOpen)
        emit ended();
}

// True only for a port opened by number (empty device path) whose number now locates a different
// device from the one held open.
bool SerialLine::nameMoved() const
{
    return isOpen() && m_port.devicePath().isEmpty() &&
           LocateCommPort(m_port.commPort()).device != m_port.device();
}

bool SerialLine::write(const QByteArray &bytes)
{
    m_error.clear();
    if (interrupted()) {
        m_error = QStringLiteral("interrupted");
        return false;
    }
    if (m_port.writeBytes(bytes))
        return true;
    // Once the port has been lost, portOpen is false and m_lost holds the loss description. That
    // description is reported instead of the port's generic error string.
    m_error = m_port.portOpen() || m_lost.isEmpty() ? m_port.errorString() : m_lost;
    return false;
}

// Without a loss text, the message is, for example, "COM3 at 9600 baud: the port closed during the
// exchange".
QString SerialLine::endedMessage() const
{
    if (!m_lost.isEmpty())
        return m_lost;
    return QStringLiteral("%1 at %2 baud: the port closed during the exchange")
        .arg(m_name)
        .arg(speed());
}

QByteArray SerialLine::take()
{
    // A closed port yields an empty array rather than reading from MSComm.
    return m_port.portOpen() ? m_port.inputBytes() : QByteArray();
}
