// zarnel end to end when things go wrong: saves that are not acknowledged, a modem lost at
// the read-back, a production log that cannot be kept, signals at each step of the line, and
// ports named in ways that must still work. Each case against a simulated Zarnel over a real
// pseudo-terminal.

#include "portlocator.h"
#include "privateruntime.h"
#include "programbench.h"
#include "simmodem.h"
#include "zarnelrun.h"
#include "zarnelsession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

Q_DECLARE_METATYPE(SaveFault)

namespace {
// The settings a simulated modem is expected to still hold when nothing was saved; tests compare
// modem.saved() against it after each refused, silent or broken save.
const ZarnelSettings Factory{9, 4, 0, 0};

// Reads a JSON Lines log into one object per line; a file that cannot be opened yields an empty
// list, so a missing log reads as zero lines.
QList<QJsonObject> logLines(const QString &path)
{
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Empty pieces are skipped so the trailing newline after the last record does not count as a
    // line; a line that is not valid JSON becomes an empty object.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// zarnel running beside the test, its standard error gathered as it comes.
class LiveZarnel
{
public:
    // The spy is attached to m_process, which is declared before m_finished and so is constructed
    // first.
    LiveZarnel() : m_finished(&m_process, &QProcess::finished) {}
    ~LiveZarnel()
    {
        // Kills a zarnel left running by a failed check, so it neither outlives the test nor keeps
        // the pseudo-terminal open.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start(const QStringList &args)
    {
        m_process.start(QStringLiteral(ZARNEL_PATH), args);
        return m_process.waitForStarted(5000);
    }
    // readAllStandardError drains what has arrived, so it is appended to m_err; each call returns
    // everything written so far, and repeated polling inside QTRY_* loses nothing.
    QString err()
    {
        m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_err;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // The spy is checked first because QSignalSpy::wait only sees emissions after it is called; if
    // zarnel already ended, waiting alone would run out the timeout and report failure.
    bool finished(int ms) { return !m_finished.isEmpty() || m_finished.wait(ms); }
    int exitCode() const
    {
        // A crash or an unhandled signal gives -1, so a comparison with 130 passes only when
        // zarnel caught the signal and exited by itself.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    QSignalSpy m_finished;
    QString m_err;
};
} // namespace

class TestZarnelFaults : public QObject, private ProgramBench
{
    Q_OBJECT

public:
    TestZarnelFaults() : ProgramBench(500) {}

private:
    QString profile() const
    {
        // The profile sets only channel A.
        return profileFile(QStringLiteral("profile.json"), R"({"settings": {"channel": "A"}})");
    }
    // PROFILE, COM and LOG in args, filled in.
    QStringList filled(QStringList args, const QString &log)
    {
        // args is taken by value, so replacing the placeholders leaves the caller's list intact;
        // any other argument passes through unchanged.
        for (QString &a : args) {
            if (a == QLatin1String("PROFILE"))
                a = profile();
            else if (a == QLatin1String("COM"))
                a = comName();
            else if (a == QLatin1String("LOG"))
                a = log;
        }
        return args;
    }

private slots:
    void initTestCase()
    {
        // Both checks run once, before any test case starts a simulated modem or zarnel.
        QVERIFY(!UsePrivateRuntimeFolder().isEmpty());
        QVERIFY(filesValid());
    }

    // "Q" refused, unanswered, or the device gone at it: never reported as saved.
    void saveNotAcknowledged_data()
    {
        // Exit statuses per fault: ERR gives 1, a hang-up 3, silence 4, whatever command asked for
        // the save.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<SaveFault>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");   // on standard output or error
        QTest::addColumn<QString>("result"); // in the JSON or the log; empty: human output

        // "COM", "PROFILE" and "LOG" are placeholders, replaced per run by filled().
        const QStringList save{"save", "-p", "COM"};
        const QStringList set{"set", "-p", "COM", "channel=A", "--save"};
        const QStringList setJson = set + QStringList{"--json"};
        const QStringList apply{"apply", "PROFILE", "-p", "COM", "--save"};
        const QStringList each = apply + QStringList{"--each", "--count", "1", "--log", "LOG"};
        // clang-format off
        QTest::newRow("save, ERR")         << save << SaveFault::Err << 1 << "refused \"Q\"" << "";
        // The human-output rows leave result empty, so only the exit status, the message and the
        // modem's state are checked.
        QTest::newRow("save, silent")      << save << SaveFault::Silent << 4 << "save not confirmed" << "";
        QTest::newRow("save, hang-up")     << save + QStringList{"--json"} << SaveFault::HangUp << 3 << "not saved" << "not saved";
        QTest::newRow("set, ERR")          << set << SaveFault::Err << 1 << "not saved: save refused" << "";
        QTest::newRow("set, silent")       << setJson << SaveFault::Silent << 4 << "no answer to \"Q\"" << "save not confirmed";
        QTest::newRow("set, hang-up")      << set << SaveFault::HangUp << 3 << "not saved: port error" << "";
        QTest::newRow("apply, ERR")        << apply << SaveFault::Err << 1 << "not saved: save refused" << "";
        QTest::newRow("apply, silent")     << apply << SaveFault::Silent << 4 << "not saved: save not confirmed" << "";
        QTest::newRow("apply, hang-up")    << apply << SaveFault::HangUp << 3 << "not saved: port error" << "";
        QTest::newRow("--each, ERR")       << each << SaveFault::Err << 1 << "not saved: save refused" << "save refused";
        QTest::newRow("--each, silent")    << each << SaveFault::Silent << 4 << "save not confirmed" << "save not confirmed";
        QTest::newRow("--each, hang-up")   << each << SaveFault::HangUp << 3 << "not saved: port error" << "port error";
        // clang-format on
    }
    void saveNotAcknowledged()
    {
        QFETCH(QStringList, args);
        QFETCH(SaveFault, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(QString, result);
        // Each row gets a fresh modem on a new port number from nextCom(), so comName() and the
        // log file name differ between rows.
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        modem.sim.call([fault](SimulatedZarnel &m) { m.setSaveFault(fault); });
        // The log is named after the port, which keeps rows from appending to one another's logs.
        const QString log = file(comName() + QStringLiteral(".jsonl"));

        const ZarnelRun run = RunZarnel(filled(args, log));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2((run.out + run.err).contains(says), qPrintable(run.out + run.err));
        QVERIFY2(!run.out.contains("left configuration mode"), qPrintable(run.out));
        // The modem's input ending in "Q\r" shows the save was asked for and nothing was sent
        // after it.
        QVERIFY2(modem.received().endsWith("Q\r"), modem.received().constData());
        QCOMPARE(modem.saved(), Factory);
        if (result.isEmpty())
            return;
        // With --each the record is the log's single line; otherwise it is the JSON zarnel printed
        // on standard output.
        const bool each = args.contains("--each");
        const QList<QJsonObject> lines =
            each ? logLines(log)
                 : QList<QJsonObject>{QJsonDocument::fromJson(run.out.toUtf8()).object()};
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["result"].toString(), result);
        // toBool(true) defaults to true, so a record without "saved" fails here as well as one
        // that claims true.
        QCOMPARE(lines[0]["saved"].toBool(true), false);
        if (each) // RFC 3339, in UTC
            QVERIFY2(lines[0]["time"].toString().endsWith('Z'),
                     qPrintable(lines[0]["time"].toString()));
    }

    // The device goes at the read-back: what was written is shown, never as verified.
    void readBackLost_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("received");
        // Without --save the read-back "L" is the last thing sent.
        QTest::newRow("set") << QStringList{"set", "-p", "COM", "channel=A", "pn=3"}
                             << QByteArray("L\rCH=A\rPN=3\rL\r");
        QTest::newRow("set --save")
            << QStringList{"set", "-p", "COM", "channel=A", "--save"} << QByteArray("L\rCH=A\rL\r");
    }
    void readBackLost()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, received);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        modem.sim.call([](SimulatedZarnel &m) { m.setHangUpAtReadBack(true); });

        const ZarnelRun run = RunZarnel(filled(args, QString()));
        QCOMPARE(run.exitCode, 3);
        // The written value still appears, marked "not read back", and neither "verified" nor
        // "saved" may appear anywhere in the output.
        QVERIFY2(run.out.contains("channel    0 -> A  not read back"), qPrintable(run.out));
        QVERIFY2(!run.out.contains("verified") && !run.out.contains("saved"), qPrintable(run.out));
        QVERIFY2(run.err.contains("reading back after"), qPrintable(run.err));
        QCOMPARE(modem.received(), received);
    }

    // A log that cannot be kept ends the line before the next modem, with the system's
    // reason, and exit status 1.
    void logOnAFullDisk()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // Writing to /dev/full fails with ENOSPC, so the first record after the first modem cannot
        // be kept although --count asks for 2.
        const ZarnelRun run = RunZarnel(filled({"apply", "PROFILE", "-p", "COM", "--save", "--each",
                                                "--count", "2", "--log", "/dev/full"},
                                               QString()));
        // Only one modem is ever started; finishing shows zarnel stopped rather than waiting for a
        // second.
        QVERIFY(run.finished); // without waiting for a second modem
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot write the log /dev/full: No space left on device") &&
                     run.err.contains("stops before the next modem"),
                 qPrintable(run.err));
        // The failure is reported once, and none of Qt's own QIODevice warnings may reach the
        // user.
        QCOMPARE(run.err.count("cannot write the log"), 1);
        QVERIFY2(!run.err.contains("QIODevice"), qPrintable(run.err));
    }

    // An open log whose folder is removed could still be written, into nothing: the next
    // modem is not touched.
    void logFolderRemovedMidRun()
    {
        // The number is taken once so both modems appear on the same port, one after the other.
        const int com = nextCom();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString log = folder.filePath("line.jsonl");
        LiveZarnel zarnel;
        // zarnel runs beside the test, so the folder can be removed between the two modems.
        QVERIFY(zarnel.start(filled(
            {"apply", "PROFILE", "-p", "COM", "--save", "--each", "--count", "2", "--log", log},
            QString())));
        {
            SimModem first;
            QVERIFY(first.start(com));
            QTRY_COMPARE_WITH_TIMEOUT(logLines(log).size(), 1, 15000);
        }
        // QTemporaryDir::remove deletes the folder with the log inside it while zarnel still holds
        // the log open.
        QVERIFY(folder.remove());
        SimModem second;
        QVERIFY(second.start(com));
        QVERIFY(zarnel.finished(15000));
        QCOMPARE(zarnel.exitCode(), 1);
        QVERIFY2(zarnel.err().contains("No such file or directory") &&
                     zarnel.err().contains("modem 2 was not touched"),
                 qPrintable(zarnel.err()));
        // No "=" means no setting was written to the second modem and no "Q" means no save: the
        // run ended before touching it.
        QVERIFY(!second.received().contains('='));
        QVERIFY(!second.received().contains("Q\r"));
        QCOMPARE(second.saved(), Factory);
    }

    // A log that is no file, or no name, is refused before anything is sent; the open
    // never blocks on a FIFO.
    void unfitLogRefused_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("says");
        // "FIFO", "FOLDER" and "DEVICE" are placeholders turned into real paths in the test body.
        QTest::newRow("empty name") << ""
                                    << "--log: an empty file name";
        QTest::newRow("FIFO") << "FIFO"
                              << "is a FIFO";
        QTest::newRow("folder") << "FOLDER"
                                << "is a folder";
        QTest::newRow("serial line") << "DEVICE"
                                     << "is a device";
    }
    void unfitLogRefused()
    {
        QFETCH(QString, log);
        QFETCH(QString, says);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        if (log == QLatin1String("FIFO")) {
            log = file(QStringLiteral("fifo-") + comName());
            // Opening a FIFO for writing blocks until a reader appears, so run.finished below also
            // shows zarnel never opened it.
            QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
        } else if (log == QLatin1String("FOLDER")) {
            log = filesPath();
        } else if (log == QLatin1String("DEVICE")) {
            // The modem's own device is used as the log, an existing serial line.
            log = modem.device();
        }
        const ZarnelRun run = RunZarnel(
            filled({"apply", "PROFILE", "-p", "COM", "--save", "--each", "--log", log}, QString()),
            5000);
        QVERIFY(run.finished);
        // Exit 2 is the refusal, and the modem received nothing, so the check ran before the port
        // was used.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QCOMPARE(modem.received(), QByteArray());
    }

    // SIGINT or SIGTERM at each step of the line: exit 130 at once, the log holding the
    // modems done and the one interrupted, marked.
    void signalsOnTheLine_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("results"); // the log's lines

        // Each signal is tried at the same three steps, six rows in all.
        for (const auto &[name, number] : {std::pair{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}}) {
            QTest::addRow("%s waiting for a modem", name)
                << number << "waiting" << QStringList{"verified"};
            QTest::addRow("%s during a modem", name)
                << number << "during" << QStringList{"interrupted"};
            QTest::addRow("%s waiting for it to go", name)
                << number << "going" << QStringList{"save refused"};
        }
    }
    void signalsOnTheLine()
    {
        QFETCH(int, signal);
        QFETCH(QString, step);
        QFETCH(QStringList, results);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // Only "during" and "going" get a save fault; "waiting" runs a normal modem.
        modem.sim.call([&step](SimulatedZarnel &m) {
            if (step == QLatin1String("during"))
                m.setSaveFault(SaveFault::Silent);
            else if (step == QLatin1String("going"))
                m.setSaveFault(SaveFault::Err);
        });
        const QString log = file(comName() + QStringLiteral(".jsonl"));
        LiveZarnel zarnel;
        QVERIFY(zarnel.start(filled(
            {"apply", "PROFILE", "-p", "COM", "--save", "--each", "--log", log}, QString())));
        // Each wait ends at the step named by the row, so the signal lands exactly there.
        if (step == QLatin1String("waiting"))
            QTRY_VERIFY_WITH_TIMEOUT(zarnel.err().contains("waiting for modem 2"), 15000);
        else if (step == QLatin1String("during"))
            QTRY_VERIFY_WITH_TIMEOUT(modem.received().endsWith("Q\r"), 15000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(zarnel.err().contains("remove modem 1"), 15000);
        zarnel.signal(signal);
        // 1500 ms is well under any of zarnel's own waits, so this checks that the signal ends it
        // at once.
        QVERIFY(zarnel.finished(1500));
        QCOMPARE(zarnel.exitCode(), 130);
        QStringList logged;
        for (const QJsonObject &line : logLines(log))
            logged << line["result"].toString();
        QCOMPARE(logged, results);
        QVERIFY2(zarnel.err().contains("interrupted"), qPrintable(zarnel.err()));
    }

    // Another program holds the port before the first modem: the line ends, naming it.
    void busyPortBeforeTheFirstModem()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // The holder is opened in this test process, so the process zarnel names must be this
        // one's pid.
        ZarnelSession holder;
        QVERIFY(holder.open(modem.device(), 9600));
        LiveZarnel zarnel;
        QVERIFY(
            zarnel.start(filled({"apply", "PROFILE", "-p", "COM", "--save", "--each"}, QString())));
        QVERIFY(zarnel.finished(5000));
        QCOMPARE(zarnel.exitCode(), 3);
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QVERIFY2(zarnel.err().contains("held by process " + pid), qPrintable(zarnel.err()));
        // Nothing reached the modem: zarnel ended on the busy port before the first modem was
        // served.
        QCOMPARE(modem.received(), QByteArray());
    }

    // A modem whose reply comes later than a scan's probe allows is served, as read would.
    void eachServesASlowModem()
    {
        SimModem modem;
        // "late=300" is passed as the fourth argument of start; per the comment above, the modem
        // then replies later than a scan's probe allows.
        QVERIFY(modem.start(nextCom(), true, Factory, "late=300"));
        const ZarnelRun run = RunZarnel(filled(
            {"apply", "PROFILE", "-p", "COM", "--save", "--each", "--count", "1"}, QString()));
        QCOMPARE(run.exitCode, 0);
        // Saved settings differing from Factory show the profile was written and saved despite the
        // late reply.
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 10, 0}));
    }

    // While the port names no device the line sleeps until a folder changes (looking the
    // number up only every 10 s otherwise): a modem that appears is served at once.
    void modemThatAppearsIsServedAtOnce()
    {
        // The number is reserved before any modem exists, so zarnel first finds no device there.
        const int com = nextCom();
        LiveZarnel zarnel;
        QVERIFY(zarnel.start(filled(
            {"apply", "PROFILE", "-p", "COM", "--save", "--each", "--count", "1"}, QString())));
        QTRY_VERIFY_WITH_TIMEOUT(zarnel.err().contains("no such device yet"), 10000);
        // The short wait lets zarnel reach its sleep before the modem appears, so the timing below
        // measures waking, not a still-running search.
        QTest::qWait(300); // asleep by now
        QElapsedTimer clock;
        clock.start();
        SimModem modem;
        QVERIFY(modem.start(com));
        QVERIFY(zarnel.finished(8000));
        // Under 3 s, far below the 10 s lookup interval, so the modem was noticed when the folder
        // changed.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(zarnel.exitCode(), 0);
        QCOMPARE(modem.saved(), (ZarnelSettings{9, 4, 10, 0}));
    }

    // While it waits the line says what it hears, once per change rather than per try.
    void waitingSaysWhatItHears_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("heard");
        // Each row pairs what is on the port with the words zarnel should use for what it hears.
        QTest::newRow("no device") << false << true << "none"
                                   << "no such device yet";
        QTest::newRow("passes data") << true << false << "none"
                                     << "the query came back";
        QTest::newRow("silent") << true << true << "silent"
                                << "no answer";
        QTest::newRow("not a reply") << true << true << "short"
                                     << "not a status reply";
    }
    void waitingSaysWhatItHears()
    {
        QFETCH(bool, present);
        QFETCH(bool, wired);
        QFETCH(QString, fault);
        QFETCH(QString, heard);
        const int com = nextCom();
        SimModem modem;
        // In the "no device" row no modem is started, so the port names nothing.
        if (present)
            QVERIFY(modem.start(com, wired, Factory, fault));
        LiveZarnel zarnel;
        QVERIFY(
            zarnel.start(filled({"apply", "PROFILE", "-p", "COM", "--save", "--each"}, QString())));
        // This prefix is the note zarnel writes while waiting for the first modem on this port.
        const QString note = QStringLiteral("waiting for modem 1 on %1: ").arg(comName());
        QTRY_VERIFY_WITH_TIMEOUT(zarnel.err().contains(note), 10000);
        QVERIFY2(zarnel.err().contains(heard), qPrintable(zarnel.err()));
        // At least two more tries pass; the note still appearing once shows repeats of the same
        // outcome are not reported.
        QTest::qWait(2600); // two more tries at least
        QCOMPARE(zarnel.err().count(note), 1);
        // --each without --count keeps waiting, so the test ends it with SIGTERM and expects 130.
        zarnel.signal(SIGTERM);
        QVERIFY(zarnel.finished(1500));
        QCOMPARE(zarnel.exitCode(), 130);
    }

    // A port by number, by path, and by a path relative to the working folder.
    void portNames_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("number") << "NUMBER";
        QTest::newRow("absolute path") << "ABSOLUTE";
        QTest::newRow("relative path") << "RELATIVE";
    }
    void portNames()
    {
        QFETCH(QString, port);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // The absolute form is the link zarnel creates for the number, inside CommLinkFolder().
        const QString link = QDir(CommLinkFolder()).filePath(comName());
        // base is the folder holding CommLinkFolder(); the relative form is computed from it and
        // zarnel runs there, so both resolve to the same link.
        const QDir base = QFileInfo(CommLinkFolder()).dir();
        if (port == QLatin1String("NUMBER"))
            port = comName();
        else if (port == QLatin1String("ABSOLUTE"))
            port = link;
        else
            port = base.relativeFilePath(link); // "setzarnel/COMn"
        QProcess zarnel;
        zarnel.setWorkingDirectory(base.path());
        zarnel.start(ZARNEL_PATH, {"read", "-p", port});
        QVERIFY(zarnel.waitForFinished(10000));
        QVERIFY2(zarnel.exitCode() == 0, zarnel.readAllStandardError().constData());
        // A plain read sends only "L\r", so any other bytes would show the port name reached the
        // wrong device or was misread.
        QCOMPARE(modem.received(), QByteArray("L\r"));
    }
};

// Runs the test object without a GUI application, as a command-line test program.
QTEST_GUILESS_MAIN(TestZarnelFaults)
#include "tst_zarnelfaults.moc"
