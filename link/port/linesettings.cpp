/*
 * Parses the serial settings text into LineSettings. It checks the four comma-separated parts in
 * order and returns at the first bad one, so each error names a single problem.
 */
#include "linesettings.h"

#include <QStringList>

LineSettingsResult ParseLineSettings(const QString &text)
{
    LineSettingsResult result;
    // Puts the whole original text into the message and returns the result with settings still
    // empty.
    const auto fail = [&](const QString &why) {
        result.error = QStringLiteral("Invalid settings \"%1\": %2").arg(text, why);
        return result;
    };

    // "9600, n, 8, 1" gives four parts; a trailing comma gives five and fails.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return fail(QStringLiteral("expected four parts: baud rate, parity, data bits, stop bits"));

    LineSettings s;
    bool ok = false;
    // Parsed wide so that a value above the qint32 maximum is rejected with a message; 3000000000,
    // for example, fails here.
    const qlonglong baud = parts[0].trimmed().toLongLong(&ok);
    if (!ok || baud <= 0 || baud > std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("baud rate must be a positive whole number"));
    s.baudRate = qint32(baud);

    // Upper-casing lets "e" count as even parity.
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return fail(QStringLiteral("parity must be N, E, O, M or S"));

    // An exact text match, so "08" or "8.0" fails.
    const QString data = parts[2].trimmed();
    if (data == QLatin1String("5"))
        s.dataBits = QSerialPort::Data5;
    else if (data == QLatin1String("6"))
        s.dataBits = QSerialPort::Data6;
    else if (data == QLatin1String("7"))
        s.dataBits = QSerialPort::Data7;
    else if (data == QLatin1String("8"))
        s.dataBits = QSerialPort::Data8;
    else
        return fail(QStringLiteral("data bits must be 5, 6, 7 or 8"));

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return fail(QStringLiteral("stop bits must be 1, 1.5 or 2"));

    // Settings are set only once all four parts have passed.
    result.settings = s;
    return result;
}
