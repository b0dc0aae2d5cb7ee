#pragma once

// The settings text of the serial component: "baud,parity,data bits,stop bits".

#include <QSerialPort>
#include <QString>
#include <optional>

// The PC's line speed when none is chosen, and the speed a scan tries first.
inline constexpr qint32 DefaultPcBaudRate = 9600;

struct LineSettings
{
    qint32 baudRate = DefaultPcBaudRate;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

struct LineSettingsResult
{
    std::optional<LineSettings> settings;
    QString error; // set when settings is empty: `Invalid settings "...": what is wrong`
};

// Baud: any positive whole number; parity N, E, O, M or S in either case; data bits 5..8;
// stop bits 1, 1.5 or 2. Blanks around a part are ignored.
LineSettingsResult ParseLineSettings(const QString &text);
