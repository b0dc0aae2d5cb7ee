#include "linklog.h"
#include "portlocator.h"

#include <QtTest>

class TestPortLocator : public QObject
{
    Q_OBJECT

private slots:
    // A port is chosen by name; the number is whatever follows the first three characters.
    void portNumberFrom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // -1: no number
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("COM1") << "COM1" << 1 << "";
        QTest::newRow("COM16") << "COM16" << 16 << "";
        QTest::newRow("device name") << "ttyUSB0" << -1 << "\"USB0\" is not a port number";
        QTest::newRow("other letters, number after three") << "ABC7" << 7 << "";
        QTest::newRow("blanks around the number") << "COM 12 " << 12 << "";
        QTest::newRow("largest 16-bit number") << "COM32767" << 32767 << "";
        QTest::newRow("zero") << "COM0" << 0 << "";
        QTest::newRow("empty") << "" << -1 << "names no port: a port is chosen as three letters";
        QTest::newRow("three characters") << "COM" << -1 << "\"COM\" names no port";
        QTest::newRow("fraction") << "COM1.5" << -1 << "\"1.5\" is not a port number";
        QTest::newRow("beyond 16 bits") << "COM40000" << -1 << "40000 is out of range";
        QTest::newRow("below 16 bits") << "COM-40000" << -1 << "-40000 is out of range";
    }
    void portNumberFrom()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, messagePart);
        const PortNumber port = PortNumberFrom(name);
        QCOMPARE(port.number.has_value(), number >= 0);
        if (port.number)
            QCOMPARE(int(*port.number), number);
        QCOMPARE(port.error.isEmpty(), messagePart.isEmpty());
        QVERIFY2(port.error.contains(messagePart), qPrintable(port.error));
    }

    // What the serial layer lets pass is recorded only when asked for.
    void linkLogIsSilentUnlessSwitchedOn()
    {
        QVERIFY(!lcLink().isDebugEnabled());
        QVERIFY(lcLink().isWarningEnabled());
        QLoggingCategory::setFilterRules(QStringLiteral("zarnel.link.debug=true"));
        QVERIFY(lcLink().isDebugEnabled());
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!lcLink().isDebugEnabled());
    }
};

QTEST_GUILESS_MAIN(TestPortLocator)
#include "tst_portlocator.moc"
