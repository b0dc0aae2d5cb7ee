/*
 * Converts between port names and their 16-bit numbers. CommLinkNumber() accepts a name only if
 * CommPortName() would write it exactly that way, which rejects variants of the name.
 */
#include "commname.h"

PortNumber PortNumberFrom(const QString &portName)
{
    // The first three characters are skipped whatever they are, so "com 12 " leaves "12" after
    // trimming.
    const QString rest = portName.mid(3).trimmed();
    if (rest.isEmpty())
        return {std::nullopt,
                QStringLiteral("\"%1\" names no port: a port is chosen as three letters and its "
                               "number, for example COM1.")
                    .arg(portName)};
    bool isNumber = false;
    // The wide value serves only the range message: "COM40000" parses here but fails toShort(),
    // and the message shows 40000.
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

QString CommPortName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

int CommLinkNumber(const QString &name)
{
    // Written one way only, so that one number never has two links.
    const PortNumber port = PortNumberFrom(name);
    // "COM01" yields 1 but writes back as "COM1", so it gives 0, as do zero and negative numbers.
    if (!port.number || *port.number < 1 || CommPortName(*port.number) != name)
        return 0;
    return *port.number;
}
