/*
 * Builds the port list from COMn numbers first and system devices second. CatalogPorts scans from
 * 1 up to the largest of three values: 16, the number of system ports, and the highest COMn link
 * number in the runtime folder. It keeps each number that LocateCommPort maps to a device, then
 * adds, under their own paths, the system ports that no number reached. describe fills each entry
 * from the file system and from QSerialPortInfo.
 */
#include "portcatalog.h"

#include "portlocator.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

namespace {
constexpr int WindowPortCount = 16;

QString driverOf(const QString &device)
{
    // On Linux, the driver name is the file name of the sysfs driver link's target; elsewhere, and
    // for any device without that link, it is empty.
    if (device.startsWith(QLatin1String("/dev/pts/")))
        return QStringLiteral("pseudo-terminal");
#ifdef Q_OS_LINUX
    const QString name = QFileInfo(device).fileName();
    const QFileInfo driver(QStringLiteral("/sys/class/tty/%1/device/driver").arg(name));
    if (driver.isSymLink())
        return QFileInfo(driver.symLinkTarget()).fileName();
#endif
    return QString();
}

PortEntry describe(const QString &name, const QString &device)
{
    PortEntry e;
    e.name = name;
    e.device = device;
    // canonicalFilePath is empty when the device does not exist. A match on either the given path
    // or the resolved one lets a linked name find the real port's details.
    const QString real = QFileInfo(device).canonicalFilePath();
    e.exists = !real.isEmpty();
    e.driver = driverOf(e.exists ? real : device);
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        if (info.systemLocation() != device && info.systemLocation() != real)
            continue;
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        e.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            e.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            e.productId = info.productIdentifier();
        // Only the first matching QSerialPortInfo is used.
        break;
    }
    return e;
}

// COMn numbers that a link in the runtime folder gives.
QList<int> linkedNumbers()
{
    QList<int> out;
    const QStringList names =
        QDir(CommLinkFolder()).entryList({QStringLiteral("COM*")}, QDir::System | QDir::Files);
    for (const QString &name : names) {
        bool ok = false;
        // "COM12" gives 12; names such as "COMx" or "COM0" are skipped.
        const int n = name.mid(3).toInt(&ok);
        if (ok && n > 0)
            out << n;
    }
    return out;
}
} // namespace

QList<PortEntry> CatalogPorts()
{
    const QStringList system = SystemSerialPorts();
    // With 3 system ports and a link named COM20, the scan runs from COM1 to COM20.
    int highest = qMax(WindowPortCount, int(system.size()));
    for (const int n : linkedNumbers())
        highest = qMax(highest, n);

    QList<PortEntry> out;
    QSet<QString> reached;
    for (int n = 1; n <= highest; ++n) {
        const PortLocation where = LocateCommPort(n);
        if (where.device.isEmpty())
            continue;
        out << describe(QStringLiteral("COM%1").arg(n), where.device);
        // Devices are remembered by the path LocateCommPort returned, and the second loop compares
        // against those exact strings.
        reached << where.device;
    }
    for (const QString &device : system) {
        if (!reached.contains(device))
            out << describe(device, device);
    }
    return out;
}
