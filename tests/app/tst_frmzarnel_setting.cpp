// Setting mode over a real pseudo-terminal, with the simulated Zarnel on the other end: the
// probe, Read Status, the Set buttons and Save & Exit, checked byte by byte on the line.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "configprotocol.h"
#include "formtesting.h"
#include "privateruntime.h"
#include "streamtextbox.h"
#include "zarnelbench.h"

#include <QElapsedTimer>
#include <algorithm>

class TestFrmZarnelSetting : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void typicalConfigurationChange();
    void probeFailureShowsTheSettingDialog_data();
    void probeFailureShowsTheSettingDialog();
    void modemAtAnotherSpeedIsOffered_data();
    void modemAtAnotherSpeedIsOffered();
    void closeEndsTheSpeedSearch();
    void unloadEndsTheSpeedSearch();
    void deviceLostDuringTheSpeedSearch();
    void staleInputIsDrainedBeforeTheProbe();
    void readStatusSetsTheListsItCanRead_data();
    void readStatusSetsTheListsItCanRead();
    void setButtonsWriteOneCommand_data();
    void setButtonsWriteOneCommand();
    void saveAndExitTellsWhatTheModemDid_data();
    void saveAndExitTellsWhatTheModemDid();
    void modeButtonsNeedAnOpenPort_data();
    void modeButtonsNeedAnOpenPort();

private:
    std::unique_ptr<ZarnelBench> m_bench;
};

namespace {
// The modem's clock stamps a byte when it reads it, a little after the tool wrote it: a
// gap between two writes can look this much shorter than it was.
constexpr qint64 SlackMs = 5;

const QString StartUp = QStringLiteral("FM=9,BD=4,CH=0,PN=0");
const QString Other = QStringLiteral("FM=D,BD=8,CH=5,PN=A");
const QString Saved = QStringLiteral("The Zarnel saved its settings and left configuration "
                                     "mode.\r\nRemove the SET wire and reset the Zarnel.");
} // namespace

void TestFrmZarnelSetting::init()
{
    m_bench = std::make_unique<ZarnelBench>();
}

void TestFrmZarnelSetting::cleanup()
{
    m_bench.reset();
}

void TestFrmZarnelSetting::typicalConfigurationChange()
{
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.open());
    QCOMPARE(f.MSComm1.commPort(), qint16(ZarnelBench::Com));
    QCOMPARE(f.MSComm1.settings(), QStringLiteral("9600,N,8,1"));

    // "Set the Zarnel": the status query twice, for the probe and for Read Status.
    const qint64 clickNs = PacedWriter::nowNs();
    QVERIFY(b.click(f.cmdSetting));
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QVERIFY(b.dialogs.shown.isEmpty());
    QCOMPARE(f.SetPinOn, qint16(1));
    QVERIFY(f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(!f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    QCOMPARE(b.settingLists(), ListsFor(StartUp));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));

    // Channel A: the command, then the status read back.
    f.cboSetChannel->setListIndex(10);
    QVERIFY(b.click(f.cmdSetCH));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rCH=A\rL\r"));
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.workingSettings().toText(); }),
             QStringLiteral("FM=9,BD=4,CH=A,PN=0"));
    QCOMPARE(b.settingLists(), ListsFor(QStringLiteral("FM=9,BD=4,CH=A,PN=0")));
    QCOMPARE(f.cboSetChannel->text(), QStringLiteral("A"));
    QCOMPARE(f.StatusCH, QStringLiteral("A"));

    // "Save && Exit": "Q" CR and nothing else; both frames hidden, both mode buttons free.
    QVERIFY(b.click(f.cmdSave_Exit));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rCH=A\rL\rQ\r"));
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    QTRY_VERIFY(!b.sim.call([](SimulatedZarnel &m) { return m.inConfigurationMode(); }));
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.savedSettings().toText(); }),
             QStringLiteral("FM=9,BD=4,CH=A,PN=0"));
    // The modem's "OK" is the save's acknowledgement, told in one message.
    QCOMPARE(b.messages.messages, QStringList{Saved});

    // The waits on the line: two 50 ms drains before the probe's query (the button's and
    // the probe's own; the modem can only stamp it later); probe to Read Status 50 + 50 +
    // 20 + 20 ms; after the command the Set button's 20 ms drain and Read Status's own.
    const QList<LineCommand> sent = ReceivedCommands(b.log());
    QCOMPARE(sent.size(), 5);
    const qint64 clickToProbe = Ms(sent[0].firstNs - clickNs);
    QVERIFY2(clickToProbe >= 100, qPrintable(QString::number(clickToProbe)));
    const qint64 probeToRead = Ms(sent[1].firstNs - sent[0].lastNs);
    QVERIFY2(probeToRead >= 140 - SlackMs, qPrintable(QString::number(probeToRead)));
    const qint64 commandToRead = Ms(sent[3].firstNs - sent[2].lastNs);
    QVERIFY2(commandToRead >= 40 - SlackMs, qPrintable(QString::number(commandToRead)));
}

void TestFrmZarnelSetting::probeFailureShowsTheSettingDialog_data()
{
    QTest::addColumn<bool>("wired");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("ownSpeedOnly");
    QTest::addColumn<bool>("searched");
    QTest::addColumn<bool>("silent");

    // Nothing or noise: the other PC speeds are tried before the wire is blamed.
    QTest::newRow("no answer") << true << "silent" << false << true << true;
    // A modem's UART talks at its own speed: the late answer comes garbled into the search.
    QTest::newRow("answer 200 ms late") << true << "late=200" << true << true << false;
    // A modem answers at this speed, or passes the query through: the wire is to blame.
    QTest::newRow("23 characters") << true << "short" << false << false << false;
    QTest::newRow("25 characters") << true << "long" << false << false << false;
    QTest::newRow("modem passes the query through") << false << "none" << false << false << false;
}

void TestFrmZarnelSetting::probeFailureShowsTheSettingDialog()
{
    QFETCH(bool, wired);
    QFETCH(QString, fault);
    QFETCH(bool, ownSpeedOnly);
    QFETCH(bool, searched);
    QFETCH(bool, silent);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(wired);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    b.setModem(StartUp, fault);
    if (ownSpeedOnly)
        b.sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(SimulatedZarnel::OwnSpeed); });
    QVERIFY(b.open());
    f.SetPinOn = 1; // an earlier probe's result, to be overwritten

    QElapsedTimer clicked;
    qint64 dialogMs = -1;
    b.dialogs.onShown = [&] { dialogMs = clicked.elapsed(); };
    clicked.start();
    QVERIFY(b.click(f.cmdSetting));
    QCOMPARE(b.dialogs.shown, QStringList{QStringLiteral("frmSettingErr")});
    QCOMPARE(f.SetPinOn, qint16(0));
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    QVERIFY(b.messages.questions.isEmpty());
    // Open where it was, whatever was tried meanwhile.
    QVERIFY(f.MSComm1.portOpen());
    QCOMPARE(f.MSComm1.settings(), QStringLiteral("9600,N,8,1"));
    QCOMPARE(f.cboBaudrate->text(), QStringLiteral("9600"));
    QVERIFY(f.cmdClose->isEnabled() && !f.cmdOpen->isEnabled());
    if (silent) {
        QCOMPARE(b.messages.messages.size(), 1);
        const QString said = b.messages.messages.first();
        for (const QString &part :
             {QStringLiteral("COM4"), f.MSComm1.device(), QStringLiteral("9600 baud"),
              QStringLiteral("power"), QStringLiteral("port"), QStringLiteral("cable")})
            QVERIFY2(said.contains(part), qPrintable(said));
    } else {
        QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    }
    if (!searched) {
        // The probe's query only: no Read Status.
        QTRY_COMPARE(b.received(), QByteArray("L\r"));
        return;
    }
    // The probe's query at 9600, then one at each other PC speed that fits the search's
    // second; no Read Status.
    const QList<LineCommand> sent = ReceivedCommands(b.log());
    QVERIFY2(sent.size() >= 4 && sent.size() <= 7, qPrintable(QString::number(sent.size())));
    for (const LineCommand &c : sent)
        QCOMPARE(c.bytes, QByteArray("L\r"));
    // Drains 50 + 50 ms, the probe's 50, the search's 1000 and the reopened port's 20;
    // generous room for a busy machine.
    QVERIFY2(dialogMs >= 0 && dialogMs <= 50 + 50 + 50 + 1000 + 20 + 300,
             qPrintable(QStringLiteral("Setting Error after %1 ms").arg(dialogMs)));
}

// A modem that answers at 19200 baud only, the port opened at each PC speed of the list:
// the other speeds are probed on that port, and the technician is asked before the switch.
void TestFrmZarnelSetting::modemAtAnotherSpeedIsOffered_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("yes");

    for (const qint32 rate : zarnel::PcBaudRates) {
        const QString baud = QString::number(rate);
        QTest::addRow("open at %s, Yes", qPrintable(baud)) << baud << true;
    }
    QTest::newRow("open at 9600, No") << "9600" << false;
    QTest::newRow("open at 115200, No") << "115200" << false;
}

void TestFrmZarnelSetting::modemAtAnotherSpeedIsOffered()
{
    QFETCH(QString, baud);
    QFETCH(bool, yes);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    b.setModem(Other);
    b.sim.call([](SimulatedZarnel &m) { m.setAnswerSpeed(19200); });
    b.messages.answerYes = yes;
    QVERIFY(b.open(baud));

    QVERIFY(b.click(f.cmdSetting));
    const bool atOnce = baud == QStringLiteral("19200");
    const bool switched = atOnce || yes;
    const QStringList asked =
        atOnce ? QStringList()
               : QStringList{QStringLiteral("The Zarnel answers at 19200 baud on COM4; the port is "
                                            "open at %1 baud. Switch to 19200 baud?")
                                 .arg(baud)};
    QCOMPARE(b.messages.questions, asked);
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QCOMPARE(b.dialogs.shown,
             switched ? QStringList() : QStringList{QStringLiteral("frmSettingErr")});
    QCOMPARE(f.SetPinOn, qint16(switched ? 1 : 0));
    QCOMPARE(f.famSetting->isVisible(), switched);
    QCOMPARE(f.cmdSetting->isEnabled(), !switched);
    QVERIFY(f.cmdTransmit->isEnabled());

    // The port is open where the modem answers, or still where it was.
    const QString now = switched ? QStringLiteral("19200") : baud;
    QVERIFY(f.MSComm1.portOpen());
    QCOMPARE(f.MSComm1.settings(), now + QStringLiteral(",N,8,1"));
    QCOMPARE(f.cboBaudrate->text(), now);
    QVERIFY(!f.cboBaudrate->isEnabled() && f.cmdClose->isEnabled() && !f.cmdOpen->isEnabled());
    QVERIFY(f.windowTitle().endsWith(QStringLiteral("COM4")));
    if (switched)
        QCOMPARE(b.settingLists(), ListsFor(Other));

    // The probe at the open speed; the search, no more than its second; Read Status at
    // 19200 once switched.
    const QList<LineCommand> sent = ReceivedCommands(b.log());
    QVERIFY(!sent.isEmpty());
    for (const LineCommand &c : sent)
        QCOMPARE(c.bytes, QByteArray("L\r"));
    if (atOnce) {
        QCOMPARE(sent.size(), 2);
        return;
    }
    const QList<LineByte> log = b.log();
    const auto answer = std::find_if(
        log.cbegin(), log.cend(), [](const LineByte &l) { return l.direction == LineByte::Sent; });
    QVERIFY(answer != log.cend());
    const qint64 searchMs = Ms(answer->ns - sent.first().lastNs);
    QVERIFY2(searchMs <= 50 + 1000 + 100, qPrintable(QString::number(searchMs)));
}

// Close while the other speeds are tried ends the search at once: the port stays closed, no
// further speed is probed and nothing blames the wire.
void TestFrmZarnelSetting::closeEndsTheSpeedSearch()
{
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    b.setModem(StartUp, QStringLiteral("silent"));
    QVERIFY(b.open());
    bool closeClicked = false;
    // The probe's query, the search's first speed, then Close during its second.
    OnStatusQuery close(b.sim.engine(), 3, [&] { closeClicked = b.click(f.cmdClose); });

    QVERIFY(b.click(f.cmdSetting));
    QVERIFY(closeClicked);
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(f.cmdOpen->isEnabled() && !f.cmdClose->isEnabled() && f.cboBaudrate->isEnabled());
    QVERIFY(f.cmdSetting->isEnabled() && f.cmdTransmit->isEnabled());
    QVERIFY(!f.famSetting->isVisible() && !f.famTransmit->isVisible());
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QVERIFY(b.messages.questions.isEmpty());
    QTest::qWait(300);
    QCOMPARE(ReceivedCommands(b.log()).size(), 3);
}

// The window unloading while the other speeds are tried: the search ends with it, and
// nothing more reaches the line.
void TestFrmZarnelSetting::unloadEndsTheSpeedSearch()
{
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    b.setModem(StartUp, QStringLiteral("silent"));
    QVERIFY(b.open());
    OnStatusQuery unload(b.sim.engine(), 3, [&] { f.close(); });

    QVERIFY(b.click(f.cmdSetting));
    QVERIFY(f.unloading());
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    QVERIFY(b.messages.questions.isEmpty());
    RecoverFromUnload();
    QTest::qWait(300);
    QCOMPARE(ReceivedCommands(b.log()).size(), 3);
}

// The device goes while the other speeds are tried: the port cannot be opened again, the
// window shows it closed and says why, and nothing blames the wire.
void TestFrmZarnelSetting::deviceLostDuringTheSpeedSearch()
{
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    b.setModem(StartUp, QStringLiteral("silent"));
    QVERIFY(b.open());
    OnStatusQuery unplug(b.sim.engine(), 3,
                         [&] { b.sim.call([](SimulatedZarnel &m) { m.unplug(); }); });

    QVERIFY(b.click(f.cmdSetting));
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(f.cmdOpen->isEnabled() && !f.cmdClose->isEnabled() && f.cboBaudrate->isEnabled());
    QVERIFY(f.cmdSetting->isEnabled() && f.cmdTransmit->isEnabled());
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY(b.messages.questions.isEmpty());
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("COM4")),
             qPrintable(b.messages.messages.first()));
}

void TestFrmZarnelSetting::staleInputIsDrainedBeforeTheProbe()
{
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.open());
    {
        // Keeps the receive path from taking the stale input before the click.
        frmZarnel::ExchangeGuard hold(f);
        b.sim.call([](SimulatedZarnel &m) { m.send("stale"); });
        QTRY_COMPARE(f.MSComm1.inBufferCount(), qint16(5));
        QVERIFY(b.click(f.cmdSetting));
    }
    QVERIFY(b.dialogs.shown.isEmpty());
    QCOMPARE(f.SetPinOn, qint16(1));
    QVERIFY(f.famSetting->isVisible());
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));
    QVERIFY(!f.txtReceive->text().contains(QStringLiteral("stale")));
}

void TestFrmZarnelSetting::readStatusSetsTheListsItCanRead_data()
{
    QTest::addColumn<QString>("fault");     // the modem's own reply fault ...
    QTest::addColumn<QByteArray>("script"); // ... or, when set, the exact reply
    QTest::addColumn<QList<int>>("lists");
    QTest::addColumn<QString>("fields"); // StatusFM, StatusBD, StatusCH, StatusPN joined
    QTest::addColumn<QString>("problems");

    const QList<int> all = ListsFor(Other);
    const QList<int> start = ListsFor(StartUp);
    QTest::newRow("whole reply") << "none" << QByteArray() << all << "D85A"
                                 << "";
    QTest::newRow("reply in pieces: L, CR, LF, then the rest")
        << "pieces=20" << QByteArray() << all << "D85A"
        << "";
    QTest::newRow("labels in lower case") << "lower-case" << QByteArray() << all << "D85A"
                                          << "";
    QTest::newRow("fields in another order") << "reordered" << QByteArray() << all << "D85A"
                                             << "";

    QTest::newRow("BD label missing")
        << "missing-label=BD" << QByteArray()
        << QList<int>{start[0], start[1], all[2], all[3], all[4], all[5], all[6], all[7]} << "D5A"
        << "BD= is missing";
    QTest::newRow("X after the CH label")
        << "bad-digit=CH" << QByteArray()
        << QList<int>{all[0], all[1], start[2], all[3], all[4], all[5], all[6], all[7]} << "D8XA"
        << "CH= is followed by \"X\", not a hexadecimal digit";
    QTest::newRow("CR right after the PN label")
        << "" << QByteArray("L: FM=D BD=8 CH=5 PN=\r\n")
        << QList<int>{all[0], all[1], all[2], start[3], all[4], all[5], all[6], all[7]} << "D85\r"
        << "PN= is followed by code 13, not a hexadecimal digit";
    QTest::newRow("BD and PN labels missing")
        << "" << QByteArray("L: FM=D CH=5          \r\n")
        << QList<int>{start[0], start[1], all[2], start[3], all[4], all[5], all[6], all[7]} << "D5"
        << "BD= is missing\r\nPN= is missing";
}

void TestFrmZarnelSetting::readStatusSetsTheListsItCanRead()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, script);
    QFETCH(QList<int>, lists);
    QFETCH(QString, fields);
    QFETCH(QString, problems);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode());
    QCOMPARE(b.settingLists(), ListsFor(StartUp));

    b.setModem(Other, script.isEmpty() ? fault : QStringLiteral("none"));
    if (!script.isEmpty())
        b.answerStatusWith(script);
    f.txtReceive->setText(QStringLiteral("left over"));
    QVERIFY(b.click(f.cmdDiag));

    QCOMPARE(b.settingLists(), lists);
    QCOMPARE(f.StatusFM + f.StatusBD + f.StatusCH + f.StatusPN, fields);
    const QStringList expected =
        problems.isEmpty()
            ? QStringList()
            : QStringList{QStringLiteral("The Zarnel's status reply could not be read "
                                         "completely:\r\n") +
                          problems};
    QCOMPARE(b.messages.messages, expected);
    QVERIFY(!f.txtReceive->text().contains(QStringLiteral("left over")));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rL\r"));
}

void TestFrmZarnelSetting::setButtonsWriteOneCommand_data()
{
    // Choices: "list=index" picks an entry, "list~text" types text into the list.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QByteArray>("command"); // empty: nothing may be written
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("modemAfter");

    QTest::newRow("FM from the start-up selections")
        << "cmdSetMode" << QStringList() << QByteArray("FM=9\r") << "" << StartUp;
    QTest::newRow("FM with every second entry")
        << "cmdSetMode"
        << QStringList{"cboSetDuplex=1", "cboSetMode=1", "cboSetCOM=1", "cboSetWay=1"}
        << QByteArray("FM=F\r") << ""
        << "FM=F,BD=4,CH=0,PN=0";
    QTest::newRow("FM full-duplex slave RS-485 async")
        << "cmdSetMode" << QStringList{"cboSetDuplex=0", "cboSetCOM=1", "cboSetWay=0"}
        << QByteArray("FM=4\r") << ""
        << "FM=4,BD=4,CH=0,PN=0";
    QTest::newRow("BD 600 E,8,1") << "cmdSetBD"
                                  << QStringList{"cboSetBaudrate=0", "cboSetDataFormat=1"}
                                  << QByteArray("BD=8\r") << ""
                                  << "FM=9,BD=8,CH=0,PN=0";
    QTest::newRow("BD 57600 N,8,1")
        << "cmdSetBD" << QStringList{"cboSetBaudrate=7"} << QByteArray("BD=7\r") << ""
        << "FM=9,BD=7,CH=0,PN=0";
    QTest::newRow("CH A") << "cmdSetCH" << QStringList{"cboSetChannel=10"} << QByteArray("CH=A\r")
                          << ""
                          << "FM=9,BD=4,CH=A,PN=0";
    QTest::newRow("PN F") << "cmdSetPN" << QStringList{"cboSetFrequency=15"} << QByteArray("PN=F\r")
                          << ""
                          << "FM=9,BD=4,CH=0,PN=F";
    QTest::newRow("channel typed as an entry's text")
        << "cmdSetCH" << QStringList{"cboSetChannel~C"} << QByteArray("CH=C\r") << ""
        << "FM=9,BD=4,CH=C,PN=0";

    const struct
    {
        const char *button, *list, *typed, *name;
    } typed[] = {
        {"cmdSetMode", "cboSetCOM", "RS-422", "Interface"},
        {"cmdSetMode", "cboSetMode", "Boss", "Mode"},
        {"cmdSetMode", "cboSetDuplex", "Duplex", "Duplex"},
        {"cmdSetMode", "cboSetWay", "sync", "Sync"},
        {"cmdSetBD", "cboSetBaudrate", "9601", "Baudrate"},
        {"cmdSetBD", "cboSetDataFormat", "N,7,1", "Data Format"},
        {"cmdSetCH", "cboSetChannel", "10", "Channel"},
        {"cmdSetPN", "cboSetFrequency", "a", "P/N Code"},
    };
    for (const auto &t : typed) {
        QTest::addRow("%s list holds typed text", t.name)
            << t.button << QStringList{QStringLiteral("%1~%2").arg(t.list, t.typed)} << QByteArray()
            << QStringLiteral("Choose an entry in the %1 list, then press Set.").arg(t.name)
            << StartUp;
    }
}

void TestFrmZarnelSetting::setButtonsWriteOneCommand()
{
    QFETCH(QString, button);
    QFETCH(QStringList, choices);
    QFETCH(QByteArray, command);
    QFETCH(QString, message);
    QFETCH(QString, modemAfter);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode());
    const QByteArray before("L\rL\r");
    QTRY_COMPARE(b.received(), before);

    for (const QString &choice : choices) {
        const bool type = choice.contains(QLatin1Char('~'));
        const QStringList parts = choice.split(type ? QLatin1Char('~') : QLatin1Char('='));
        auto *list = f.findChild<VbComboBox *>(parts[0]);
        QVERIFY2(list, qPrintable(parts[0]));
        if (type)
            list->setText(parts[1]);
        else
            list->setListIndex(parts[1].toInt());
    }
    auto *set = f.findChild<PictureButton *>(button);
    QVERIFY(set);
    QVERIFY(b.click(set));

    if (command.isEmpty()) {
        QCOMPARE(b.messages.messages, QStringList{message});
        // A Read Status of our own: the line holds its query and nothing before it.
        QVERIFY(b.click(f.cmdDiag));
        QTRY_COMPARE(b.received(), before + "L\r");
    } else {
        QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
        QTRY_COMPARE(b.received(), before + command + "L\r");
        const QList<LineCommand> sent = ReceivedCommands(b.log());
        // The Set button's 20 ms drain, then Read Status's own.
        const qint64 drained = Ms(sent.last().firstNs - sent[sent.size() - 2].lastNs);
        QVERIFY2(drained >= 40 - SlackMs, qPrintable(QString::number(drained)));
    }
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.workingSettings().toText(); }),
             modemAfter);
    QCOMPARE(b.settingLists(), ListsFor(modemAfter));
    QVERIFY(f.famSetting->isVisible());
}

// Save & Exit waits for the modem's answer to "Q" and says what came of it in one message:
// saved (remove the wire, reset), refused, or not confirmed (and what to do then). The
// frames and buttons go as they always did; a lost device has its own message only.
void TestFrmZarnelSetting::saveAndExitTellsWhatTheModemDid_data()
{
    QTest::addColumn<QString>("faultName"); // as zarnel-sim names it
    QTest::addColumn<QString>("message");   // how the one message begins
    QTest::addColumn<bool>("saved");

    QTest::newRow("acknowledged") << "none" << Saved << true;
    QTest::newRow("refused") << "err"
                             << "The Zarnel refused to save (it answered \"ERR\"): nothing was "
                                "saved, and it is still in configuration mode.\r\nPress \"Set "
                                "the Zarnel\", check the settings, then press Save & Exit again."
                             << false;
    QTest::newRow("no answer")
        << "silent"
        << "The Zarnel did not confirm the save (no answer within 1075 ms, not \"OK\"): its "
           "settings may not have been saved.\r\nLeave the SET wire on, reset the Zarnel and "
           "press \"Set the Zarnel\" to see what it kept."
        << false;
    QTest::newRow("device lost") << "hangup" << QStringLiteral("COM%1 (").arg(ZarnelBench::Com)
                                 << false;
}

void TestFrmZarnelSetting::saveAndExitTellsWhatTheModemDid()
{
    QFETCH(QString, faultName);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    QVERIFY(b.enterSettingMode());
    f.cboSetChannel->setListIndex(10);
    QVERIFY(b.click(f.cmdSetCH));
    QVERIFY(b.messages.messages.isEmpty());
    const SaveFault fault = ParseSaveFault(faultName).value();
    b.sim.call([fault](SimulatedZarnel &m) { m.setSaveFault(fault); });

    QElapsedTimer clicked;
    clicked.start();
    QVERIFY(b.click(f.cmdSave_Exit));
    QTRY_COMPARE(b.messages.messages.size(), 1);
    const qint64 tookMs = clicked.elapsed();
    QVERIFY2(b.messages.messages.first().startsWith(message),
             qPrintable(b.messages.messages.first()));
    if (fault == SaveFault::HangUp)
        QVERIFY(b.messages.messages.first().endsWith(QStringLiteral("The port has been closed.")));
    // 50 ms drain, the reply wait of 1075 ms at 9600 baud; room for a busy machine.
    QVERIFY2(tookMs < 50 + 1075 + 500, qPrintable(QString::number(tookMs)));
    QTest::qWait(100); // a second message would come within this time
    QCOMPARE(b.messages.messages.size(), 1);

    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    const QString kept = saved ? QStringLiteral("FM=9,BD=4,CH=A,PN=0") : StartUp;
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.savedSettings().toText(); }), kept);
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.inConfigurationMode(); }), !saved);
}

void TestFrmZarnelSetting::modeButtonsNeedAnOpenPort_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("openedBefore");
    QTest::newRow("Set the Zarnel, port never opened") << "cmdSetting" << false;
    QTest::newRow("Set the Zarnel after Close") << "cmdSetting" << true;
    QTest::newRow("Test the Zarnel, port never opened") << "cmdTransmit" << false;
    QTest::newRow("Test the Zarnel after Close") << "cmdTransmit" << true;
}

void TestFrmZarnelSetting::modeButtonsNeedAnOpenPort()
{
    QFETCH(QString, button);
    QFETCH(bool, openedBefore);
    ZarnelBench &b = *m_bench;
    const QString error = b.start(false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    frmZarnel &f = *b.form;
    if (openedBefore) {
        QVERIFY(b.open());
        QVERIFY(b.click(f.cmdClose));
    }
    // Left as they are unless a drain or a probe runs.
    f.DiscardBuf = QStringLiteral("untouched");
    f.SetPinOn = 1;

    QVERIFY(b.click(f.findChild<PictureButton *>(button)));
    QCOMPARE(b.messages.messages,
             QStringList{QStringLiteral("COM port not open.\r\nPlease open COM port.")});
    QCOMPARE(f.DiscardBuf, QStringLiteral("untouched"));
    QCOMPARE(f.SetPinOn, qint16(1));
    QVERIFY(b.dialogs.shown.isEmpty());
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    QCOMPARE(b.received(), QByteArray());
}

QTEST_MAIN(TestFrmZarnelSetting)
#include "tst_frmzarnel_setting.moc"
