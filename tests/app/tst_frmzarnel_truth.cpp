// What the window says when the line or the modem does not behave, over a real
// pseudo-terminal with the simulated Zarnel on the other end: repetitions kept out of
// configuration exchanges, the probe on slow lines, text the line cannot carry, a closed or
// lost port, a write the device refuses, and a setting the modem does not take.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "configprotocol.h"
#include "formtesting.h"
#include "lineendings.h"
#include "privateruntime.h"
#include "streamtextbox.h"
#include "zarnelbench.h"

#include <QElapsedTimer>
#include <QLineEdit>

class TestFrmZarnelTruth : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void repetitionStaysOutOfConfigurationMode_data();
    void repetitionStaysOutOfConfigurationMode();
    void probeWaitsForTheRestOnSlowLines_data();
    void probeWaitsForTheRestOnSlowLines();
    void textBeyondLatin1IsRefused_data();
    void textBeyondLatin1IsRefused();
    void buttonsAfterALostPortSaySo_data();
    void buttonsAfterALostPortSaySo();
    void lossWhileAWriteWaitsIsToldOnce_data();
    void lossWhileAWriteWaitsIsToldOnce();
    void closeDuringTheSlowProbe_data();
    void closeDuringTheSlowProbe();
    void sendIsLockedDuringTheSlowProbe_data();
    void sendIsLockedDuringTheSlowProbe();
    void refusedWriteStopsTheRepetitionOnce();
    void refusedWriteEndsAnExchangeWithOneMessage();
    void settingNotTakenIsNamed_data();
    void settingNotTakenIsNamed();

private:
    std::unique_ptr<ZarnelBench> m_bench;
};

namespace {
// Where the probe is not the subject, a line whose 24-character reply takes 2 ms leaves the
// probe's 50 ms to a busy machine.
const QString FastLine = QStringLiteral("115200");

const QString PortNotOpen = QStringLiteral("COM port not open.\r\nPlease open COM port.");
const QString Saved = QStringLiteral("The Zarnel saved its settings and left configuration "
                                     "mode.\r\nRemove the SET wire and reset the Zarnel.");

// No repetition runs, and Send and auto-send can be pressed.
bool SendFree(const frmZarnel &f)
{
    return !f.Timer1.enabled() && f.cmdSend->isEnabled() && f.cmdAutoSend->isEnabled();
}
} // namespace

void TestFrmZarnelTruth::init()
{
    m_bench = std::make_unique<ZarnelBench>();
}

void TestFrmZarnelTruth::cleanup()
{
    m_bench.reset();
}

// A repetition started in test mode goes on while the technician configures the modem, but
// nothing of it reaches the line until the test frame shows again. What it wrote between the
// reset into configuration mode and the click does not spoil the probe: text without a final
// CR waits in the modem, and the failed probe is asked once more. At 2400 baud the probe waits
// for the rest of its reply in the event loop, where ticks come.
void TestFrmZarnelTruth::repetitionStaysOutOfConfigurationMode_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("askedAgain");
    // The modem's own rate, the fastest it has: the probe's reply takes 4 ms, and what passes
    // through is not garbled by a speed mismatch.
    const QString own = QStringLiteral("57600");
    QTest::newRow("57600, no line ending") << own << "20" << 0 << true;
    QTest::newRow("57600, CR") << own << "20" << 1 << false;
    QTest::newRow("57600, LF") << own << "20" << 2 << true;
    QTest::newRow("57600, LF CR") << own << "20" << 3 << false;
    QTest::newRow("57600, CR LF") << own << "20" << 4 << false;
    // Each "String" CR takes 29 ms on the line, its "ERR" 21 ms: a period they both fit in.
    QTest::newRow("2400, CR") << "2400"
                              << "50" << 1 << false;
}

void TestFrmZarnelTruth::repetitionStaysOutOfConfigurationMode()
{
    QFETCH(QString, baud);
    QFETCH(QString, interval);
    QFETCH(int, ending);
    QFETCH(bool, askedAgain);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    b.setModem(QStringLiteral("FM=9,BD=7,CH=0,PN=0"));
    QVERIFY(b.open(baud));
    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(f.famTransmit->isVisible());
    f.txtInterval->setText(interval);
    QVERIFY(b.click(f.cmdSet));
    QVERIFY(b.chooseLineEnding(ending));
    f.txtString->setText(QStringLiteral("String"));
    const QByteArray text = QByteArray("String") + zarnel::LineEndings.at(size_t(ending)).text;
    QVERIFY(b.click(f.cmdAutoSend));
    QTRY_VERIFY_WITH_TIMEOUT(b.received().count(text) >= 2, 10000);

    // Rewired and reset while the repetition goes on; the technician takes a moment before
    // the click, and the ticks write into configuration mode meanwhile.
    const qsizetype atReset = b.sim.call([](SimulatedZarnel &m) {
        m.setWired(true);
        m.reset();
        return m.receivedBytes().size();
    });
    QTest::qWait(5 * interval.toInt());
    QVERIFY(b.click(f.cmdSetting));
    QVERIFY2(b.dialogs.shown.isEmpty(), qPrintable(b.dialogs.shown.join(", ")));
    QVERIFY(f.famSetting->isVisible());
    QCOMPARE(f.SetPinOn, qint16(1));
    QTest::qWait(10 * interval.toInt()); // ten periods in setting mode
    QVERIFY(b.click(f.cmdDiag));
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    // The repetition's text up to the click, then only status queries: the probe's (asked
    // again when the text spoiled it), Read Status's and the one of the Read Status button.
    const QByteArray queries = QByteArray("L\r").repeated(askedAgain ? 4 : 3);
    const QByteArray sinceReset = b.received().mid(atReset);
    QVERIFY2(sinceReset.endsWith(queries), sinceReset.constData());
    const QByteArray before = sinceReset.chopped(queries.size());
    QVERIFY2(!before.isEmpty() && before == text.repeated(int(before.size() / text.size())),
             before.constData());
    QVERIFY(Repeating(f));

    // Saved, unwired and reset: test mode again, and the same repetition writes again.
    QVERIFY(b.click(f.cmdSave_Exit));
    QCOMPARE(b.messages.messages, QStringList{Saved});
    b.sim.call([](SimulatedZarnel &m) {
        m.setWired(false);
        m.reset();
    });
    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(f.famTransmit->isVisible());
    QVERIFY(Repeating(f));
    const qsizetype atTest = b.received().size();
    QTRY_VERIFY_WITH_TIMEOUT(b.received().mid(atTest).count(text) >= 2, 10000);
    QVERIFY(b.click(f.cmdStop));
    QCOMPARE(b.messages.messages, QStringList{Saved});
}

// At 2400 and 4800 baud the reply needs 50 ms or more on the line alone, and a modem may
// start its answer late at any speed: the probe waits for the rest of a reply that has begun,
// and no longer than the line needs.
void TestFrmZarnelTruth::probeWaitsForTheRestOnSlowLines_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<bool>("found");
    QTest::newRow("2400, whole reply") << "2400"
                                       << "none" << 0 << true;
    QTest::newRow("4800, whole reply") << "4800"
                                       << "none" << 0 << true;
    QTest::newRow("2400, stops half-way") << "2400"
                                          << "truncated=12" << 0 << false;
    QTest::newRow("4800, stops half-way") << "4800"
                                          << "truncated=12" << 0 << false;
    QTest::newRow("4800, one character short") << "4800"
                                               << "short" << 0 << false;
    // Begun 43 ms after the query: at 9600 a third of the reply is there by the read.
    for (const char *late : {"4800", "9600", "19200", "115200"})
        QTest::addRow("%s, begins 43 ms late", late) << late << "none" << 41 << true;
    QTest::newRow("9600, begins 43 ms late, stops half-way") << "9600"
                                                             << "truncated=12" << 41 << false;
}
void TestFrmZarnelTruth::probeWaitsForTheRestOnSlowLines()
{
    QFETCH(QString, baud);
    QFETCH(QString, fault);
    QFETCH(int, lateMs);
    QFETCH(bool, found);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(true).isEmpty());
    frmZarnel &f = *b.form;
    b.setModem(QStringLiteral("FM=D,BD=8,CH=5,PN=A"), fault);
    // Only the probe's answer: Read Status has its own, longer wait.
    b.delayStatusAnswers(1, lateMs);
    b.delayStatusAnswers(2, -lateMs);
    QVERIFY(b.open(baud));

    // Measured up to the probe's verdict: the dialog shows, or Read Status sends its query.
    QElapsedTimer verdict;
    qint64 verdictMs = -1;
    b.dialogs.onShown = [&] { verdictMs = verdict.elapsed(); };
    OnStatusQuery readStatus(b.sim.engine(), 2, [&] { verdictMs = verdict.elapsed(); });
    verdict.start();
    QVERIFY(b.click(f.cmdSetting));

    QCOMPARE(f.SetPinOn, qint16(found ? 1 : 0));
    QCOMPARE(f.famSetting->isVisible(), found);
    QCOMPARE(b.dialogs.shown, found ? QStringList() : QStringList{"frmSettingErr"});
    if (found) {
        QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
        QCOMPARE(b.settingLists(), ListsFor(QStringLiteral("FM=D,BD=8,CH=5,PN=A")));
    }
    // Drains of 50 + 50 (+ 20) ms, the probe's 50 ms, the rest of the reply's line time plus
    // 20 ms at most; generous room for a busy machine.
    const int boundMs = 50 + 50 + 20 + 50 + lateMs + zarnel::LineTimeMs(24, baud.toInt()) + 20;
    QVERIFY(verdictMs >= 0);
    QVERIFY2(verdictMs <= boundMs + 300,
             qPrintable(QStringLiteral("verdict after %1 ms").arg(verdictMs)));
}

void TestFrmZarnelTruth::textBeyondLatin1IsRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: sent
    const QString euro = QStringLiteral("a\u20acb\u00e9");
    const QString refusedEuro = QStringLiteral(
        "The string cannot be sent: its character 2, \"\u20ac\" (U+20AC), is not one "
        "the line carries (codes 0 to 255 only). Nothing was sent.");
    QTest::newRow("Send") << "cmdSend" << euro << refusedEuro;
    QTest::newRow("auto-send start") << "cmdAutoSend" << euro << refusedEuro;
    QTest::newRow("beyond the basic plane")
        << "cmdSend" << QStringLiteral("ok \U0001F600")
        << QStringLiteral("The string cannot be sent: its character 4, \"\U0001F600\" (U+1F600), "
                          "is not one the line carries (codes 0 to 255 only). Nothing was sent.");
    QTest::newRow("Latin-1 goes out as typed")
        << "cmdSend" << QStringLiteral("a\u00e9\u00ff") << "";
}
void TestFrmZarnelTruth::textBeyondLatin1IsRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QTRY_COMPARE(b.received(), QByteArray("L\r"));
    f.txtSend->setText(QStringLiteral("kept"));
    f.txtString->setText(text);

    QVERIFY(b.click(f.findChild<QAbstractButton *>(button)));
    if (message.isEmpty()) {
        QVERIFY(b.messages.messages.isEmpty());
        QCOMPARE(f.txtSend->text(), QStringLiteral("kept") + text);
        QTRY_COMPARE(b.received(), QByteArray("L\r") + text.toLatin1());
        return;
    }
    QCOMPARE(b.messages.messages, QStringList{message});
    QCOMPARE(f.txtSend->text(), QStringLiteral("kept"));
    QVERIFY(!f.Timer1.enabled() && f.cmdSend->isEnabled() && f.cmdAutoSend->isEnabled());
    QTest::qWait(100);
    QCOMPARE(b.received(), QByteArray("L\r"));
}

// After the device was lost (one message), each button that talks to the modem says what
// happened and what to do (Open is disabled, so "open the port" would mislead), and changes
// nothing else. A repetition running at the loss stops there: nothing reaches the line.
void TestFrmZarnelTruth::buttonsAfterALostPortSaySo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("settingMode");
    QTest::addColumn<bool>("repeating"); // a repetition runs when the device goes
    for (const char *name :
         {"cmdDiag", "cmdSetMode", "cmdSetBD", "cmdSetCH", "cmdSetPN", "cmdSave_Exit"})
        QTest::newRow(name) << name << true << false;
    QTest::newRow("cmdSend") << "cmdSend" << false << false;
    QTest::newRow("cmdAutoSend") << "cmdAutoSend" << false << false;
    QTest::newRow("cmdSend, repetition running") << "cmdSend" << false << true;
    QTest::newRow("cmdAutoSend, repetition running") << "cmdAutoSend" << false << true;
}
void TestFrmZarnelTruth::buttonsAfterALostPortSaySo()
{
    QFETCH(QString, button);
    QFETCH(bool, settingMode);
    QFETCH(bool, repeating);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(settingMode).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(settingMode ? b.enterSettingMode(FastLine) : b.enterTestMode());
    f.cboSetChannel->setListIndex(7);
    if (repeating) {
        f.txtInterval->setText(QStringLiteral("20"));
        QVERIFY(b.click(f.cmdSet));
        f.txtString->setText(QStringLiteral("r"));
        QVERIFY(b.click(f.cmdAutoSend));
        QTRY_VERIFY(f.txtSend->text().size() >= 2);
        QVERIFY(Repeating(f));
    } else {
        f.txtSend->setText(QStringLiteral("kept"));
    }
    const QString device = b.sim.call([](SimulatedZarnel &m) { return m.devicePath(); });

    b.sim.call([](SimulatedZarnel &m) { m.unplug(); });
    QTRY_COMPARE(b.messages.messages.size(), 1);
    QVERIFY(b.messages.messages.first().contains(QStringLiteral("the device was disconnected")));
    QVERIFY(SendFree(f));
    f.txtReceive->setText(QStringLiteral("kept"));
    const QList<int> lists = b.settingLists();
    const QString echo = f.txtSend->text();

    QVERIFY(b.click(f.findChild<QAbstractButton *>(button)));
    const QString lost = QStringLiteral("COM%1 (%2) was closed when its device was lost.\r\n"
                                        "Press Close, then Open once the device is back.")
                             .arg(ZarnelBench::Com)
                             .arg(device);
    QCOMPARE(b.messages.messages.mid(1), QStringList{lost});
    QCOMPARE(b.settingLists(), lists);
    QCOMPARE(f.famSetting->isVisible(), settingMode);
    QCOMPARE(f.famTransmit->isVisible(), !settingMode);
    QCOMPARE(f.txtReceive->text(), QStringLiteral("kept"));
    QCOMPARE(f.txtSend->text(), echo);
    QVERIFY(SendFree(f));
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY(!f.cmdOpen->isEnabled() && f.cmdClose->isEnabled());

    // Close, as the message says: the window is disconnected, and the buttons say so again.
    QVERIFY(b.click(f.cmdClose));
    QVERIFY(f.cmdOpen->isEnabled());
    QVERIFY(b.click(f.cmdSetting));
    QCOMPARE(b.messages.messages.mid(2), QStringList{PortNotOpen});
}

// The device goes while a write waits for a device that takes no more: the loss is told
// once, and the write that it ended is not told as refused on top of it.
void TestFrmZarnelTruth::lossWhileAWriteWaitsIsToldOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Send") << "cmdSend";
    QTest::newRow("auto-send tick") << "cmdAutoSend";
    // The probe's query queues behind a block that an earlier Send could not hand over.
    QTest::newRow("Set the Zarnel") << "cmdSetting";
}
void TestFrmZarnelTruth::lossWhileAWriteWaitsIsToldOnce()
{
    QFETCH(QString, button);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QTRY_COMPARE(b.received(), QByteArray("L\r"));
    b.sim.call([](SimulatedZarnel &m) { m.setReading(false); });
    // Far more than the system's buffers take: a write waits its 2 s limit, and the device
    // goes well inside it.
    f.txtString->setText(QString(1 << 20, QLatin1Char('x')));
    f.txtInterval->setText(QStringLiteral("1"));
    QVERIFY(b.click(f.cmdSet));
    QStringList before;
    if (button == QLatin1String("cmdSetting")) {
        QVERIFY(b.click(f.cmdSend));
        QCOMPARE(b.messages.messages.size(), 1);
        QVERIFY2(b.messages.messages.first().contains(QStringLiteral("did not take the data")),
                 qPrintable(b.messages.messages.first()));
        before = std::exchange(b.messages.messages, {});
    }
    const QString echo = f.txtSend->text();
    b.sim.call([](SimulatedZarnel &m) { QTimer::singleShot(300, &m, [&m] { m.unplug(); }); });
    QVERIFY(b.click(f.findChild<QAbstractButton *>(button)));

    QTRY_VERIFY_WITH_TIMEOUT(!b.messages.messages.isEmpty(), 10000);
    QTest::qWait(300); // a second message would come within this time
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("the device was disconnected")),
             qPrintable(b.messages.messages.first()));
    QCOMPARE(f.txtSend->text(), button == QLatin1String("cmdAutoSend") ? QString() : echo);
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(SendFree(f));
    QVERIFY(b.dialogs.shown.isEmpty());
}

// Close pressed while the probe waits for the rest of a begun reply on a slow line: the
// handler stops there. No mode's frame shows on the closed port, and no dialog blames the
// wiring.
void TestFrmZarnelTruth::closeDuringTheSlowProbe_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("wired");
    // The wired modem's reply takes 100 ms at 2400 baud: the probe waits for its rest. A probe
    // that went on after Close would judge the cut reply as no answer and show the test frame.
    QTest::newRow("Test the Zarnel") << "cmdTransmit" << true;
    QTest::newRow("Set the Zarnel") << "cmdSetting" << true;
}
void TestFrmZarnelTruth::closeDuringTheSlowProbe()
{
    QFETCH(QString, button);
    QFETCH(bool, wired);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(wired).isEmpty());
    frmZarnel &f = *b.form;
    // 2400 baud on both sides, so that the echo comes back ungarbled.
    b.setModem(QStringLiteral("FM=9,BD=2,CH=0,PN=0"));
    QVERIFY(b.open(QStringLiteral("2400")));

    // The query's CR reaches the modem while the window sleeps its 50 ms; the first event
    // loop after that is the probe's wait for the rest.
    bool closedInTheProbe = false;
    QObject context;
    QObject::connect(b.sim.engine(), &SimulatedZarnel::received, &context,
                     [&](const QByteArray &bytes) {
                         if (!bytes.contains('\r') || !f.MSComm1.portOpen())
                             return;
                         closedInTheProbe = f.exchangeUnderWay();
                         QVERIFY(b.click(f.cmdClose));
                     });
    QVERIFY(b.click(f.findChild<QAbstractButton *>(button)));
    QVERIFY(closedInTheProbe);

    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY2(b.dialogs.shown.isEmpty(), qPrintable(b.dialogs.shown.join(", ")));
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QVERIFY(f.cmdOpen->isEnabled() && !f.cmdClose->isEnabled());
    QVERIFY(f.cmdSetting->isEnabled() && f.cmdTransmit->isEnabled());
    QCOMPARE(b.received(), QByteArray("L\r"));
}

// Test mode shows while the technician rewires and presses "Set the Zarnel": during the
// probe's wait on a slow line, Send and auto-send are locked like the Set buttons, so no
// text lands between the query and its answer or Read Status.
void TestFrmZarnelTruth::sendIsLockedDuringTheSlowProbe_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Send") << "cmdSend";
    QTest::newRow("auto-send") << "cmdAutoSend";
}
void TestFrmZarnelTruth::sendIsLockedDuringTheSlowProbe()
{
    QFETCH(QString, button);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    b.setModem(QStringLiteral("FM=9,BD=2,CH=0,PN=0"));
    QVERIFY(b.open(QStringLiteral("2400")));
    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(f.famTransmit->isVisible());
    f.txtString->setText(QStringLiteral("String"));
    QVERIFY(b.chooseLineEnding(1));
    f.txtInterval->setText(QStringLiteral("1"));
    QVERIFY(b.click(f.cmdSet));

    b.sim.call([](SimulatedZarnel &m) {
        m.setWired(true);
        m.reset();
    });
    const qsizetype before = ReceivedCommands(b.log()).size();
    bool pressedInTheProbe = false;
    QList<bool> enabledInTheProbe;
    OnStatusQuery probe(b.sim.engine(), 1, [&] {
        pressedInTheProbe = f.exchangeUnderWay() && f.famTransmit->isVisible();
        enabledInTheProbe = {f.cmdSend->isEnabled(), f.cmdAutoSend->isEnabled()};
        QTest::mouseClick(f.findChild<QAbstractButton *>(button), Qt::LeftButton);
    });
    QVERIFY(b.click(f.cmdSetting));
    QVERIFY(pressedInTheProbe);
    QCOMPARE(enabledInTheProbe, (QList<bool>{false, false}));

    QVERIFY2(b.dialogs.shown.isEmpty(), qPrintable(b.dialogs.shown.join(", ")));
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QVERIFY(f.famSetting->isVisible());
    QTest::qWait(100); // a repetition started by the press would have written by now
    const QList<LineCommand> sinceRewire = ReceivedCommands(b.log()).mid(before);
    QCOMPARE(sinceRewire.size(), 2);
    for (const LineCommand &c : sinceRewire)
        QCOMPARE(c.bytes, QByteArray("L\r"));
    QVERIFY(SendFree(f));
}

// A device that stops taking data: the repetition stops (the buttons show it), then one
// message says why; no box per tick.
void TestFrmZarnelTruth::refusedWriteStopsTheRepetitionOnce()
{
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QTRY_COMPARE(b.received(), QByteArray("L\r"));
    b.sim.call([](SimulatedZarnel &m) { m.setReading(false); });

    // The system's buffers take some tens of kilobytes; then every write waits its limit.
    const QString block(30000, QLatin1Char('x'));
    f.txtString->setText(block);
    f.txtInterval->setText(QStringLiteral("1"));
    QVERIFY(b.click(f.cmdSet));
    QVERIFY(b.click(f.cmdAutoSend));
    QTRY_VERIFY_WITH_TIMEOUT(!b.messages.messages.isEmpty(), 30000);
    QVERIFY(Stopped(f));
    QTest::qWait(100);
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("did not take the data")),
             qPrintable(b.messages.messages.first()));
    // The echo holds the writes that went out whole, the refused one left out.
    QCOMPARE(f.txtSend->length() % block.size(), 0);
    QVERIFY(f.MSComm1.portOpen());
}

// A device that takes no more data: Send says so, and so does a probe that cannot write its
// query, instead of blaming the wiring.
void TestFrmZarnelTruth::refusedWriteEndsAnExchangeWithOneMessage()
{
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(false).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(b.enterTestMode());
    QTRY_COMPARE(b.received(), QByteArray("L\r"));
    b.sim.call([](SimulatedZarnel &m) { m.setReading(false); });

    const QString block(30000, QLatin1Char('x'));
    f.txtString->setText(block);
    for (int i = 0; i < 10 && b.messages.messages.isEmpty(); ++i)
        QVERIFY(b.click(f.cmdSend));
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("did not take the data")),
             qPrintable(b.messages.messages.first()));
    QCOMPARE(f.txtSend->length() % block.size(), 0);

    QVERIFY(b.click(f.cmdSetting));
    QCOMPARE(b.messages.messages.size(), 2);
    QVERIFY2(b.messages.messages.last().contains(QStringLiteral("did not take the data")),
             qPrintable(b.messages.messages.last()));
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(f.cmdSetting->isEnabled());
}

// The modem answers a setting it refuses and keeps its old value: the read-back shows it,
// and one message names each list of the group that it did not take.
void TestFrmZarnelTruth::settingNotTakenIsNamed_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message"); // empty: taken
    const QString lead = QStringLiteral("The Zarnel did not take the setting:\r\n");
    QTest::newRow("data format") << QByteArray("BD=") << "cboSetDataFormat" << 1 << "cmdSetBD"
                                 << lead + "Data Format: sent \"E,8,1\", read \"N,8,1\"";
    QTest::newRow("mode") << QByteArray("FM=") << "cboSetMode" << 1 << "cmdSetMode"
                          << lead + "Mode: sent \"Master\", read \"Slave\"";
    QTest::newRow("channel") << QByteArray("CH=") << "cboSetChannel" << 10 << "cmdSetCH"
                             << lead + "Channel: sent \"A\", read \"0\"";
    QTest::newRow("P/N code") << QByteArray("PN=") << "cboSetFrequency" << 3 << "cmdSetPN"
                              << lead + "P/N Code: sent \"3\", read \"0\"";
    QTest::newRow("another field refused")
        << QByteArray("PN=") << "cboSetChannel" << 10 << "cmdSetCH"
        << "";
}
void TestFrmZarnelTruth::settingNotTakenIsNamed()
{
    QFETCH(QByteArray, refused);
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(QString, button);
    QFETCH(QString, message);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(true).isEmpty());
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode(FastLine));
    b.sim.call([refused](SimulatedZarnel &m) { m.setRefusedLabels({refused}); });

    f.findChild<VbComboBox *>(list)->setListIndex(index);
    QVERIFY(b.click(f.findChild<QAbstractButton *>(button)));
    QCOMPARE(b.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.findChild<VbComboBox *>(list)->listIndex() == index, message.isEmpty());
}

QTEST_MAIN(TestFrmZarnelTruth)
#include "tst_frmzarnel_truth.moc"
