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

    bool open(const QString &name, const LineSettings &settings) override
    {
        m_refusedNow = settings.baudRate == m_refused;
        return !m_refusedNow && SerialLine::open(name, settings);
    }
    OpenError openError() const override
    {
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
        scan.setLineMaker([](const QString &) { return std::make_unique<RefusingLine>(9600); });
        const QList<PortScanResult> results = scan.run({modem.device()}, {9600, 4800, 19200});
        QCOMPARE(results.size(), 1);
        const PortScanResult &r = results.first();
        QVERIFY2(r.outcome == ZarnelSession::Outcome::Ok, qPrintable(r.message));
        QCOMPARE(r.speed, 19200);
        QCOMPARE(r.tried, (QList<qint32>{4800, 19200}));
    }
};

QTEST_GUILESS_MAIN(TestZarnelScan)
#include "tst_zarnelscan.moc"
