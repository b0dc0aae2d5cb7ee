// How an exchange with the modem holds the window: the buttons it locks and gives back, the
// bounded wait for a status reply, and a wait that ends when the port or the window goes.
// Over a real pseudo-terminal, with the simulated Zarnel on the other end.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "privateruntime.h"
#include "processortimer.h"
#include "zarnelbench.h"

class TestFrmZarnelExchange : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void buttonsAreLockedForTheExchange_data();
    void buttonsAreLockedForTheExchange();
    void statusWaitIsBounded_data();
    void statusWaitIsBounded();
    void statusWaitEndsWhenThePortOrWindowGoes_data();
    void statusWaitEndsWhenThePortOrWindowGoes();

private:
    std::unique_ptr<ZarnelBench> m_bench;
};

namespace {
const QString StartUp = QStringLiteral("FM=9,BD=4,CH=0,PN=0");
const QString Other = QStringLiteral("FM=D,BD=8,CH=5,PN=A");

// Enabled states of cmdDiag, cmdSetMode, cmdSetBD, cmdSetCH, cmdSetPN, cmdSave_Exit (all
// enabled unless locked), then cmdSetting and cmdTransmit.
QList<bool> Buttons(bool setting, bool transmit)
{
    return {true, true, true, true, true, true, setting, transmit};
}
const QList<bool> AllLocked(8, false);
} // namespace

void TestFrmZarnelExchange::init()
{
    m_bench = std::make_unique<ZarnelBench>();
}

void TestFrmZarnelExchange::cleanup()
{
    const bool unloaded = m_bench->form && m_bench->form->unloading();
    m_bench.reset();
    if (unloaded)
        RecoverFromUnload();
}

void TestFrmZarnelExchange::buttonsAreLockedForTheExchange_data()
{
    QTest::addColumn<QString>("mode");     // "setting" or "test": where the exchange starts
    QTest::addColumn<bool>("rewire");      // modem into configuration mode after entering it
    QTest::addColumn<QString>("button");   // what starts the exchange
    QTest::addColumn<int>("waitsOnQuery"); // the status query whose answer it waits for
    QTest::addColumn<bool>("closeMidway"); // Close while it waits
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QList<bool>>("after");
    QTest::addColumn<bool>("settingShown");

    QTest::newRow("Read Status") << "setting" << false << "cmdDiag" << 1 << false << ""
                                 << Buttons(false, true) << true;
    QTest::newRow("Set CH") << "setting" << false << "cmdSetCH" << 1 << false << ""
                            << Buttons(false, true) << true;
    QTest::newRow("Set the Zarnel from test mode")
        << "test" << true << "cmdSetting" << 2 << false << "" << Buttons(false, true) << true;
    QTest::newRow("Set the Zarnel from test mode, modem not in configuration mode")
        << "test" << false << "cmdSetting" << 0 << false << "frmSettingErr" << Buttons(true, true)
        << false;
    QTest::newRow("Test the Zarnel from setting mode, modem in configuration mode")
        << "setting" << false << "cmdTransmit" << 0 << false << "frmTransmitErr"
        << Buttons(true, true) << false;
    QTest::newRow("Close during Read Status")
        << "setting" << false << "cmdDiag" << 1 << true << "" << Buttons(true, true) << false;
}

void TestFrmZarnelExchange::buttonsAreLockedForTheExchange()
{
    QFETCH(QString, mode);
    QFETCH(bool, rewire);
    QFETCH(QString, button);
    QFETCH(int, waitsOnQuery);
    QFETCH(bool, closeMidway);
    QFETCH(QString, dialog);
    QFETCH(QList<bool>, after);
    QFETCH(bool, settingShown);
    ZarnelBench &b = *m_bench;
    const bool setting = mode == QLatin1String("setting");
    const QString error = b.start(setting);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(setting ? b.enterSettingMode() : b.enterTestMode());
    QCOMPARE(b.lockableButtons(), setting ? Buttons(false, true) : Buttons(true, false));
    if (rewire) {
        b.sim.call([](SimulatedZarnel &m) {
            m.setWired(true);
            m.reset();
        });
    }

    // What the buttons show while the exchange waits: for a reply slowed down to be sure
    // of the wait, or with a wiring dialog up.
    QList<bool> during;
    std::unique_ptr<OnStatusQuery> onQuery;
    if (waitsOnQuery > 0) {
        b.delayStatusAnswers(waitsOnQuery, 300);
        onQuery = std::make_unique<OnStatusQuery>(b.sim.engine(), waitsOnQuery, [&] {
            during = b.lockableButtons();
            if (closeMidway)
                QVERIFY(b.click(f.cmdClose));
        });
    } else {
        b.dialogs.onShown = [&] { during = b.lockableButtons(); };
    }
    QVERIFY(b.click(f.findChild<PictureButton *>(button)));

    QCOMPARE(during, AllLocked);
    QCOMPARE(b.dialogs.shown, dialog.isEmpty() ? QStringList() : QStringList{dialog});
    QCOMPARE(b.lockableButtons(), after);
    QCOMPARE(f.famSetting->isVisible(), settingShown);
    QVERIFY(!f.famTransmit->isVisible());
    QCOMPARE(f.MSComm1.portOpen(), !closeMidway);
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
}

void TestFrmZarnelExchange::statusWaitIsBounded_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("boundMs"); // one second plus three line times of 24 characters

    QTest::newRow("no answer at 9600") << "9600"
                                       << "silent" << 1075;
    QTest::newRow("reply without an end at 9600") << "9600"
                                                  << "incomplete" << 1075;
    QTest::newRow("reply without an end at 19200") << "19200"
                                                   << "incomplete" << 1038;
    QTest::newRow("reply without an end at 115200") << "115200"
                                                    << "incomplete" << 1007;
}

void TestFrmZarnelExchange::statusWaitIsBounded()
{
    QFETCH(QString, baud);
    QFETCH(QString, fault);
    QFETCH(int, boundMs);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode(baud));
    const QString statusBefore = f.StatusReply;
    b.setModem(Other, fault);

    QElapsedTimer clock;
    clock.start();
    // The window's thread only: the modem has its own.
    const ProcessorTimer windowProcessor(ProcessorTimer::Thread);
    QVERIFY(b.click(f.cmdDiag));
    const qint64 elapsed = clock.elapsed();
    const qint64 processor = windowProcessor.elapsedMs();

    QCOMPARE(b.messages.messages,
             QStringList{QStringLiteral("The Zarnel sent no complete status reply within %1 ms."
                                        "\r\nThe lists are unchanged.")
                             .arg(boundMs)});
    // The 20 ms drain, then the wait; a busy machine may add to it, never take away.
    QVERIFY2(elapsed >= boundMs + 20 && elapsed < boundMs + 2000,
             qPrintable(QString::number(elapsed)));
    // The wait sleeps until something happens: a polling one would use the whole second.
    QVERIFY2(
        processor < 300,
        qPrintable(QStringLiteral("%1 ms of processor time in %2 ms").arg(processor).arg(elapsed)));
    QCOMPARE(b.settingLists(), ListsFor(StartUp));
    QCOMPARE(f.StatusReply, statusBefore);
    QCOMPARE(b.lockableButtons(), Buttons(false, true));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rL\r"));
}

void TestFrmZarnelExchange::statusWaitEndsWhenThePortOrWindowGoes_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message"); // the start of the one message expected
    QTest::addColumn<bool>("settingShown");
    QTest::addColumn<QList<bool>>("after");

    QTest::newRow("Close") << "close"
                           << "" << false << Buttons(true, true);
    QTest::newRow("device unplugged") << "unplug"
                                      << "COM4" << true << Buttons(false, true);
    QTest::newRow("Exit Program") << "exit"
                                  << "" << false << QList<bool>();
}

void TestFrmZarnelExchange::statusWaitEndsWhenThePortOrWindowGoes()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    QFETCH(bool, settingShown);
    QFETCH(QList<bool>, after);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode());
    const QString statusBefore = f.StatusReply;
    b.setModem(Other, QStringLiteral("silent"));

    QElapsedTimer clock;
    qint64 goneAt = -1;
    OnStatusQuery onQuery(b.sim.engine(), 1, [&] {
        goneAt = clock.elapsed();
        if (what == QLatin1String("close"))
            QVERIFY(b.click(f.cmdClose));
        else if (what == QLatin1String("exit"))
            QVERIFY(b.click(f.cmdExit));
        else
            b.sim.call([](SimulatedZarnel &m) { m.unplug(); });
    });
    clock.start();
    QVERIFY(b.click(f.cmdDiag));
    const qint64 returnedAt = clock.elapsed();

    QVERIFY2(goneAt >= 0, "the status query never reached the modem");
    // Far below the bound of 1075 ms: the wait ends with the port or the window.
    QVERIFY2(returnedAt - goneAt < 500,
             qPrintable(QStringLiteral("returned %1 ms after").arg(returnedAt - goneAt)));
    QVERIFY(!f.MSComm1.portOpen());
    QCOMPARE(f.StatusReply, statusBefore);
    QCOMPARE(b.settingLists(), ListsFor(StartUp));
    if (what == QLatin1String("exit")) {
        QVERIFY(f.unloading());
        QVERIFY(b.messages.messages.isEmpty());
        return;
    }
    if (message.isEmpty()) {
        QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    } else {
        QCOMPARE(b.messages.messages.size(), 1);
        QVERIFY2(b.messages.messages[0].startsWith(message), qPrintable(b.messages.messages[0]));
    }
    QCOMPARE(f.famSetting->isVisible(), settingShown);
    QCOMPARE(b.lockableButtons(), after);
}

QTEST_MAIN(TestFrmZarnelExchange)
#include "tst_frmzarnel_exchange.moc"
