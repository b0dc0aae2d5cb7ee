/*
 * Maps COMn numbers to devices. On Windows the numbers come from the system's own port names;
 * elsewhere runtime links and pins from two folders are numbered together with the system's ports
 * by NumberCommPorts. LocateCommPortIn turns the matching entry into a PortLocation, with an error
 * instead of a device when the entry is refused, stale or absent. ResolvePort and LocatePort
 * accept either a COMn name or a device path, and DeviceIdentity lets SamePortTwice tell when two
 * names reach one device.
 */
#include "portlocator.h"

#include "commlinks.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
// Vendor and product ids are set only when the system reports them, so they stay empty otherwise.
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
    for (const SerialPortRecord &record : OrderSerialPorts(systemRecords()))
        ports << record.systemLocation;
    return ports;
}

QList<CommPortEntry> CommPorts()
{
#ifdef Q_OS_WIN
    QList<CommPortEntry> entries;
    for (const SerialPortRecord &record : systemRecords()) {
        // The number is read from the text after the last backslash; an unparsable or non-positive
        // number skips the port.
        const PortNumber number =
            PortNumberFrom(record.systemLocation.section(QLatin1Char('\\'), -1));
        if (!number.number || *number.number < 1)
            continue;
        CommPortEntry entry;
        entry.number = *number.number;
        entry.device = CommPortName(entry.number);
        entry.known = record;
        entries << entry;
    }
    std::sort(entries.begin(), entries.end(),
              [](const CommPortEntry &a, const CommPortEntry &b) { return a.number < b.number; });
    return entries;
#else
    // Runtime links are listed before pins in the combined list passed on.
    const QList<CommLink> links = ReadCommLinks(CommLinkFolder(), CommLink::Runtime) +
                                  ReadCommLinks(CommPinFolder(), CommLink::Pin);
    return NumberCommPorts(links, systemRecords());
#endif
}

PortLocation LocateCommPort(int commPort)
{
#ifdef Q_OS_WIN
    // On Windows a positive number needs no list, since LocateCommPortIn opens the name directly;
    // the list is built only to report ports on failure.
    const QList<CommPortEntry> ports = commPort >= 1 ? QList<CommPortEntry>() : CommPorts();
#else
    const QList<CommPortEntry> ports = CommPorts();
#endif
    PortLocation where = LocateCommPortIn(commPort, ports);
    // The list of known ports is appended only when the number matches no port.
    if (where.noSuchPort)
        where.error += QStringLiteral(". Ports found: %1").arg(ListCommPorts(ports));
    return where;
}

PortLocation LocateCommPortIn(int commPort, const QList<CommPortEntry> &ports)
{
    PortLocation where;
    const QString name = CommPortName(commPort);
#ifdef Q_OS_WIN
    if (commPort >= 1) {
        where.device = name;
        return where;
    }
#else
    const auto it = std::find_if(ports.cbegin(), ports.cend(), [commPort](const CommPortEntry &e) {
        return e.number == commPort;
    });
    if (it != ports.cend()) {
        // A refused pin leaves device empty and the location marked pinned, with the reason as the
        // error.
        if (!it->refusal.isEmpty()) {
            where.error = DescribeCommPort(*it);
            where.link = it->link;
            where.pinned = true;
            return where;
        }
        // A stale link also leaves device empty; its error tells how to recover.
        if (!it->stale.isEmpty()) {
            where.error = QStringLiteral("COM%1: %2. Remove the link, or start the simulated "
                                         "Zarnel again.")
                              .arg(commPort)
                              .arg(it->stale);
            where.link = it->link;
            return where;
        }
        where.device = it->device;
        where.link = it->link;
        where.pinned = it->source == CommPortEntry::Pin;
        return where;
    }
#endif
    where.error = QStringLiteral("%1: no such serial port").arg(name);
    where.noSuchPort = true;
    return where;
}

ResolvedPort ResolvePort(const QString &port)
{
    ResolvedPort r;
    r.name = port.trimmed();
    // Names not starting with COM in any case, or containing a slash, are taken as device paths as
    // given.
    if (!r.name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
        r.name.contains(QLatin1Char('/'))) {
        r.path = r.name;
        return r;
    }
    const PortNumber number = PortNumberFrom(r.name);
    if (!number.number) {
        r.error = number.error;
        return r;
    }
    r.number = number.number;
    // The name is rewritten in the standard form for its number, so differently cased input gives
    // one name.
    r.name = CommPortName(*number.number);
    return r;
}

QString ServerOfPort(const QString &port)
{
    const ResolvedPort resolved = ResolvePort(port);
    if (!resolved.number)
        return QString();
    const QString device = LocateCommPort(*resolved.number).device;
    return device.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive) ? device : QString();
}

PortLocation LocatePort(const QString &port, const QList<CommPortEntry> &ports)
{
    const ResolvedPort resolved = ResolvePort(port);
    PortLocation where;
    // A path is used as the device without any lookup.
    if (!resolved.path.isEmpty())
        where.device = resolved.path;
    else if (!resolved.number)
        where.error = resolved.error;
    else
        where = LocateCommPortIn(*resolved.number, ports);
    return where;
}

QString DeviceIdentity(const QString &device)
{
    if (device.isEmpty())
        return QString();
#ifdef Q_OS_UNIX
    // The same inode under two paths (a bind mount, a hard link) is one device too.
    struct stat info = {};
    // The identity is device and inode as "dev:ino"; a failed stat falls back to the canonical
    // path.
    if (::stat(QFile::encodeName(device).constData(), &info) == 0)
        return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
#endif
    QString canonical = QFileInfo(device).canonicalFilePath();
#ifdef Q_OS_WIN
    // On Windows the comparison is uppercase, using the name itself when it does not resolve.
    return canonical.isEmpty() ? device.toUpper() : canonical.toUpper();
#else
    return canonical;
#endif
}

QString SamePortTwice(const QStringList &ports)
{
    // The port list is read once and shared by every name.
    const QList<CommPortEntry> known = CommPorts();
    QHash<QString, qsizetype> first; // identity: index of the first name with it
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const PortLocation where = LocatePort(ports[i], known);
        QString identity = DeviceIdentity(where.device);
        // A name that opens nothing is still the same name twice.
        if (identity.isEmpty())
            identity = QStringLiteral("name:") + ports[i].toUpper();
        const auto it = first.constFind(identity);
        if (it == first.constEnd()) {
            first.insert(identity, i);
            continue;
        }
        // Only the first repeated pair is reported: the earlier name, the later name and the
        // device when known.
        const QString &earlier = ports[*it];
        const QString device =
            where.device.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(where.device);
        return QStringLiteral("%1 and %2 are the same port twice%3").arg(earlier, ports[i], device);
    }
    return QString();
}
