#include "modembench.h"
#include "privateruntime.h"

#include <QtTest>

// A simulated Zarnel whose configuration mode understands one line speed only.
class TestSimAnswerSpeed : public QObject
{
    Q_OBJECT

private:
    int m_com = 150; // this program's port numbers: 151 and up

    int nextCom() { return ++m_com; }

    static bool reopenAt(MSComm &tool, int speed)
    {
        (void)tool.setPortOpen(false);
        tool.setSettings(QStringLiteral("%1,N,8,1").arg(speed));
        return tool.setPortOpen(true);
    }

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // Which tool speeds get the status reply, for each way of choosing the modem's speed.
    void answersAtItsSpeedOnly_data()
    {
        QTest::addColumn<int>("answerSpeed");
        QTest::addColumn<int>("bd");
        QTest::addColumn<int>("toolSpeed");
        QTest::addColumn<bool>("answers");
        QTest::newRow("any speed, default") << int(SimulatedZarnel::AnySpeed) << 4 << 38400 << true;
        QTest::newRow("own speed, matching")
            << int(SimulatedZarnel::OwnSpeed) << 5 << 19200 << true;
        QTest::newRow("own speed, other") << int(SimulatedZarnel::OwnSpeed) << 5 << 9600 << false;
        QTest::newRow("given speed, matching") << 115200 << 4 << 115200 << true;
        QTest::newRow("given speed, BD's rate") << 115200 << 4 << 9600 << false;
    }
    void answersAtItsSpeedOnly()
    {
        QFETCH(int, answerSpeed);
        QFETCH(int, bd);
        QFETCH(int, toolSpeed);
        QFETCH(bool, answers);
        ModemBench b;
        b.modem.setSettings({9, bd, 0, 0});
        b.modem.setAnswerSpeed(answerSpeed);
        const QString failure = b.setUp(nextCom(), true, QStringLiteral("%1,N,8,1").arg(toolSpeed));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // Silence is waited for as long as a reply would take at the slowest speed, twice.
        QVERIFY(b.tool.setOutput("L\r"));
        const QByteArray got = b.collect(24, answers ? 3000 : 300);
        QCOMPARE(b.modem.receivedBytes(), QByteArray("L\r"));
        if (answers) {
            QCOMPARE(got, StatusReplyText(b.modem.workingSettings()));
        } else {
            QCOMPARE(got, QByteArray());
            QCOMPARE(b.modem.sentBytes(), QByteArray());
        }
    }

    // What was half heard at the wrong speed does not spoil the next command at the right one.
    void wrongSpeedLeavesNoHalfCommand()
    {
        ModemBench b;
        b.modem.setAnswerSpeed(19200);
        QVERIFY(b.setUp(nextCom(), true, "9600,N,8,1").isEmpty());
        QVERIFY(b.tool.setOutput("CH=A"));
        QVERIFY(WaitOn({&b.modem}, [&] { return b.modem.receivedBytes().size() == 4; }));
        QVERIFY(reopenAt(b.tool, 19200));
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(ZarnelSettings{}));
        QCOMPARE(b.modem.workingSettings().ch, 0);
    }

    // The modem's UART keeps the speed it had at reset: a new BD counts after the next one.
    void ownSpeedFollowsBdAtReset()
    {
        ModemBench b;
        b.modem.setAnswerSpeed(SimulatedZarnel::OwnSpeed);
        QVERIFY(b.setUp(nextCom(), true, "9600,N,8,1").isEmpty());
        QCOMPARE(b.exchange("BD=5\r", 4), QByteArray("OK\r\n"));
        QCOMPARE(b.exchange("Q\r", 4), QByteArray("OK\r\n"));
        QCOMPARE(b.modem.configurationSpeed(), 9600);
        b.modem.reset();
        QCOMPARE(b.modem.configurationSpeed(), 19200);
        QVERIFY(b.tool.setOutput("L\r"));
        QCOMPARE(b.collect(24, 300), QByteArray());
        QVERIFY(reopenAt(b.tool, 19200));
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(ZarnelSettings{9, 5, 0, 0}));
    }

    // What the modem sends while the tool runs at another speed leaves garbled.
    void sendsGarbledAtAnotherSpeed()
    {
        ModemBench b;
        b.modem.setAnswerSpeed(2400);
        QVERIFY(b.setUp(nextCom(), true, "9600,N,8,1").isEmpty());
        b.modem.send("OK");
        QCOMPARE(b.collect(2), QByteArray("\xaa\xa6"));
    }
};

QTEST_GUILESS_MAIN(TestSimAnswerSpeed)
#include "tst_simanswerspeed.moc"
