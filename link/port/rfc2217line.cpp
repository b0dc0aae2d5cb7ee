/*
 * Opens, drives and closes a line to a remote serial port through Telnet with the RFC 2217
 * COM-PORT option. ParseRfc2217Url checks the address; open() then connects, negotiates the option
 * and sends the line settings in that order, each a bounded wait through waitFor that ends in
 * fail() on trouble, and marks the line open only when all three succeed. onReadyRead passes every
 * socket read through the codec, answering options, recording confirmed settings and queueing data
 * for take(); onGone and close() end an open line, and m_open decides which of them reports it.
 */
#include "rfc2217line.h"

#include "boundedwait.h"
#include "portlocator.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <utility>

using namespace telnet;

namespace {
const QLatin1String Scheme("rfc2217://");

bool isHostNameChar(QChar c)
{
    // ASCII letters, digits, '-' and '.' only: an IPv4 address passes as digits and dots, while an
    // underscore or a non-ASCII name is refused.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

bool isIpv6Char(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':') ||
           c == QLatin1Char('.');
}

Parity parityOf(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::EvenParity:
        return Parity::Even;
    case QSerialPort::OddParity:
        return Parity::Odd;
    case QSerialPort::MarkParity:
        return Parity::Mark;
    case QSerialPort::SpaceParity:
        return Parity::Space;
    // NoParity and any value not listed go out as no parity; stopSizeOf below treats unlisted stop
    // bits the same way, as one.
    default:
        return Parity::None;
    }
}

StopSize stopSizeOf(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::TwoStop:
        return StopSize::Two;
    case QSerialPort::OneAndHalfStop:
        return StopSize::OneAndHalf;
    default:
        return StopSize::One;
    }
}
} // namespace

bool IsRfc2217Name(const QString &name)
{
    // Only the prefix decides: a malformed name that starts so is still taken as a network port,
    // and ParseRfc2217Url reports what is wrong with it.
    return name.trimmed().startsWith(Scheme, Qt::CaseInsensitive);
}

Rfc2217Url ParseRfc2217Url(const QString &name)
{
    Rfc2217Url url;
    const QString text = name.trimmed();
    // Each failure resets the url, so a failed result carries only its error, which quotes the
    // trimmed name and the form expected.
    const auto fail = [&](const QString &what) {
        url = Rfc2217Url();
        url.error = QStringLiteral("\"%1\": %2; write rfc2217://HOST:PORT (PORT 1 to 65535)")
                        .arg(text, what);
        return url;
    };
    if (!text.startsWith(Scheme, Qt::CaseInsensitive))
        return fail(QStringLiteral("not an rfc2217:// address"));
    const QString rest = text.mid(Scheme.size());
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("the [ of an IPv6 address is not closed"));
        url.host = rest.mid(1, close - 1);
        if (url.host.isEmpty() || !std::all_of(url.host.cbegin(), url.host.cend(), isIpv6Char) ||
            !url.host.contains(QLatin1Char(':')))
            return fail(QStringLiteral("not an IPv6 address between [ and ]"));
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail(QStringLiteral("no port"));
        portText = rest.mid(close + 2);
    } else {
        // The first ':' splits host from port: an unbracketed ::1:2217 ends in "no host", and
        // a:b:c leaves port text "b:c", which fails as a number.
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail(QStringLiteral("no port"));
        url.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (url.host.isEmpty())
            return fail(QStringLiteral("no host"));
        if (!std::all_of(url.host.cbegin(), url.host.cend(), isHostNameChar))
            return fail(QStringLiteral("the host is not a host name or an address"));
    }
    if (portText.isEmpty())
        return fail(QStringLiteral("no port"));
    // At most five digits are converted: "00080" gives 80, while "0", "65536" and "80/path" are
    // refused.
    bool ok = portText.size() <= 5 &&
              std::all_of(portText.cbegin(), portText.cend(), [](QChar c) { return c.isDigit(); });
    const int port = ok ? portText.toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535)
        return fail(QStringLiteral("the port is not a number from 1 to 65535"));
    url.port = quint16(port);
    return url;
}

// Both disconnected and errorOccurred lead to onGone, which itself decides from m_open and the
// socket state whether an open line has ended.
Rfc2217Line::Rfc2217Line(QObject *parent) : Line(parent), m_socket(this)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &Rfc2217Line::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Rfc2217Line::onGone);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &Rfc2217Line::onGone);
}

Rfc2217Line::~Rfc2217Line()
{
    // The socket outlives the other members; closing it as it goes must not reach a slot
    // of this line, whose strings are gone by then.
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

QString Rfc2217Line::device() const
{
    if (m_url.host.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(m_url.host).arg(m_url.port);
    return QStringLiteral("%1:%2").arg(m_url.host).arg(m_url.port);
}

bool Rfc2217Line::open(const QString &name, const LineSettings &settings)
{
    // Closing first ends any previous connection, and emits ended() if it was open, before the
    // state is reset.
    close();
    m_name = name.trimmed();
    m_settings = settings;
    m_codec = TelnetCodec();
    m_input.clear();
    m_confirmed.clear();
    m_confirmedBaud = 0;
    m_error.clear();
    m_lost.clear();
    m_openError = OpenError::None;
    QString address = name;
    if (!IsRfc2217Name(name)) {
        // A COMn whose file names the server.
        const ResolvedPort port = ResolvePort(name);
        const PortLocation where = port.number ? LocateCommPort(*port.number) : PortLocation();
        if (!port.number || where.device.isEmpty()) {
            // The error of whichever step failed: the locator's when a number was found, the
            // resolver's otherwise.
            m_error = port.number ? where.error : port.error;
            m_openError = OpenError::NotFound;
            return false;
        }
        m_name = port.name;
        address = where.device;
    }
    m_url = ParseRfc2217Url(address);
    if (!m_url.error.isEmpty()) {
        m_error = m_url.error;
        m_openError = OpenError::NotFound;
        return false;
    }
    // Settings go out only after the option was accepted, and the option only after the
    // connection; a failing step has already aborted the socket and set m_error.
    if (connectToServer() == Step::Failed || negotiate() == Step::Failed ||
        applySettings() == Step::Failed)
        return false;
    // Set last, so data and disconnects while opening neither emit arrived() nor reach onGone's
    // report.
    m_open = true;
    return true;
}

Rfc2217Line::Step Rfc2217Line::fail(const QString &what, OpenError kind)
{
    m_socket.abort();
    m_error = interrupted() ? QStringLiteral("interrupted") : m_name + QStringLiteral(": ") + what;
    m_openError = kind;
    return Step::Failed;
}

Rfc2217Line::Step Rfc2217Line::waitFor(const std::function<bool()> &done, int ms,
                                       const QString &timedOut)
{
    BoundedWait wait;
    wait.wakeOn(this, &Rfc2217Line::heard);
    wait.wakeOn(&m_socket, &QTcpSocket::connected);
    wait.wakeOn(&m_socket, &QTcpSocket::stateChanged);
    wait.wakeOn(&m_socket, &QTcpSocket::errorOccurred);
    wait.wakeOn(this, &Line::interruptRequested);
    const BoundedWait::End how = wait.until(ms, done, [&] {
        return interrupted() || m_socket.state() == QAbstractSocket::UnconnectedState;
    });
    switch (how) {
    case BoundedWait::End::Done:
        return Step::Done;
    case BoundedWait::End::TimedOut:
        return fail(timedOut);
    case BoundedWait::End::Interrupted:
        return fail(QStringLiteral("the wait was ended: the program is closing"));
    default:
        break;
    }
    // Any other end means the stop condition held: an interrupt, or a socket fallen back to
    // unconnected, whose error becomes the message below.
    if (interrupted())
        return fail(QString());
    switch (m_socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return fail(QStringLiteral("the connection was refused: no server listens on port %1 of "
                                   "%2")
                        .arg(m_url.port)
                        .arg(m_url.host));
    case QAbstractSocket::HostNotFoundError:
        return fail(QStringLiteral("no such host (%1)").arg(m_url.host));
    // A server that closes right after accepting is reported as NoAccess, not Failed, as another
    // client may hold the port.
    case QAbstractSocket::RemoteHostClosedError:
        return fail(QStringLiteral("the server closed the connection (another client may hold "
                                   "the port)"),
                    OpenError::NoAccess);
    default:
        return fail(QStringLiteral("the connection failed (%1)").arg(m_socket.errorString()));
    }
}

Rfc2217Line::Step Rfc2217Line::connectToServer()
{
    // The host named and nothing else: no proxy from the environment stands in between.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_socket.connectToHost(m_url.host, m_url.port);
    // connectToHost returns at once; the wait holds until ConnectedState, and a ConnectMs of 3000
    // reads "no connection within 3 s".
    return waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                   ConnectMs,
                   QStringLiteral("no connection within %1 s: the host does not answer")
                       .arg(ConnectMs / 1000));
}

Rfc2217Line::Step Rfc2217Line::negotiate()
{
    m_socket.write(m_codec.start());
    // The wait ends on a refusal too, so a refusing server fails at once with Unsupported below
    // instead of timing out.
    if (waitFor([this] { return m_codec.comPortAccepted() || m_codec.comPortRefused(); },
                NegotiateMs,
                QStringLiteral("the server accepted the connection but did not negotiate "
                               "within %1 s: is it an RFC 2217 port (in ser2net, an accepter "
                               "telnet(rfc2217))?")
                    .arg(NegotiateMs / 1000)) == Step::Failed)
        return Step::Failed;
    if (!m_codec.comPortAccepted())
        return fail(QStringLiteral("the server refuses line settings (no RFC 2217 COM-PORT "
                                   "option): its port speed cannot be set from here"),
                    OpenError::Unsupported);
    return Step::Done;
}

Rfc2217Line::Step Rfc2217Line::applySettings()
{
    // Only these four are awaited; DTR and RTS are sent with them but never waited for.
    const ComPortCommand settings[] = {ComPortCommand::SetBaudRate, ComPortCommand::SetDataSize,
                                       ComPortCommand::SetParity, ComPortCommand::SetStopSize};
    QByteArray out = TelnetCodec::setBaudRate(quint32(m_settings.baudRate)) +
                     TelnetCodec::setDataSize(int(m_settings.dataBits)) +
                     TelnetCodec::setParity(parityOf(m_settings.parity)) +
                     TelnetCodec::setStopSize(stopSizeOf(m_settings.stopBits)) +
                     TelnetCodec::setControl(Control::DtrOn) +
                     TelnetCodec::setControl(Control::RtsOn);
    m_socket.write(out);
    if (waitFor(
            [&] {
                return std::all_of(
                    std::cbegin(settings), std::cend(settings),
                    [this](ComPortCommand c) { return m_confirmed.contains(int(c)); });
            },
            SettingsMs,
            QStringLiteral("the server did not confirm the line settings within %1 s")
                .arg(SettingsMs / 1000)) == Step::Failed)
        return Step::Failed;
    // The reply carries the rate the server set: asking 115200 of a server that answers 9600 fails
    // with "runs at 9600 baud, not 115200" and Unsupported.
    if (m_confirmedBaud != quint32(m_settings.baudRate))
        return fail(QStringLiteral("the server's port runs at %1 baud, not %2: it does not take "
                                   "that speed")
                        .arg(m_confirmedBaud)
                        .arg(m_settings.baudRate),
                    OpenError::Unsupported);
    return Step::Done;
}

void Rfc2217Line::onReadyRead()
{
    const TelnetCodec::Decoded d = m_codec.decode(m_socket.readAll());
    if (!d.answer.isEmpty())
        m_socket.write(d.answer);
    // m_confirmed keeps every command replied to since open() cleared it; m_confirmedBaud is the
    // last rate a SetBaudRate reply gave.
    for (const ComPortReply &r : d.replies) {
        m_confirmed.insert(int(r.command));
        if (r.command == ComPortCommand::SetBaudRate)
            m_confirmedBaud = r.baudRate();
    }
    m_input += d.data;
    // heard() fires on every read so a waitFor rechecks; arrived() only on an open line with data,
    // so bytes received while opening wait silently in m_input.
    emit heard();
    if (m_open && !d.data.isEmpty())
        emit arrived();
}

void Rfc2217Line::onGone()
{
    // Ignored while opening or after close(), where waitFor or close reports the end, and on an
    // error that leaves the socket connected.
    if (!m_open || m_socket.state() == QAbstractSocket::ConnectedState)
        return;
    m_open = false;
    m_lost = QStringLiteral("%1 (%2): the server closed the connection. The port has been "
                            "closed.")
                 .arg(m_name, device());
    emit ended();
}

void Rfc2217Line::close()
{
    // m_open goes false before disconnecting, so the disconnected signal this can trigger reaches
    // onGone with m_open false, and no second ended() or m_lost follows.
    const bool wasOpen = std::exchange(m_open, false);
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        // What was written is already with the server (write() waits for that).
        m_socket.disconnectFromHost();
        // disconnectFromHost finishes at once only when nothing waits to be written; otherwise
        // abort closes now, so close never waits.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.abort();
    }
    // Only a line that was open emits ended(), so the close() at the start of open() stays silent
    // on a fresh line.
    if (wasOpen)
        emit ended();
}

bool Rfc2217Line::write(const QByteArray &bytes)
{
    m_error.clear();
    if (interrupted()) {
        m_error = QStringLiteral("interrupted");
        return false;
    }
    if (!m_open) {
        m_error = m_lost.isEmpty() ? QStringLiteral("%1: the port is closed").arg(m_name) : m_lost;
        return false;
    }
    m_socket.write(m_codec.encode(bytes));
    // No event loop in here, as in the serial port's write: callers write from timer slots,
    // and a timer firing inside a write would write again before the first one returned.
    // The system takes the bytes at once unless the server stops reading; then the wait is
    // the socket's own, bounded.
    m_socket.flush();
    const QDeadlineTimer deadline(WriteMs);
    // m_open is rechecked each pass, since onGone can clear it while a wait runs; qMax keeps each
    // wait at 1 ms or more once remainingTime reaches 0.
    while (m_open && m_socket.bytesToWrite() > 0 && !deadline.hasExpired())
        m_socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
    if (m_open && m_socket.bytesToWrite() == 0)
        return true;
    // The reason, by priority: an interrupt, then the line lost during the write, then a server
    // that stopped reading.
    if (interrupted())
        m_error = QStringLiteral("interrupted");
    else if (!m_open)
        m_error = m_lost;
    else
        m_error = QStringLiteral("%1: the server did not take the bytes within %2 s")
                      .arg(m_name)
                      .arg(WriteMs / 1000);
    return false;
}

void Rfc2217Line::pullWaiting(qint64 limit)
{
    qint64 pulled = 0;
    // waitForReadyRead(0) runs onReadyRead for what is already waiting; the loop stops when
    // nothing new came, the line ended, or m_input holds limit bytes, counting bytes queued before
    // the call.
    while (m_open && pulled < limit && m_socket.waitForReadyRead(0))
        pulled = m_input.size();
}

QByteArray Rfc2217Line::take()
{
    return std::exchange(m_input, QByteArray());
}

QString Rfc2217Line::endedMessage() const
{
    if (!m_lost.isEmpty())
        return m_lost;
    return QStringLiteral("%1 at %2 baud: the connection closed during the exchange")
        .arg(m_name)
        .arg(speed());
}
