/*
 * Turns a COMn name into a number and a COMn number into a device. On Windows, a positive number
 * names the system's own COMn directly. Elsewhere, CommPorts combines the COMn links in the
 * runtime folder and the pin folder with QSerialPortInfo's records through NumberCommPorts, and
 * LocateCommPort looks the number up in that list. Both folders are a setzarnel subfolder of the
 * standard runtime and generic configuration locations. Errors come back as text inside the
 * result.
 */
#include "portlocator.h"

#include "commlinks.h"

#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>

PortNumber PortNumberFrom(const QString &portName)
{
    // The first three characters are skipped without being checked, and the rest is trimmed: "COM
    // 7" gives 7, "COM" names no port, and "COMx" is not a number.
    const QString rest = portName.mid(3).trimmed();
    if (rest.isEmpty())
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: a port is chosen as three letters and its "
                               "number, for example COM1.")
                    .arg(portName)};
    bool isNumber = false;
    // The 64-bit parse tells a number that is too large from text that is not a number, and
    // supplies the value for the out-of-range message.
    const qlonglong wide = rest.toLongLong(&isNumber);
    if (!isNumber)
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: \"%2\" is not a port number. Choose a port "
                               "from the list or type COM and its number, for example COM3.")
                    .arg(portName, rest)};
    bool fits = false;
    // Only values that fit qint16, -32768 to 32767, are accepted. "COM99999" is out of range,
    // while "COM-1" passes as -1.
    const qint16 number = rest.toShort(&fits);
    if (!fits)
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: %2 is out of range for a port number.")
                    .arg(portName)
                    .arg(wide)};
    return {number, QString()};
}

QString CommLinkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/setzarnel");
}

QString CommPinFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/setzarnel");
}

namespace {
QList<SerialPortRecord> systemRecords()
{
    QList<SerialPortRecord> records;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        SerialPortRecord record;
        record.systemLocation = info.systemLocation();
        record.description = info.description();
        record.manufacturer = info.manufacturer();
        record.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            record.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            record.productId = info.productIdentifier();
        records << record;
    }
    return records;
}
} // namespace

QStringList SystemSerialPorts()
{
    QStringList ports;
    // The order is the one OrderSerialPorts gives, not the order QSerialPortInfo listed them in.
    for (const SerialPortRecord &record : OrderSerialPorts(systemRecords()))
        ports << record.systemLocation;
    return ports;
}

QList<CommPortEntry> CommPorts()
{
#ifdef Q_OS_WIN
    QList<CommPortEntry> entries;
    for (const SerialPortRecord &record : systemRecords()) {
        // The last part after a backslash is parsed, so a location such as \\.\COM3 gives 3.
        // Records without a positive number are left out.
        const PortNumber number =
            PortNumberFrom(record.systemLocation.section(QLatin1Char('\\'), -1));
        if (!number.number || *number.number < 1)
            continue;
        CommPortEntry entry;
        entry.number = *number.number;
        entry.device = QStringLiteral("COM%1").arg(entry.number);
        entry.known = record;
        entries << entry;
    }
    std::sort(entries.begin(), entries.end(),
              [](const CommPortEntry &a, const CommPortEntry &b) { return a.number < b.number; });
    return entries;
#else
    // Runtime links come before pins in the list handed to NumberCommPorts.
    const QList<CommLink> links = ReadCommLinks(CommLinkFolder(), CommLink::Runtime) +
                                  ReadCommLinks(CommPinFolder(), CommLink::Pin);
    return NumberCommPorts(links, systemRecords());
#endif
}

PortLocation LocateCommPort(int commPort)
{
    PortLocation where;
    const QString name = QStringLiteral("COM%1").arg(commPort);
#ifdef Q_OS_WIN
    // A positive number is returned as COMn without checking that the port exists.
    if (commPort >= 1) {
        where.device = name;
        return where;
    }
    // For a number below 1, the list is read only so that the error can name the ports found.
    const QList<CommPortEntry> ports = CommPorts();
#else
    const QList<CommPortEntry> ports = CommPorts();
    // The first entry with the number is taken.
    const auto it = std::find_if(ports.cbegin(), ports.cend(), [commPort](const CommPortEntry &e) {
        return e.number == commPort;
    });
    if (it != ports.cend()) {
        // A refused entry yields an error and no device. Its link is still reported, and pinned is
        // set even when the entry's source is not Pin.
        if (!it->refusal.isEmpty()) {
            where.error = DescribeCommPort(*it);
            where.link = it->link;
            where.pinned = true;
            return where;
        }
        where.device = it->device;
        where.link = it->link;
        where.pinned = it->source == CommPortEntry::Pin;
        return where;
    }
#endif
    where.error =
        QStringLiteral("%1: no such serial port. Ports found: %2").arg(name, ListCommPorts(ports));
    // A number not found in the list, or on Windows a number below 1, ends here with the error
    // listing the ports found.
    return where;
}
