/*
 * Turns the links and serial ports found into numbered COMn entries and readable descriptions,
 * without opening any device. NumberCommPorts first settles one link per number, then gives each
 * system port that no followed link reaches the lowest free number from 1 up, in the order
 * OrderSerialPorts sets (USB adapters ahead, natural name order). The describe and list functions
 * only format those entries, and no function keeps state between calls.
 */
#include "portnumbering.h"

#include "commname.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

// An adapter on USB: the system knows its vendor, or its name says so where the system
// could not tell (no udev, say).
bool isUsbAdapter(const SerialPortRecord &port)
{
    // Decided by the file name alone when vendorId is empty, so /dev/ttyUSB0 and /dev/ttyACM1
    // count as adapters; a port with a vendor counts whatever its name.
    const QString name = QFileInfo(port.systemLocation).fileName();
    return port.vendorId.has_value() || name.startsWith(QLatin1String("ttyUSB")) ||
           name.startsWith(QLatin1String("ttyACM"));
}

// ttyUSB2 before ttyUSB10: runs of digits compare as numbers. QCollator's numeric mode
// needs ICU, which a C locale or a build without it lacks.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView digitsA = QStringView(a).mid(startA, i - startA);
            QStringView digitsB = QStringView(b).mid(startB, j - startB);
            // Leading zeros go, keeping at least one digit ("000" becomes "0"), so "07" and "7"
            // compare equal and the walk goes on past them.
            while (digitsA.size() > 1 && digitsA.front() == QLatin1Char('0'))
                digitsA = digitsA.mid(1);
            while (digitsB.size() > 1 && digitsB.front() == QLatin1Char('0'))
                digitsB = digitsB.mid(1);
            // Without leading zeros a longer run is a larger number: "2" comes before "10"; runs
            // of equal length compare digit by digit as text.
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size();
            if (const int order = digitsA.compare(digitsB); order != 0)
                return order < 0;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One string ran out: the one with less left sorts first (ttyS before ttyS0), and equal
    // remainders give false both ways, as a strict order needs.
    return a.size() - i < b.size() - j;
}

// Empty when the system knows no description, manufacturer or serial; either name alone stands
// bare, without parentheses.
QString knownOf(const SerialPortRecord &port)
{
    QStringList parts;
    if (!port.description.isEmpty() && !port.manufacturer.isEmpty())
        parts << QStringLiteral("%1 (%2)").arg(port.description, port.manufacturer);
    else if (!port.description.isEmpty() || !port.manufacturer.isEmpty())
        parts << port.description + port.manufacturer;
    if (!port.serialNumber.isEmpty())
        parts << QStringLiteral("serial %1").arg(port.serialNumber);
    return parts.join(QStringLiteral(", "));
}

} // namespace

QList<SerialPortRecord> OrderSerialPorts(QList<SerialPortRecord> ports)
{
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortRecord &a, const SerialPortRecord &b) {
                         const bool usbA = isUsbAdapter(a);
                         // When only one side is an adapter, a sorts first exactly when it is that
                         // one.
                         if (usbA != isUsbAdapter(b))
                             return usbA;
                         return naturalLess(a.systemLocation, b.systemLocation);
                     });
    return ports;
}

QList<CommPortEntry> NumberCommPorts(const QList<CommLink> &links,
                                     const QList<SerialPortRecord> &ports)
{
    // The first link listed for a number is kept, except that a runtime link replaces a kept pin,
    // so a runtime link wins whatever the order in links.
    QMap<int, CommLink> taken;
    for (const CommLink &link : links) {
        const auto it = taken.constFind(link.number);
        if (it == taken.constEnd() || (it->kind == CommLink::Pin && link.kind == CommLink::Runtime))
            taken.insert(link.number, link);
    }

    QHash<QString, SerialPortRecord> byLocation;
    for (const SerialPortRecord &port : ports)
        byLocation.insert(port.systemLocation, port);

    QMap<int, CommPortEntry> entries;
    QSet<QString> named; // devices that a followed link reaches already
    for (const CommLink &link : std::as_const(taken)) {
        CommPortEntry entry;
        entry.number = link.number;
        entry.source = link.kind == CommLink::Pin ? CommPortEntry::Pin : CommPortEntry::RuntimeLink;
        entry.link = link.path;
        entry.refusal = link.refusal;
        entry.stale = link.stale;
        // A refused link gets no device and adds nothing to named, so its number opens nothing and
        // the port it points at is still numbered below.
        if (link.refusal.isEmpty()) {
            entry.device = link.target;
            entry.missing = link.resolved.isEmpty();
            if (!entry.missing)
                named.insert(link.resolved);
            const auto known = byLocation.constFind(link.resolved);
            if (known != byLocation.constEnd())
                entry.known = *known;
        }
        entries.insert(entry.number, entry);
    }

    // Free numbers skip those that links hold: with links on 1 and 3 and three unnamed ports, the
    // ports get 2, 4 and 5.
    int next = 1;
    for (const SerialPortRecord &port : OrderSerialPorts(ports)) {
        if (named.contains(port.systemLocation))
            continue;
        while (taken.contains(next))
            ++next;
        CommPortEntry entry;
        entry.number = next;
        entry.device = port.systemLocation;
        entry.known = port;
        entries.insert(next, entry);
        ++next;
    }
    // QMap keeps keys sorted, so the list ascends; link and system numbers never collide because
    // next skips every taken number.
    return entries.values();
}

QString DescribeCommPort(const CommPortEntry &entry)
{
    const QString name = CommPortName(entry.number);
    if (!entry.refusal.isEmpty())
        return QStringLiteral("%1: %2").arg(name, entry.refusal);
    QStringList parts{entry.device};
    if (entry.known) {
        const QString known = knownOf(*entry.known);
        if (!known.isEmpty())
            parts << known;
    }
    const QString folder = QFileInfo(entry.link).path();
    if (entry.source == CommPortEntry::RuntimeLink)
        parts << QStringLiteral("linked in %1").arg(folder);
    else if (entry.source == CommPortEntry::Pin)
        parts << QStringLiteral("pinned in %1").arg(folder);
    // A stale link shows only "stale", even when its device is also missing.
    if (!entry.stale.isEmpty())
        parts << QStringLiteral("stale");
    else if (entry.missing)
        parts << QStringLiteral("missing");
    return QStringLiteral("%1 = %2").arg(name, parts.join(QStringLiteral(", ")));
}

QString DescribeCommPort(int number, const QList<CommPortEntry> &ports)
{
    const auto it = std::find_if(ports.cbegin(), ports.cend(),
                                 [number](const CommPortEntry &e) { return e.number == number; });
    if (it != ports.cend())
        return DescribeCommPort(*it);
    return QStringLiteral("COM%1 names no port").arg(number);
}

QString ListCommPorts(const QList<CommPortEntry> &ports)
{
    QStringList described;
    for (const CommPortEntry &entry : ports)
        described << DescribeCommPort(entry);
    return described.isEmpty() ? QStringLiteral("none") : described.join(QStringLiteral("; "));
}
