// Which number each port gets, played through with the ports of imagined machines.

#include "commlinks.h"
#include "portnumbering.h"

#include <QtTest>

namespace {

// "/dev/ttyUSB0|FT232R USB UART|FTDI|A50285BI|0403:6001": location, then what the system
// knows, each part optional.
SerialPortRecord port(const QString &text)
{
    // Splits the test notation on '|' into up to five fields. QStringList::value returns an empty
    // string for any index past the end, so "/dev/ttyS0" alone gives a record with only a
    // location, and "/dev/ttyACM0||Arduino" gives only a location and a manufacturer.
    const QStringList parts = text.split(QLatin1Char('|'));
    SerialPortRecord record;
    record.systemLocation = parts.value(0);
    record.description = parts.value(1);
    record.manufacturer = parts.value(2);
    record.serialNumber = parts.value(3);
    // SkipEmptyParts means an absent fifth field gives no ids. Anything other than exactly two
    // parts leaves vendor and product unset, so ":6001" sets neither.
    const QStringList ids = parts.value(4).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (ids.size() == 2) {
        // Ids are read as hexadecimal, so "0403:6001" gives vendor 0x0403 and product 0x6001.
        record.vendorId = quint16(ids[0].toUInt(nullptr, 16));
        record.productId = quint16(ids[1].toUInt(nullptr, 16));
    }
    return record;
}

QList<SerialPortRecord> ports(const QStringList &texts)
{
    QList<SerialPortRecord> records;
    for (const QString &text : texts)
        records << port(text);
    return records;
}

// "R1=/dev/pts/0": runtime link COM1; "P3=/dev/serial/by-id/x>/dev/ttyUSB0": pin COM3 that
// leads to /dev/ttyUSB0 (without ">": to the target itself; ">" alone: to nothing);
// "P4!": a refused pin. Runtime links live in /r, pins in /c.
CommLink link(const QString &text)
{
    CommLink l;
    // Any text that does not begin with 'P' is read as a runtime link, whatever its first letter.
    l.kind = text.startsWith(QLatin1Char('P')) ? CommLink::Pin : CommLink::Runtime;
    const QString rest = text.mid(1);
    // The number ends at the first '=' or '!'. For "R1=/dev/pts/0", rest is "1=/dev/pts/0", end is
    // 1, number is 1 and path is "/r/COM1".
    const int end = int(rest.indexOf(QRegularExpression(QStringLiteral("[=!]"))));
    l.number = rest.left(end).toInt();
    l.path = QStringLiteral("%1/COM%2")
                 .arg(l.kind == CommLink::Pin ? QStringLiteral("/c") : QStringLiteral("/r"))
                 .arg(l.number);
    if (rest.at(end) == QLatin1Char('!')) {
        // The ownership names a pin owner that differs from user 1000. The listing therefore
        // expects the refusal "it belongs to another user", the same reason the pinRefusal row
        // with owner 0 produces.
        l.refusal = PinRefusal(l.path, PinOwnership{1000, 0, true, 1000, false, {}, {}});
        return l;
    }
    const QString target = rest.mid(end + 1);
    // For "/dev/serial/by-id/x>/dev/ttyUSB0", target is "/dev/serial/by-id/x" and resolved is
    // "/dev/ttyUSB0". For "/dev/pts/9>", resolved is empty, which the listing reports as missing.
    l.target = target.section(QLatin1Char('>'), 0, 0);
    l.resolved = target.contains(QLatin1Char('>')) ? target.section(QLatin1Char('>'), 1) : l.target;
    return l;
}

QList<CommLink> links(const QStringList &texts)
{
    QList<CommLink> all;
    for (const QString &text : texts)
        all << link(text);
    return all;
}

} // namespace

class TestPortNumbering : public QObject
{
    Q_OBJECT

private slots:
    void numbering_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("listing");

        const QString ftdi = QStringLiteral("/dev/ttyUSB0|FT232R USB UART|FTDI|A50285BI|0403:6001");
        const QString ftdiShown =
            QStringLiteral("/dev/ttyUSB0, FT232R USB UART (FTDI), serial A50285BI");

        QTest::newRow("nothing found") << QStringList() << QStringList() << "none";
        QTest::newRow("one adapter is COM1 beside an on-board port")
            << QStringList() << QStringList{"/dev/ttyS0", ftdi}
            << "COM1 = " + ftdiShown + "; COM2 = /dev/ttyS0";
        // ttyUSB2 comes before ttyUSB10, and ttyS2 before ttyS10, so digits in a name compare by
        // value, not character by character.
        QTest::newRow("adapters first, each group in natural order")
            << QStringList()
            << QStringList{"/dev/ttyUSB10", "/dev/ttyS1",  "/dev/ttyUSB2", "/dev/ttyACM0",
                           "/dev/ttyS0",    "/dev/ttyS10", "/dev/ttyS2"}
            << "COM1 = /dev/ttyACM0; COM2 = /dev/ttyUSB2; COM3 = /dev/ttyUSB10; "
               "COM4 = /dev/ttyS0; COM5 = /dev/ttyS1; COM6 = /dev/ttyS2; COM7 = /dev/ttyS10";
        // The device has no serial number, so the listing leaves out the serial part. It is still
        // placed before ttyS0 as an adapter.
        QTest::newRow("an adapter known by its vendor, whatever its name")
            << QStringList() << QStringList{"/dev/ttyS0", "/dev/ttyXR0|XR21V1410|Exar||04e2:1410"}
            << "COM1 = /dev/ttyXR0, XR21V1410 (Exar); COM2 = /dev/ttyS0";
        QTest::newRow("what the system knows, in part")
            << QStringList() << QStringList{"/dev/ttyACM0||Arduino", "/dev/ttyACM1|||7F3A"}
            << "COM1 = /dev/ttyACM0, Arduino; COM2 = /dev/ttyACM1, serial 7F3A";
        QTest::newRow("a link moves the port it would hide to the next number")
            << QStringList{"R1=/dev/pts/0"} << QStringList{"/dev/ttyS0"}
            << "COM1 = /dev/pts/0, linked in /r; COM2 = /dev/ttyS0";
        // The link holds COM2. The adapter takes COM1, and the on-board ports fill COM3 and COM4
        // around it.
        QTest::newRow("ports fill the numbers that links leave free")
            << QStringList{"R2=/dev/pts/4"} << QStringList{"/dev/ttyS0", "/dev/ttyS1", ftdi}
            << "COM1 = " + ftdiShown +
                   "; COM2 = /dev/pts/4, linked in /r; COM3 = /dev/ttyS0; COM4 = /dev/ttyS1";
        // The adapter's location equals the pin's resolved path, so it appears only under COM3
        // with its description. COM2 has no entry, and numbers without an entry are not listed.
        QTest::newRow("a pinned adapter is named once, under its pin")
            << QStringList{"P3=/dev/serial/by-id/usb-FTDI>/dev/ttyUSB0"}
            << QStringList{ftdi, "/dev/ttyS0"}
            << "COM1 = /dev/ttyS0; COM3 = /dev/serial/by-id/usb-FTDI, FT232R USB UART (FTDI), "
               "serial A50285BI, pinned in /c";
        // The runtime link takes COM1 and the pin disappears from the listing. The adapter it led
        // to is then numbered like any unpinned adapter, as COM2.
        QTest::newRow("the runtime link wins over a pin of its number")
            << QStringList{"P1=/dev/serial/by-id/usb-FTDI>/dev/ttyUSB0", "R1=/dev/pts/0"}
            << QStringList{ftdi} << "COM1 = /dev/pts/0, linked in /r; COM2 = " + ftdiShown;
        QTest::newRow("a refused pin keeps its number")
            << QStringList{"P1!"} << QStringList{ftdi}
            << "COM1: the pin /c/COM1 is not followed: it belongs to another user; COM2 = " +
                   ftdiShown;
        // Both links keep their numbers even though nothing lies behind them, which pushes ttyS1
        // from COM2 to COM4.
        QTest::newRow("a link to a missing device keeps its number")
            << QStringList{"R2=/dev/pts/9>", "P3=/dev/serial/by-id/gone>"}
            << QStringList{"/dev/ttyS0", "/dev/ttyS1"}
            << "COM1 = /dev/ttyS0; COM2 = /dev/pts/9, linked in /r, missing; "
               "COM3 = /dev/serial/by-id/gone, pinned in /c, missing; COM4 = /dev/ttyS1";
        // Both links are listed although they name the same device. COM5 stays at its own number
        // even though COM3 and COM4 are empty.
        QTest::newRow("two links to one device")
            << QStringList{"R1=/dev/pts/0", "R5=/dev/pts/0"} << QStringList{"/dev/ttyS0"}
            << "COM1 = /dev/pts/0, linked in /r; COM2 = /dev/ttyS0; "
               "COM5 = /dev/pts/0, linked in /r";
    }
    void numbering()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, ports);
        QFETCH(QString, listing);
        // The leading :: reaches the free functions, because the QFETCH locals named links and
        // ports hide them.
        const QList<CommPortEntry> numbered = NumberCommPorts(::links(links), ::ports(ports));
        QCOMPARE(ListCommPorts(numbered), listing);
        // Numbers must rise strictly, so no two entries share a number.
        for (qsizetype i = 1; i < numbered.size(); ++i)
            QVERIFY(numbered[i - 1].number < numbered[i].number);
    }

    void numberNamingNothingSaysSo()
    {
        const QList<CommPortEntry> numbered =
            NumberCommPorts(links({"R1=/dev/pts/0"}), ports({"/dev/ttyS0"}));
        // COM1 is the link, so the on-board port is COM2. A number that no entry holds is
        // described rather than refused.
        QCOMPARE(DescribeCommPort(2, numbered), QStringLiteral("COM2 = /dev/ttyS0"));
        QCOMPARE(DescribeCommPort(7, numbered), QStringLiteral("COM7 names no port"));
    }

    void pinRefusal_data()
    {
        QTest::addColumn<uint>("pinOwner");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<bool>("folderWritableByOthers");
        QTest::addColumn<QString>("why"); // empty: followed
        QTest::newRow("the user's link in the user's folder")
            << 1000u << true << 1000u << false << "";
        QTest::newRow("a link of another user")
            << 0u << true << 1000u << false << "it belongs to another user";
        QTest::newRow("a folder of another user")
            << 1000u << true << 0u << false << "its folder /c belongs to another user";
        QTest::newRow("a folder others may write to")
            << 1000u << true << 1000u << true
            << "its folder /c is writable by other users (chmod go-w /c)";
        QTest::newRow("a plain file")
            << 1000u << false << 1000u << false << "it is not a symbolic link";
    }
    void pinRefusal()
    {
        QFETCH(uint, pinOwner);
        QFETCH(bool, isLink);
        QFETCH(uint, folderOwner);
        QFETCH(bool, folderWritableByOthers);
        QFETCH(QString, why);
        // The first PinOwnership field, 1000, is the user checking the pin. Only the pin owner,
        // link flag, folder owner and folder mode vary between rows.
        const QString refusal = PinRefusal(
            QStringLiteral("/c/COM2"),
            PinOwnership{1000, pinOwner, isLink, folderOwner, folderWritableByOthers, {}, {}});
        if (why.isEmpty())
            QCOMPARE(refusal, QString());
        else
            QCOMPARE(refusal, "the pin /c/COM2 is not followed: " + why);
    }
};

QTEST_GUILESS_MAIN(TestPortNumbering)
#include "tst_portnumbering.moc"
