// Test mode over a real pseudo-terminal, with the simulated Zarnel passing data through (it
// loops back what it hears): single and repeated sends, checked byte by byte on the line.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "privateruntime.h"
#include "streamtextbox.h"
#include "zarnelbench.h"

#include <QLineEdit>

class TestFrmZarnelTest : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void enteringTestMode();
    void lineEndingsOnTheWire_data();
    void lineEndingsOnTheWire();
    void autoSendRepeatsUntilStop();
    void newPeriodDuringARepetition_data();
    void newPeriodDuringARepetition();
    void setReadsThePeriod_data();
    void setReadsThePeriod();
    void clearButtons();
    void ticksWithThePortClosedSendNothing();

private:
    // The writes since the probe's query, as the modem received them.
    QList<LineCommand> writesAfterProbe();
    bool setPeriod(const QString &text);

    std::unique_ptr<ZarnelBench> m_bench;
};

namespace {
const QByteArray Probe("L\r");
} // namespace

void TestFrmZarnelTest::init()
{
    m_bench = std::make_unique<ZarnelBench>();
    const QString error = m_bench->start(false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestFrmZarnelTest::cleanup()
{
    m_bench.reset();
}

QList<LineCommand> TestFrmZarnelTest::writesAfterProbe()
{
    QList<LineCommand> writes = ReceivedCommands(m_bench->log());
    if (!writes.isEmpty() && writes.first().bytes == Probe)
        writes.removeFirst();
    return writes;
}

bool TestFrmZarnelTest::setPeriod(const QString &text)
{
    m_bench->form->txtInterval->setText(text);
    return m_bench->click(m_bench->form->cmdSet);
}

void TestFrmZarnelTest::enteringTestMode()
{
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.open());
    f.txtSend->setText(QStringLiteral("kept"));
    f.txtReceive->setText(QStringLiteral("emptied"));
    f.SetPinOn = 1;

    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY(b.messages.messages.isEmpty());
    QCOMPARE(f.SetPinOn, qint16(0));
    QVERIFY(f.famTransmit->isVisible());
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.cmdTransmit->isEnabled());
    QVERIFY(f.cmdSetting->isEnabled());
    QCOMPARE(f.txtSend->text(), QStringLiteral("kept"));
    // The probe's query, looped back, went to the probe and not to the receive box.
    QTRY_COMPARE(b.received(), Probe);
    QCOMPARE(f.txtReceive->text(), QString());

    // From now on the receive box shows what the modem sends.
    b.sim.call([](SimulatedZarnel &m) { m.send("from the modem\r\n"); });
    QTRY_COMPARE(f.txtReceive->text(), QStringLiteral("from the modem\r\n"));
}

void TestFrmZarnelTest::lineEndingsOnTheWire_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("None") << 0 << "abc" << QByteArray("abc");
    QTest::newRow("CR") << 1 << "abc" << QByteArray("abc\r");
    QTest::newRow("LF") << 2 << "abc" << QByteArray("abc\n");
    QTest::newRow("LF_CR") << 3 << "abc" << QByteArray("abc\n\r");
    QTest::newRow("CR_LF") << 4 << "abc" << QByteArray("abc\r\n");
    QTest::newRow("None with an empty text writes nothing") << 0 << "" << QByteArray();
    QTest::newRow("CR with an empty text") << 1 << "" << QByteArray("\r");
}

void TestFrmZarnelTest::lineEndingsOnTheWire()
{
    QFETCH(int, ending);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());

    if (ending != 0)
        QVERIFY(b.chooseLineEnding(ending));
    QCOMPARE(f.SendWith, qint16(ending));
    f.txtString->setText(text);
    QVERIFY(b.click(f.cmdSend));
    // A marker after it, so that "nothing" is seen on the line as nothing before the marker.
    if (ending != 0)
        QVERIFY(b.chooseLineEnding(0));
    f.txtString->setText(QStringLiteral("!"));
    QVERIFY(b.click(f.cmdSend));

    const QByteArray written = bytes + '!';
    QTRY_COMPARE(b.received(), Probe + written);
    QCOMPARE(f.txtSend->text(), QString::fromLatin1(written));
    QCOMPARE(f.txtSend->selStart(), f.txtSend->length());
    QTRY_COMPARE(f.txtReceive->text(), QString::fromLatin1(written));
}

void TestFrmZarnelTest::autoSendRepeatsUntilStop()
{
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QTRY_COMPARE(b.received(), Probe);

    // Stop before any repetition disables only itself.
    QVERIFY(b.click(f.cmdStop));
    QVERIFY(Stopped(f));

    constexpr int Period = 50;
    QVERIFY(setPeriod(QString::number(Period)));
    QCOMPARE(f.Timer1.interval(), Period);
    QVERIFY(b.chooseLineEnding(1));
    f.txtString->setText(QStringLiteral("tick"));
    f.txtSend->setText(QStringLiteral("emptied at the start"));
    const qint64 startNs = PacedWriter::nowNs();
    QVERIFY(b.click(f.cmdAutoSend));
    QVERIFY(Repeating(f));
    QCOMPARE(f.txtSend->text(), QString());
    QCOMPARE(f.SendData, QStringLiteral("tick\r"));

    // Changes now wait for the next start.
    f.txtString->setText(QStringLiteral("changed"));
    QVERIFY(b.chooseLineEnding(4));
    QTRY_VERIFY_WITH_TIMEOUT(writesAfterProbe().size() >= 5, 10000);
    QVERIFY(b.click(f.cmdStop));
    QVERIFY(Stopped(f));

    // Nothing after Stop, over several periods.
    const QByteArray atStop = b.received();
    QTest::qWait(4 * Period);
    QCOMPARE(b.received(), atStop);

    const QList<LineCommand> writes = writesAfterProbe();
    QByteArray all;
    for (int k = 0; k < writes.size(); ++k) {
        QCOMPARE(writes[k].bytes, QByteArray("tick\r"));
        // Tick k comes no sooner than k periods after the start; only late is possible.
        const qint64 sinceStart = Ms(writes[k].firstNs - startNs);
        QVERIFY2(sinceStart >= (k + 1) * Period - 2,
                 qPrintable(QStringLiteral("write %1 at %2 ms").arg(k + 1).arg(sinceStart)));
        all += writes[k].bytes;
    }
    // The echo holds exactly what was written.
    QCOMPARE(f.txtSend->text(), QString::fromLatin1(all));
    QTRY_COMPARE(f.txtReceive->text(), QString::fromLatin1(all));
}

void TestFrmZarnelTest::newPeriodDuringARepetition_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("newMs");

    QTest::newRow("longer period") << 50 << 400;
    QTest::newRow("shorter period applies at once") << 5000 << 50;
    // A period of 0 would never tick while looking as if it repeated.
    QTest::newRow("period 0 is refused, the repetition goes on") << 50 << 0;
}

void TestFrmZarnelTest::newPeriodDuringARepetition()
{
    QFETCH(int, firstMs);
    QFETCH(int, newMs);
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QVERIFY(setPeriod(QString::number(firstMs)));
    QVERIFY(b.chooseLineEnding(1)); // one write per CR in the modem's log
    f.txtString->setText(QStringLiteral("p"));
    QVERIFY(b.click(f.cmdAutoSend));
    if (firstMs < 1000)
        QTRY_VERIFY_WITH_TIMEOUT(writesAfterProbe().size() >= 2, 10000);

    const qint64 setNs = PacedWriter::nowNs();
    QVERIFY(setPeriod(QString::number(newMs)));
    const bool refused = newMs == 0;
    QCOMPARE(f.Timer1.interval(), refused ? firstMs : newMs);
    QVERIFY(Repeating(f));
    // A tick written just before the new period may reach the modem just after it.
    const auto writesSinceSet = [&] {
        QList<LineCommand> later;
        for (const LineCommand &w : writesAfterProbe()) {
            if (Ms(w.firstNs - setNs) > 20)
                later << w;
        }
        return later;
    };
    QTRY_VERIFY_WITH_TIMEOUT(writesSinceSet().size() >= 2, 3000);
    if (!refused) {
        // Sooner than the old period would allow, where that was long.
        const QList<LineCommand> later = writesSinceSet();
        const qint64 first = Ms(later[0].firstNs - setNs);
        QVERIFY2(first >= newMs - 2, qPrintable(QString::number(first)));
    }
    QVERIFY(Repeating(f));
    QCOMPARE(b.messages.messages,
             refused ? QStringList{QStringLiteral(
                           "The interval must be a number of milliseconds from 1 to 32767.")}
                     : QStringList());

    QVERIFY(b.click(f.cmdStop));
    // The echo holds exactly what was written.
    QTRY_COMPARE(b.received(), Probe + f.txtSend->text().toLatin1());
}

void TestFrmZarnelTest::setReadsThePeriod_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period"); // -1: refused, the previous period stays

    QTest::newRow("whole number") << "250" << 250;
    QTest::newRow("blanks around") << "  250 " << 250;
    QTest::newRow("zero: a period that never ticks") << "0" << -1;
    QTest::newRow("rounds down to zero") << "0.4" << -1;
    QTest::newRow("smallest") << "1" << 1;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("fraction below a half") << "1000.4" << 1000;
    QTest::newRow("a half rounds away from zero") << "2.5" << 3;
    QTest::newRow("leading point") << ".5" << 1;
    QTest::newRow("small negative rounds to zero") << "-0.4" << -1;
    QTest::newRow("rounds above the largest") << "32767.5" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("too large") << "40000" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("not a number") << "abc" << -1;
    QTest::newRow("number with a unit") << "12ms" << -1;
    QTest::newRow("exponent") << "1e3" << -1;
    QTest::newRow("decimal comma") << "1,5" << -1;
}

void TestFrmZarnelTest::setReadsThePeriod()
{
    QFETCH(QString, text);
    QFETCH(int, period);
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QVERIFY(setPeriod(QStringLiteral("700")));
    QCOMPARE(f.Timer1.interval(), 700);

    QVERIFY(setPeriod(text));
    QCOMPARE(f.Timer1.interval(), period < 0 ? 700 : period);
    const QStringList refused{
        QStringLiteral("The interval must be a number of milliseconds from 1 to 32767.")};
    QCOMPARE(b.messages.messages, period < 0 ? refused : QStringList());
    QCOMPARE(f.txtInterval->text(), text);
    QVERIFY(!f.Timer1.enabled());
}

void TestFrmZarnelTest::clearButtons()
{
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    f.txtString->setText(QStringLiteral("one"));
    QVERIFY(b.click(f.cmdSend));
    QTRY_COMPARE(f.txtReceive->text(), QStringLiteral("one"));
    QCOMPARE(f.txtSend->text(), QStringLiteral("one"));

    QVERIFY(b.click(f.cmdClearSend));
    QCOMPARE(f.txtSend->text(), QString());
    QCOMPARE(f.txtReceive->text(), QStringLiteral("one"));
    QVERIFY(b.click(f.Command1));
    QCOMPARE(f.txtReceive->text(), QString());

    // Both boxes go on from empty.
    f.txtString->setText(QStringLiteral("two"));
    QVERIFY(b.click(f.cmdSend));
    QCOMPARE(f.txtSend->text(), QStringLiteral("two"));
    QTRY_COMPARE(f.txtReceive->text(), QStringLiteral("two"));
    QTRY_COMPARE(b.received(), Probe + "onetwo");
}

void TestFrmZarnelTest::ticksWithThePortClosedSendNothing()
{
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QVERIFY(setPeriod(QStringLiteral("40")));
    QVERIFY(b.chooseLineEnding(1));
    f.txtString->setText(QStringLiteral("t"));
    QVERIFY(b.click(f.cmdAutoSend));
    QTRY_VERIFY_WITH_TIMEOUT(writesAfterProbe().size() >= 2, 10000);

    // Close leaves the repetition running; its ticks meet a closed port.
    QVERIFY(b.click(f.cmdClose));
    const QString echoAtClose = f.txtSend->text();
    QSignalSpy ticks(&f.Timer1, &VbTimer::Timer);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    QCOMPARE(f.txtSend->text(), echoAtClose);
    QVERIFY(b.messages.messages.isEmpty());
    QVERIFY(f.Timer1.enabled());

    // Opened again, the repetition still writes nothing while the test frame is hidden...
    const int writesAtClose = int(writesAfterProbe().size());
    QVERIFY(b.open());
    ticks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    QCOMPARE(writesAfterProbe().size(), writesAtClose);
    QVERIFY(Repeating(f));

    // ...and writes again once test mode is entered again (after a second probe).
    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(f.famTransmit->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(writesAfterProbe().size() >= writesAtClose + 3, 10000);
    QVERIFY(b.click(f.cmdClose));

    // The echo holds exactly what was written, the ticks at the closed port left out.
    const QByteArray echo = f.txtSend->text().toLatin1();
    QTRY_COMPARE(b.received(),
                 Probe + echo.left(echoAtClose.size()) + Probe + echo.mid(echoAtClose.size()));
    QCOMPARE(echo.count("t\r") * 2, echo.size());
    QVERIFY(b.messages.messages.isEmpty());
}

QTEST_MAIN(TestFrmZarnelTest)
#include "tst_frmzarnel_test.moc"
