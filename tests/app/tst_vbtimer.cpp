// The form's timer: Interval 0 gives no ticks, a new Interval applies at once.

#include <QtTest>

#include "vbtimer.h"

class TestVbTimer : public QObject
{
    Q_OBJECT

private slots:
    void ticksOnlyWhileEnabledWithAnInterval_data();
    void ticksOnlyWhileEnabledWithAnInterval();
    void newIntervalAppliesAtOnce();
    void disablingStopsTicks();
};

void TestVbTimer::ticksOnlyWhileEnabledWithAnInterval_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ticks");
    QTest::newRow("enabled, 20 ms") << true << 20 << true;
    QTest::newRow("enabled, interval 0") << true << 0 << false;
    QTest::newRow("enabled, negative interval") << true << -5 << false;
    QTest::newRow("disabled, 20 ms") << false << 20 << false;
}

void TestVbTimer::ticksOnlyWhileEnabledWithAnInterval()
{
    QFETCH(bool, enabled);
    QFETCH(int, interval);
    QFETCH(bool, ticks);
    VbTimer timer;
    QSignalSpy tick(&timer, &VbTimer::Timer);
    timer.setInterval(interval);
    timer.setEnabled(enabled);
    QCOMPARE(timer.enabled(), enabled);
    QCOMPARE(timer.interval(), qMax(interval, 0));
    QCOMPARE(timer.isTicking(), ticks);
    if (ticks) {
        QVERIFY(tick.wait(2000));
    } else {
        // Nothing to wait for: the absence of a tick over ten would-be periods.
        QTest::qWait(200);
        QCOMPARE(tick.count(), 0);
    }
}

void TestVbTimer::newIntervalAppliesAtOnce()
{
    VbTimer timer;
    QSignalSpy tick(&timer, &VbTimer::Timer);
    timer.setInterval(60000);
    timer.setEnabled(true);
    timer.setInterval(30); // does not wait for the minute to run out
    QVERIFY(tick.wait(5000));
    QVERIFY(timer.enabled());

    timer.setInterval(0); // running, but no more ticks
    tick.clear();
    QTest::qWait(200);
    QCOMPARE(tick.count(), 0);
    QVERIFY(timer.enabled());
}

void TestVbTimer::disablingStopsTicks()
{
    VbTimer timer;
    QSignalSpy tick(&timer, &VbTimer::Timer);
    timer.setInterval(20);
    timer.setEnabled(true);
    QVERIFY(tick.wait(2000));
    timer.setEnabled(false);
    tick.clear();
    QTest::qWait(200);
    QCOMPARE(tick.count(), 0);
}

QTEST_GUILESS_MAIN(TestVbTimer)
#include "tst_vbtimer.moc"
