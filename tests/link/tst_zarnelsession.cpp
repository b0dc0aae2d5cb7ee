#include "configprotocol.h"
#include "privateruntime.h"
#include "serialline.h"
#include "simmodem.h"
#include "zarnelsession.h"

#include <QElapsedTimer>
#include <QtTest>

using Outcome = ZarnelSession::Outcome;
Q_DECLARE_METATYPE(ZarnelSession::Outcome)

class TestZarnelSession : public QObject
{
    Q_OBJECT

private:
    int m_com = 200; // this program's port numbers: 201 and up

    int nextCom() { return ++m_com; }
    QString comName() const { return QStringLiteral("COM%1").arg(m_com); }

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // Every kind of answer to the status query, and how the session classes it.
    void readStatus_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("mention");

        QTest::newRow("good") << "none" << Outcome::Ok << "";
        QTest::newRow("reordered") << "reordered" << Outcome::Ok << "";
        QTest::newRow("lower case") << "lower-case" << Outcome::Ok << "";
        QTest::newRow("pieces") << "pieces=15" << Outcome::Ok << "";
        QTest::newRow("late within bound") << "late=300" << Outcome::Ok << "";
        QTest::newRow("silent") << "silent" << Outcome::NoAnswer << "check the port and the speed.";
        QTest::newRow("later than bound") << "late=1600" << Outcome::NoAnswer << "SET to GND";
        QTest::newRow("short") << "short" << Outcome::BadReply << "23 characters";
        QTest::newRow("long") << "long" << Outcome::BadReply << "25 characters";
        QTest::newRow("truncated") << "incomplete" << Outcome::BadReply << "cut off";
        QTest::newRow("bad digit") << "bad-digit=BD" << Outcome::BadReply << "\"X\"";
        QTest::newRow("missing label")
            << "missing-label=CH" << Outcome::BadReply << "CH= is missing";
    }
    void readStatus()
    {
        QFETCH(QString, fault);
        QFETCH(Outcome, outcome);
        QFETCH(QString, mention);
        SimModem modem;
        const ZarnelSettings settings{13, 14, 10, 3};
        QVERIFY(modem.start(nextCom(), true, settings, fault));
        ZarnelSession session;
        QVERIFY2(session.open(comName(), 9600), qPrintable(session.errorString()));

        QElapsedTimer clock;
        clock.start();
        const ZarnelSession::Status s = session.readStatus();
        const qint64 took = clock.elapsed();

        QCOMPARE(s.outcome, outcome);
        QVERIFY2(s.message.contains(mention), qPrintable(s.message));
        // The session speaks of the modem; the command line adds its own words.
        QVERIFY2(!s.message.contains("zarnel") && !s.message.contains("-p"), qPrintable(s.message));
        QCOMPARE(s.hint, outcome == Outcome::NoAnswer ? ZarnelSession::Hint::FindTheModem
                                                      : ZarnelSession::Hint::None);
        QCOMPARE(modem.received(), QByteArray("L\r"));
        // Never longer than the bound, plus scheduling slack on a loaded machine.
        QVERIFY2(took <= zarnel::StatusReplyWaitMs(9600) + 500, qPrintable(QString::number(took)));
        if (outcome == Outcome::Ok)
            QVERIFY(s.fields == (zarnel::Fields{13, 14, 10, 3}));
    }

    // A short wait (zarnel scan's probe) is extended for a reply that has begun within it,
    // and only for such a reply: one that begins later is no answer, still within the short
    // bound.
    void shortWaitExtendsForABegunReply_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("withinMs");
        // "L" at once, the rest 120 ms later: well past the probe's 100 ms at 9600 baud.
        QTest::newRow("begun inside, ends after") << "pieces=40" << Outcome::Ok << 600;
        QTest::newRow("begins after") << "late=400" << Outcome::NoAnswer << 350;
    }
    void shortWaitExtendsForABegunReply()
    {
        QFETCH(QString, fault);
        QFETCH(Outcome, outcome);
        QFETCH(int, withinMs);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {13, 14, 10, 3}, fault));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        QElapsedTimer clock;
        clock.start();
        const ZarnelSession::Status s = session.readStatus(ZarnelSession::probeWaitMs(9600));
        QCOMPARE(s.outcome, outcome);
        QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
        if (outcome == Outcome::Ok)
            QVERIFY(s.fields == (zarnel::Fields{13, 14, 10, 3}));
    }

    // The answer to an earlier command that comes late, just before the status reply, is not
    // part of the reply.
    void lateAnswerBeforeTheReply_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("OK") << QByteArray("OK\r\n");
        QTest::newRow("ERR") << QByteArray("ERR\r\n");
        QTest::newRow("two of them") << QByteArray("OK\r\nERR\r\n");
    }
    void lateAnswerBeforeTheReply()
    {
        QFETCH(QByteArray, before);
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, ZarnelSettings{13, 14, 10, 3}));
        modem.sim.call([before](SimulatedZarnel &m) {
            QObject::connect(&m, &SimulatedZarnel::statusQueried, &m,
                             [&m, before] { m.send(before); });
        });
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        const ZarnelSession::Status s = session.readStatus();
        QVERIFY2(s.outcome == Outcome::Ok, qPrintable(s.message));
        QVERIFY(s.fields == (zarnel::Fields{13, 14, 10, 3}));
    }

    // A modem that passes data through sends the query back: that is no modem in
    // configuration mode, and the message says so.
    void transparentModemIsNoAnswer()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), false));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        const ZarnelSession::Status s = session.readStatus();
        QCOMPARE(s.outcome, Outcome::NoAnswer);
        QVERIFY(s.echo);
        QVERIFY2(s.message.contains("only the query came back"), qPrintable(s.message));
    }

    // At a speed other than its own, a modem that passes data through sends the query back
    // garbled: noise, not a reply that was cut off.
    void garbledEchoIsNoAnswer()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), false));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 19200));
        const ZarnelSession::Status s = session.readStatus(ZarnelSession::probeWaitMs(19200));
        QCOMPARE(s.outcome, Outcome::NoAnswer);
        QVERIFY(!s.echo);
        QVERIFY2(s.message.contains("2 characters of something else"), qPrintable(s.message));
    }

    // The device goes while the session waits for the reply.
    void unpluggedDuringRead()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {}, "late=800"));
        modem.sim.call([](SimulatedZarnel &m) {
            QObject::connect(&m, &SimulatedZarnel::received, &m,
                             [&m] { QTimer::singleShot(100, &m, [&m] { m.unplug(); }); });
        });
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        QElapsedTimer clock;
        clock.start();
        const ZarnelSession::Status s = session.readStatus();
        QCOMPARE(s.outcome, Outcome::PortError);
        QVERIFY2(s.message.contains("disconnected"), qPrintable(s.message));
        QVERIFY(clock.elapsed() < 700); // ended by the loss, not by the deadline
    }

    // Ports that cannot be opened, each with what to do.
    void openFailure_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("mention");
        QTest::newRow("no such number") << "COM250"
                                        << "no such serial port";
        QTest::newRow("not a number") << "COMx"
                                      << "not a port number";
        QTest::newRow("no such device") << "/dev/ttyNOPE7"
                                        << "does not exist";
    }
    void openFailure()
    {
        QFETCH(QString, port);
        QFETCH(QString, mention);
        ZarnelSession session;
        QVERIFY(!session.open(port, 9600));
        QVERIFY2(session.errorString().contains(mention), qPrintable(session.errorString()));
    }

    // A port that another program holds names that program.
    void busyPortNamesItsHolder()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        ZarnelSession holder;
        QVERIFY(holder.open(comName(), 9600));
        ZarnelSession second;
        QVERIFY(!second.open(comName(), 9600));
        QCOMPARE(second.openError(), Line::OpenError::NoAccess);
        // This process holds it, and a process never names itself: the fallback advice.
        QVERIFY2(second.errorString().contains("in use") &&
                     second.errorString().contains("End the program"),
                 qPrintable(second.errorString()));
    }

    // Only the fields that change are written, each once, then the status is read back.
    void setWritesOnlyWhatChanges_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("after"); // FM BD CH PN

        QTest::newRow("channel") << QStringList{"channel=A"} << QByteArray("L\rCH=A\rL\r")
                                 << "94A0";
        QTest::newRow("already so") << QStringList{"channel=0", "mode=slave", "baud=9600"}
                                    << QByteArray("L\rL\r") << "9400";
        QTest::newRow("two FM bits, one command") << QStringList{"mode=master", "interface=RS-485"}
                                                  << QByteArray("L\rFM=F\rL\r") << "F400";
        QTest::newRow("every group")
            << QStringList{"duplex=full", "baud=19200", "channel=F", "pn=1"}
            << QByteArray("L\rFM=8\rBD=5\rCH=F\rPN=1\rL\r") << "85F1";
        QTest::newRow("raw then word")
            << QStringList{"FM=0", "sync=sync"} << QByteArray("L\rFM=8\rL\r") << "8400";
    }
    void setWritesOnlyWhatChanges()
    {
        QFETCH(QStringList, asked);
        QFETCH(QByteArray, line);
        QFETCH(QString, after);
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        QList<zarnel::Assignment> assignments;
        for (const QString &a : asked)
            assignments << *zarnel::ParseAssignment(a).assignment;

        const ZarnelSession::SetResult r = session.set(assignments);
        QCOMPARE(r.outcome, Outcome::Ok);
        QVERIFY(r.mismatches.isEmpty());
        QCOMPARE(modem.received(), line);
        const ZarnelSettings w = modem.working();
        QCOMPARE(QString("%1%2%3%4")
                     .arg(w.fm, 0, 16)
                     .arg(w.bd, 0, 16)
                     .arg(w.ch, 0, 16)
                     .arg(w.pn, 0, 16)
                     .toUpper(),
                 after);
        QVERIFY(r.after.fields ==
                (zarnel::Fields{qint16(w.fm), qint16(w.bd), qint16(w.ch), qint16(w.pn)}));
        QCOMPARE(modem.saved(), ZarnelSettings{}); // nothing saved without save()
    }

    // A value the modem acknowledged but did not keep is named with both values.
    void valueNotTakenIsNamed()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        modem.keepField("CH=");
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        const ZarnelSession::SetResult r =
            session.set({*zarnel::ParseAssignment("channel=A").assignment,
                         *zarnel::ParseAssignment("pn=2").assignment});
        QCOMPARE(r.outcome, Outcome::NotVerified);
        QCOMPARE(r.mismatches.size(), 1);
        QCOMPARE(r.mismatches[0].name, QString("channel"));
        QVERIFY2(r.message.contains("channel: sent A, read 0"), qPrintable(r.message));
    }

    void saveWritesQAfterAStatusRead()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom()));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        QCOMPARE(session.set({*zarnel::ParseAssignment("pn=9").assignment}).outcome, Outcome::Ok);
        QCOMPARE(session.save().outcome, Outcome::Ok);
        QCOMPARE(modem.received(), QByteArray("L\rPN=9\rL\rL\rQ\r"));
        QCOMPARE(modem.saved().pn, 9);
        QVERIFY(!modem.inConfigurationMode());
    }

    // An interrupt ends the wait at once and writes nothing afterwards.
    void interruptEndsTheWait()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {}, "silent"));
        ZarnelSession session;
        QVERIFY(session.open(comName(), 9600));
        QTimer::singleShot(100, &session, &ZarnelSession::interrupt);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(session.readStatus().outcome, Outcome::Interrupted);
        QVERIFY(clock.elapsed() < 600);
        QCOMPARE(session.readStatus().outcome, Outcome::Interrupted);
        QCOMPARE(modem.received(), QByteArray("L\r"));
    }

    // A session given a line talks over that line: it opens it, and an interrupt of the
    // session reaches it.
    void talksOverTheLineItIsGiven()
    {
        SimModem modem;
        QVERIFY(modem.start(nextCom(), true, {13, 14, 10, 3}));
        SerialLine line;
        ZarnelSession session(line);
        QVERIFY2(session.open(comName(), 9600), qPrintable(session.errorString()));
        QVERIFY(line.isOpen());
        QCOMPARE(line.portName(), comName());
        const ZarnelSession::Status s = session.readStatus();
        QCOMPARE(s.outcome, Outcome::Ok);
        QVERIFY(s.fields == (zarnel::Fields{13, 14, 10, 3}));
        session.interrupt();
        QVERIFY(line.interrupted());
        QVERIFY(!line.write("L\r"));
        session.close();
        QVERIFY(!line.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestZarnelSession)
#include "tst_zarnelsession.moc"
