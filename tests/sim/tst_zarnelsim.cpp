/*
 * Runs the zarnel-sim executable as its own process and checks it from outside: start-up output,
 * the COM link it makes, controls on standard input, ending on signals, port locking, saved state,
 * radio links between two instances, air, log and fault options, option checking, and --locate.
 * SimProcess wraps one process and keeps all its standard output, so a later wait still sees text
 * printed earlier. Tests reach the simulated port through MSComm and gather its bytes with
 * collect. Each test takes a new number from nextCom, so no two tests share a link.
 */
#include "mscomm.h"
#include "portlocator.h"
#include "privateruntime.h"
#include "statusreply.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// One zarnel-sim process; ended with SIGTERM when the test is done with it.
class SimProcess
{
public:
    // Stops a process that is still running: SIGTERM first, so it can remove its link and lock,
    // then SIGKILL if it has not finished within 5 s.
    ~SimProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    // The executable's path comes from the ZARNEL_SIM_PATH macro. The result is false if the
    // process has not started within 5 s.
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(ZARNEL_SIM_PATH), args);
        return process.waitForStarted(5000);
    }

    // Waits until the standard output holds text (or the process ended).
    bool waitForOutput(const QByteArray &text, int timeoutMs = 5000)
    {
        // Output read in earlier calls stays in out. Waiting again for "type help" once it has
        // arrived therefore returns at once.
        const QDeadlineTimer deadline(timeoutMs);
        out += process.readAllStandardOutput();
        while (!out.contains(text) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            // Each wait is at least 1 ms and at most the time left, so the loop does not run far
            // past the deadline.
            process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
            out += process.readAllStandardOutput();
        }
        // This is also true when the text arrived just before the process ended.
        return out.contains(text);
    }

    // The first line of the output: the device path.
    QString device() const { return QString::fromLocal8Bit(out.left(out.indexOf('\n'))); }

    // True only when QProcess accepted every byte of controls.
    bool write(const QByteArray &controls) { return process.write(controls) == controls.size(); }

    QProcess process;
    // Holds all standard output so far; device() takes its first line.
    QByteArray out;
};

// The symbolic link the simulator makes for a port number, for example COM151 inside
// CommLinkFolder().
QString linkOf(int com)
{
    return CommLinkFolder() + QStringLiteral("/COM%1").arg(com);
}

// The tool's bytes until count are there (the simulator is another process: polling is
// only a wait here).
QByteArray collect(MSComm &tool, int count, int timeoutMs = 5000)
{
    // Bytes are appended on each poll of the predicate, so nothing that arrived before the count
    // was reached is lost. input() text goes through toLatin1 to compare with byte arrays.
    QByteArray got;
    // Short of count, the caller's comparison shows what did arrive.
    [[maybe_unused]] const bool complete = QTest::qWaitFor(
        [&] {
            got += tool.input().toLatin1();
            return got.size() >= count;
        },
        timeoutMs);
    // The result may hold more than count bytes if more came in one poll, or fewer after the
    // timeout.
    return got;
}
} // namespace

class TestZarnelSim : public QObject
{
    Q_OBJECT

private:
    // nextCom increments before returning, so the first port used is 151 and each call gives a new
    // one.
    int m_com = 150; // this program's port numbers: 151 and up

    int nextCom() { return ++m_com; }

    // A failed QVERIFY2 here returns from this helper only; the test is already marked failed, but
    // the caller carries on.
    void openTool(MSComm &tool, int com)
    {
        tool.setCommPort(qint16(com));
        QVERIFY2(tool.setPortOpen(true), qPrintable(tool.errorString()));
    }

private slots:
    void initTestCase()
    {
        // UsePrivateRuntimeFolder must give a folder, and the executable must exist, before any
        // simulator is started.
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        QVERIFY(QFileInfo(QStringLiteral(ZARNEL_SIM_PATH)).isExecutable());
    }

    // With standard input at its end it keeps running; a signal ends it and takes its
    // link away.
    void endsCleanlyOnSignal_data()
    {
        // Each of the three signals must end the simulator with normal exit and code 0.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endsCleanlyOnSignal()
    {
        QFETCH(int, signal);
        const int com = nextCom();
        SimProcess sim;
        QVERIFY(sim.start({"--com", QString::number(com)}));
        // With standard input closed at once, the following checks show that its end alone does
        // not stop the simulator.
        sim.process.closeWriteChannel();
        // "type help" closes the start-up output, whose first line device() reads as the
        // pseudo-terminal path.
        QVERIFY2(sim.waitForOutput("type help"), sim.out.constData());
        QVERIFY(sim.device().startsWith("/dev/pts/"));
        QCOMPARE(QFileInfo(linkOf(com)).symLinkTarget(), sim.device());
        // Not finishing within 300 ms is taken as still running after standard input ended.
        QVERIFY(!sim.process.waitForFinished(300));

        ::kill(pid_t(sim.process.processId()), signal);
        QVERIFY(sim.process.waitForFinished(5000));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
        // No link and no lock file afterwards show that the signal was handled and the simulator
        // cleaned up.
        QVERIFY(!QFileInfo(linkOf(com)).isSymLink());
        QVERIFY(!QFileInfo::exists(linkOf(com) + ".lock"));
    }

    void controlsOnStandardInput()
    {
        const int com = nextCom();
        SimProcess sim;
        QVERIFY(sim.start({"--com", QString::number(com)}));
        QVERIFY(sim.waitForOutput("type help"));
        // The controls go in as lines on standard input; the reset's report shows they were read.
        QVERIFY(sim.write("wire on\nreset\n"));
        QVERIFY2(sim.waitForOutput("reset: configuration mode"), sim.out.constData());

        MSComm tool;
        openTool(tool, com);
        QVERIFY(tool.setOutput("L\r"));
        // The status request gets the reply for default settings, 24 bytes.
        QCOMPARE(collect(tool, 24), StatusReplyText(ZarnelSettings()));
        // The C++ string holds a backslash, r, backslash, n as text; the port delivers a real CR
        // and LF, 4 bytes in all.
        QVERIFY(sim.write("send hi\\r\\n\n"));
        QCOMPARE(collect(tool, 4), QByteArray("hi\r\n"));

        // The spy exists before unplug is sent, so an early lost signal is still caught.
        QSignalSpy lost(&tool, &MSComm::lost);
        QVERIFY(sim.write("unplug\n"));
        // QSignalSpy::wait runs the event loop for up to 5 s until lost arrives.
        QVERIFY(lost.wait(5000));
        QVERIFY(sim.write("replug\n"));
        QVERIFY(sim.waitForOutput("plugged in: /dev/pts/"));
        // After replug, the same port number opens again.
        openTool(tool, com);

        // quit, like a signal, ends with code 0 and removes the link.
        QVERIFY(sim.write("quit\n"));
        QVERIFY(sim.process.waitForFinished(5000));
        QCOMPARE(sim.process.exitCode(), 0);
        QVERIFY(!QFileInfo(linkOf(com)).isSymLink());
    }

    // A second instance on a taken port must exit with code 1 and an "in use" message, and the
    // link must still lead to the owner's device.
    void refusesAPortInUse()
    {
        const int com = nextCom();
        SimProcess owner, intruder;
        QVERIFY(owner.start({"--com", QString::number(com)}));
        QVERIFY(owner.waitForOutput("type help"));
        QVERIFY(intruder.start({"--com", QString::number(com)}));
        QVERIFY(intruder.process.waitForFinished(5000));
        QCOMPARE(intruder.process.exitCode(), 1);
        QVERIFY(intruder.process.readAllStandardError().contains("in use"));
        QCOMPARE(QFileInfo(linkOf(com)).symLinkTarget(), owner.device());
    }

    // A killed instance leaves its link and lock behind; the next one takes them over.
    void takesOverFromAKilledInstance()
    {
        const int com = nextCom();
        SimProcess killed, next;
        QVERIFY(killed.start({"--com", QString::number(com)}));
        QVERIFY(killed.waitForOutput("type help"));
        // SIGKILL leaves no chance to clean up, so the link stays, as the next check confirms.
        killed.process.kill();
        QVERIFY(killed.process.waitForFinished(5000));
        QVERIFY(QFileInfo(linkOf(com)).isSymLink());

        QVERIFY(next.start({"--com", QString::number(com)}));
        // On failure, the message shows the second instance's standard error.
        QVERIFY2(next.waitForOutput("type help"), next.process.readAllStandardError().constData());
        QCOMPARE(QFileInfo(linkOf(com)).symLinkTarget(), next.device());
    }

    void statePersistsAcrossRuns()
    {
        // The state file sits in a temporary folder that is removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString state = dir.filePath("zarnel.state");
        const int com = nextCom();
        {
            // The inner block destroys this SimProcess, ending the first instance before the
            // second starts.
            SimProcess sim;
            QVERIFY(sim.start({"--wired", "--com", QString::number(com), "--state", state}));
            QVERIFY(sim.waitForOutput("type help"));
            MSComm tool;
            openTool(tool, com);
            // Two commands, each answered "OK\r\n", make the 8 bytes awaited.
            QVERIFY(tool.setOutput("CH=5\rQ\r"));
            QCOMPARE(collect(tool, 8), QByteArray("OK\r\nOK\r\n"));
        }
        SimProcess again;
        // --settings asks for CH=1, yet the startup line and the status reply must show the saved
        // CH=5: the state file takes precedence.
        QVERIFY(again.start(
            {"--wired", "--com", QString::number(com), "--state", state, "--settings", "CH=1"}));
        QVERIFY(again.waitForOutput("type help"));
        QVERIFY2(again.out.contains("saved FM=9,BD=4,CH=5,PN=0"), again.out.constData());
        MSComm tool;
        openTool(tool, com);
        QVERIFY(tool.setOutput("L\r"));
        QVERIFY(collect(tool, 24).contains("CH=5"));
    }

    void peersFormARadioLink()
    {
        const int comA = nextCom();
        const int comB = nextCom();
        // The air name comes from the first port number, so each test's pair uses its own.
        const QString air = QStringLiteral("air%1").arg(comA);
        SimProcess a, b;
        QVERIFY(a.start({"--com", QString::number(comA), "--peer", air, "--settings", "CH=2"}));
        QVERIFY(a.waitForOutput("radio: on air"));
        QVERIFY(b.start({"--com", QString::number(comB), "--peer", air, "--settings", "CH=2"}));
        QVERIFY(b.waitForOutput("radio: joined"));
        // Both instances must report the link before either port is used.
        QVERIFY(a.waitForOutput("radio: a peer joined"));

        MSComm toolA, toolB;
        openTool(toolA, comA);
        openTool(toolB, comB);
        // Bytes written at A's port come out of B's, and the reply goes back the other way.
        QVERIFY(toolA.setOutput("ping\r\n"));
        QCOMPARE(collect(toolB, 6), QByteArray("ping\r\n"));
        QVERIFY(toolB.setOutput("pong\r\n"));
        QCOMPARE(collect(toolA, 6), QByteArray("pong\r\n"));

        // The listener goes; the other one takes over the air and waits for a new peer.
        a.process.terminate();
        QVERIFY(a.process.waitForFinished(5000));
        // With A gone, B takes the air itself and reports "radio: on air" again.
        QVERIFY(b.waitForOutput("radio: on air"));
    }

    // The air into each process: B's loses everything, A's takes 150 ms.
    void airOptionsShapeTheRadioLink()
    {
        const int comA = nextCom();
        const int comB = nextCom();
        const QString air = QStringLiteral("air%1").arg(comA);
        SimProcess a, b;
        // --air-delay applies to A's side: what A hears from the air is held 150 ms.
        QVERIFY(a.start({"--com", QString::number(comA), "--peer", air, "--air-delay", "150"}));
        QVERIFY(a.waitForOutput("radio: on air"));
        // B drops all it hears (--air-loss 100), drawing from seed 9.
        QVERIFY(b.start({"--com", QString::number(comB), "--peer", air, "--air-loss", "100",
                         "--air-seed", "9"}));
        // Both texts must be in B's output before its air summary is checked.
        QVERIFY(b.waitForOutput("radio: joined") && b.waitForOutput("type help"));
        QVERIFY(a.waitForOutput("radio: a peer joined"));
        QVERIFY2(a.out.contains("air: delay 150 ms; 0 packets heard"), a.out.constData());
        QVERIFY2(b.out.contains("air: loss 100 %, seed 9; 0 packets heard"), b.out.constData());

        MSComm toolA, toolB;
        openTool(toolA, comA);
        openTool(toolB, comB);
        // The clock starts before B sends, so the elapsed time includes A's 150 ms air delay.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(toolB.setOutput("pong\r\n"));
        QCOMPARE(collect(toolA, 6), QByteArray("pong\r\n"));
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(toolA.setOutput("ping\r\n"));
        // status is sent again on each poll, with up to 200 ms per try, until B reports the one
        // packet heard and lost.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return b.write("status\n") &&
                       b.waitForOutput("1 packets heard, 1 lost, 0 corrupted", 200);
            },
            5000));
        // Nothing from A reached B's port.
        QCOMPARE(toolB.input(), QString());
    }

    void logAndFaultOptions()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("line.log");
        const int com = nextCom();
        SimProcess sim;
        // --fault short gives the 23-character reply, and --answer-delay 30 holds it 30 ms.
        QVERIFY(sim.start({"--wired", "--com", QString::number(com), "--log", log, "--fault",
                           "short", "--answer-delay", "30"}));
        QVERIFY(sim.waitForOutput("type help"));
        MSComm tool;
        openTool(tool, com);
        QVERIFY(tool.setOutput("L\r"));
        // Only the size is compared: 23 bytes, one fewer than the 24 of an unfaulted reply.
        QCOMPARE(collect(tool, 23).size(), 23);
        QVERIFY2(sim.out.contains("answer delay 30 ms; reply fault short"), sim.out.constData());

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The log gives received bytes in hex, then quoted with escapes: 4C 0D is the "L\r"
        // request.
        QVERIFY2(text.contains(" RX 4C 0D  \"L\\r\""), text.constData());
        // The reply went out starting with the same L byte.
        QVERIFY2(text.contains(" TX 4C"), text.constData());
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row gives one bad value; every one must end the simulator with code 1 and an error
        // that starts "zarnel-sim: ".
        QTest::newRow("settings") << QStringList{"--settings", "CH=XYZ"};
        QTest::newRow("fault") << QStringList{"--fault", "loud"};
        QTest::newRow("save fault") << QStringList{"--save-fault", "loud"};
        QTest::newRow("answer delay") << QStringList{"--answer-delay", "-1"};
        QTest::newRow("noise") << QStringList{"--noise", "0"};
        QTest::newRow("port number") << QStringList{"--com", "0"};
        QTest::newRow("peer name") << QStringList{"--peer", "a/b"};
        QTest::newRow("air delay") << QStringList{"--air-delay", "-5"};
        QTest::newRow("air rate") << QStringList{"--air-rate", "fast"};
        QTest::newRow("air loss") << QStringList{"--air-loss", "101"};
        QTest::newRow("air corruption") << QStringList{"--air-corrupt", "lots"};
        QTest::newRow("air packet") << QStringList{"--air-packet", "0"};
        QTest::newRow("air seed") << QStringList{"--air-seed", "-1"};
        QTest::newRow("log folder missing") << QStringList{"--log", "/nonexistent/dir/log"};
    }
    void badOptionsAreRefused()
    {
        QFETCH(QStringList, args);
        SimProcess sim;
        // start() only checks that the process began; the refusal comes after that.
        QVERIFY(sim.start(args));
        QVERIFY(sim.process.waitForFinished(5000));
        QCOMPARE(sim.process.exitCode(), 1);
        QVERIFY(sim.process.readAllStandardError().startsWith("zarnel-sim: "));
    }

    void locatesPorts()
    {
        const int com = nextCom();
        SimProcess sim;
        QVERIFY(sim.start({"--com", QString::number(com)}));
        QVERIFY(sim.waitForOutput("type help"));

        // A second process, run with --locate, prints the device path of a running instance's port
        // and exits.
        QProcess locate;
        locate.start(QStringLiteral(ZARNEL_SIM_PATH), {"--locate", QString::number(com)});
        QVERIFY(locate.waitForFinished(5000));
        QCOMPARE(locate.exitCode(), 0);
        QCOMPARE(locate.readAllStandardOutput().trimmed(), sim.device().toLocal8Bit());

        // An unused number fails with code 1 and names COM999 on standard error.
        locate.start(QStringLiteral(ZARNEL_SIM_PATH), {"--locate", "999"});
        QVERIFY(locate.waitForFinished(5000));
        QCOMPARE(locate.exitCode(), 1);
        QVERIFY(locate.readAllStandardError().contains("COM999"));
    }
};

// A core application without a GUI gives the event loop that the signal spy and qWaitFor need.
QTEST_GUILESS_MAIN(TestZarnelSim)
#include "tst_zarnelsim.moc"
