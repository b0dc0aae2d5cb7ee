/*
 * Joins processes into one shared radio channel over a local socket. start() checks the name,
 * builds the socket path, puts the modem on air and calls takeRole(). takeRole() either wins the
 * lock file and listens as the server, or connects as a client; a failed attempt or a lost server
 * starts the single-shot retry timer, which calls takeRole() again. Each attached socket is kept
 * in m_links. onSocketData() cuts the stream into frames, relays each one to the other links and
 * hands it to the modem, while transmit() writes the modem's airborne data to every link.
 */
#include "radiorendezvous.h"

#include "commlinkclaim.h"
#include "portlocator.h"
#include "simulatedzarnel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

namespace {
// CH, PN, BD and two length bytes.
constexpr int HeaderSize = 5;
constexpr int RetryMs = 500;
// The largest payload the two length bytes can express; transmit() splits longer data.
constexpr int MaxPayload = 0xFFFF;

// Example: ch 1, pn 2, bd 4 and a 300-byte payload give the bytes 01 02 04 01 2C, then the
// payload. Only the low byte of ch, pn and bd is kept.
QByteArray frame(int ch, int pn, int bd, const QByteArray &payload)
{
    QByteArray out;
    out += char(ch);
    out += char(pn);
    out += char(bd);
    out += char(payload.size() >> 8);
    out += char(payload.size() & 0xFF);
    return out + payload;
}
} // namespace

RadioRendezvous::RadioRendezvous(const QString &name, SimulatedZarnel &modem, QObject *parent)
    : QObject(parent), m_name(name), m_modem(modem)
{
    // Single-shot, so each failure schedules exactly one new attempt.
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &RadioRendezvous::takeRole);
}

RadioRendezvous::~RadioRendezvous()
{
    // Cuts the sockets' connections to this object first, so their teardown during destruction
    // calls no handler of an object that is being destroyed.
    for (QLocalSocket *s : std::as_const(m_links))
        s->disconnect(this);
    if (m_server)
        m_server->close();
    delete m_lock;
}

bool RadioRendezvous::start(QString *error)
{
    // The name becomes part of a file path, so only these characters are accepted, and at most 64
    // of them.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!valid.match(m_name).hasMatch()) {
        *error = QStringLiteral("peer name \"%1\": use letters, digits, '-' and '_'").arg(m_name);
        return false;
    }
    if (!MakeCommLinkFolder(error))
        return false;
    m_socketPath = CommLinkFolder() + QStringLiteral("/radio-") + m_name;
    m_modem.setOnAir(true);
    connect(&m_modem, &SimulatedZarnel::airborne, this, &RadioRendezvous::transmit);
    takeRole();
    return true;
}

void RadioRendezvous::takeRole()
{
    if (!m_lock) {
        // Created once and reused by every retry.
        m_lock = new QLockFile(m_socketPath + QStringLiteral(".lock"));
        m_lock->setStaleLockTime(0);
    }
    // Holding the lock makes this process the only listener; removing a socket file left by an
    // earlier listener lets listen() succeed.
    if (m_lock->tryLock(0)) {
        QLocalServer::removeServer(m_socketPath);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &RadioRendezvous::onNewConnection);
        if (m_server->listen(m_socketPath)) {
            emit event(QStringLiteral("radio: on air as \"%1\", waiting for peers").arg(m_name));
            return;
        }
        emit event(QStringLiteral("radio: cannot listen on %1: %2")
                       .arg(m_socketPath, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        // Releasing the lock lets another instance, or the retry here, try to listen.
        m_lock->unlock();
        m_retry.start();
        return;
    }
    // The lock belongs to someone else, so this instance joins their server as a client.
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        emit event(QStringLiteral("radio: joined the air \"%1\"").arg(m_name));
        attach(socket);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        // A socket that failed before it connected is thrown away and another attempt follows;
        // errors on an attached socket are left to the disconnect handling in onSocketGone().
        if (!m_links.contains(socket)) {
            socket->deleteLater();
            m_retry.start();
        }
    });
    socket->connectToServer(m_socketPath);
}

void RadioRendezvous::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Reparented so the socket lives as long as this object rather than as long as the server.
        socket->setParent(this);
        emit event(QStringLiteral("radio: a peer joined \"%1\"").arg(m_name));
        attach(socket);
    }
}

void RadioRendezvous::attach(QLocalSocket *socket)
{
    m_links << socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onSocketData(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onSocketGone(socket); });
    // Reads at once, in case bytes arrived before the readyRead connection was made.
    onSocketData(socket);
}

void RadioRendezvous::onSocketGone(QLocalSocket *socket)
{
    // A socket that is already removed is ignored, so a repeated disconnect does nothing.
    if (!m_links.removeOne(socket))
        return;
    socket->deleteLater();
    emit event(QStringLiteral("radio: a peer left \"%1\"").arg(m_name));
    // A client that lost its listener tries to take its place; the listener itself just carries
    // on.
    if (!m_server)
        m_retry.start();
}

void RadioRendezvous::onSocketData(QLocalSocket *socket)
{
    // Partial frames stay in the socket buffer until more data arrives. Example: with 5 bytes
    // available and a length of 0x0003, the frame needs 8, so the loop returns and waits.
    while (socket->bytesAvailable() >= HeaderSize) {
        const QByteArray header = socket->peek(HeaderSize);
        const int length = (uchar(header[3]) << 8) | uchar(header[4]);
        if (socket->bytesAvailable() < HeaderSize + length)
            return;
        const QByteArray whole = socket->read(HeaderSize + length);
        // The listener relays to everybody else on the same air.
        for (QLocalSocket *other : std::as_const(m_links)) {
            if (other != socket)
                other->write(whole);
        }
        // Frames from any link also reach the local modem.
        m_modem.receiveFromAir(uchar(whole[0]), uchar(whole[1]), uchar(whole[2]),
                               whole.mid(HeaderSize));
    }
}

void RadioRendezvous::transmit(int ch, int pn, int bd, const QByteArray &bytes)
{
    // Empty bytes send no frame. Example: 70000 bytes go out as frames of 65535 and 4465.
    for (qsizetype at = 0; at < bytes.size(); at += MaxPayload) {
        const QByteArray f = frame(ch, pn, bd, bytes.mid(at, MaxPayload));
        for (QLocalSocket *socket : std::as_const(m_links))
            socket->write(f);
    }
}
