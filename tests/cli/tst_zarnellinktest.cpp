#include "privateruntime.h"
#include "simmodem.h"
#include "zarnelrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

namespace {
// BD digits: 9600 and 57600 baud, N,8,1.
constexpr int Bd9600 = 4;
constexpr int Bd57600 = 7;

// Two simulated modems in transparent mode on one air, each on a thread of its own, linked
// as COMa and COMb.
struct Pair
{
    SimModem a;
    SimModem b;

    bool start(int comA, int comB, const ZarnelSettings &settingsA, const ZarnelSettings &settingsB,
               bool bWired = false)
    {
        if (!a.start(comA, false, settingsA) || !b.start(comB, bWired, settingsB))
            return false;
        JoinOnAir(a, b);
        return true;
    }
    void setAir(const AirConditions &air)
    {
        for (SimModem *m : {&a, &b})
            m->sim.call([air](SimulatedZarnel &e) { e.setAir(air); });
    }
};

AirTally tallyOf(SimModem &m)
{
    return m.sim.call([](SimulatedZarnel &e) { return e.airTally(); });
}

ZarnelSettings withBd(int bd, int ch = 0)
{
    ZarnelSettings s;
    s.bd = bd;
    s.ch = ch;
    return s;
}

// The times, in ns, of one direction's bytes in a modem's log.
QList<qint64> timesOf(SimModem &m, LineByte::Direction direction)
{
    const QList<LineByte> log = m.sim.call([](SimulatedZarnel &e) { return e.log(); });
    QList<qint64> times;
    for (const LineByte &b : log) {
        if (b.direction == direction)
            times << b.ns;
    }
    return times;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// What the modems' own logs say a clean link took, frame by frame: from the sending modem
// taking the frame from its tool to the far modem handing its last byte to its own tool.
double modemsMedianMs(SimModem &from, SimModem &to, int count, int size)
{
    const QList<qint64> in = timesOf(from, LineByte::Received);
    const QList<qint64> out = timesOf(to, LineByte::Sent);
    QList<double> ms;
    for (int k = 0; k < count && (k + 1) * size <= out.size() && k * size < in.size(); ++k)
        ms << double(out.at((k + 1) * size - 1) - in.at(k * size)) / 1e6;
    return ms.size() == count ? medianOf(ms) : -1;
}

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

class TestZarnelLinkTest : public QObject
{
    Q_OBJECT

private:
    int m_com = 400; // this program's port numbers: 401 and up

    QString com(int n) const { return QStringLiteral("COM%1").arg(n); }

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // A clean link delivers every frame. A frame that finds the line free arrives its time on
    // the line (or the slower air) plus the link's own delay after it left: the air's delay,
    // and whatever the modems took besides (their logs say how long, frame by frame; on a
    // loaded machine that grows). Back to back, frames fill the line (or the air), and a
    // flood faster than the air queues up.
    void cleanLink_data()
    {
        QTest::addColumn<int>("bd");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("airDelayMs");
        QTest::addColumn<int>("airRate");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("directions");
        const int ofBd = AirConditions::RateOfBd;
        QTest::newRow("9600 flood") << Bd9600 << 9600 << 0 << 0 << QStringList{"--flood"} << 1;
        QTest::newRow("9600 flood, both ways, air 20 ms at the BD rate")
            << Bd9600 << 9600 << 20 << ofBd << QStringList{"--flood", "--both-ways"} << 2;
        QTest::newRow("9600 flood, air at 4800")
            << Bd9600 << 9600 << 0 << 4800 << QStringList{"--flood"} << 1;
        QTest::newRow("9600 every 50 ms") << Bd9600 << 9600 << 0 << 0 << QStringList{} << 1;
        QTest::newRow("9600 every 80 ms, both ways, air 20 ms at the BD rate")
            << Bd9600 << 9600 << 20 << ofBd << QStringList{"--interval", "80", "--both-ways"} << 2;
        QTest::newRow("9600 every 100 ms, air at 4800")
            << Bd9600 << 9600 << 0 << 4800 << QStringList{"--interval", "100"} << 1;
        QTest::newRow("57600 every 10 ms, air 5 ms at the BD rate")
            << Bd57600 << 57600 << 5 << ofBd << QStringList{"--interval", "10"} << 1;
    }
    void cleanLink()
    {
        QFETCH(int, bd);
        QFETCH(int, baud);
        QFETCH(int, airDelayMs);
        QFETCH(int, airRate);
        QFETCH(QStringList, extra);
        QFETCH(int, directions);
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(bd), withBd(bd)));
        AirConditions air;
        air.delayMs = airDelayMs;
        air.rate = airRate;
        pair.setAir(air);

        constexpr int Count = 60;
        constexpr int Size = 32;
        const ZarnelRun run = RunZarnel(QStringList{"linktest", "-p", com(comA), "--to", com(comB),
                                                    "-b", QString::number(baud), "--count",
                                                    QString::number(Count), "--json"} +
                                        extra);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject o = jsonOf(run.out);
        QCOMPARE(o["speed"].toInt(), baud);
        const QJsonArray dirs = o["directions"].toArray();
        QCOMPARE(dirs.size(), directions);
        // The slower of line and air sets the pace.
        const int pace = airRate > 0 ? qMin(airRate, baud) : baud;
        const double predictedMs = Size * 10 * 1000.0 / pace + airDelayMs;
        // Within 1 ms at 9600 baud; from 19200 on, the modem hands bytes to its line at most
        // once a millisecond, which may make the last byte that much later.
        const double within = baud > 9600 ? 2.0 : 1.0;
        const bool flood = extra.contains("--flood");
        for (const QJsonValue &v : dirs) {
            const QJsonObject d = v.toObject();
            QCOMPARE(d["sent"].toInt(), Count);
            QCOMPARE(d["delivered"].toInt(), Count);
            for (const char *none : {"lost", "corrupted", "duplicated", "outOfOrder"})
                QCOMPARE(d[none].toInt(), 0);
            const QJsonObject latency = d["latencyMs"].toObject();
            const double median = latency["median"].toDouble();
            const QByteArray figures = QJsonDocument(d).toJson(QJsonDocument::Compact);
            // Back to back, a frame also waits for those before it: no less than predicted.
            QVERIFY2(median >= predictedMs - within, figures.constData());
            if (!flood) {
                const bool forward = d["from"].toString() == com(comA);
                const double modems = modemsMedianMs(forward ? pair.a : pair.b,
                                                     forward ? pair.b : pair.a, Count, Size);
                // The modems keep to the air; what they add is the link's own delay.
                QVERIFY2(modems >= predictedMs - 0.1, qPrintable(QString::number(modems)));
                QVERIFY2(qAbs(median - modems) <= within,
                         qPrintable(QStringLiteral("predicted %1 ms, the modems' logs %2 ms: ")
                                        .arg(predictedMs)
                                        .arg(modems) +
                                    figures));
            }
            QVERIFY(latency["p95"].toDouble() >= median);
            QVERIFY(latency["max"].toDouble() >= latency["p95"].toDouble());
            const double share = d["lineShare"].toDouble();
            if (flood)
                QVERIFY2(share >= 0.95 * pace / baud && share <= 1.01 * pace / baud,
                         figures.constData());
            QVERIFY(qAbs(d["bytesPerSecond"].toDouble() - share * baud / 10) < 0.01);
        }
    }

    // Loss and corruption at known seeds: the counts reported are those the air made.
    void countsEqualWhatTheAirDid_data()
    {
        QTest::addColumn<double>("loss");
        QTest::addColumn<double>("corrupt");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("loss 10 %") << 10.0 << 0.0 << 3u;
        QTest::newRow("corruption 10 %") << 0.0 << 10.0 << 5u;
        QTest::newRow("both 15 %") << 15.0 << 15.0 << 11u;
    }
    void countsEqualWhatTheAirDid()
    {
        QFETCH(double, loss);
        QFETCH(double, corrupt);
        QFETCH(quint32, seed);
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(Bd57600), withBd(Bd57600)));
        AirConditions air;
        air.lossPercent = loss;
        air.corruptPercent = corrupt;
        air.seed = seed;
        air.packetBytes = 32; // a frame a packet, however the modem took them from its tool
        pair.setAir(air);

        constexpr int Count = 200;
        const ZarnelRun run =
            RunZarnel({"linktest", "-p", com(comA), "--to", com(comB), "-b", "57600", "--count",
                       QString::number(Count), "--interval", "10", "--wait", "300", "--json"});
        QVERIFY(run.finished);
        const AirTally truth = tallyOf(pair.b);
        QCOMPARE(truth.packets, Count);
        QVERIFY(truth.lost + truth.corrupted > 0);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject d = jsonOf(run.out)["directions"].toArray().first().toObject();
        QCOMPARE(d["sent"].toInt(), Count);
        QCOMPARE(d["lost"].toInt(), truth.lost);
        QCOMPARE(d["corrupted"].toInt(), truth.corrupted);
        QCOMPARE(d["delivered"].toInt(), Count - truth.lost - truth.corrupted);
        QCOMPARE(d["duplicated"].toInt(), 0);
        QCOMPARE(d["outOfOrder"].toInt(), 0);
    }

    // Nothing arrives: exit 4, and the message names the likely cause first among others.
    void nothingArrives_data()
    {
        QTest::addColumn<ZarnelSettings>("far");
        QTest::addColumn<bool>("farWired");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("cause");
        QTest::newRow("other channel") << withBd(Bd9600, 1) << false << "no frame arrived"
                                       << "channel (CH)";
        QTest::newRow("configuration mode") << withBd(Bd9600) << true << "no frame arrived"
                                            << "configuration mode";
        QTest::newRow("other baud rate")
            << withBd(Bd9600 + 1) << false << "only garbled data arrived"
            << "baud rate";
    }
    void nothingArrives()
    {
        QFETCH(ZarnelSettings, far);
        QFETCH(bool, farWired);
        QFETCH(QString, what);
        QFETCH(QString, cause);
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(Bd9600), far, farWired));
        const ZarnelRun run = RunZarnel({"linktest", "-p", com(comA), "--to", com(comB), "--count",
                                         "10", "--interval", "10", "--wait", "300"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains(what), qPrintable(run.err));
        QVERIFY2(run.err.contains(cause), qPrintable(run.err));
        QVERIFY2(run.out.contains(QRegularExpression("\\ndelivered +0\\n")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QRegularExpression("\\nsent +10\\n")), qPrintable(run.out));
    }

    // A figure that nothing measured reads "n/a" (null in JSON), never 0: latency without a
    // frame, throughput without two.
    void unmeasuredFiguresReadNa_data()
    {
        QTest::addColumn<int>("farChannel");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("latency");
        QTest::addColumn<bool>("throughput");
        QTest::newRow("nothing arrives") << 1 << 5 << false << false;
        QTest::newRow("one frame") << 0 << 1 << true << false;
        QTest::newRow("three frames") << 0 << 3 << true << true;
    }
    void unmeasuredFiguresReadNa()
    {
        QFETCH(int, farChannel);
        QFETCH(int, count);
        QFETCH(bool, latency);
        QFETCH(bool, throughput);
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(Bd9600), withBd(Bd9600, farChannel)));
        const QStringList args{
            "linktest", "-p", com(comA), "--to", com(comB), "--count", QString::number(count),
            "--wait",   "300"};
        const ZarnelRun human = RunZarnel(args);
        QVERIFY(human.finished);
        const auto na = [&](const QString &row) {
            return human.out.contains(QRegularExpression("\n" + row + " +n/a\n"));
        };
        for (const char *row : {"latency median", "latency 95 %", "latency max"})
            QVERIFY2(na(row) == !latency, qPrintable(human.out));
        for (const char *row : {"throughput", "of line rate"})
            QVERIFY2(na(row) == !throughput, qPrintable(human.out));
        QVERIFY2(!human.out.contains(QRegularExpression(" 0\\.0 ms| 0 B/s")),
                 qPrintable(human.out));

        const ZarnelRun json = RunZarnel(args + QStringList{"--json"});
        QVERIFY(json.finished);
        const QJsonObject d = jsonOf(json.out)["directions"].toArray().first().toObject();
        const QJsonObject ms = d["latencyMs"].toObject();
        for (const char *key : {"median", "p95", "max"}) {
            QVERIFY2(ms.contains(key), key);
            QCOMPARE(ms[key].isNull(), !latency);
            QCOMPARE(ms[key].isDouble(), latency);
        }
        for (const char *key : {"bytesPerSecond", "lineShare"}) {
            QVERIFY2(d.contains(key), key);
            QCOMPARE(d[key].isNull(), !throughput);
            QCOMPARE(d[key].isDouble(), throughput);
        }
    }

    // Noise on the sending port never lets the line fall quiet: the wait after the last frame
    // still ends within its cap (a few waits past the last frame's end).
    void noiseDoesNotKeepItWaiting()
    {
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        // Nothing reaches the far modem (another channel), so no frame ends the test early.
        QVERIFY(pair.start(comA, comB, withBd(Bd9600), withBd(Bd9600, 1)));
        pair.a.sim.call([](SimulatedZarnel &m) { m.setNoise(true, 50); });
        QElapsedTimer clock;
        clock.start();
        const ZarnelRun run = RunZarnel({"linktest", "-p", com(comA), "--to", com(comB), "--count",
                                         "3", "--interval", "10", "--wait", "400"},
                                        15000);
        QVERIFY2(run.finished, "still waiting with noise on the line");
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("sent its own data back"), qPrintable(run.err));
        // Five waits of 400 ms after the last frame, and the start-up around them.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    }

    // One list of exit statuses, with every status the tool gives.
    void helpListsEachExitStatusOnce()
    {
        const ZarnelRun run = RunZarnel({"linktest", "--help"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count("Exit status", Qt::CaseInsensitive), 1);
        for (const char *status : {"0", "1", "2", "3", "4", "130"})
            QCOMPARE(run.out.count(QRegularExpression(QStringLiteral("\\n +%1 ").arg(status))), 1);
    }

    // The far modem goes mid-test: a message that names it, exit 3, and the results so far.
    void unpluggedMidTest()
    {
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(Bd9600), withBd(Bd9600)));
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, {"linktest", "-p", com(comA), "--to", com(comB), "--count", "300",
                                   "--flood", "--json"});
        QVERIFY(zarnel.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(
            pair.b.sim.call([](SimulatedZarnel &m) { return m.sentBytes().size(); }) >= 10 * 32,
            10000);
        pair.b.sim.call([](SimulatedZarnel &m) { m.unplug(); });
        QVERIFY(finished.wait(5000));
        QCOMPARE(zarnel.exitCode(), 3);
        const QString err = QString::fromLocal8Bit(zarnel.readAllStandardError());
        QVERIFY2(err.contains(com(comB)) && err.contains("disconnected") &&
                     err.contains("results are those until then"),
                 qPrintable(err));
        const QJsonObject o = jsonOf(QString::fromLocal8Bit(zarnel.readAllStandardOutput()));
        QVERIFY(o["error"].toString().contains(com(comB)));
        const QJsonObject d = o["directions"].toArray().first().toObject();
        QVERIFY(d["delivered"].toInt() >= 10);
        QVERIFY(d["sent"].toInt() < 300);
        QVERIFY(d["delivered"].toInt() <= d["sent"].toInt());
    }

    // Ctrl+C ends the test at once with the results so far.
    void interruptPrintsResultsSoFar()
    {
        Pair pair;
        const int comA = ++m_com;
        const int comB = ++m_com;
        QVERIFY(pair.start(comA, comB, withBd(Bd9600), withBd(Bd9600)));
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH,
                     {"linktest", "-p", com(comA), "--to", com(comB), "--count", "300", "--flood"});
        QVERIFY(zarnel.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(
            pair.b.sim.call([](SimulatedZarnel &m) { return m.sentBytes().size(); }) >= 5 * 32,
            10000);
        ::kill(pid_t(zarnel.processId()), SIGINT);
        QVERIFY(finished.wait(2000));
        QCOMPARE(zarnel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.exitCode(), 130);
        const QString out = QString::fromLocal8Bit(zarnel.readAllStandardOutput());
        const QRegularExpressionMatch sent = QRegularExpression("\\nsent +(\\d+)\\n").match(out);
        const QRegularExpressionMatch delivered =
            QRegularExpression("\\ndelivered +(\\d+)\\n").match(out);
        QVERIFY2(sent.hasMatch() && delivered.hasMatch(), qPrintable(out));
        QVERIFY(delivered.captured(1).toInt() >= 5);
        QVERIFY(sent.captured(1).toInt() < 300);
        QVERIFY(QString::fromLocal8Bit(zarnel.readAllStandardError()).contains("interrupted"));
    }

    // A wrong command line says what is wrong and exits 2 before any port is opened.
    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mention");
        QTest::newRow("no far port") << QStringList{"-p", "COM1"} << "--to names";
        QTest::newRow("same port")
            << QStringList{"-p", "COM1", "--to", "com1"} << "the same port twice";
        QTest::newRow("flood and interval")
            << QStringList{"--to", "COM2", "--flood", "--interval", "5"} << "leave out";
        QTest::newRow("no frames") << QStringList{"--to", "COM2", "--count", "0"} << "--count";
        QTest::newRow("frame too small")
            << QStringList{"--to", "COM2", "--size", "11"} << "from 12 to 1024";
        QTest::newRow("interval not a number")
            << QStringList{"--to", "COM2", "--interval", "soon"} << "--interval";
        QTest::newRow("positional") << QStringList{"--to", "COM2", "now"} << "options only";
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mention);
        const ZarnelRun run = RunZarnel(QStringList{"linktest"} + args);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestZarnelLinkTest)
#include "tst_zarnellinktest.moc"
