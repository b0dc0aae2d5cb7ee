#include "signalbridge.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class TestSignalBridge : public QObject
{
    Q_OBJECT

private slots:
    // Each signal that ends a program arrives as a Qt signal, through the event loop.
    void signalArrives_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalArrives()
    {
        QFETCH(int, number);
        SignalBridge bridge;
        QVERIFY(bridge.isValid());
        QSignalSpy spy(&bridge, &SignalBridge::signalled);
        QVERIFY(!bridge.received());
        QCOMPARE(::raise(number), 0);
        QVERIFY(spy.isEmpty()); // delivered by the event loop, not inside the handler
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), number);
        QVERIFY(bridge.received());
    }

    // Signals that arrive before the event loop looks are one signalled(), with the first.
    void signalsTogetherAreOne()
    {
        SignalBridge bridge;
        QVERIFY(bridge.isValid());
        QSignalSpy spy(&bridge, &SignalBridge::signalled);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGINT), 0);
        QVERIFY(spy.wait(5000));
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
    }

    // The handlers are the process's: a second bridge holds none and leaves the first working;
    // once the first is gone, a new one works again.
    void oneBridgeAtATime()
    {
        {
            SignalBridge first;
            QVERIFY(first.isValid());
            SignalBridge second;
            QVERIFY(!second.isValid());
            QSignalSpy spy(&first, &SignalBridge::signalled);
            QCOMPARE(::raise(SIGHUP), 0);
            QVERIFY(spy.wait(5000));
        }
        SignalBridge again;
        QVERIFY(again.isValid());
        QSignalSpy spy(&again, &SignalBridge::signalled);
        QCOMPARE(::raise(SIGINT), 0);
        QVERIFY(spy.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestSignalBridge)
#include "tst_signalbridge.moc"
