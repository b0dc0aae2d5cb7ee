// zarnel through a serial device server: a real ser2net on 127.0.0.1 in front of simulated
// Zarnels on pseudo-terminals, and servers that are not there or never negotiate.
#include "portlocator.h"
#include "privateruntime.h"
#include "ser2netserver.h"
#include "simmodem.h"
#include "zarnelrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

namespace {
QJsonObject jsonOf(const QString &text)
{
    // When the text is not one JSON object, for instance empty output from a failed run, this
    // gives an empty object, so the lookups below yield empty strings and the comparison fails
    // showing the value.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Two modems in transparent mode on one air, each behind a ser2net of its own.
struct ServedPair
{
    // Both modems are started with false as the second argument, and the struct comment places
    // them on one air.
    SimModem a;
    SimModem b;
    // Each server fronts only its own modem's device, so A and B are reached through separate
    // URLs.
    Ser2netServer serverA;
    Ser2netServer serverB;

    // What failed, or empty; the modems take the next two port numbers after com.
    QString start(int &com)
    {
        // The modems start first because each server needs its modem's device path. With com at
        // 480, a gets 481 and b gets 482, and the caller's counter is left at 482. If a fails, b
        // is never started.
        if (!a.start(++com, false) || !b.start(++com, false))
            return QStringLiteral("the simulated modems did not start");
        JoinOnAir(a, b);
        // The server's own error text is passed back, so the test's failure message shows why
        // ser2net did not start.
        if (!serverA.start({a.device()}))
            return serverA.error();
        if (!serverB.start({b.device()}))
            return serverB.error();
        // An empty string means that all four started; callers check isEmpty.
        return QString();
    }
};
} // namespace

class TestZarnelNetwork : public QObject
{
    Q_OBJECT

private:
    // Every test pre-increments this counter, so each modem in the run gets a number of its own
    // and none is reused.
    int m_com = 480; // this program's port numbers: 481 and up

private slots:
    void initTestCase()
    {
        // An empty folder fails the whole run before any test starts.
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        // A QFAIL in initTestCase stops every test, so a missing ser2net fails the run instead of
        // skipping it.
        if (Ser2netServer::program().isEmpty())
            QFAIL("ser2net is not installed: scripts/install-deps.sh installs it");
    }

    void readAndSetWithSave()
    {
        SimModem modem;
        QVERIFY(modem.start(++m_com));
        Ser2netServer server;
        QVERIFY2(server.start({modem.device()}), qPrintable(server.error()));

        // The port is given as the server URL itself, and the JSON port field must echo that URL.
        const ZarnelRun read = RunZarnel({"read", "-p", server.url(), "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(read.out + read.err));
        QCOMPARE(jsonOf(read.out)["port"].toString(), server.url());
        QCOMPARE(jsonOf(read.out)["fields"].toObject()["CH"].toString(), QString("0"));

        // The settings are changed and saved in one run. The check below reads the modem's saved
        // settings, so a set without the save would fail.
        const ZarnelRun set = RunZarnel({"set", "-p", server.url(), "channel=A", "PN=7", "--save"});
        QVERIFY2(set.exitCode == 0, qPrintable(set.out + set.err));
        QVERIFY2(set.out.contains("saved"), qPrintable(set.out));
        // The whole saved set is compared, so a change to any field other than channel and PN also
        // fails the test.
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 10, 7}));
    }

    // A COMn file naming the server: zarnel ports lists it, and read -p COMn goes through
    // the server; a file others could change is refused by both.
    void comFileNamesTheServer_data()
    {
        QTest::addColumn<bool>("othersMayWrite");
        QTest::newRow("the user's own file") << false;
        QTest::newRow("a file others can write") << true;
    }
    void comFileNamesTheServer()
    {
        QFETCH(bool, othersMayWrite);
        SimModem modem;
        // The modem is started by hand inside the simulator, wired and with no port number. Its
        // device path, or an empty string on failure, comes back through call.
        const QString device = modem.sim.call([](SimulatedZarnel &m) {
            m.setWired(true);
            return m.start() ? m.devicePath() : "";
        });
        QVERIFY(!device.isEmpty());
        Ser2netServer server;
        QVERIFY2(server.start({device}), qPrintable(server.error()));
        const QString com = QStringLiteral("COM%1").arg(++m_com);
        QVERIFY(QDir().mkpath(CommLinkFolder()));
        // The COMn file goes in the same link folder that zarnel ports scans.
        const QString path = CommLinkFolder() + '/' + com;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file's whole content is the server URL and a newline.
        file.write(server.url().toLatin1() + '\n');
        file.close();
        // Permissions are set after the file is closed: owner read and write, plus others' write
        // in the second row.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                    (othersMayWrite ? QFile::WriteOther : QFile::Permissions())));
        // The guard removes the file on every way out, including a failed check, so no stray COMn
        // is left for later runs.
        const auto removeFile = qScopeGuard([&] { QFile::remove(path); });

        const ZarnelRun ports = RunZarnel({"ports", "--json"});
        QVERIFY2(ports.exitCode == 0, qPrintable(ports.out + ports.err));
        QJsonObject listed;
        // ports --json prints one object per line. If no line names com, listed stays empty and
        // the link comparison fails.
        for (const QString &line : ports.out.split('\n', Qt::SkipEmptyParts)) {
            if (jsonOf(line)["port"].toString() == com)
                listed = jsonOf(line);
        }
        QCOMPARE(listed["link"].toString(), path);
        // The read runs before the branch, so both rows check what read does with the file.
        const ZarnelRun read = RunZarnel({"read", "-p", com, "--json"});
        if (othersMayWrite) {
            QVERIFY2(listed["refused"].toString().contains("writable by other users"),
                     qPrintable(ports.out));
            QVERIFY(read.exitCode != 0);
            QVERIFY2(read.err.contains("writable by other users"), qPrintable(read.err));
            // An empty received buffer shows the refusal came before a single byte reached the
            // modem.
            QCOMPARE(modem.received(), QByteArray());
            return;
        }
        QCOMPARE(listed["device"].toString(), server.url());
        QCOMPARE(listed["driver"].toString(), QString("rfc2217"));
        QVERIFY2(read.exitCode == 0, qPrintable(read.out + read.err));
        QCOMPARE(jsonOf(read.out)["port"].toString(), com);
        QCOMPARE(jsonOf(read.out)["fields"].toObject()["CH"].toString(), QString("0"));
        // Bytes at the modem show the read really travelled through the server to the
        // pseudo-terminal.
        QVERIFY(!modem.received().isEmpty());
    }

    void applyProfile_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("apply --save") << QStringList{"--save"};
        // The second row sends the profile with --each and a count of 1.
        QTest::newRow("apply --save --each") << QStringList{"--save", "--each", "--count", "1"};
    }
    void applyProfile()
    {
        QFETCH(QStringList, options);
        SimModem modem;
        QVERIFY(modem.start(++m_com));
        Ser2netServer server;
        QVERIFY2(server.start({modem.device()}), qPrintable(server.error()));
        QTemporaryDir dir;
        QFile profile(dir.filePath("profile.json"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        // The profile sets only the channel, so the saved set must differ from the start in that
        // field alone.
        profile.write(R"({"settings": {"channel": "B"}})");
        profile.close();
        const ZarnelRun run =
            RunZarnel(QStringList{"apply", profile.fileName(), "-p", server.url()} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 11, 0}));
    }

    // The modem understands one speed only: each speed the scan tries has to reach the
    // pseudo-terminal behind the server.
    void scanAcrossSpeeds()
    {
        SimModem modem;
        // The answer speed must be set before start, through the simulator's own thread.
        modem.sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(38400); });
        QVERIFY(modem.start(++m_com));
        Ser2netServer server;
        QVERIFY2(server.start({modem.device()}), qPrintable(server.error()));
        const ZarnelRun run = RunZarnel(
            {"scan", "--json", "--ports", server.url(), "--bauds", "9600,19200,38400,57600"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject o = jsonOf(run.out.trimmed());
        QCOMPARE(o["result"].toString(), QString("found"));
        QCOMPARE(o["speed"].toInt(), 38400);
        // 57600 is absent from tried, so the scan stops at the first speed that answers.
        QCOMPARE(o["tried"].toArray(), (QJsonArray{9600, 19200, 38400}));
    }

    void linktestBetweenTwoServers()
    {
        ServedPair pair;
        const QString failed = pair.start(m_com);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Ser2netServer &serverA = pair.serverA;
        Ser2netServer &serverB = pair.serverB;
        const ZarnelRun run = RunZarnel({"linktest", "-p", serverA.url(), "--to", serverB.url(),
                                         "--count", "40", "--both-ways", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonArray dirs = jsonOf(run.out)["directions"].toArray();
        QCOMPARE(dirs.size(), 2);
        for (const QJsonValue &d : dirs) {
            QCOMPARE(d["delivered"].toInt(), 40);
            QCOMPARE(d["duplicated"].toInt(), 0);
        }
    }

    // The server goes while frames are on their way: a lost port, said once.
    void serverKilledMidExchange()
    {
        ServedPair pair;
        const QString failed = pair.start(m_com);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Ser2netServer &serverA = pair.serverA;
        Ser2netServer &serverB = pair.serverB;
        // A QProcess is used here instead of RunZarnel, because the test must act while zarnel is
        // still running. At 400 frames 50 ms apart, a full run would take at least 20 s.
        QProcess zarnel;
        zarnel.start(ZARNEL_PATH, {"linktest", "-p", serverA.url(), "--to", serverB.url(),
                                   "--count", "400", "--interval", "50"});
        // Over 64 bytes at modem a shows frames are flowing before the server is killed.
        QTRY_VERIFY_WITH_TIMEOUT(pair.a.received().size() > 64, 10000);
        serverB.kill();
        QVERIFY(zarnel.waitForFinished(10000));
        const QString err = QString::fromLocal8Bit(zarnel.readAllStandardError());
        // Exit code 3 is the same code the unreachable rows expect for a port that cannot be used.
        QCOMPARE(zarnel.exitCode(), 3);
        // The message names the URL followed by its address in parentheses, and the reason.
        QVERIFY2(err.contains(serverB.url() + " (127.0.0.1:") &&
                     err.contains("the server closed the connection"),
                 qPrintable(err));
    }

    // No server, or one that never negotiates: exit 3 soon, saying what happened.
    void unreachable_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("maxMs");
        const QString refused = "the connection was refused";
        // The silent rows allow 4000 ms instead of 1500, because zarnel waits 2 s for negotiation
        // before giving up.
        const QString silent = "accepted the connection but did not negotiate within 2 s";
        QTest::newRow("read, refused") << false << QStringList{"read"} << refused << 1500;
        QTest::newRow("set, refused") << false << QStringList{"set", "CH=1"} << refused << 1500;
        QTest::newRow("send, refused") << false << QStringList{"send", "x"} << refused << 1500;
        QTest::newRow("apply --each, refused")
            << false << QStringList{"apply", "PROFILE", "--save", "--each"} << refused << 1500;
        QTest::newRow("read, silent listener") << true << QStringList{"read"} << silent << 4000;
        QTest::newRow("scan, silent listener")
            << true << QStringList{"scan", "--bauds", "9600,19200"} << silent << 4000;
    }
    void unreachable()
    {
        QFETCH(bool, listening);
        QFETCH(QStringList, command);
        QFETCH(QString, message);
        QFETCH(int, maxMs);
        QTcpServer listener;
        // Without a listener, nothing in this test listens on freePort's port, so the connection
        // is refused.
        quint16 port = Ser2netServer::freePort();
        if (listening) {
            // Port 0 lets the system choose a port. The QTcpServer accepts connections but never
            // writes, so no negotiation ever happens.
            QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
            port = listener.serverPort();
        }
        const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
        QTemporaryDir dir;
        const QString profile = dir.filePath("profile.json");
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The profile is written for every row, but only the apply row uses it.
        file.write(R"({"settings": {"channel": "1"}})");
        file.close();
        QStringList args = command;
        // Only an argument that is exactly PROFILE is replaced.
        args.replaceInStrings(QRegularExpression("^PROFILE$"), profile);
        // scan takes its ports through --ports. Every other command gets -p and the URL right
        // after its name, so {"set","CH=1"} becomes {"set","-p",url,"CH=1"}.
        if (command.first() == "scan")
            args << "--ports" << url;
        else
            args.insert(1, "-p"), args.insert(2, url);
        // The time covers the whole run, including starting the process.
        QElapsedTimer took;
        took.start();
        const ZarnelRun run = RunZarnel(args);
        QVERIFY(run.finished);
        QVERIFY2(took.elapsed() < maxMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(run.exitCode == 3, qPrintable(QString::number(run.exitCode) + run.out + run.err));
        // The URL and the message may come on either stream, so both are searched together.
        QVERIFY2((run.out + run.err).contains(url) && (run.out + run.err).contains(message),
                 qPrintable(run.out + run.err));
    }
};

QTEST_GUILESS_MAIN(TestZarnelNetwork)
#include "tst_zarnelnetwork.moc"
