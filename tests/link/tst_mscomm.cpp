#include "module1.h"
#include "mscomm.h"
#include "portlocator.h"
#include "privateruntime.h"
#include "processortimer.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <sys/resource.h>
#include <thread>

namespace {
// Times this thread gave up the processor or was woken: one per wakeup of its event loop.
qint64 threadSwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

QByteArray patternOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251); // every read out of order or twice shows
    return bytes;
}

// The far end of the line, on its own thread: writes the bytes in pieces, one piece every
// intervalUs (0: as fast as the line takes them).
class LineWriter
{
public:
    LineWriter(int master, QByteArray bytes, qsizetype piece, int intervalUs)
        : m_thread([=] {
              qsizetype at = 0;
              while (at < bytes.size() && !m_stop) {
                  pollfd p{master, POLLOUT, 0};
                  if (::poll(&p, 1, 100) <= 0)
                      continue;
                  const ssize_t n = ::write(master, bytes.constData() + at,
                                            size_t(qMin(piece, bytes.size() - at)));
                  if (n > 0)
                      at += n;
                  if (intervalUs > 0)
                      std::this_thread::sleep_for(std::chrono::microseconds(intervalUs));
              }
          })
    {
    }
    ~LineWriter()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void runEventsFor(int ms)
{
    // Not QTest::qWait, which wakes every few milliseconds by itself.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

class TestMSComm : public QObject
{
    Q_OBJECT

private:
    // Points COMn at the device, as the simulated modem does.
    void linkCom(int n, const QString &target)
    {
        QDir().mkpath(CommLinkFolder());
        const QString link = CommLinkFolder() + QStringLiteral("/COM%1").arg(n);
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
    }

    // Opens COM n linked to the pty, with the given settings.
    void openOn(MSComm &comm, PtyPair &pty, int n, const QString &settings = "9600,N,8,1")
    {
        QVERIFY(pty.isValid());
        linkCom(n, pty.slavePath());
        comm.setCommPort(qint16(n));
        comm.setSettings(settings);
        QVERIFY2(comm.setPortOpen(true), qPrintable(comm.errorString()));
        QVERIFY(comm.portOpen());
    }

private slots:
    void initTestCase() { QVERIFY(!UsePrivateRuntimeFolder().isEmpty()); }

    // A pseudo-terminal carries the speed and the stop bits; it forces 8 data bits and no
    // parity whatever is asked, so those are checked through the accessors only.
    void settingsReachTheLine_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<speed_t>("speed");
        QTest::addColumn<bool>("twoStop");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("dataBits");
        QTest::newRow("9600,N,8,1")
            << "9600,N,8,1" << speed_t(B9600) << false << int(QSerialPort::NoParity) << 8;
        QTest::newRow("19200,E,7,2")
            << "19200,E,7,2" << speed_t(B19200) << true << int(QSerialPort::EvenParity) << 7;
        QTest::newRow("115200,o,8,1")
            << "115200,o,8,1" << speed_t(B115200) << false << int(QSerialPort::OddParity) << 8;
        QTest::newRow("2400,N,5,1")
            << "2400,N,5,1" << speed_t(B2400) << false << int(QSerialPort::NoParity) << 5;
    }
    void settingsReachTheLine()
    {
        QFETCH(QString, settings);
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 3, settings);
        const termios t = pty.lineSettings();
        QTEST(cfgetospeed(&t), "speed");
        QTEST(bool(t.c_cflag & CSTOPB), "twoStop");
        QTEST(int(comm.serialPort().parity()), "parity");
        QTEST(int(comm.serialPort().dataBits()), "dataBits");
    }

    void bytesExactBothWays()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 4);
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));

        QVERIFY(comm.setOutput(QString::fromLatin1(all)));
        QCOMPARE(pty.read(all.size()), all);

        QVERIFY(pty.write(all));
        QString received;
        QTRY_VERIFY_WITH_TIMEOUT((received += comm.input()).size() >= all.size(), 2000);
        QCOMPARE(received.toLatin1(), all);
        QCOMPARE(received.size(), 256);
    }

    // A handler that slept without an event loop still sees what arrived meanwhile.
    void inputSeesBytesArrivedDuringSleep()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 5);
        QSignalSpy readySpy(&comm, &MSComm::readyRead);
        QVERIFY(pty.write("L FM=9\r\n"));
        Module1::Sleep(30);
        QCOMPARE(int(comm.inBufferCount()), 8);
        QCOMPARE(comm.input(), QStringLiteral("L FM=9\r\n"));
        QCOMPARE(int(comm.inBufferCount()), 0);
        QCOMPARE(comm.input(), QString());
        // Pulling input ourselves raises no notification.
        QCOMPARE(readySpy.count(), 0);
    }

    void inputLenLimitsOneRead()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 5);
        QVERIFY(pty.write("abcdef"));
        Module1::Sleep(20);
        comm.setInputLen(2);
        QCOMPARE(comm.input(), QStringLiteral("ab"));
        comm.setInputLen(0);
        QCOMPARE(comm.input(), QStringLiteral("cdef"));
    }

    void drainThrowsAwayWhatArrived()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 6);
        QVERIFY(pty.write("stale"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Drain(comm, 50), QStringLiteral("stale"));
        QVERIFY(clock.elapsed() >= 50);
        QCOMPARE(int(comm.inBufferCount()), 0);
    }

    void readyReadWithEventLoop()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 6);
        QSignalSpy readySpy(&comm, &MSComm::readyRead);
        QVERIFY(pty.write("x"));
        QVERIFY(readySpy.wait(2000));
        QCOMPARE(comm.input(), QStringLiteral("x"));
    }

    // Closing drops what was pending; the next open starts clean.
    void closeDropsPendingInput()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 7);
        QVERIFY(pty.write("pending"));
        Module1::Sleep(20);
        QSignalSpy closedSpy(&comm, &MSComm::closed);
        QVERIFY(comm.setPortOpen(false));
        QVERIFY(!comm.portOpen());
        QVERIFY(comm.setPortOpen(false));
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(comm.input(), QString());
        QVERIFY(!comm.setOutput(QStringLiteral("x")));
        QVERIFY(comm.setPortOpen(true));
        QCOMPARE(comm.input(), QString());
    }

    // The device goes away: one report, the port closed, no error storm.
    void hangUpIsReportedOnce()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 8);
        QSignalSpy lostSpy(&comm, &MSComm::lost);
        QSignalSpy closedSpy(&comm, &MSComm::closed);
        pty.closeOwnSlave();
        pty.closeMaster();
        QVERIFY(lostSpy.wait(2000));
        QVERIFY(!comm.portOpen());
        QCOMPARE(closedSpy.count(), 1);
        const QString description = lostSpy.at(0).at(0).toString();
        QVERIFY2(description.contains(QStringLiteral("COM8")), qPrintable(description));
        QVERIFY2(description.contains(pty.slavePath()), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("the device was disconnected")),
                 qPrintable(description));

        const ProcessorTimer processor;
        QTest::qWait(300);
        QCOMPARE(lostSpy.count(), 1);
        QVERIFY2(processor.elapsedMs() < 100, "the event loop spins after the hang-up");
        QCOMPARE(comm.input(), QString());
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("linkTarget"); // empty: no link
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("bad parity")
            << 9 << "9600,X,8,1"
            << ""
            << R"(Invalid settings "9600,X,8,1": parity must be N, E, O, M or S)";
        QTest::newRow("no such port") << 42 << "9600,N,8,1"
                                      << ""
                                      << "COM42: no such serial port. Ports found: ";
        QTest::newRow("port 0") << 0 << "9600,N,8,1"
                                << ""
                                << "COM0: no such serial port. Ports found: ";
        QTest::newRow("stale link") << 11 << "9600,N,8,1"
                                    << "/dev/pts/987654"
                                    << "COM11 (/dev/pts/987654): the device is gone";
    }
    void openFailures()
    {
        QFETCH(int, port);
        QFETCH(QString, settings);
        QFETCH(QString, linkTarget);
        QFETCH(QString, errorStart);
        if (!linkTarget.isEmpty())
            linkCom(port, linkTarget);
        MSComm comm;
        comm.setCommPort(qint16(port));
        comm.setSettings(settings);
        QVERIFY(!comm.setPortOpen(true));
        QVERIFY(!comm.portOpen());
        QVERIFY2(comm.errorString().startsWith(errorStart), qPrintable(comm.errorString()));
    }

    // The list of ports found names the links that exist.
    void missingPortListsLinks()
    {
        PtyPair pty;
        linkCom(12, pty.slavePath());
        MSComm comm;
        comm.setCommPort(13);
        QVERIFY(!comm.setPortOpen(true));
        QVERIFY2(comm.errorString().contains(QStringLiteral("COM12 = ") + pty.slavePath()),
                 qPrintable(comm.errorString()));
    }

    void portInUse()
    {
        PtyPair pty;
        MSComm first;
        openOn(first, pty, 14);
        MSComm second;
        second.setCommPort(14);
        QVERIFY(!second.setPortOpen(true));
        QVERIFY2(second.errorString().contains(QStringLiteral("in use")),
                 qPrintable(second.errorString()));
        QVERIFY(first.portOpen());
    }

    // A reader that comes back a little after each notification, as the window does: it
    // gets every byte once and in order, one notification per read, in bounded pieces; a
    // flood is recognised as one, a serial line's pace is not.
    void readsKeepUpOneNotificationPerRead_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("intervalUs");
        QTest::addColumn<bool>("flood");
        QTest::newRow("serial pace, 12 bytes a millisecond") << 4800 << 12 << 1000 << false;
        QTest::newRow("flood") << 2'000'000 << 65536 << 0 << true;
    }

    void readsKeepUpOneNotificationPerRead()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        QFETCH(int, intervalUs);
        QFETCH(bool, flood);
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 16);

        QByteArray received;
        int unanswered = 0;
        int mostUnanswered = 0;
        qsizetype largestRead = 0;
        bool sawFastLine = false;
        QEventLoop done;
        connect(&comm, &MSComm::readyRead, &done, [&] {
            mostUnanswered = qMax(mostUnanswered, ++unanswered);
            QTimer::singleShot(10, &done, [&] {
                const QString taken = comm.input();
                unanswered = 0;
                largestRead = qMax(largestRead, taken.size());
                sawFastLine = sawFastLine || comm.fastLine();
                received += taken.toLatin1();
                if (received.size() >= size)
                    done.quit();
            });
        });
        QTimer::singleShot(20000, &done, &QEventLoop::quit);
        const QByteArray sent = patternOf(size);
        {
            LineWriter writer(pty.master(), sent, piece, intervalUs);
            done.exec();
        }
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        QCOMPARE(mostUnanswered, 1);
        QVERIFY2(largestRead <= MSComm::PullLimit, qPrintable(QString::number(largestRead)));
        QCOMPARE(sawFastLine, flood);
    }

    // A slow line while the reader waits: the process is not woken for every piece, and
    // nothing is lost meanwhile.
    void slowLineDoesNotWakeTheReaderPerPiece()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 17);
        QSignalSpy readySpy(&comm, &MSComm::readyRead);
        const QByteArray sent = patternOf(1200);
        const qint64 switchesBefore = threadSwitches();
        {
            LineWriter writer(pty.master(), sent, 12, 3000); // about 300 ms
            runEventsFor(400);
        }
        const qint64 switches = threadSwitches() - switchesBefore;
        QCOMPARE(readySpy.count(), 1);
        QVERIFY2(switches < 30,
                 qPrintable(QStringLiteral("%1 wakeups for 100 pieces").arg(switches)));
        // The last pieces may still be on their way through the pseudo-terminal (the kernel
        // hands them over on a worker of its own): nothing is lost, some of it is late.
        QByteArray received;
        QTRY_COMPARE_WITH_TIMEOUT((received += comm.input().toLatin1(), received), sent, 2000);
    }

    // Input waits unread (the reader was told and has not come back yet) and more arrives:
    // a write still goes out at once, and nothing of the input is lost.
    void writeWhileInputWaitsUnread()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 18);
        QSignalSpy readySpy(&comm, &MSComm::readyRead);
        QVERIFY(pty.write("abc"));
        QVERIFY(readySpy.wait(2000));
        QVERIFY(pty.write("defgh"));
        runEventsFor(50);

        QElapsedTimer clock;
        clock.start();
        const ProcessorTimer processor;
        QVERIFY2(comm.setOutput(QStringLiteral("Hello\r\n")), qPrintable(comm.errorString()));
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(processor.elapsedMs() < 200, "the write spins");
        QCOMPARE(pty.read(7), QByteArray("Hello\r\n"));
        QCOMPARE(comm.input(), QStringLiteral("abcdefgh"));
    }

    // What arrives while a write waits for the system is taken then; the reader still
    // hears of it.
    void inputTakenDuringAWriteIsAnnounced()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 19);
        QSignalSpy readySpy(&comm, &MSComm::readyRead);
        QVERIFY(pty.write("echo"));
        pollfd waiting{int(comm.serialPort().handle()), POLLIN, 0};
        QCOMPARE(::poll(&waiting, 1, 2000), 1); // in the system, not yet seen by the loop

        QVERIFY2(comm.setOutput(QStringLiteral("x")), qPrintable(comm.errorString()));
        QVERIFY(readySpy.wait(2000));
        QCOMPARE(readySpy.count(), 1);
        QCOMPARE(comm.input(), QStringLiteral("echo"));
    }

    void openTwiceFails()
    {
        PtyPair pty;
        MSComm comm;
        openOn(comm, pty, 15);
        QVERIFY(!comm.setPortOpen(true));
        QCOMPARE(comm.errorString(), QStringLiteral("COM15: the port is already open"));
        QVERIFY(comm.portOpen());
    }
};

QTEST_GUILESS_MAIN(TestMSComm)
#include "tst_mscomm.moc"
