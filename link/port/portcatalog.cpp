/*
 * Turns each entry of CommPorts into a PortEntry for listing, copying its number, link, refusal
 * and stale reason, and adding whether the device exists, its kernel driver and, where the entry
 * carries a system record, its description and USB ids.
 */
#include "portcatalog.h"

#include "portlocator.h"
#include "rfc2217line.h"

#include <QFileInfo>

namespace {

// Pseudo-terminals are known by their path; on Linux the driver is the file name of the target of
// the tty's sysfs driver link; otherwise empty.
QString driverOf(const QString &device)
{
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

PortEntry describe(const CommPortEntry &port)
{
    PortEntry e;
    e.name = CommPortName(port.number);
    e.device = port.device;
    e.link = port.link;
    e.refusal = port.refusal;
    e.stale = port.stale;
    // Network names skip every file-system check and are reported as existing.
    if (IsRfc2217Name(port.device)) {
        // Whether the server is there shows when the port opens, not from here.
        e.exists = true;
        e.driver = QStringLiteral("rfc2217");
        return e;
    }
    const QString real = QFileInfo(port.device).canonicalFilePath();
    // Existing needs a named device, not marked missing, that resolves to a real file.
    e.exists = !port.device.isEmpty() && !port.missing && !real.isEmpty();
    // The resolved path is used when it exists, so a link name reports the driver of the tty it
    // leads to.
    e.driver = driverOf(e.exists ? real : port.device);
    if (port.known) {
        e.description = port.known->description;
        e.manufacturer = port.known->manufacturer;
        e.serialNumber = port.known->serialNumber;
        e.vendorId = port.known->vendorId ? int(*port.known->vendorId) : -1;
        e.productId = port.known->productId ? int(*port.known->productId) : -1;
    }
    return e;
}
} // namespace

QList<PortEntry> CatalogPorts()
{
    QList<PortEntry> out;
    const QList<CommPortEntry> ports = CommPorts();
    for (const CommPortEntry &port : ports)
        out << describe(port);
    return out;
}
