#include "portlocator.h"
#include "privateruntime.h"
#include "simmodem.h"
#include "zarnelrun.h"
#include "zarnelscan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <array>
#include <csignal>

namespace {
QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QList<QJsonObject> jsonLines(const QString &text)
{
    QList<QJsonObject> out;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        out << jsonOf(line);
    return out;
}

// zarnel running beside the test until it is told to stop.
struct Background
{
    QProcess process;
    ~Background()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};
} // namespace

// The zarnel program and its ports, end to end: who holds a busy port, one device named
// twice, links that a killed simulator left behind, and scans of long port lists.
class TestZarnelPorts : public QObject
{
    Q_OBJECT

private:
    int m_com = 700; // this program's port numbers: 701 and up

    int nextCom() { return ++m_com; }
    static QString com(int n) { return QStringLiteral("COM%1").arg(n); }

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // Another zarnel has the port (its lock file names it); the simulator, this test, keeps
    // the device open as well. The message names the lock's owner first, then the others.
    void busyPortNamesTheLockOwnerFirst()
    {
        const int near = nextCom();
        const int far = nextCom();
        SimModem a;
        SimModem b;
        QVERIFY(a.start(near, false));
        QVERIFY(b.start(far, false));
        Background holder;
        holder.process.start(ZARNEL_PATH, {"linktest", "-p", com(near), "--to", com(far), "--count",
                                           "1000", "--interval", "1000"});
        QVERIFY(holder.process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!a.received().isEmpty(), 10000); // it has the port

        const ZarnelRun run = RunZarnel({"read", "-p", com(near)});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 3);
        const QString owner = QStringLiteral("process %1 (zarnel)").arg(holder.process.processId());
        const QString self = QStringLiteral("process %1 ").arg(QCoreApplication::applicationPid());
        QVERIFY2(run.err.contains("held by " + owner), qPrintable(run.err));
        QVERIFY2(run.err.indexOf(self) > run.err.indexOf(owner), qPrintable(run.err));
    }

    // One device under two names is refused before anything is sent: exit 2.
    void samePortTwice_data()
    {
        QTest::addColumn<QStringList>("args"); // {com}: the modem's COMn; {device}: its device
        QTest::newRow("linktest, a number and its device")
            << QStringList{"linktest", "-p", "{com}", "--to", "{device}"};
        QTest::newRow("linktest, a number in either case")
            << QStringList{"linktest", "-p", "{com}", "--to", "{com-lower}"};
        QTest::newRow("scan, a number twice") << QStringList{"scan", "--ports", "{com},{com}"};
        QTest::newRow("scan, a number and its device")
            << QStringList{"scan", "--ports", "COM499,{com},{device}"};
    }
    void samePortTwice()
    {
        QFETCH(QStringList, args);
        SimModem modem;
        const int n = nextCom();
        QVERIFY(modem.start(n, false));
        for (QString &arg : args)
            arg.replace("{com-lower}", com(n).toLower())
                .replace("{com}", com(n))
                .replace("{device}", modem.device());
        const ZarnelRun run = RunZarnel(args);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("the same port twice"), qPrintable(run.err));
        QVERIFY2(!run.err.contains("in use"), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(modem.received(), QByteArray());
    }

    // A simulator killed outright leaves its link and lock file; the next one may get its
    // pseudo-terminal. The number then opens nothing, and says why and who made the link.
    void linkOfAKilledSimulatorIsStale()
    {
        const int n = nextCom();
        QProcess sim;
        sim.start(ZARNEL_SIM_PATH, {"--com", QString::number(n), "--wired"});
        QVERIFY(sim.waitForStarted(5000));
        const qint64 pid = sim.processId();
        const QString link = CommLinkFolder() + "/" + com(n);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        const QString device = QFileInfo(link).symLinkTarget();
        QSignalSpy ended(&sim, &QProcess::finished);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(ended.wait(5000));
        QVERIFY(QFileInfo(link).isSymLink());

        // The next simulator, whose pseudo-terminal the kernel may well number alike.
        SimModem next;
        QVERIFY(next.start(nextCom(), true));

        const QString why = QStringLiteral("the link %1 to %2 is stale: zarnel-sim (process %3), "
                                           "which made it, has ended")
                                .arg(link, device)
                                .arg(pid);
        const ZarnelRun read = RunZarnel({"read", "-p", com(n)});
        QVERIFY(read.finished);
        QCOMPARE(read.exitCode, 3);
        QVERIFY2(read.err.contains(why), qPrintable(read.err + "\nlacks: " + why));
        QCOMPARE(next.received(), QByteArray());

        const ZarnelRun ports = RunZarnel({"ports"});
        QCOMPARE(ports.exitCode, 0);
        const QStringList lines = ports.out.split('\n');
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &l) {
            return l.startsWith(com(n) + " ");
        });
        QVERIFY2(line != lines.cend(), qPrintable(ports.out));
        QVERIFY2(line->contains("stale: " + why), qPrintable(*line));
        const ZarnelRun json = RunZarnel({"ports", "--json"});
        bool listed = false;
        for (const QJsonObject &o : jsonLines(json.out)) {
            if (o["port"].toString() == com(n)) {
                listed = true;
                QCOMPARE(o["stale"].toString(), why);
            }
        }
        QVERIFY(listed);
    }

    // A long list: more modems than are probed at once, among numbers that name nothing.
    // Every modem is found, the ports found are listed once, at the end, not in each line.
    void scanOfALongList()
    {
        constexpr int Modems = 18; // more than probed at once
        std::array<SimModem, Modems> modems;
        QStringList ports;
        for (int i = 0; i < 982; ++i)
            ports << com(10000 + i);
        for (int i = 0; i < Modems; ++i) {
            // The last one answers only at the last speed tried.
            if (i == Modems - 1)
                modems[size_t(i)].sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(115200); });
            QVERIFY(modems[size_t(i)].start(nextCom(), true, {9, 4, i % 10, 0}));
            ports.insert(ports.size() * (i + 1) / (Modems + 1), com(m_com));
        }
        QCOMPARE(ports.size(), 1000);
        QElapsedTimer clock;
        clock.start();
        const ZarnelRun run = RunZarnel({"scan", "--json", "--ports", ports.join(',')}, 60000);
        QVERIFY(run.finished);
        // Seven probes on the slowest port, about 1.5 s; looking up each number anew took
        // over ten.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> results = jsonLines(run.out);
        QCOMPARE(results.size(), 1000);
        int found = 0;
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject &o = results[i];
            QCOMPARE(o["port"].toString(), ports[i]);
            if (o["result"].toString() == "found") {
                ++found;
                continue;
            }
            QCOMPARE(o["result"].toString(), QString("port error"));
            QCOMPARE(o["error"].toString(), ports[i] + ": no such serial port");
        }
        QCOMPARE(found, Modems);
        QCOMPARE(run.err.count("Ports found: "), 1);
        const QString note = run.err.mid(run.err.indexOf("Ports found: "));
        QVERIFY2(note.contains(com(m_com) + " = " + modems.back().device()),
                 qPrintable(note.left(300)));
        QVERIFY2(run.err.contains("18 modems found on 1000 ports"), qPrintable(run.err.right(300)));
    }

    // Ctrl+C ends the probes under way at once, and the ports still waiting their turn are
    // never probed.
    void scanInterruptedAtOnce()
    {
        constexpr int Modems = ZarnelScan::MaxParallel + 4;
        std::array<SimModem, Modems> modems;
        QStringList ports;
        for (SimModem &modem : modems) {
            QVERIFY(modem.start(nextCom(), true, {}, "silent"));
            ports << com(m_com);
        }
        Background zarnel;
        QSignalSpy finished(&zarnel.process, &QProcess::finished);
        zarnel.process.start(ZARNEL_PATH, {"scan", "--json", "--ports", ports.join(',')});
        QVERIFY(zarnel.process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(modems.front().received().contains("L\r"), 10000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(zarnel.process.processId()), SIGINT);
        QVERIFY(finished.wait(5000));
        // Within a probe's wait at 9600 baud, with room for a loaded machine.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(zarnel.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.process.exitCode(), 130);
        const QList<QJsonObject> results =
            jsonLines(QString::fromLocal8Bit(zarnel.process.readAllStandardOutput()));
        QCOMPARE(results.size(), Modems);
        for (const QJsonObject &o : results)
            QCOMPARE(o["result"].toString(), QString("interrupted"));
        // The last ones waited their turn, and it never came.
        QCOMPARE(modems.back().received(), QByteArray());
    }

    // A port's search goes on past what does not settle it: a reply that is no status reply,
    // and the query coming back (where it came back is kept).
    void scanKeepsLooking_data()
    {
        QTest::addColumn<QString>("modem");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("speed");  // found at
        QTest::addColumn<int>("echoAt"); // 0: no echo
        QTest::newRow("a short reply, then a status reply") << "short first"
                                                            << "found" << 19200 << 0;
        QTest::newRow("passes data through at its own speed only") << "transparent at 38400"
                                                                   << "no answer" << 0 << 38400;
    }
    void scanKeepsLooking()
    {
        QFETCH(QString, modem);
        QFETCH(QString, result);
        QFETCH(int, speed);
        QFETCH(int, echoAt);
        SimModem sim;
        const int n = nextCom();
        if (modem == "short first") {
            QVERIFY(sim.start(n, true, {}, "short"));
            // The first query gets the short reply, every later one the whole.
            sim.sim.call([](SimulatedZarnel &m) {
                QObject::connect(
                    &m, &SimulatedZarnel::statusQueried, &m,
                    [&m] { QTimer::singleShot(0, &m, [&m] { m.setReplyFault(ReplyFault{}); }); },
                    Qt::DirectConnection);
            });
        } else {
            QVERIFY(sim.start(n, false, {9, 6, 0, 0})); // BD 6: 38400 baud
        }
        const ZarnelRun run = RunZarnel({"scan", "--json", "--ports", com(n)});
        QVERIFY(run.finished);
        const QJsonObject o = jsonOf(run.out);
        QCOMPARE(o["result"].toString(), result);
        QCOMPARE(o["speed"].toInt(), speed);
        QCOMPARE(o["echoAt"].toInt(), echoAt);
        const ZarnelRun human = RunZarnel({"scan", "--ports", com(n)});
        if (echoAt != 0)
            QVERIFY2(
                human.out.contains(QStringLiteral("the query came back at %1 baud").arg(echoAt)),
                qPrintable(human.out));
        else
            QVERIFY2(!human.out.contains("came back"), qPrintable(human.out));
    }
};

QTEST_GUILESS_MAIN(TestZarnelPorts)
#include "tst_zarnelports.moc"
