/*
 * Runs the built zarnel program end to end against simulated modems and checks its exit status,
 * its human and JSON output, the bytes each modem received and what each modem saved. The modems'
 * pseudo-terminal devices are linked under COMn names in a private runtime folder. Each test takes
 * a fresh number with nextCom(), after which comName() names that port; numbers start above 300,
 * so COM301 is the first. Most tests call RunZarnel, which returns once zarnel has ended, with its
 * exit code and output. The production-line and interrupt tests start zarnel as a QProcess
 * instead, so they can swap modems, relink port names, hold ports or send SIGINT while it runs.
 */
#include "portlocator.h"
#include "privateruntime.h"
#include "programbench.h"
#include "simmodem.h"
#include "zarnelrun.h"
#include "zarnelsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// Invalid or non-object text gives an empty object, so later field checks fail on empty values
// instead of crashing.
QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

// Inherited privately so the slots call nextCom(), comName(), file() and profileFile() directly;
// the scratch folder lives as long as the test object.
class TestZarnelCli : public QObject, private ProgramBench
{
    Q_OBJECT

public:
    // With base 300 the first nextCom() gives 301, and COM399 in the scan test is a number within
    // this hundred that the scan expects to find missing.
    TestZarnelCli() : ProgramBench(300) {}

private:
    // Counts newline-ended lines. A log that zarnel has not created yet counts as 0, so the QTRY
    // polls can start before the first modem is done.
    static qsizetype lineCount(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    }

private slots:
    void initTestCase()
    {
        // An empty result fails the whole run here, before any test starts a modem.
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        // The scratch folder for profiles and logs must exist before any test writes there.
        QVERIFY(filesValid());
    }

    void readHumanAndJson()
    {
        SimModem modem;
        // The second argument true starts the modem in configuration mode, answering commands. The
        // fields 13, 14, 10, 3 print as the hex digits FM=D BD=E CH=A PN=3 checked below.
        QVERIFY(modem.start(nextCom(), true, {13, 14, 10, 3}));

        const ZarnelRun human = RunZarnel({"read", "-p", comName()});
        QCOMPARE(human.exitCode, 0);
        for (const char *line :
             {"interface  RS-485", "mode       Slave", "duplex     Half-Duplex", "sync       Sync",
              "baud       38400", "format     E,8,1", "channel    A", "pn         3",
              "FM=D BD=E CH=A PN=3", R"("L: FM=D BD=E CH=A PN=3\r\n")"})
            QVERIFY2(human.out.contains(line), qPrintable(human.out + " lacks " + line));

        const ZarnelRun json = RunZarnel({"read", "-p", comName(), "--json"});
        QCOMPARE(json.exitCode, 0);
        // --json gives exactly one line, one object per read.
        QCOMPARE(json.out.count('\n'), 1);
        const QJsonObject o = jsonOf(json.out);
        QCOMPARE(o["port"].toString(), comName());
        // device is the path the COM link points to, here the simulated modem's pseudo-terminal.
        QCOMPARE(o["device"].toString(), modem.device());
        QCOMPARE(o["settings"]["channel"].toString(), QString("A"));
        QCOMPARE(o["settings"]["format"].toString(), QString("E,8,1"));
        QCOMPARE(o["fields"]["FM"].toString(), QString("D"));
        QCOMPARE(o["raw"].toString(), QString("L: FM=D BD=E CH=A PN=3\r\n"));
        // The device path works as well as the port number; --quiet leaves only errors.
        const ZarnelRun quiet = RunZarnel({"read", "-p", modem.device(), "--quiet"});
        QCOMPARE(quiet.exitCode, 0);
        QCOMPARE(quiet.out, QString());
        QCOMPARE(quiet.err, QString());
        // Three runs, three L commands and nothing more: read never writes settings to the modem.
        QCOMPARE(modem.received(), QByteArray("L\rL\rL\r"));
    }

    // Every exit status that read can give, each with its advice.
    void readExitCodes_data()
    {
        QTest::addColumn<QString>("fault"); // "absent": no modem at all
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mention");
        QTest::newRow("0 good") << "none" << QStringList{} << 0 << "";
        QTest::newRow("1 truncated") << "incomplete" << QStringList{} << 1 << "cut off";
        QTest::newRow("1 malformed") << "bad-digit=CH" << QStringList{} << 1 << "CH=";
        QTest::newRow("2 usage") << "none" << QStringList{"-b", "fast"} << 2 << "-b 9600";
        QTest::newRow("3 missing port") << "absent" << QStringList{} << 3 << "no such serial port";
        QTest::newRow("4 silent") << "silent" << QStringList{} << 4 << "zarnel scan";
    }
    void readExitCodes()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, extra);
        QFETCH(int, exitCode);
        QFETCH(QString, mention);
        SimModem modem;
        const int com = nextCom();
        // For "absent" no modem is started, so the COM number names nothing and zarnel reports a
        // port error, exit 3.
        if (fault != "absent")
            QVERIFY(modem.start(com, true, {}, fault));
        const ZarnelRun run = RunZarnel(QStringList{"read", "-p", comName()} + extra);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
        // A failed read prints nothing on standard output; all of its words go to standard error.
        if (exitCode != 0)
            QVERIFY(run.out.isEmpty());
    }

    // A command line that is wrong says what is wrong, exits 2 and sends nothing.
    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mention");
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"frob"} << "the commands are";
        QTest::newRow("option first") << QStringList{"-p", "COM1", "read"} << "command comes first";
        QTest::newRow("unknown option") << QStringList{"read", "--bogus"} << "bogus";
        QTest::newRow("speed not a number")
            << QStringList{"read", "-b", "fast"} << "not a line speed";
        QTest::newRow("speed zero") << QStringList{"read", "-b", "0"} << "not a line speed";
        QTest::newRow("read with argument") << QStringList{"read", "now"} << "unexpected \"now\"";
        QTest::newRow("port without value") << QStringList{"read", "-p"} << "Missing value";
        QTest::newRow("set nothing") << QStringList{"set"} << "no setting given";
        QTest::newRow("set unknown name")
            << QStringList{"set", "channel=A", "chanel=B"} << "unknown setting \"chanel\"";
        QTest::newRow("set bad value") << QStringList{"set", "mode=boss"} << "Slave, Master";
        QTest::newRow("apply nothing") << QStringList{"apply"} << "no profile given";
        QTest::newRow("apply two") << QStringList{"apply", "a.json", "b.json"} << "one profile";
        QTest::newRow("apply missing file")
            << QStringList{"apply", "/nonexistent/p.json"} << "cannot read the profile";
        QTest::newRow("scan bad speed")
            << QStringList{"scan", "--bauds", "9600,fast"} << "\"fast\" is not a line speed";
        QTest::newRow("scan positional") << QStringList{"scan", "COM1"} << "--ports";
        QTest::newRow("send nothing") << QStringList{"send"} << "no text given";
        QTest::newRow("send bad ending")
            << QStringList{"send", "hi", "--eol", "tab"} << "none, cr, lf, lfcr, crlf";
        QTest::newRow("send bad hex") << QStringList{"send", "4G", "--hex"} << "not hexadecimal";
        QTest::newRow("send bad wait") << QStringList{"send", "hi", "--wait", "soon"} << "--wait";
        QTest::newRow("each without save")
            << QStringList{"apply", "p.json", "--each"} << "--each needs --save";
        QTest::newRow("count without each")
            << QStringList{"apply", "p.json", "--save", "--count", "3"} << "belong to --each";
        QTest::newRow("save with argument") << QStringList{"save", "now"} << "unexpected";
        QTest::newRow("network port 0")
            << QStringList{"read", "-p", "rfc2217://127.0.0.1:0"} << "PORT 1 to 65535";
        QTest::newRow("network port without host")
            << QStringList{"linktest", "-p", "COM1", "--to", "rfc2217://:4001"} << "no host";
        QTest::newRow("scan, network port without port")
            << QStringList{"scan", "--ports", "COM1,rfc2217://127.0.0.1"} << "no port";
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mention);
        SimModem modem;
        // A live modem on the port lets the last check show that a refused command line sends
        // nothing.
        QVERIFY(modem.start(nextCom()));
        // The modem is where the command would go if it ran.
        QStringList withPort = args;
        // -p is added only for commands that talk to a modem, and only when the row has none, so
        // each row fails on its own fault and not on a missing port. The "option first" row
        // already has -p and keeps its order.
        if (!args.isEmpty() && !args.contains("-p") &&
            QStringList({"read", "set", "apply", "save", "send"}).contains(args.first()))
            withPort << "-p" << comName();
        const ZarnelRun run = RunZarnel(withPort);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
        // Every usage error points to --help.
        QVERIFY2(run.err.contains("--help"), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(modem.received(), QByteArray());
    }

    void setVerifiesAndSaves()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        const ZarnelRun run =
            RunZarnel({"set", "-p", comName(), "channel=A", "PN=7", "baud=19200", "--save"});
        QCOMPARE(run.exitCode, 0);
        for (const char *text : {"wrote BD=5, CH=A, PN=7", "channel    0 -> A  verified",
                                 "pn         0 -> 7  verified", "saved", "runs at 19200 baud"})
            QVERIFY2(run.out.contains(text), qPrintable(run.out + " lacks " + text));
        // Saved fields are FM, BD, CH, PN: channel A is 10 and baud 19200 is 5, with FM left at 9.
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 5, 10, 7}));
        QVERIFY(!modem.inConfigurationMode());
    }

    void setNotTakenExitsOneAndDoesNotSave()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // The modem keeps its CH value, so the read-back shows 0 where A was sent.
        modem.keepField("CH=");
        const ZarnelRun run =
            RunZarnel({"set", "-p", comName(), "channel=A", "pn=3", "--save", "--json"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("channel: sent A, read 0") &&
                     run.err.contains("Nothing was saved"),
                 qPrintable(run.err));
        const QJsonObject o = jsonOf(run.out);
        QCOMPARE(o["result"].toString(), QString("not verified"));
        QCOMPARE(o["saved"].toBool(), false);
        QCOMPARE(o["mismatches"][0]["name"].toString(), QString("channel"));
        QCOMPARE(o["mismatches"][0]["sent"].toString(), QString("A"));
        QCOMPARE(o["mismatches"][0]["read"].toString(), QString("0"));
        // No Q, the save command, was sent: a failed verify stops before the save, and the modem
        // stays in configuration mode.
        QVERIFY(!modem.received().contains("Q\r"));
        QVERIFY(modem.inConfigurationMode());
    }

    // read --json from one modem is the profile that apply gives another.
    void profileFromOneModemToAnother()
    {
        SimModem source;
        QVERIFY(source.start(nextCom(), true, {6, 13, 12, 5}));
        const ZarnelRun read = RunZarnel({"read", "-p", comName(), "--json"});
        QCOMPARE(read.exitCode, 0);
        QFile profile(file("profile.json"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        // The whole --json line is used as the profile, unedited, between read and apply.
        profile.write(read.out.toUtf8());
        profile.close();

        SimModem target;
        QVERIFY(target.start(nextCom()));
        const ZarnelRun apply = RunZarnel({"apply", profile.fileName(), "-p", comName(), "--save"});
        QCOMPARE(apply.exitCode, 0);
        // All four fields go out: 6, 13, 12, 5 are written as FM=6, BD=D, CH=C, PN=5.
        QVERIFY2(apply.out.contains("wrote FM=6, BD=D, CH=C, PN=5"), qPrintable(apply.out));
        QCOMPARE(target.saved(), (ZarnelSettings{6, 13, 12, 5}));
    }

    // A profile with a bad key is refused before the port is opened.
    void badProfileWritesNothing()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        QFile profile(file("bad.json"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write(R"({"settings": {"channel": "A", "power": "high"}})");
        profile.close();
        const ZarnelRun run = RunZarnel({"apply", profile.fileName(), "-p", comName(), "--save"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("unknown setting \"power\"") &&
                     run.err.contains("nothing was written"),
                 qPrintable(run.err));
        // The modem received nothing, because the profile is checked in full before the port is
        // touched.
        QCOMPARE(modem.received(), QByteArray());
    }

    void saveLeavesConfigurationMode()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        const ZarnelRun run = RunZarnel({"save", "-p", comName()});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("remove the SET wire", Qt::CaseInsensitive), qPrintable(run.out));
        // L, then Q: one status read and the save.
        QCOMPARE(modem.received(), QByteArray("L\rQ\r"));
        QVERIFY(!modem.inConfigurationMode());
        // Now it passes data through: a second save finds no modem in configuration mode.
        QCOMPARE(RunZarnel({"save", "-p", comName()}).exitCode, 4);
    }

    // Four modems, each understanding one speed only, a busy port and a missing one.
    void scanFindsEachModemAtItsSpeed()
    {
        const QList<int> speeds = {9600, 115200, 2400, 38400};
        std::array<SimModem, 4> modems;
        QStringList ports;
        for (int i = 0; i < 4; ++i) {
            const int speed = speeds[i];
            // Each modem answers only at its own speed, set before start. The channel i tells the
            // JSON lines apart.
            modems[size_t(i)].sim.call([speed](SimulatedZarnel &m) { m.setAnswerSpeed(speed); });
            QVERIFY(modems[size_t(i)].start(nextCom(), true, {9, 4, i, 0}));
            ports << comName();
        }
        SimModem busy;
        QVERIFY(busy.start(nextCom()));
        ZarnelSession holder;
        // This process holds the fifth port, so zarnel finds it busy and names this process as the
        // holder.
        QVERIFY(holder.open(comName(), 9600));
        ports << comName() << "COM399";

        const ZarnelRun run = RunZarnel({"scan", "--json", "--ports", ports.join(',')});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // One line per port, in the order given to --ports: four found, the held one and COM399.
        QCOMPARE(lines.size(), 6);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = jsonOf(lines[i]);
            QCOMPARE(o["port"].toString(), ports[i]);
            QCOMPARE(o["result"].toString(), QString("found"));
            QCOMPARE(o["speed"].toInt(), speeds[i]);
            QCOMPARE(o["settings"]["channel"].toString(), QString::number(i));
            // From 9600 outward, up to the one that answered.
            const QList<int> order = {9600, 19200, 4800, 38400, 2400, 57600, 115200};
            // 2400 is fifth in the order, so its modem shows five tried speeds ending in 2400; the
            // 115200 modem shows all seven.
            QCOMPARE(o["tried"].toArray().size(), order.indexOf(speeds[i]) + 1);
            QCOMPARE(o["tried"].toArray().last().toInt(), speeds[i]);
        }
        const QJsonObject held = jsonOf(lines[4]);
        QCOMPARE(held["result"].toString(), QString("port error"));
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QVERIFY2(held["error"].toString().contains("held by process " + pid),
                 qPrintable(held["error"].toString()));
        const QJsonObject missing = jsonOf(lines[5]);
        QCOMPARE(missing["result"].toString(), QString("port error"));
        QVERIFY(missing["error"].toString().contains("no such serial port"));
        // The summary goes to standard error and counts the ports that could not be opened too.
        QVERIFY2(run.err.contains("4 modems found on 6 ports"), qPrintable(run.err));
    }

    void scanExitCodes_data()
    {
        QTest::addColumn<QString>("fault"); // "busy": held by this test
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mention");
        QTest::newRow("1 bad reply") << "short" << 1 << "no status reply";
        QTest::newRow("3 busy") << "busy" << 3 << "port error";
        QTest::newRow("4 silent") << "silent" << 4 << "no answer at 9600, 19200";
    }
    void scanExitCodes()
    {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, mention);
        SimModem modem;
        // For "busy" the modem itself is healthy, so the held port is the only fault.
        QVERIFY(modem.start(nextCom(), true, {}, fault == "busy" ? "none" : fault));
        ZarnelSession holder;
        if (fault == "busy")
            QVERIFY(holder.open(comName(), 9600));
        const ZarnelRun run = RunZarnel({"scan", "--ports", comName()});
        QCOMPARE(run.exitCode, exitCode);
        // scan reports on standard output even when nothing was found.
        QVERIFY2(run.out.contains(mention), qPrintable(run.out));
    }

    // Three modems come and go on one port; the second does not keep its channel.
    void productionLineOverThreeModems()
    {
        const int com = nextCom();
        const QString profile =
            profileFile("line.json", R"({"settings": {"channel": "A", "pn": "5"}})");
        QVERIFY(!profile.isEmpty());
        const QString logPath = file("line.jsonl");

        // zarnel runs as a process here so the test can bring modems to the port one after another
        // while it waits.
        QProcess zarnel;
        // Spied before the start, so a finish during the loop is not missed.
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, {"apply", profile, "-p", comName(), "--save", "--each", "--count",
                                   "3", "--log", logPath, "--json"});
        QVERIFY(zarnel.waitForStarted(5000));
        const auto logLines = [&] { return lineCount(logPath); };
        for (int i = 0; i < 3; ++i) {
            SimModem modem;
            // Each modem takes the same number with channel i, so the log's before-channel tells
            // the modems apart.
            QVERIFY(modem.start(com, true, {9, 4, i, 0}));
            if (i == 1)
                modem.keepField("CH=");
            // Waits for this modem's log line before checking it. The loop's scope end then
            // removes the device so that the next modem can take the number.
            QTRY_COMPARE_WITH_TIMEOUT(logLines(), i + 1, 15000);
            if (i == 1) {
                QVERIFY(modem.inConfigurationMode());
            } else {
                QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 10, 5}));
                QVERIFY(!modem.inConfigurationMode());
            }
        } // each modem goes here: its device disappears
        // It may have ended while the last modem was checked.
        QVERIFY(!finished.isEmpty() || finished.wait(15000));
        QCOMPARE(zarnel.exitCode(), 1); // one modem did not verify

        QFile f(logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 0; i < 3; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
            QCOMPARE(o["modem"].toInt(), i + 1);
            QCOMPARE(o["port"].toString(), comName());
            QVERIFY(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid());
            QCOMPARE(o["before"]["channel"].toString(), QString::number(i));
            QCOMPARE(o["result"].toString(), QString(i == 1 ? "not verified" : "verified"));
            QCOMPARE(o["saved"].toBool(), i != 1);
            // The second modem's after-channel is 1, the value it kept; pn 5 took on all three.
            QCOMPARE(o["after"]["channel"].toString(), QString(i == 1 ? "1" : "A"));
            QCOMPARE(o["after"]["pn"].toString(), QString("5"));
        }
        // --json puts one line per modem on standard output, while the summary goes to standard
        // error.
        QCOMPARE(QString(zarnel.readAllStandardOutput()).count('\n'), 3);
        QVERIFY(QString(zarnel.readAllStandardError()).contains("3 modems done: 2 verified"));
    }

    // While the line waits, the port number is looked up again: a number that named a
    // device that never answers (an on-board port, while no adapter is plugged in) is
    // followed to the modem once it names the modem's device.
    void productionLineFollowsThePortNumber()
    {
        const int com = nextCom();
        SimModem passesData;
        // The number first names a device that passes data through, so a status query there gets
        // no configuration answer.
        QVERIFY(passesData.start(com, false));
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true));
        const QString profile = profileFile("follow.json", R"({"settings": {"channel": "B"}})");
        QVERIFY(!profile.isEmpty());

        QProcess zarnel;
        zarnel.start(ZARNEL_PATH, {"apply", profile, "-p", QStringLiteral("COM%1").arg(com),
                                   "--save", "--each", "--count", "1"});
        QVERIFY(zarnel.waitForStarted(5000));
        // Waits until zarnel has tried the first device before the link is moved.
        QTRY_VERIFY_WITH_TIMEOUT(passesData.received().contains("L\r"), 5000);

        const QString link = QDir(CommLinkFolder()).filePath(QStringLiteral("COM%1").arg(com));
        // Only the COM link is repointed at the modem's device, so the running zarnel must find
        // the modem by the number alone.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(modem.device(), link));
        QVERIFY(zarnel.waitForFinished(15000));
        QCOMPARE(zarnel.exitCode(), 0);
        // Channel B is stored as 11, and the other fields stay as the modem had them.
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 11, 0}));
    }

    // Between two modems the number may name a port that another program holds: the line
    // waits on instead of ending, and serves the modem once the port is free.
    void productionLineWaitsOnABusyPort()
    {
        const int com = nextCom();
        const QString profile = profileFile("busy.json", R"({"settings": {"pn": "6"}})");
        QVERIFY(!profile.isEmpty());
        const QString logPath = file("busy.jsonl");
        const auto logLines = [&] { return lineCount(logPath); };

        QProcess zarnel;
        // With --count 2, both modems must be served before the run ends.
        zarnel.start(ZARNEL_PATH, {"apply", profile, "-p", QStringLiteral("COM%1").arg(com),
                                   "--save", "--each", "--count", "2", "--log", logPath});
        QVERIFY(zarnel.waitForStarted(5000));
        {
            SimModem first;
            QVERIFY(first.start(com, true));
            QTRY_COMPARE_WITH_TIMEOUT(logLines(), 1, 15000);
        } // the first modem goes, and its link with it

        SimModem second;
        QVERIFY(second.start(nextCom(), true));
        ZarnelSession holder;
        // Holding the second modem's device from this process keeps the port busy while the link
        // already names it.
        QVERIFY(holder.open(second.device(), 9600));
        const QString link = QDir(CommLinkFolder()).filePath(QStringLiteral("COM%1").arg(com));
        QVERIFY(QFile::link(second.device(), link));
        QTest::qWait(1000); // four tries at least
        // After a second, zarnel is still running and has logged nothing more: a busy port makes
        // it wait, not end.
        QCOMPARE(zarnel.state(), QProcess::Running);
        QCOMPARE(logLines(), 1);

        // Freeing the port lets zarnel serve the modem, end with 0 and store pn 6.
        holder.close();
        QVERIFY(zarnel.waitForFinished(15000));
        QCOMPARE(zarnel.exitCode(), 0);
        QCOMPARE(second.saved(), (ZarnelSettings{9, 4, 0, 6}));
    }

    // Ctrl+C while the line waits for the next modem ends the run at once, the log whole,
    // and says that the work was not done.
    void productionLineInterrupted()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        const QString profile = profileFile("stop.json", R"({"settings": {"pn": "4"}})");
        QVERIFY(!profile.isEmpty());
        const QString logPath = file("stop.jsonl");
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        // Without --count the line keeps waiting, so only the interrupt ends it.
        zarnel.start(ZARNEL_PATH,
                     {"apply", profile, "-p", comName(), "--save", "--each", "--log", logPath});
        QVERIFY(zarnel.waitForStarted(5000));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += zarnel.readAllStandardError()).contains("waiting for modem 2"), 15000);
        ::kill(pid_t(zarnel.processId()), SIGINT);
        QVERIFY(finished.wait(3000));
        // A normal exit with code 130 means zarnel handled SIGINT and ended by itself rather than
        // being killed by the signal.
        QCOMPARE(zarnel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.exitCode(), 130);
        QFile f(logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray log = f.readAll();
        // The log holds the first modem's line, whole, and nothing for the modem it was waiting
        // for.
        QCOMPARE(log.count('\n'), 1);
        QCOMPARE(QJsonDocument::fromJson(log).object()["result"].toString(), QString("verified"));
        QCOMPARE(modem.saved().pn, 4);
    }

    // Ctrl+C during a wait ends it at once; the command on the line is whole.
    void interruptedReadExits130()
    {
        SimModem modem;
        // A silent modem leaves zarnel waiting for the reply to L.
        QVERIFY(modem.start(nextCom(), true, {}, "silent"));
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, {"read", "-p", comName()});
        QVERIFY(zarnel.waitForStarted(5000));
        // The interrupt is sent only once the L has arrived, so the signal lands inside the wait.
        QTRY_COMPARE_WITH_TIMEOUT(modem.received(), QByteArray("L\r"), 5000);
        ::kill(pid_t(zarnel.processId()), SIGINT);
        QVERIFY(finished.wait(1000)); // well inside the reply's own bound of 1075 ms
        QCOMPARE(zarnel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.exitCode(), 130);
        // Nothing more was written after the interrupt.
        QCOMPARE(modem.received(), QByteArray("L\r"));
    }

    void sendPrintsWhatComesBack_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("out");
        QTest::newRow("crlf") << QStringList{"hello", "--eol", "crlf"} << QByteArray("hello\r\n")
                              << "hello\r\n";
        QTest::newRow("no ending") << QStringList{"abc"} << QByteArray("abc") << "abc";
        QTest::newRow("lfcr") << QStringList{"x", "--eol", "LFCR"} << QByteArray("x\n\r")
                              << "x\n\r";
        // The explicit length keeps the NUL byte in the expected line.
        QTest::newRow("hex") << QStringList{"48 69 00", "--hex", "--eol", "cr"}
                             << QByteArray("Hi\0\r", 4) << "48 69 00 0D";
    }
    void sendPrintsWhatComesBack()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, line);
        QFETCH(QString, out);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), false)); // passes data through: loopback
        const ZarnelRun run =
            RunZarnel(QStringList{"send", "-p", comName(), "--wait", "200"} + args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(modem.received(), line);
        // Hex output is compared after simplified() folds its spacing; text output must match byte
        // for byte, endings included.
        QCOMPARE(args.contains("--hex") ? run.out.simplified() : run.out, out);
    }

    void sendToASilentLineExitsFour()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {}, "silent"));
        const ZarnelRun run =
            RunZarnel({"send", "-p", comName(), "ping", "--wait", "200", "--json"});
        // When nothing comes back the exit is 4, yet the JSON object is still written, with what
        // was sent and an empty received.
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("nothing arrived within 200 ms"), qPrintable(run.err));
        const QJsonObject o = jsonOf(run.out);
        QCOMPARE(o["sent"].toString(), QString("ping"));
        QCOMPARE(o["received"].toString(), QString());
    }

    void helpListsExitCodes()
    {
        const ZarnelRun top = RunZarnel({"--help"});
        QCOMPARE(top.exitCode, 0);
        // Exit statuses 0 to 4 each need a line in the top help.
        for (const char *text : {"read", "ports", "0  success", "1  the modem answered",
                                 "2  usage error", "3  port error", "4  no modem answered"})
            QVERIFY2(top.out.contains(text), qPrintable(top.out + " lacks " + text));
        const ZarnelRun read = RunZarnel({"read", "--help"});
        QCOMPARE(read.exitCode, 0);
        QVERIFY(read.out.startsWith("Usage: zarnel read [options]"));
        // A command's own help repeats the exit statuses too.
        QVERIFY(read.out.contains("--port <port>") && read.out.contains("4  no modem answered"));
    }

    void portsListsTheLinkedModem()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        const ZarnelRun run = RunZarnel({"ports", "--json"});
        QCOMPARE(run.exitCode, 0);
        bool found = false;
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = jsonOf(line);
            // Every listed entry must carry port and device, not only the linked modem.
            QVERIFY2(o.contains("port") && o.contains("device"), qPrintable(line));
            if (o["port"].toString() == comName()) {
                found = true;
                QCOMPARE(o["device"].toString(), modem.device());
                QCOMPARE(o["driver"].toString(), QString("pseudo-terminal"));
                QVERIFY(o["exists"].toBool());
            }
        }
        QVERIFY2(found, qPrintable(run.out));
    }
};

// Runs the slots under QCoreApplication, whose event loop QProcess and QSignalSpy waits rely on.
QTEST_GUILESS_MAIN(TestZarnelCli)
#include "tst_zarnelcli.moc"
