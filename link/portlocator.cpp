#include "portlocator.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>

PortNumber PortNumberFrom(const QString &portName)
{
    const QString rest = portName.mid(3).trimmed();
    if (rest.isEmpty())
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: a port is chosen as three letters and its "
                               "number, for example COM1.")
                    .arg(portName)};
    bool isNumber = false;
    const qlonglong wide = rest.toLongLong(&isNumber);
    if (!isNumber)
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: \"%2\" is not a port number. Choose a port "
                               "from the list or type COM and its number, for example COM3.")
                    .arg(portName, rest)};
    bool fits = false;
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

QStringList SystemSerialPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    QCollator natural;
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseSensitive);
    std::sort(ports.begin(), ports.end(),
              [&](const QString &a, const QString &b) { return natural.compare(a, b) < 0; });
    return ports;
}

namespace {
QString portsFound()
{
    QStringList found;
#ifndef Q_OS_WIN
    const QDir links(CommLinkFolder());
    const QStringList names =
        links.entryList({QStringLiteral("COM*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QFileInfo link(links.filePath(name));
        if (link.isSymLink())
            found << QStringLiteral("%1 = %2").arg(name, link.symLinkTarget());
    }
    const QStringList system = SystemSerialPorts();
    for (int i = 0; i < system.size(); ++i)
        found << QStringLiteral("COM%1 = %2").arg(i + 1).arg(system[i]);
#else
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        found << info.portName();
#endif
    return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
}
} // namespace

PortLocation LocateCommPort(int commPort)
{
    PortLocation where;
    const QString name = QStringLiteral("COM%1").arg(commPort);
#ifdef Q_OS_WIN
    if (commPort >= 1) {
        where.device = name;
        return where;
    }
#else
    if (commPort >= 1) {
        const QFileInfo link(CommLinkFolder() + QLatin1Char('/') + name);
        if (link.isSymLink()) {
            where.device = link.symLinkTarget();
            return where;
        }
        const QStringList system = SystemSerialPorts();
        if (commPort <= system.size()) {
            where.device = system[commPort - 1];
            return where;
        }
    }
#endif
    where.error =
        QStringLiteral("%1: no such serial port. Ports found: %2").arg(name, portsFound());
    return where;
}
