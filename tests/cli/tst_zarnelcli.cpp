#include "privateruntime.h"
#include "simmodem.h"
#include "zarnelrun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

class TestZarnelCli : public QObject
{
    Q_OBJECT

private:
    PrivateRuntime m_runtime;
    QTemporaryDir m_files;
    int m_com = 300; // this program's port numbers: 301 and up

    int nextCom() { return ++m_com; }
    QString comName() const { return QStringLiteral("COM%1").arg(m_com); }
    QString file(const QString &name) const { return m_files.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.activate());
        QVERIFY(m_files.isValid());
    }

    void readHumanAndJson()
    {
        SimModem modem;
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
        QCOMPARE(json.out.count('\n'), 1);
        const QJsonObject o = jsonOf(json.out);
        QCOMPARE(o["port"].toString(), comName());
        QCOMPARE(o["device"].toString(), modem.device());
        QCOMPARE(o["settings"]["channel"].toString(), QString("A"));
        QCOMPARE(o["settings"]["format"].toString(), QString("E,8,1"));
        QCOMPARE(o["fields"]["FM"].toString(), QString("D"));
        QCOMPARE(o["raw"].toString(), QString("L: FM=D BD=E CH=A PN=3\r\n"));
        QCOMPARE(modem.received(), QByteArray("L\rL\r"));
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
        if (fault != "absent")
            QVERIFY(modem.start(com, true, {}, fault));
        const ZarnelRun run = RunZarnel(QStringList{"read", "-p", comName()} + extra);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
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
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mention);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        // The modem is where the command would go if it ran.
        QStringList withPort = args;
        if (!args.isEmpty() && !args.contains("-p") && args.first() != "frob")
            withPort << "-p" << comName();
        const ZarnelRun run = RunZarnel(withPort);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(mention), qPrintable(run.err));
        QVERIFY2(run.err.contains("--help"), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(modem.received(), QByteArray());
    }

    void helpListsExitCodes()
    {
        const ZarnelRun top = RunZarnel({"--help"});
        QCOMPARE(top.exitCode, 0);
        for (const char *text : {"read", "ports", "0  success", "1  the modem answered",
                                 "2  usage error", "3  port error", "4  no modem answered"})
            QVERIFY2(top.out.contains(text), qPrintable(top.out + " lacks " + text));
        const ZarnelRun read = RunZarnel({"read", "--help"});
        QCOMPARE(read.exitCode, 0);
        QVERIFY(read.out.startsWith("Usage: zarnel read [options]"));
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

QTEST_GUILESS_MAIN(TestZarnelCli)
#include "tst_zarnelcli.moc"
