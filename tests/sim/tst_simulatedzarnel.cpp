/*
 * End-to-end tests of SimulatedZarnel, the simulated modem. Most tests use a ModemBench, whose
 * tool member is an MSComm port. setUp opens it on a fresh COM number, either wired (configuration
 * mode) or not (transparent mode), optionally with tool line settings. The tests write bytes from
 * the tool and check what comes back, the modem's received and sent bytes, its timestamped log,
 * its working and saved settings, and its mode. Areas covered include configuration commands (the
 * L query, the setters, Q to save and exit), refusals, reply faults and timing, loopback, radio
 * links, unplugging, COM link files, text controls, and a modem running on its own thread. WaitOn
 * with a predicate that is always false serves as a fixed pause that still services the listed
 * modems.
 */
#include "configprotocol.h"
#include "modembench.h"
#include "module1.h"
#include "portlocator.h"
#include "privateruntime.h"
#include "processortimer.h"
#include "simcontrols.h"
#include "simulatedzarnelthread.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Log timestamps and PacedWriter::nowNs are nanoseconds. The difference is returned as fractional
// milliseconds, so gaps of about one character time (1.04 ms at 9600 baud) are not rounded away.
double msBetween(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

// Log entries of one direction, in order.
QList<LineByte> entriesOf(const QList<LineByte> &log, LineByte::Direction direction)
{
    QList<LineByte> out;
    for (const LineByte &e : log) {
        if (e.direction == direction)
            out << e;
    }
    return out;
}

// Fields in FM, BD, CH, PN order, printed as "FM=C,BD=6,CH=A,PN=3". Every field differs from the
// defaults (FM=9, BD=4, CH=0, PN=0), so a reset or a refused setter that changes anything shows up
// in a comparison.
const ZarnelSettings Unusual{12, 6, 10, 3};
} // namespace

class TestSimulatedZarnel : public QObject
{
    Q_OBJECT

private:
    int m_com = 100; // this program's port numbers: 101 and up

    // Pre-increment, so the first test gets COM101. Each call hands out a new number, so no two
    // benches in this run link the same name.
    int nextCom() { return ++m_com; }

private slots:
    // A failing initTestCase makes QtTest skip every other test of the class, so no bench is set
    // up without the runtime folder.
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // What the tool reads is exactly the formatted reply, for each variant.
    void statusReplyOnTheLine_data()
    {
        QTest::addColumn<QString>("fault");
        const char *faults[] = {"none",       "reordered",        "lower-case",   "short",
                                "long",       "missing-label=CH", "bad-digit=FM", "pieces=5",
                                "incomplete", "late=60"};
        for (const char *f : faults)
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void statusReplyOnTheLine()
    {
        QFETCH(QString, fault);
        ModemBench b;
        b.modem.setSettings(Unusual);
        // true wires the modem, and in these tests a wired modem starts in configuration mode,
        // where "L\r" is answered with the status reply.
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Every name in the table parses, so the fault is dereferenced without a check.
        b.modem.setReplyFault(*ParseReplyFault(fault).fault);

        // StatusReplyText applies the fault, and both the tool's read and the modem's sent bytes
        // must equal exactly that text, byte for byte.
        const QByteArray expected = StatusReplyText(Unusual, b.modem.replyFault());
        QCOMPARE(b.exchange("L\r", int(expected.size())), expected);
        QCOMPARE(b.modem.receivedBytes(), QByteArray("L\r"));
        QCOMPARE(b.modem.sentBytes(), expected);
    }

    // Not answering is not ignoring: the commands still take effect.
    void silentModemAnswersNothing()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        b.modem.setReplyFault(*ParseReplyFault("silent").fault);
        QVERIFY(b.tool.setOutput("L\rCH=5\r"));
        // First wait until both commands have reached the modem. Then pause 150 ms so that any
        // reply would have time to arrive. Nothing may arrive, yet CH=5 must still have changed
        // the working copy.
        QVERIFY(WaitOn({&b.modem}, [&] { return b.modem.receivedBytes() == "L\rCH=5\r"; }));
        WaitOn(
            {&b.modem}, [] { return false; }, 150);
        QCOMPARE(b.tool.inBufferCount(), qint16(0));
        QVERIFY(b.modem.sentBytes().isEmpty());
        QCOMPARE(b.modem.workingSettings().ch, 5);
    }

    // statusQueried() marks exactly the commands the modem answers with its status.
    void statusQueriedOnEachQuery_data()
    {
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("queries");

        QTest::newRow("one query") << true << QByteArray("L\r") << 1;
        // LF bytes are skipped, so "l\r\nL\n\r" holds two lower- or upper-case L commands, and the
        // final CR only ends an empty command.
        QTest::newRow("lower case, LF ignored") << true << QByteArray("l\r\nL\n\r") << 2;
        // "LL" is not a query, and the empty command "\r" emits nothing.
        QTest::newRow("other commands") << true << QByteArray("CH=5\rLL\r\r") << 0;
        // Q takes the modem out of configuration mode, so the L\r after it passes through as data
        // and raises no signal.
        QTest::newRow("after Q the rest passes through") << true << QByteArray("Q\rL\r") << 0;
        QTest::newRow("transparent mode") << false << QByteArray("L\rL\r") << 0;
    }
    void statusQueriedOnEachQuery()
    {
        QFETCH(bool, wired);
        QFETCH(QByteArray, written);
        QFETCH(int, queries);
        ModemBench b;
        const QString failure = b.setUp(nextCom(), wired);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QSignalSpy spy(&b.modem, &SimulatedZarnel::statusQueried);
        QVERIFY(b.tool.setOutput(QString::fromLatin1(written)));
        // Every command is taken as it arrives: the count is complete with the bytes.
        QVERIFY(WaitOn({&b.modem}, [&] { return b.modem.receivedBytes() == written; }));
        QCOMPARE(spy.count(), queries);
    }

    // A direct connection runs before the answer leaves, so it can change that answer.
    void statusQueriedComesBeforeTheAnswer()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The receiver b.modem lives in this thread, so the connection is direct and the lambda
        // runs while the query is being handled. It silences the normal reply and sends its own 7
        // bytes instead. The pause then confirms that no status reply follows.
        connect(&b.modem, &SimulatedZarnel::statusQueried, &b.modem, [&b] {
            b.modem.setReplyFault(*ParseReplyFault("silent").fault);
            b.modem.send("instead");
        });
        QCOMPARE(b.exchange("L\r", 7), QByteArray("instead"));
        WaitOn(
            {&b.modem}, [] { return false; }, 150);
        QCOMPARE(b.modem.sentBytes(), QByteArray("instead"));
    }

    // Bytes never leave before their time: the answer delay, then 10 bits per character at
    // the tool's speed. The upper bounds only catch a modem that hangs.
    void answerTiming_data()
    {
        QTest::addColumn<QString>("toolSettings");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("answerDelay");
        QTest::addColumn<int>("startMs"); // earliest start besides line time

        QTest::newRow("9600 baud") << "9600,N,8,1" << 9600 << "none" << 2 << 2;
        QTest::newRow("1200 baud") << "1200,N,8,1" << 1200 << "none" << 2 << 2;
        QTest::newRow("38400 baud") << "38400,N,8,1" << 38400 << "none" << 2 << 2;
        QTest::newRow("answer delay 120 ms") << "9600,N,8,1" << 9600 << "none" << 120 << 120;
        QTest::newRow("late by 250 ms") << "9600,N,8,1" << 9600 << "late=250" << 2 << 250;
    }
    void answerTiming()
    {
        QFETCH(QString, toolSettings);
        QFETCH(int, speed);
        QFETCH(QString, fault);
        QFETCH(int, answerDelay);
        QFETCH(int, startMs);
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true, toolSettings);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(b.modem.lineSpeed(), speed);
        b.modem.setAnswerDelayMs(answerDelay);
        b.modem.setReplyFault(*ParseReplyFault(fault).fault);
        // 24 bytes is the status reply length, as the other tests show by comparing 24-byte
        // exchanges with StatusReplyText.
        QCOMPARE(b.exchange("L\r", 24).size(), 24);

        const QList<LineByte> rx = entriesOf(b.modem.log(), LineByte::Received);
        const QList<LineByte> tx = entriesOf(b.modem.log(), LineByte::Sent);
        QCOMPARE(tx.size(), 24);
        // One character is 10 bits: at 9600 baud that is 10000/9600 ≈ 1.04 ms, so the 24th byte
        // can leave no sooner than startMs + 25 ms after the query's last byte. In the late=250
        // row, answerDelay stays 2 but startMs is 250, so the fault's delay sets the floor.
        const double charMs = 10000.0 / speed;
        const double first = msBetween(rx.last().ns, tx.first().ns);
        const double last = msBetween(rx.last().ns, tx.last().ns);
        QVERIFY2(first >= startMs + charMs, qPrintable(QString::number(first)));
        QVERIFY2(last >= startMs + 24 * charMs, qPrintable(QString::number(last)));
        // The 1000 ms slack on the upper bound allows for a loaded machine; it only catches an
        // answer that never finishes.
        QVERIFY2(last <= startMs + 24 * charMs + 1000, qPrintable(QString::number(last)));
    }

    // "L", CR, LF and the rest arrive as separate pieces with gaps between them.
    void piecesArriveWithGaps()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        b.modem.setReplyFault(*ParseReplyFault("pieces=80").fault);
        QCOMPARE(b.exchange("L\r", 24).size(), 24);

        const qint64 command = entriesOf(b.modem.log(), LineByte::Received).last().ns;
        const QList<LineByte> tx = entriesOf(b.modem.log(), LineByte::Sent);
        QCOMPARE(tx.size(), 24);
        // Piece k starts k gaps after the command at the earliest, and well after piece k-1.
        const int starts[] = {0, 1, 2, 3};
        for (const int k : starts) {
            QVERIFY(msBetween(command, tx[k].ns) >= 80.0 * k);
            if (k > 0)
                QVERIFY2(msBetween(tx[k - 1].ns, tx[k].ns) >= 40,
                         qPrintable(QStringLiteral("piece %1").arg(k)));
        }
    }

    void settersChangeTheWorkingCopy_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("working");

        // Each row changes one field of the Unusual settings and gets "OK\r\n" (4 bytes).
        // savedSettings must stay Unusual, because only Q saves.
        QTest::newRow("FM") << QByteArray("FM=D\r") << "FM=D,BD=6,CH=A,PN=3";
        QTest::newRow("BD") << QByteArray("BD=F\r") << "FM=C,BD=F,CH=A,PN=3";
        QTest::newRow("CH") << QByteArray("CH=0\r") << "FM=C,BD=6,CH=0,PN=3";
        QTest::newRow("PN") << QByteArray("PN=7\r") << "FM=C,BD=6,CH=A,PN=7";
        QTest::newRow("lower case") << QByteArray("ch=b\r") << "FM=C,BD=6,CH=B,PN=3";
        // LF is skipped anywhere, even between "PN=" and its digit.
        QTest::newRow("LF ignored") << QByteArray("\nPN=\n5\r\n") << "FM=C,BD=6,CH=A,PN=5";
    }
    void settersChangeTheWorkingCopy()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, working);
        ModemBench b;
        b.modem.setSettings(Unusual);
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QCOMPARE(b.exchange(command, 4), QByteArray("OK\r\n"));
        QCOMPARE(b.modem.workingSettings().toText(), working);
        QCOMPARE(b.modem.savedSettings(), Unusual);
        // The query reports the working copy, including the unsaved change.
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(b.modem.workingSettings()));
    }

    void otherCommandsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("unknown letter") << QByteArray("X\r");
        QTest::newRow("digit not hex") << QByteArray("FM=G\r");
        QTest::newRow("two digits") << QByteArray("CH=10\r");
        QTest::newRow("no digit") << QByteArray("BD=\r");
        QTest::newRow("label without =") << QByteArray("PN5\r");
        // A blank before the CR makes the query invalid. A refused command answers "ERR\r\n" (5
        // bytes) and changes neither the working copy nor the mode.
        QTest::newRow("query with blank") << QByteArray("L \r");
        QTest::newRow("save twice in one") << QByteArray("QQ\r");
    }
    void otherCommandsAreRefused()
    {
        QFETCH(QByteArray, command);
        ModemBench b;
        b.modem.setSettings(Unusual);
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QCOMPARE(b.exchange(command, 5), QByteArray("ERR\r\n"));
        QCOMPARE(b.modem.workingSettings(), Unusual);
        QVERIFY(b.modem.inConfigurationMode());
    }

    // An empty command gets no answer: the next thing on the line is the status reply.
    void emptyLinesAreIgnored()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // "\r\r\n" forms empty commands (the LF is skipped) that answer nothing. If either one
        // answered, the first 24 bytes read would not equal the reply.
        QCOMPARE(b.exchange("\r\r\nL\r", 24), StatusReplyText(b.modem.workingSettings()));
    }

    void saveAndExitLeavesConfigurationMode()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("zarnel.state");
        ModemBench b;
        // The state file is set before setUp. setSettings is never called, so this modem starts
        // from the defaults.
        QVERIFY2(b.modem.setStateFile(state), qPrintable(b.modem.errorString()));
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QSignalSpy modes(&b.modem, &SimulatedZarnel::modeChanged);

        QCOMPARE(b.exchange("CH=3\r", 4), QByteArray("OK\r\n"));
        QCOMPARE(b.exchange("Q\r", 4), QByteArray("OK\r\n"));
        QVERIFY(!b.modem.inConfigurationMode());
        // Exactly one modeChanged, carrying false, which means the modem left configuration mode.
        QCOMPARE(modes.size(), 1);
        QCOMPARE(modes.first().first().toBool(), false);
        QCOMPARE(b.modem.savedSettings().ch, 3);
        QFile file(state);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Q wrote the saved copy as one toText line: the defaults with CH changed to 3.
        QCOMPARE(file.readAll().trimmed(), QByteArray("FM=9,BD=4,CH=3,PN=0"));
        // Out of configuration mode the query is just data, looped back.
        QCOMPARE(b.exchange("L\r", 2), QByteArray("L\r"));
    }

    void resetBringsBackTheSavedCopy()
    {
        ModemBench b;
        b.modem.setSettings(Unusual);
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Two commands in one write get two answers, in order.
        QCOMPARE(b.exchange("CH=3\rPN=4\r", 8), QByteArray("OK\r\nOK\r\n"));
        QCOMPARE(b.modem.workingSettings().ch, 3);

        // reset drops the unsaved CH and PN changes and, because the modem is wired, puts it back
        // in configuration mode.
        b.modem.reset();
        QCOMPARE(b.modem.workingSettings(), Unusual);
        QVERIFY(b.modem.inConfigurationMode());
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(Unusual));
    }

    void wiringTakesEffectAtReset()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!b.modem.inConfigurationMode());
        // setWired alone changes no mode. Here the query still loops back, and only the reset that
        // follows enters configuration mode; the same holds when unwiring.
        b.modem.setWired(true);
        QVERIFY(!b.modem.inConfigurationMode());
        QCOMPARE(b.exchange("L\r", 2), QByteArray("L\r"));
        b.modem.reset();
        QVERIFY(b.modem.inConfigurationMode());
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(b.modem.workingSettings()));
        b.modem.setWired(false);
        QVERIFY(b.modem.inConfigurationMode());
        b.modem.reset();
        QVERIFY(!b.modem.inConfigurationMode());
    }

    void stateFileKeepsTheSavedCopy()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("zarnel.state");
        {
            ModemBench b;
            QVERIFY(b.modem.setStateFile(state));
            const QString failure = b.setUp(nextCom(), true);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(b.exchange("FM=1\rCH=7\rQ\r", 12), QByteArray("OK\r\nOK\r\nOK\r\n"));
        }
        SimulatedZarnel next;
        next.setSettings(Unusual);
        // Loading the state file replaces both copies, overriding the Unusual settings given just
        // before.
        QVERIFY2(next.setStateFile(state), qPrintable(next.errorString()));
        QCOMPARE(next.savedSettings().toText(), QStringLiteral("FM=1,BD=4,CH=7,PN=0"));
        QCOMPARE(next.workingSettings(), next.savedSettings());

        QFile broken(dir.filePath("broken.state"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("CH=XYZ\n");
        broken.close();
        // A file whose contents do not parse makes setStateFile fail, and the error names the
        // file.
        QVERIFY(!next.setStateFile(broken.fileName()));
        QVERIFY(next.errorString().contains("broken.state"));
    }

    // Transparent mode echoes; a tool whose speed is not the one BD selects gets garbage.
    void loopback_data()
    {
        QTest::addColumn<QString>("toolSettings");
        QTest::addColumn<int>("bd");
        QTest::addColumn<bool>("intact");
        QTest::newRow("9600 on BD 4") << "9600,N,8,1" << 4 << true;
        // BD 8 runs at the same 600 baud as BD 0, so this tool's echo arrives intact.
        QTest::newRow("600 on BD 8 (E,8,1)") << "600,N,8,1" << 8 << true;
        QTest::newRow("19200 on BD 4") << "19200,N,8,1" << 4 << false;
        QTest::newRow("9600 on BD 7") << "9600,N,8,1" << 7 << false;
    }
    void loopback()
    {
        QFETCH(QString, toolSettings);
        QFETCH(int, bd);
        QFETCH(bool, intact);
        ModemBench b;
        ZarnelSettings s;
        s.bd = bd;
        b.modem.setSettings(s);
        const QString failure = b.setUp(nextCom(), false, toolSettings);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray text("hello\r\n");
        const QByteArray echo = b.exchange(text, int(text.size()));
        QCOMPARE(echo.size(), text.size());
        // A speed mismatch still yields as many bytes as were sent, only different ones, so the
        // size is checked first and the contents second.
        QCOMPARE(echo == text, intact);
    }

    void radioLink_data()
    {
        QTest::addColumn<QString>("aSettings");
        QTest::addColumn<QString>("bSettings");
        QTest::addColumn<bool>("aWired");
        QTest::addColumn<bool>("bWired");
        QTest::addColumn<QString>("bTool");
        QTest::addColumn<QString>("outcome");

        const QString same = QStringLiteral("CH=5,PN=A");
        const QString at9600 = QStringLiteral("9600,N,8,1");
        // clang-format off
        QTest::newRow("same CH and PN")      << same << same        << false << false << at9600 << "passes";
        QTest::newRow("other CH")            << same << "CH=6,PN=A" << false << false << at9600 << "blocked";
        QTest::newRow("other PN")            << same << "CH=5,PN=B" << false << false << at9600 << "blocked";
        QTest::newRow("sender configuring")  << same << same        << true  << false << at9600 << "blocked";
        QTest::newRow("receiver configuring")<< same << same        << false << true  << at9600 << "blocked";
        QTest::newRow("receiver's tool at 19200") << same << same   << false << false << "19200,N,8,1" << "garbled";
        // Appending ",BD=5" relies on the parser accepting labels in any order.
        QTest::newRow("sender's BD 19200")   << same + ",BD=5" << same << false << false << at9600 << "garbled";
        // clang-format on
    }
    void radioLink()
    {
        QFETCH(QString, aSettings);
        QFETCH(QString, bSettings);
        QFETCH(bool, aWired);
        QFETCH(bool, bWired);
        QFETCH(QString, bTool);
        QFETCH(QString, outcome);
        ModemBench a, b;
        // Fields not named keep their defaults, so both sides run at BD 4 (9600 baud) unless a row
        // says otherwise.
        a.modem.setSettings(*ParseZarnelSettings(aSettings).settings);
        b.modem.setSettings(*ParseZarnelSettings(bSettings).settings);
        QString failure = a.setUp(nextCom(), aWired);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = b.setUp(nextCom(), bWired, bTool);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The two modems are joined after both benches are set up.
        SimulatedZarnel::joinByRadio(a.modem, b.modem);

        const QByteArray text("over the air\r\n");
        QVERIFY(a.tool.setOutput(QString::fromLatin1(text)));
        if (outcome == QLatin1String("blocked")) {
            // For a blocked row, first wait until a has taken in every byte. Then pause 150 ms
            // while servicing both modems, so that anything sent on air would already have reached
            // b.
            QVERIFY(WaitOn({&a.modem}, [&] { return a.modem.receivedBytes() == text; }));
            WaitOn(
                {&a.modem, &b.modem}, [] { return false; }, 150);
            QVERIFY(b.modem.sentBytes().isEmpty());
            QCOMPARE(b.tool.inBufferCount(), qint16(0));
            return;
        }
        // For "passes" and "garbled", b's tool must receive as many bytes as a's tool wrote,
        // either identical or not.
        const QByteArray heard = b.collect(int(text.size()));
        QCOMPARE(heard.size(), text.size());
        QCOMPARE(heard == text, outcome == QLatin1String("passes"));
        // On air there is no loopback.
        QVERIFY(a.modem.sentBytes().isEmpty());
    }

    void unplugHangsUpTheTool()
    {
        ModemBench b;
        const int com = nextCom();
        const QString failure = b.setUp(com, true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString first = b.modem.devicePath();
        // lost is emitted by the tool when its port goes away. plugChanged counts the modem's
        // unplug and replug.
        QSignalSpy lost(&b.tool, &MSComm::lost);
        QSignalSpy plugs(&b.modem, &SimulatedZarnel::plugChanged);

        b.modem.unplug();
        QVERIFY(lost.wait(3000));
        QVERIFY(!b.tool.portOpen());
        QVERIFY(!b.modem.isPlugged());
        // The link stays, pointing at the device that went away. (Reopening it is not tried:
        // a test running beside this one may be given the same pseudo-terminal number.)
        QCOMPARE(LocateCommPort(com).device, first);

        QVERIFY2(b.modem.replug(), qPrintable(b.modem.errorString()));
        // Two plugChanged signals: one for unplug and one for replug.
        QCOMPARE(plugs.size(), 2);
        // The replugged device may have a new path, and the COM link must point at whichever path
        // it now has.
        QCOMPARE(LocateCommPort(com).device, b.modem.devicePath());
        // The tool has to reopen its port itself; it closed when the port was lost.
        QVERIFY2(b.tool.setPortOpen(true), qPrintable(b.tool.errorString()));
        // The modem kept its state: still in configuration mode.
        QCOMPARE(b.exchange("L\r", 24), StatusReplyText(b.modem.workingSettings()));
    }

    // The tool closes and reopens its port; the modem neither loses the line nor spins on it.
    void toolMayReopenWithoutSpinning()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (int round = 0; round < 3; ++round) {
            QVERIFY(b.tool.setPortOpen(false));
            QVERIFY2(b.tool.setPortOpen(true), qPrintable(b.tool.errorString()));
            QCOMPARE(b.exchange("L\r", 24).size(), 24);
        }
        QVERIFY(b.tool.setPortOpen(false));
        // ProcessorTimer counts processor time from here. During the 400 ms pause with the tool's
        // port closed, a modem that polled the dead line in a loop would use most of that time, so
        // the limit is 200 ms.
        const ProcessorTimer processor;
        WaitOn(
            {&b.modem}, [] { return false; }, 400);
        QVERIFY2(processor.elapsedMs() < 200, "the modem busies the processor with no tool");
        QVERIFY(b.tool.setPortOpen(true));
        QCOMPARE(b.exchange("L\r", 24).size(), 24);
    }

    void linkAppearsAndDisappears()
    {
        const int com = nextCom();
        // Links are named COMn inside CommLinkFolder().
        const QString link = CommLinkFolder() + QStringLiteral("/COM%1").arg(com);
        auto first = std::make_unique<SimulatedZarnel>();
        QVERIFY(first->start());
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY2(first->linkAs(com), qPrintable(first->errorString()));
        QCOMPARE(first->linkPath(), link);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), first->devicePath());
        // 0x0077 masks the group and other bits of QFileDevice::Permissions, so the link folder
        // must give no access to anyone but its owner.
        QCOMPARE(QFileInfo(CommLinkFolder()).permissions() & 0x0077, QFileDevice::Permissions());

        SimulatedZarnel second;
        QVERIFY(second.start());
        // A link owned by a live modem is not taken over: linkAs fails with an "in use" error and
        // the link keeps its target.
        QVERIFY(!second.linkAs(com));
        QVERIFY2(second.errorString().contains("in use"), qPrintable(second.errorString()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), first->devicePath());

        // Destroying the owner removes its link, which frees the name for the second modem.
        first.reset();
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY2(second.linkAs(com), qPrintable(second.errorString()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), second.devicePath());
    }

    // A link found at COMn with no live owner: left-overs are replaced, a port that somebody
    // linked by hand is not.
    void existingLinks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("dangling link") << "dangling" << true;
        QTest::newRow("link to a pseudo-terminal") << "pty" << true;
        QTest::newRow("link to another device") << "device" << false;
        QTest::newRow("plain file") << "file" << false;
    }
    void existingLinks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        const int com = nextCom();
        const QString link = CommLinkFolder() + QStringLiteral("/COM%1").arg(com);
        // The folder may not exist yet, because no modem has linked before this point.
        QVERIFY(QDir().mkpath(CommLinkFolder()));
        SimulatedZarnel other;
        QVERIFY(other.start());
        if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link("/dev/pts/nonexistent", link));
        else if (kind == QLatin1String("pty"))
            QVERIFY(QFile::link(other.devicePath(), link));
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link("/dev/null", link));
        else {
            QFile file(link);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        SimulatedZarnel modem;
        QVERIFY(modem.start());
        QCOMPARE(modem.linkAs(com), replaced);
        if (replaced) {
            QCOMPARE(QFileInfo(link).symLinkTarget(), modem.devicePath());
        } else {
            QVERIFY(!modem.errorString().isEmpty());
            // isSymLink is also checked because exists() follows links. The refused entry is then
            // removed so it does not stay at this COM number.
            QVERIFY(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
            QFile::remove(link);
        }
    }

    void controlsDriveTheModem_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("quit");
        QTest::addColumn<QString>("status"); // part of statusText() afterwards

        // clang-format off
        QTest::newRow("wire on, reset") << QStringList{"wire on", "reset"} << true << false << "wire on; configuration mode";
        QTest::newRow("wire on only")   << QStringList{"wire on"} << true << false << "wire on; transparent mode";
        QTest::newRow("fault")          << QStringList{"fault late=300"} << true << false << "reply fault late=300";
        QTest::newRow("fault none")     << QStringList{"fault short", "fault none"} << true << false << "reply fault none";
        QTest::newRow("noise on")       << QStringList{"noise on 40"} << true << false << "noise on";
        QTest::newRow("noise off")      << QStringList{"noise on", "noise off"} << true << false << "noise off";
        QTest::newRow("answer delay")   << QStringList{"  delay 40 "} << true << false << "answer delay 40 ms";
        QTest::newRow("save fault")     << QStringList{"save-fault hangup"} << true << false << "save fault hangup;";
        QTest::newRow("save fault none") << QStringList{"save-fault err", "save-fault none"} << true << false << "save fault none;";
        QTest::newRow("read-back hang-up") << QStringList{"readback-hangup on"} << true << false << "read-back hang-up on";
        QTest::newRow("unplug")         << QStringList{"unplug"} << true << false << "device unplugged";
        QTest::newRow("replug")         << QStringList{"unplug", "replug"} << true << false << ", plugged";
        // A blank line is accepted, and an empty status string is contained in any text.
        QTest::newRow("blank line")     << QStringList{""} << true << false << "";
        QTest::newRow("quit")           << QStringList{"quit"} << true << true << "";
        QTest::newRow("wire maybe")     << QStringList{"wire maybe"} << false << false << "";
        QTest::newRow("unknown fault")  << QStringList{"fault loud"} << false << false << "";
        QTest::newRow("unknown save fault") << QStringList{"save-fault loud"} << false << false << "";
        QTest::newRow("negative delay") << QStringList{"delay -3"} << false << false << "";
        QTest::newRow("noise every 0")  << QStringList{"noise on 0"} << false << false << "";
        QTest::newRow("bad escape")     << QStringList{"send \\q"} << false << false << "";
        QTest::newRow("unknown")        << QStringList{"jump"} << false << false << "";
        // clang-format on
    }
    void controlsDriveTheModem()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, ok);
        QFETCH(bool, quit);
        QFETCH(QString, status);
        SimulatedZarnel modem;
        QVERIFY(modem.start());
        // Only the result of the last line is checked. Earlier lines set up state, such as the
        // unplug before a replug.
        ControlResult result;
        for (const QString &line : lines)
            result = RunControl(modem, line);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.quit, quit);
        if (!ok)
            QVERIFY(!result.output.isEmpty());
        QVERIFY2(modem.statusText().contains(status), qPrintable(modem.statusText()));
    }

    void sendAndNoiseReachTheTool()
    {
        ModemBench b;
        const QString failure = b.setUp(nextCom(), false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // send decodes escapes, so the tool receives the 6 bytes A, T, CR, 0x01, space, x.
        QVERIFY(RunControl(b.modem, "send AT\\r\\x01 x").ok);
        QCOMPARE(b.collect(6), QByteArray("AT\r\x01 x"));

        // With noise on, bytes reach the tool although nothing was sent. At least 10 must arrive
        // before noise is switched off again.
        b.modem.setNoise(true, 20);
        QVERIFY(b.collect(10).size() >= 10);
        b.modem.setNoise(false);
        QVERIFY(!b.modem.noise());
    }

    // The log holds exactly the bytes of the line, in order, at times within the exchange.
    void logMatchesTheLine()
    {
        QTemporaryDir dir;
        ModemBench b;
        // Taken before setUp, so every log time must fall between before and after, in
        // nondecreasing order.
        const qint64 before = PacedWriter::nowNs();
        const QString failure = b.setUp(nextCom(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(b.modem.setLogFile(dir.filePath("line.log")));
        QByteArray heard = b.exchange("CH=5\r", 4);
        heard += b.exchange("L\r", 24);
        const qint64 after = PacedWriter::nowNs();

        QCOMPARE(b.modem.receivedBytes(), QByteArray("CH=5\rL\r"));
        QCOMPARE(b.modem.sentBytes(), heard);
        qint64 previous = before;
        for (const LineByte &e : b.modem.log()) {
            QVERIFY(e.ns >= previous);
            previous = e.ns;
        }
        QVERIFY(previous <= after);

        QFile file(dir.filePath("line.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Each log line shows the direction, the bytes in hex, and the escaped text in quotes. The
        // whole "CH=5\r" command appears on one line.
        QVERIFY2(text.contains(" RX 43 48 3D 35 0D  \"CH=5\\r\"\n"), text.constData());
        QVERIFY2(text.contains(" TX 4C"), text.constData());

        // clearLog empties the log kept in memory.
        b.modem.clearLog();
        QVERIFY(b.modem.log().isEmpty());
    }

    // The window blocks its thread while it waits for an answer; a modem on its own thread
    // answers all the same, in time for the tool's one read 50 ms after the query.
    void threadedEngineServesASleepingTool()
    {
        const int com = nextCom();
        SimulatedZarnelThread sim;
        // call runs the lambda on the engine's thread and returns its result. The modem is wired
        // before start, so it comes up in configuration mode, and an empty string means it linked.
        const QString error = sim.call([com](SimulatedZarnel &m) {
            m.setWired(true);
            return m.start() && m.linkAs(com) ? QString() : m.errorString();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MSComm tool;
        tool.setCommPort(qint16(com));
        QVERIFY2(tool.setPortOpen(true), qPrintable(tool.errorString()));

        // A busy machine may delay one answer; three in a row would be the modem's fault.
        bool probed = false;
        for (int attempt = 0; attempt < 3 && !probed; ++attempt) {
            // Drain clears anything left over before each probe. Module1::Sleep then blocks this
            // thread, so only the modem's own thread can produce the answer that input() reads.
            Drain(tool, 50);
            QVERIFY(tool.setOutput(zarnel::StatusQuery()));
            Module1::Sleep(50);
            probed = zarnel::IsProbeAnswer(tool.input());
        }
        QVERIFY(probed);
        // The first thing the modem received was the query.
        QVERIFY(sim.call([](SimulatedZarnel &m) { return m.receivedBytes(); }).startsWith("L\r"));

        QSignalSpy lost(&tool, &MSComm::lost);
        // The unplug happens on the engine thread, yet the tool here must still be hung up.
        sim.call([](SimulatedZarnel &m) { m.unplug(); });
        QVERIFY(lost.wait(3000));
    }
};

// QTEST_GUILESS_MAIN provides the QCoreApplication that signal spies, lost.wait and WaitOn need.
QTEST_GUILESS_MAIN(TestSimulatedZarnel)
#include "tst_simulatedzarnel.moc"
