// SerialLine over a real pseudo-terminal: bytes pass unchanged both ways, and its waits end
// on arrivals, on the device going and on an interrupt.

#include "line.h"
#include "ptypair.h"
#include "serialline.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
QByteArray everyByte()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    return all;
}

LineSettings at(qint32 baud)
{
    LineSettings s;
    s.baudRate = baud;
    return s;
}
} // namespace

class TestSerialLine : public QObject
{
    Q_OBJECT

private slots:
    void bytesPassUnchanged()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialLine line;
        QVERIFY2(line.open(pty.slavePath(), at(115200)), qPrintable(line.errorString()));
        QCOMPARE(line.portName(), pty.slavePath());
        QCOMPARE(line.speed(), 115200);

        QVERIFY(line.write(everyByte()));
        QCOMPARE(pty.read(256), everyByte());

        QVERIFY(pty.write(everyByte()));
        QByteArray received;
        const BoundedWait::End how = line.waitFor(
            [&] {
                received += line.take();
                return received.size() >= 256;
            },
            5000);
        QCOMPARE(how, BoundedWait::End::Done);
        QCOMPARE(received, everyByte());
    }

    // A name that names nothing, and a COM name that is no number: refused with a reason.
    void openRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Line::OpenError>("kind");
        QTest::addColumn<QString>("mention");
        QTest::newRow("missing path")
            << "/dev/no-such-zarnel" << Line::OpenError::NotFound << "does not exist";
        QTest::newRow("COM without a number")
            << "COMx" << Line::OpenError::NotFound << "is not a port number";
        QTest::newRow("nothing named") << "  " << Line::OpenError::NotFound << "no port";
    }
    void openRefuses()
    {
        QFETCH(QString, name);
        QFETCH(Line::OpenError, kind);
        QFETCH(QString, mention);
        SerialLine line;
        QVERIFY(!line.open(name, at(9600)));
        QCOMPARE(line.openError(), kind);
        QVERIFY2(line.errorString().contains(mention), qPrintable(line.errorString()));
    }

    // The device going ends a wait at once, with ended() and a message that says so.
    void waitEndsWhenTheDeviceGoes()
    {
        PtyPair pty;
        SerialLine line;
        QVERIFY(line.open(pty.slavePath(), at(9600)));
        QSignalSpy ended(&line, &Line::ended);
        QTimer::singleShot(30, this, [&] {
            pty.closeMaster();
            pty.closeOwnSlave();
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.waitFor([] { return false; }, 10000), BoundedWait::End::Ended);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(ended.count(), 1);
        QVERIFY2(line.endedMessage().contains("disconnected"), qPrintable(line.endedMessage()));
        QVERIFY(!line.write("x"));
    }

    // An interrupt ends the wait under way, and every later wait and write refuses at once.
    void interruptEndsWaitsAndWrites()
    {
        PtyPair pty;
        SerialLine line;
        QVERIFY(line.open(pty.slavePath(), at(9600)));
        QTimer::singleShot(30, &line, &Line::interrupt);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.waitFor([] { return false; }, 10000), BoundedWait::End::Interrupted);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(line.listen(5000, 5000, [](const QByteArray &) {}), BoundedWait::End::Interrupted);
        QVERIFY(!line.pause(5000));
        QVERIFY(!line.write("x"));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(pty.read(1, 100), QByteArray());
    }

    // Listening hands on every piece until the line is quiet; the longest time bounds a
    // line that never goes quiet.
    void listenEndsWhenQuietOrAtTheLongest()
    {
        PtyPair pty;
        SerialLine line;
        QVERIFY(line.open(pty.slavePath(), at(115200)));
        QVERIFY(pty.write("abc"));
        QByteArray heard;
        QCOMPARE(line.listen(200, 5000, [&](const QByteArray &piece) { heard += piece; }),
                 BoundedWait::End::TimedOut);
        QCOMPARE(heard, QByteArray("abc"));

        QTimer chatter;
        connect(&chatter, &QTimer::timeout, this, [&] { pty.write("."); });
        chatter.start(20);
        QElapsedTimer clock;
        clock.start();
        heard.clear();
        QCOMPARE(line.listen(200, 400, [&](const QByteArray &piece) { heard += piece; }),
                 BoundedWait::End::TimedOut);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(heard.size() >= 3);
    }

    // The right kind of line for a name, not yet open.
    void lineForAName()
    {
        const std::unique_ptr<Line> line = LineFor(QStringLiteral("COM1"));
        QVERIFY(qobject_cast<SerialLine *>(line.get()));
        QVERIFY(!line->isOpen());
    }
};

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serialline.moc"
