/*
 * Tests ZarnelScan against a simulated modem. The tests cover a full scan where the line maker
 * swaps in a line that refuses one speed, the order ScanOrder tries speeds in, and probePort
 * keeping to a time budget on one port. RefusingLine wraps SerialLine, so every other speed still
 * opens the simulator's pseudo-terminal.
 */
#include "privateruntime.h"
#include "serialline.h"
#include "simmodem.h"
#include "zarnelscan.h"

#include <QtTest>

namespace {
// A serial line whose device refuses one speed, as some adapters refuse rates they cannot
// make; every other speed opens the real pseudo-terminal.
class RefusingLine : public SerialLine
{
public:
    explicit RefusingLine(qint32 refused) : m_refused(refused) {}

    // m_refusedNow is set on every open, so openError() and errorString() describe only the latest
    // attempt.
    bool open(const QString &name, const LineSettings &settings) override
    {
        m_refusedNow = settings.baudRate == m_refused;
        return !m_refusedNow && SerialLine::open(name, settings);
    }
    OpenError openError() const override
    {
        // Unsupported is what lets the scan pass over the speed instead of treating the port as
        // failed.
        return m_refusedNow ? OpenError::Unsupported : SerialLine::openError();
    }
    QString errorString() const override
    {
        return m_refusedNow ? QStringLiteral("the device refuses %1 baud").arg(m_refused)
                            : SerialLine::errorString();
    }

private:
    qint32 m_refused;
    bool m_refusedNow = false;
};
} // namespace

class TestZarnelScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // A speed the device refuses is passed over; the search goes on at the next speed.
    void refusedSpeedIsPassedOver()
    {
        SimModem modem;
        modem.sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(19200); });
        QVERIFY(modem.start(901)); // this program's port number
        ZarnelScan scan;
        // Every port the scan opens gets its line from this maker, so each one refuses 9600.
        scan.setLineMaker([](const QString &) { return std::make_unique<RefusingLine>(9600); });
        const QList<PortScanResult> results = scan.run({modem.device()}, {9600, 4800, 19200});
        QCOMPARE(results.size(), 1);
        const PortScanResult &r = results.first();
        QVERIFY2(r.outcome == ZarnelSession::Outcome::Ok, qPrintable(r.message));
        QCOMPARE(r.speed, 19200);
        // The refused 9600 is not listed in tried; 4800 was tried without an answer before 19200
        // succeeded.
        QCOMPARE(r.tried, (QList<qint32>{4800, 19200}));
    }

    // From the likely speed outward, the faster neighbour first.
    void scanOrderStartsAtTheLikelySpeed_data()
    {
        QTest::addColumn<QList<qint32>>("speeds");
        QTest::addColumn<qint32>("likely");
        QTest::addColumn<QList<qint32>>("order");
        const QList<qint32> pc{2400, 4800, 9600, 19200, 38400, 57600, 115200};
        // Traced from 9600: 19200 faster, then 4800, 38400, 2400, 57600; once the slower side runs
        // out, 115200 follows.
        QTest::newRow("9600") << pc << 9600
                              << QList<qint32>{9600, 19200, 4800, 38400, 2400, 57600, 115200};
        QTest::newRow("2400, the slowest")
            << pc << 2400 << QList<qint32>{2400, 4800, 9600, 19200, 38400, 57600, 115200};
        QTest::newRow("115200, the fastest")
            << pc << 115200 << QList<qint32>{115200, 57600, 38400, 19200, 9600, 4800, 2400};
        // The list is unsorted; 2400 is 7200 from 9600 and 19200 is 9600 away, so 2400 comes
        // first.
        QTest::newRow("not in the list: the nearest")
            << QList<qint32>{57600, 2400, 19200} << 9600 << QList<qint32>{2400, 19200, 57600};
        // A repeated speed is tried once.
        QTest::newRow("repeated") << QList<qint32>{4800, 4800, 9600} << 9600
                                  << QList<qint32>{9600, 4800};
    }
    void scanOrderStartsAtTheLikelySpeed()
    {
        QFETCH(QList<qint32>, speeds);
        QFETCH(qint32, likely);
        QFETCH(QList<qint32>, order);
        QCOMPARE(ScanOrder(speeds, likely), order);
    }

    // One port on the calling thread within a budget: a speed whose probe no longer fits is
    // passed over, a faster one after it still tried; whether anything came back at all.
    void probePortKeepsToItsBudget_data()
    {
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<QList<qint32>>("speeds");
        QTest::addColumn<QList<qint32>>("tried");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("heard");
        // 2400: 175 ms, 4800: 125 ms, 115200: 77 ms.
        const QList<qint32> all{2400, 4800, 115200};
        QTest::newRow("all fit, found at 115200")
            << true << "none" << 1000 << all << all << true << true;
        // A silent modem gives neither a find nor anything heard.
        QTest::newRow("silent") << true << "silent" << 1000 << all << all << false << false;
        // 2400 needs 175 ms, more than the 150 ms budget, so it is left out of tried; 115200 needs
        // 77 ms and is still tried.
        QTest::newRow("2400 does not fit, 115200 after it does")
            << true << "none" << 150 << QList<qint32>{2400, 115200} << QList<qint32>{115200} << true
            << true;
        // An unwired modem passes the query back, so something is heard at every speed but nothing
        // is found.
        QTest::newRow("data passes through")
            << false << "none" << 1000 << all << all << false << true;
    }
    void probePortKeepsToItsBudget()
    {
        QFETCH(bool, wired);
        QFETCH(QString, fault);
        QFETCH(int, budgetMs);
        QFETCH(QList<qint32>, speeds);
        QFETCH(QList<qint32>, tried);
        QFETCH(bool, found);
        QFETCH(bool, heard);
        SimModem modem;
        modem.sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(115200); });
        QVERIFY(modem.start(902, wired, {}, fault));
        ZarnelScan scan;
        const PortScanResult r =
            scan.probePort(QStringLiteral("COM902"), modem.device(), speeds, budgetMs);
        QCOMPARE(r.tried, tried);
        QCOMPARE(r.outcome == ZarnelSession::Outcome::Ok, found);
        QCOMPARE(r.speed, found ? 115200 : 0);
        QCOMPARE(r.heard, heard);
    }
};

QTEST_GUILESS_MAIN(TestZarnelScan)
#include "tst_zarnelscan.moc"
