#include "privateruntime.h"
#include "rfc2217line.h"
#include "ser2netserver.h"
#include "serialline.h"
#include "simmodem.h"
#include "zarnelsession.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// What a listener on 127.0.0.1 does with a connection: say nothing, refuse the COM-PORT
// option, or hang up at once.
enum class Listener { None, Silent, RefusesComPort, HangsUp };

// A small TCP listener of the test's own, for servers that misbehave.
class Misbehaving : public QObject
{
public:
    // Listening on port 0 lets the system choose a free port, which url() reads back.
    explicit Misbehaving(Listener kind) : m_kind(kind)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Sockets from nextPendingConnection are children of the server. The silent kind
            // therefore keeps each connection open, saying nothing, until the listener is
            // destroyed.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                if (m_kind == Listener::RefusesComPort)
                    socket->write(QByteArray("\xff\xfe\x2c", 3)); // IAC DONT COM-PORT
                else if (m_kind == Listener::HangsUp)
                    socket->disconnectFromHost();
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    Listener m_kind;
    QTcpServer m_server;
};
} // namespace

class TestRfc2217Line : public QObject
{
    Q_OBJECT

private:
    // Pre-incremented before each modem start, so the first modem is 471.
    int m_com = 470; // this program's port numbers: 471 and up

private slots:
    void initTestCase()
    {
        // Every later test depends on this runtime folder being set up before anything runs.
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        // A missing ser2net fails the whole case rather than skipping it, so it cannot pass
        // unnoticed.
        if (Ser2netServer::program().isEmpty())
            QFAIL("ser2net is not installed: scripts/install-deps.sh installs it");
    }

    void url_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        // In every error row, host and port are expected empty and zero, so a failed parse returns
        // nothing partial.
        QTest::newRow("address") << "rfc2217://10.0.4.7:4001"
                                 << "10.0.4.7" << 4001 << "";
        // Surrounding blanks are trimmed and the scheme is matched without regard to case.
        QTest::newRow("name, scheme in capitals, blanks") << " RFC2217://mast-3.example:1 "
                                                          << "mast-3.example" << 1 << "";
        // The brackets are removed, so the host is "::1".
        QTest::newRow("IPv6") << "rfc2217://[::1]:65535"
                              << "::1" << 65535 << "";
        QTest::newRow("no host") << "rfc2217://:4001"
                                 << "" << 0 << "no host";
        QTest::newRow("no port") << "rfc2217://host"
                                 << "" << 0 << "no port";
        QTest::newRow("empty port") << "rfc2217://host:"
                                    << "" << 0 << "no port";
        QTest::newRow("port 0") << "rfc2217://host:0"
                                << "" << 0 << "1 to 65535";
        QTest::newRow("port 65536") << "rfc2217://host:65536"
                                    << "" << 0 << "1 to 65535";
        // A leading '+' is refused, so the port must consist of digits only.
        QTest::newRow("signed port") << "rfc2217://host:+80"
                                     << "" << 0 << "1 to 65535";
        QTest::newRow("path after the port") << "rfc2217://host:80/x"
                                             << "" << 0 << "1 to 65535";
        QTest::newRow("user before the host") << "rfc2217://me@host:80"
                                              << "" << 0 << "not a host name";
        QTest::newRow("shell characters") << "rfc2217://h;rm:80"
                                          << "" << 0 << "not a host name";
        QTest::newRow("IPv6 without port") << "rfc2217://[::1]"
                                           << "" << 0 << "no port";
        QTest::newRow("IPv6 not closed") << "rfc2217://[::1:80"
                                         << "" << 0 << "not closed";
        QTest::newRow("other scheme") << "telnet://host:80"
                                      << "" << 0 << "not an rfc2217";
    }
    void url()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const Rfc2217Url url = ParseRfc2217Url(name);
        QTEST(url.host, "host");
        QTEST(int(url.port), "port");
        if (error.isEmpty())
            QCOMPARE(url.error, QString());
        else
            QVERIFY2(url.error.contains(error), qPrintable(url.error));
        // Whatever follows the scheme, the name makes a network line, which then refuses
        // what it cannot use.
        const std::unique_ptr<Line> line = LineFor(name);
        QCOMPARE(qobject_cast<Rfc2217Line *>(line.get()) != nullptr,
                 name.trimmed().startsWith("rfc2217://", Qt::CaseInsensitive));
    }

    // The settings travel to the device behind the server, bytes pass both ways unchanged
    // (IAC included), and the session reads the modem as over a local port.
    void throughServer_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("1200") << 1200;
        QTest::newRow("9600") << 9600;
        QTest::newRow("115200") << 115200;
    }
    void throughServer()
    {
        QFETCH(int, speed);
        SimModem modem;
        // Each speed row starts a fresh modem on a new number.
        QVERIFY(modem.start(++m_com));
        Ser2netServer server;
        // The server fronts the modem's device, so the line reaches the modem only through the
        // network.
        QVERIFY2(server.start({modem.device()}), qPrintable(server.error()));
        Rfc2217Line line;
        ZarnelSession session(line);
        QVERIFY2(session.open(server.url(), speed), qPrintable(line.errorString()));
        QCOMPARE(line.device(), server.url().mid(QStringLiteral("rfc2217://").size()));
        // The speed reaches the modem through the server some time after open returns, so the
        // value is polled until it arrives.
        QTRY_COMPARE(modem.sim.call([](SimulatedZarnel &m) { return m.lineSpeed(); }), speed);
        const ZarnelSession::Status s = session.readStatus();
        QVERIFY2(s.outcome == ZarnelSession::Outcome::Ok, qPrintable(s.message));
        // The 0xff bytes are the ones the protocol must escape on the wire. The check is that they
        // reach the modem as sent.
        const QByteArray odd("\xff\x00\xff\xff\r", 5);
        QVERIFY2(line.write(odd), qPrintable(line.errorString()));
        // endsWith, because the modem has already received the status query.
        QTRY_VERIFY(modem.received().endsWith(odd));
    }

    void refused_data()
    {
        QTest::addColumn<int>("listener");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // Bounds are in milliseconds. A refusal or hang-up must fail within a second, with no
        // minimum.
        QTest::newRow("nothing listens")
            << int(Listener::None) << "the connection was refused" << 0 << 1000;
        QTest::newRow("a listener that says nothing")
            << int(Listener::Silent) << "did not negotiate within 2 s"
            << Rfc2217Line::NegotiateMs - 50 << Rfc2217Line::NegotiateMs + 1000;
        QTest::newRow("a server without the COM-PORT option")
            << int(Listener::RefusesComPort) << "refuses line settings" << 0 << 1000;
        QTest::newRow("a server that hangs up")
            << int(Listener::HangsUp) << "closed the connection" << 0 << 1000;
    }
    void refused()
    {
        QFETCH(int, listener);
        QFETCH(QString, message);
        const Listener kind = Listener(listener);
        std::unique_ptr<Misbehaving> server;
        // A port from freePort with nothing started on it, so the connection itself is refused.
        QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2netServer::freePort());
        if (kind != Listener::None) {
            server = std::make_unique<Misbehaving>(kind);
            url = server->url();
        }
        Rfc2217Line line;
        QElapsedTimer took;
        took.start();
        QVERIFY(!line.open(url, LineSettings()));
        const qint64 ms = took.elapsed();
        // Every failure message begins with the full name and ": ".
        QVERIFY2(line.errorString().startsWith(url + ": "), qPrintable(line.errorString()));
        QVERIFY2(line.errorString().contains(message), qPrintable(line.errorString()));
        QVERIFY(!line.isOpen());
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
    }

    // Ctrl+C ends the wait for a silent server at once.
    void interruptEndsTheWait()
    {
        Misbehaving server(Listener::Silent);
        Rfc2217Line line;
        // The timer can fire only if open processes events while it waits. The wait must then end
        // well before the negotiation limit.
        QTimer::singleShot(100, &line, &Line::interrupt);
        QElapsedTimer took;
        took.start();
        QVERIFY(!line.open(server.url(), LineSettings()));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(line.errorString(), QStringLiteral("interrupted"));
    }

    // A server that goes in the middle of an exchange is a lost device: the line ends once,
    // says so, and refuses to write.
    void serverGone()
    {
        SimModem modem;
        QVERIFY(modem.start(++m_com));
        Ser2netServer server;
        QVERIFY2(server.start({modem.device()}), qPrintable(server.error()));
        Rfc2217Line line;
        QVERIFY2(line.open(server.url(), LineSettings()), qPrintable(line.errorString()));
        QSignalSpy ended(&line, &Line::ended);
        server.kill();
        // Up to 3 s for the line to notice the killed server.
        QVERIFY(ended.wait(3000));
        QVERIFY(!line.isOpen());
        QVERIFY2(line.endedMessage().contains("the server closed the connection"),
                 qPrintable(line.endedMessage()));
        QVERIFY(!line.write("x"));
        // After the end, a refused write reports the same text as the end itself.
        QCOMPARE(line.errorString(), line.endedMessage());
        line.close();
        // Closing a line that has already ended does not emit ended again.
        QCOMPARE(ended.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRfc2217Line)
#include "tst_rfc2217line.moc"
