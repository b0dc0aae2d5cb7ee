/*
 * Tests ParseLineSettings, which turns a "baud,parity,data bits,stop bits" text into serial
 * settings or into an error message. Accepted rows compare each parsed field, as an int, against
 * its column through QTEST. Rejected rows expect no settings and the exact message, which in every
 * row starts with Invalid settings and the quoted input.
 */
#include "linesettings.h"

#include <QtTest>

class TestLineSettings : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data()
    {
        // Parts may be surrounded by blanks, and parity letters are accepted in either case. Any
        // positive baud rate is taken, not only standard ones such as 9600, and stop bits may be
        // 1.5.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("default") << "9600,N,8,1" << 9600 << int(QSerialPort::NoParity) << 8
                                 << int(QSerialPort::OneStop);
        QTest::newRow("non-standard rate, lower-case even")
            << "12345,e,7,2" << 12345 << int(QSerialPort::EvenParity) << 7
            << int(QSerialPort::TwoStop);
        QTest::newRow("odd, 1.5 stop") << "115200,O,5,1.5" << 115200 << int(QSerialPort::OddParity)
                                       << 5 << int(QSerialPort::OneAndHalfStop);
        QTest::newRow("mark") << "2400,M,6,1" << 2400 << int(QSerialPort::MarkParity) << 6
                              << int(QSerialPort::OneStop);
        QTest::newRow("space, blanks")
            << " 4800 , s , 8 , 1 " << 4800 << int(QSerialPort::SpaceParity) << 8
            << int(QSerialPort::OneStop);
    }
    void accepted()
    {
        QFETCH(QString, text);
        const LineSettingsResult r = ParseLineSettings(text);
        // The error text is printed when parsing fails, so a failing row shows why.
        QVERIFY2(r.settings, qPrintable(r.error));
        QTEST(int(r.settings->baudRate), "baud");
        QTEST(int(r.settings->parity), "parity");
        QTEST(int(r.settings->dataBits), "dataBits");
        QTEST(int(r.settings->stopBits), "stopBits");
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad parity")
            << "9600,X,8,1"
            << R"(Invalid settings "9600,X,8,1": parity must be N, E, O, M or S)";
        QTest::newRow("three parts")
            << "9600,N,8"
            << R"(Invalid settings "9600,N,8": expected four parts: baud rate, parity, data bits, stop bits)";
        QTest::newRow("empty")
            << ""
            << R"(Invalid settings "": expected four parts: baud rate, parity, data bits, stop bits)";
        QTest::newRow("baud zero")
            << "0,N,8,1"
            << R"(Invalid settings "0,N,8,1": baud rate must be a positive whole number)";
        QTest::newRow("baud text")
            << "fast,N,8,1"
            << R"(Invalid settings "fast,N,8,1": baud rate must be a positive whole number)";
        QTest::newRow("baud too large")
            << "99999999999,N,8,1"
            << R"(Invalid settings "99999999999,N,8,1": baud rate must be a positive whole number)";
        QTest::newRow("data bits 9")
            << "9600,N,9,1"
            << R"(Invalid settings "9600,N,9,1": data bits must be 5, 6, 7 or 8)";
        QTest::newRow("stop bits 3")
            << "9600,N,8,3"
            << R"(Invalid settings "9600,N,8,3": stop bits must be 1, 1.5 or 2)";
    }
    void rejected()
    {
        QFETCH(QString, text);
        const LineSettingsResult r = ParseLineSettings(text);
        QVERIFY(!r.settings);
        QTEST(r.error, "error");
    }
};

QTEST_GUILESS_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
