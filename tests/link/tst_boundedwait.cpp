// The one bounded wait: it ends on each of its causes, each as soon as its signal comes, and
// a cause found before the deadline wins over the deadline.

#include "boundedwait.h"

#include <QElapsedTimer>
#include <QtTest>

class TestBoundedWait : public QObject
{
    Q_OBJECT

private slots:
    void endsOnEachCause_data()
    {
        QTest::addColumn<QString>("cause"); // what the signal sets, 20 ms into the wait
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<BoundedWait::End>("expected");

        QTest::newRow("done") << "done" << 5000 << BoundedWait::End::Done;
        QTest::newRow("ended") << "ended" << 5000 << BoundedWait::End::Ended;
        QTest::newRow("stop") << "stop" << 5000 << BoundedWait::End::Interrupted;
        QTest::newRow("stop wins over ended and done")
            << "all" << 5000 << BoundedWait::End::Interrupted;
        QTest::newRow("ended wins over done") << "ended+done" << 5000 << BoundedWait::End::Ended;
        QTest::newRow("nothing: the deadline") << "none" << 60 << BoundedWait::End::TimedOut;
    }
    void endsOnEachCause()
    {
        QFETCH(QString, cause);
        QFETCH(int, waitMs);
        QFETCH(BoundedWait::End, expected);

        bool done = false;
        bool ended = false;
        bool stop = false;
        QTimer signal;
        signal.setSingleShot(true);
        connect(&signal, &QTimer::timeout, this, [&] {
            done = cause == "done" || cause == "all" || cause == "ended+done";
            ended = cause == "ended" || cause == "all" || cause == "ended+done";
            stop = cause == "stop" || cause == "all";
        });
        BoundedWait wait;
        wait.wakeOn(&signal, &QTimer::timeout);
        signal.start(20);
        QElapsedTimer clock;
        clock.start();
        const BoundedWait::End how = wait.until(
            waitMs, [&] { return done; }, [&] { return ended; }, &stop);
        QCOMPARE(how, expected);
        if (expected == BoundedWait::End::TimedOut)
            QVERIFY2(clock.elapsed() >= waitMs - 1, qPrintable(QString::number(clock.elapsed())));
        else
            QVERIFY2(clock.elapsed() < waitMs / 2, qPrintable(QString::number(clock.elapsed())));
    }

    // What holds already ends the wait without entering the event loop, and a deadline of
    // 0 still looks once.
    void conditionAlreadyMet()
    {
        BoundedWait wait;
        QCOMPARE(wait.until(0, [] { return true; }), BoundedWait::End::Done);
        QCOMPARE(wait.until(-5, [] { return false; }), BoundedWait::End::TimedOut);
    }

    // A signal that it was not told of does not wake it: what that signal made true is seen
    // only when the deadline wakes it, and then it counts (conditions before the deadline).
    void otherSignalsDoNotWake()
    {
        bool done = false;
        QTimer unrelated;
        unrelated.setSingleShot(true);
        connect(&unrelated, &QTimer::timeout, this, [&] { done = true; });
        BoundedWait wait;
        unrelated.start(10);
        QElapsedTimer clock;
        clock.start();
        const BoundedWait::End how = wait.until(150, [&] { return done; });
        QCOMPARE(how, BoundedWait::End::Done);
        QVERIFY(clock.elapsed() >= 149);
    }

    // One wait serves several calls, each with its own deadline.
    void reusable()
    {
        BoundedWait wait;
        QCOMPARE(wait.until(10, [] { return false; }), BoundedWait::End::TimedOut);
        int looks = 0;
        QTimer tick;
        wait.wakeOn(&tick, &QTimer::timeout);
        tick.start(5);
        QCOMPARE(wait.until(5000, [&] { return ++looks >= 3; }), BoundedWait::End::Done);
        QCOMPARE(looks, 3);
    }
};

QTEST_GUILESS_MAIN(TestBoundedWait)
#include "tst_boundedwait.moc"
