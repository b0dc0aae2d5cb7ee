// zarnel end to end on what it must refuse before the port is touched, on help that only
// helps, on the text that send takes and prints, on profiles read from places that could
// hold it for ever, and on results that cannot be written.

#include "privateruntime.h"
#include "programbench.h"
#include "simmodem.h"
#include "zarnelrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {
// Whether the process has a handler for the signal: then the signal no longer kills it.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

const QByteArray GoodProfile = R"({"settings":{"channel":"A","pn":"3"}})";
} // namespace

class TestZarnelUsage : public QObject, private ProgramBench
{
    Q_OBJECT

public:
    TestZarnelUsage() : ProgramBench(600) {}

private:
    // The row's words with PORT as this row's modem, and FIFO, FOLDER, BIG and PROFILE as
    // the files they name.
    QStringList words(const QStringList &args) const
    {
        QStringList out;
        for (const QString &a : args) {
            if (a == "PORT")
                out << comName();
            else if (a == "FIFO" || a == "BIG" || a == "PROFILE")
                out << file(a.toLower());
            else if (a == "FOLDER")
                out << filesPath();
            else
                out << a;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        QVERIFY(filesValid());
        QCOMPARE(::mkfifo(qPrintable(file("fifo")), 0600), 0);
        QVERIFY(
            !profileFile("big", QByteArray(1024 * 1024 - GoodProfile.size() + 1, ' ') + GoodProfile)
                 .isEmpty());
    }

    // Wrong words exit 2, say what is wrong, and send nothing.
    void refusedBeforeThePort_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("profile"); // written as PROFILE when given
        QTest::addColumn<QString>("mention");
        const QByteArray none;
        // A dash is part of a value: -1 is not 1.
        QTest::newRow("set pn=-1") << QStringList{"set", "-p", "PORT", "pn=-1", "--save"} << none
                                   << "pn: \"-1\" is not a value";
        QTest::newRow("set PN=-1")
            << QStringList{"set", "-p", "PORT", "PN=-1"} << none << "\"-1\" is not a value";
        QTest::newRow("profile pn -1 as a number")
            << QStringList{"apply", "PROFILE", "-p", "PORT"}
            << QByteArray(R"({"settings": {"pn": -1}})") << "pn: \"-1\" is not a value";
        QTest::newRow("profile pn -1 as text")
            << QStringList{"apply", "PROFILE", "-p", "PORT"}
            << QByteArray(R"({"settings": {"PN": "-1"}})") << "\"-1\" is not a value";
        // An empty port name is no port, not the first one.
        QTest::newRow("set -p empty") << QStringList{"set", "-p", "", "channel=D", "--save"} << none
                                      << "-p/--port: the port's name is empty";
        QTest::newRow("read --port= empty")
            << QStringList{"read", "--port="} << none << "-p/--port: the port's name is empty";
        QTest::newRow("send -p blanks")
            << QStringList{"send", "-p", "  ", "hi"} << none << "the port's name is empty";
        QTest::newRow("save -p empty")
            << QStringList{"save", "-p", ""} << none << "the port's name is empty";
        QTest::newRow("apply -p empty")
            << QStringList{"apply", "PROFILE", "-p", ""} << GoodProfile << "port's name is empty";
        QTest::newRow("linktest -p empty") << QStringList{"linktest", "-p", "", "--to", "PORT"}
                                           << none << "-p/--port: the port's name is empty";
        QTest::newRow("linktest --to blank")
            << QStringList{"linktest", "-p", "PORT", "--to", " "} << none << "--to";
        // send: characters the line carries, something to send, a time to listen.
        QTest::newRow("send euro") << QStringList{"send", "-p", "PORT", "€uro"} << none
                                   << "its character 1, \"€\" (U+20AC), is not one the line "
                                      "carries";
        QTest::newRow("send beyond U+FFFF")
            << QStringList{"send", "-p", "PORT", "ab😀c"} << none << "character 3, \"😀\" (U+1F600)";
        QTest::newRow("send empty")
            << QStringList{"send", "-p", "PORT", ""} << none << "nothing to send";
        QTest::newRow("send empty hex")
            << QStringList{"send", "-p", "PORT", "--hex", ""} << none << "nothing to send";
        QTest::newRow("send --max 0") << QStringList{"send", "-p", "PORT", "hi", "--max", "0"}
                                      << none << "--max: a whole number of milliseconds, 1 or";
        QTest::newRow("send --wait 0") << QStringList{"send", "-p", "PORT", "hi", "--wait", "0"}
                                       << none << "--wait: a whole number of milliseconds, 1 or";
        QTest::newRow("send negative --wait")
            << QStringList{"send", "-p", "PORT", "hi", "--wait=-5"} << none << "--wait";
        QTest::newRow("send negative --max")
            << QStringList{"send", "-p", "PORT", "hi", "--max=-1"} << none << "--max";
        // What the order alone would settle.
        QTest::newRow("set channel twice")
            << QStringList{"set", "-p", "PORT", "channel=A", "channel=B"} << none
            << "\"channel\" is given twice";
        QTest::newRow("set CH and channel")
            << QStringList{"set", "-p", "PORT", "CH=A", "channel=B"} << none
            << "\"CH\" and \"channel\" both set the field CH";
        QTest::newRow("set FM and interface")
            << QStringList{"set", "-p", "PORT", "FM=9", "interface=rs485"} << none
            << "\"FM\" and \"interface\"";
        QTest::newRow("profile with two settings objects")
            << QStringList{"apply", "PROFILE", "-p", "PORT"}
            << QByteArray(R"({"settings": {"pn": "1"}, "settings": {"pn": "2"}})")
            << "the key \"settings\" is given twice";
        QTest::newRow("profile with a key twice")
            << QStringList{"apply", "PROFILE", "-p", "PORT"}
            << QByteArray(R"({"settings": {"channel": "A", "channel": "B"}})")
            << "the key \"channel\" is given twice in \"settings\"";
        QTest::newRow("profile with CH and channel")
            << QStringList{"apply", "PROFILE", "-p", "PORT"}
            << QByteArray(R"({"settings": {"CH": "1", "channel": "2"}})")
            << "\"CH\" and \"channel\"";
        QTest::newRow("profile with empty settings")
            << QStringList{"apply", "PROFILE", "-p", "PORT"} << QByteArray(R"({"settings": {}})")
            << "\"settings\" is empty";
        QTest::newRow("profile whose fields disagree")
            << QStringList{"apply", "PROFILE", "-p", "PORT", "--save"}
            << QByteArray(R"({"settings": {"channel": "A"},
                              "fields": {"FM": "9", "BD": "4", "CH": "0", "PN": "0"}})")
            << "\"fields\" disagree with \"settings\"";
        // Profiles that could hold zarnel for ever, or fill its memory.
        QTest::newRow("profile is a FIFO")
            << QStringList{"apply", "FIFO", "-p", "PORT"} << none << "is a FIFO";
        QTest::newRow("profile is /dev/zero")
            << QStringList{"apply", "/dev/zero", "-p", "PORT"} << none << "is a device";
        QTest::newRow("profile is a folder")
            << QStringList{"apply", "FOLDER", "-p", "PORT"} << none << "is a folder";
        QTest::newRow("profile over 1 MB")
            << QStringList{"apply", "BIG", "-p", "PORT"} << none << "larger than 1 MB";
    }
    void refusedBeforeThePort()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, profile);
        QFETCH(QString, mention);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        if (!profile.isEmpty())
            QVERIFY(!profileFile("profile", profile).isEmpty());
        const ZarnelRun run = RunZarnel(words(args), 10000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
        QVERIFY2(run.err.contains("--help"), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(modem.received(), QByteArray());
    }

    // --help-all, which every --help lists, is help: nothing runs.
    void helpAllSendsNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        QTest::newRow("top") << QStringList{"--help-all"} << "Usage: ";
        QTest::newRow("ports") << QStringList{"ports", "--help-all"} << "Usage: zarnel ports";
        QTest::newRow("scan") << QStringList{"scan", "--help-all", "--ports", "PORT"}
                              << "Usage: zarnel scan";
        QTest::newRow("read") << QStringList{"read", "--help-all", "-p", "PORT"}
                              << "Usage: zarnel read";
        QTest::newRow("set") << QStringList{"set",  "--help-all", "-p",
                                            "PORT", "channel=D",  "--save"}
                             << "Usage: zarnel set";
        QTest::newRow("apply") << QStringList{"apply", "--help-all", "PROFILE",
                                              "-p",    "PORT",       "--save"}
                               << "Usage: zarnel apply";
        QTest::newRow("save") << QStringList{"save", "-p", "PORT", "--help-all"}
                              << "Usage: zarnel save";
        QTest::newRow("send") << QStringList{"send", "--help-all", "-p", "PORT", "hello"}
                              << "Usage: zarnel send";
        QTest::newRow("linktest") << QStringList{"linktest", "--help-all", "-p",
                                                 "PORT",     "--to",       "/dev/null"}
                                  << "Usage: zarnel linktest";
    }
    void helpAllSendsNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        QVERIFY(!profileFile("profile", GoodProfile).isEmpty());
        const ZarnelRun run = RunZarnel(words(args));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(start), qPrintable(run.out));
        QVERIFY2(run.out.contains("or the results could not be written"), qPrintable(run.out));
        QCOMPARE(run.err, QString());
        QCOMPARE(modem.received(), QByteArray());
    }

    // Results that cannot be written make a failure, with the system's reason.
    void fullStandardOutputExitsOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("wired"); // else the modem passes data through: loopback
        QTest::newRow("read") << QStringList{"read", "-p", "PORT"} << true;
        QTest::newRow("read --json") << QStringList{"read", "-p", "PORT", "--json"} << true;
        QTest::newRow("set") << QStringList{"set", "-p", "PORT", "channel=A"} << true;
        QTest::newRow("save --json") << QStringList{"save", "-p", "PORT", "--json"} << true;
        QTest::newRow("send") << QStringList{"send", "-p", "PORT", "hello", "--wait", "200"}
                              << false;
        QTest::newRow("ports") << QStringList{"ports", "--json"} << true;
        QTest::newRow("read --help") << QStringList{"read", "--help"} << true;
        QTest::newRow("--version") << QStringList{"--version"} << true;
    }
    void fullStandardOutputExitsOne()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, wired);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), wired));
        QProcess zarnel;
        zarnel.setStandardOutputFile(QStringLiteral("/dev/full"));
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, words(args));
        QVERIFY(finished.wait(20000));
        QCOMPARE(zarnel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(zarnel.readAllStandardError());
        QVERIFY2(err.contains("zarnel: cannot write the results to standard output: No space "
                              "left on device"),
                 qPrintable(err));
    }

    // Each byte that arrives is shown as the character of its code, in the terminal's
    // encoding; a line ending alone is something to send.
    void sendShowsWhatArrives_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("Latin-1 as UTF-8")
            << QStringList{"café ±"} << QByteArray("caf\xe9 \xb1") << QByteArray("café ±");
        QTest::newRow("line ending alone")
            << QStringList{"", "--eol", "cr"} << QByteArray("\r") << QByteArray("\r");
    }
    void sendShowsWhatArrives()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, out);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), false));
        const ZarnelRun run =
            RunZarnel(QStringList{"send", "-p", comName(), "--wait", "200"} + args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(modem.received(), line);
        QCOMPARE(run.out.toUtf8(), out);
    }

    // With nothing arriving, send says how long it really listened: the shorter of the two.
    void sendSaysHowLongItListened_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("mention");
        QTest::addColumn<int>("atMostMs");
        QTest::newRow("--max first") << QStringList{"--wait", "3000", "--max", "300"}
                                     << "nothing arrived within 300 ms" << 2500;
        QTest::newRow("--wait first") << QStringList{"--wait", "200", "--max", "5000"}
                                      << "nothing arrived within 200 ms" << 4000;
    }
    void sendSaysHowLongItListened()
    {
        QFETCH(QStringList, times);
        QFETCH(QString, mention);
        QFETCH(int, atMostMs);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {}, "silent"));
        QElapsedTimer clock;
        clock.start();
        const ZarnelRun run = RunZarnel(QStringList{"send", "-p", comName(), "ping"} + times);
        QVERIFY2(clock.elapsed() < atMostMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
    }

    // apply - reads standard input to its end, with the same size limit as a file.
    void profileOnStandardInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mention");
        QTest::newRow("a profile") << GoodProfile << 0 << "";
        QTest::newRow("over 1 MB") << QByteArray(1024 * 1024 + 1, ' ') << 2 << "larger than 1 MB";
    }
    void profileOnStandardInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, mention);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, {"apply", "-", "-p", comName()});
        QVERIFY(zarnel.waitForStarted(5000));
        zarnel.write(input);
        zarnel.closeWriteChannel();
        QVERIFY(finished.wait(20000));
        QCOMPARE(zarnel.exitCode(), exitCode);
        const QString err = QString::fromLocal8Bit(zarnel.readAllStandardError());
        QVERIFY2(err.contains(mention), qPrintable(err));
        if (exitCode == 0)
            QCOMPARE(modem.working(), (ZarnelSettings{9, 4, 10, 3}));
        else
            QCOMPARE(modem.received(), QByteArray());
    }

    // Standard input that stays open and silent: Ctrl+C or SIGTERM ends the wait at once.
    void interruptedWhileReadingStandardInput_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void interruptedWhileReadingStandardInput()
    {
        QFETCH(int, signal);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        QProcess zarnel;
        QSignalSpy finished(&zarnel, &QProcess::finished);
        zarnel.start(ZARNEL_PATH, {"apply", "-", "-p", comName()});
        QVERIFY(zarnel.waitForStarted(5000));
        zarnel.write(R"({"settings": )"); // a start, and then nothing, the pipe left open
        QTRY_VERIFY_WITH_TIMEOUT(catches(zarnel.processId(), signal), 5000);
        ::kill(pid_t(zarnel.processId()), signal);
        QVERIFY(finished.wait(1000));
        QCOMPARE(zarnel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zarnel.exitCode(), 130);
        const QString err = QString::fromLocal8Bit(zarnel.readAllStandardError());
        QVERIFY2(err.contains("interrupted while reading the profile on standard input"),
                 qPrintable(err));
        QCOMPARE(modem.received(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestZarnelUsage)
#include "tst_zarnelusage.moc"
