#pragma once

// The one COMn rule: a port number is a 16-bit whole number after the name's first three
// characters. A name that a person types may bend it ("com3", "COM 3 "); a COMn link's name
// and a numbered port's name are exactly as CommPortName() writes them.

#include <QString>
#include <optional>

struct PortNumber
{
    std::optional<qint16> number;
    QString error; // set when number is empty: why the name names no port
};

// The port number of a port name as the port list shows it or a person types it: the
// characters after its first three ("COM12" gives 12), blanks around them ignored.
PortNumber PortNumberFrom(const QString &portName);

// "COM12" for 12.
QString CommPortName(int number);

// The number of a link named COMn: the name is CommPortName(n) for n from 1 to 32767. 0 for
// any other name ("COM01", "com1", "COM1.lock").
int CommLinkNumber(const QString &name);
