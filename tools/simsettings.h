#pragma once

// The four settings of a simulated Zarnel and their text form "FM=9,BD=4,CH=0,PN=0".

#include <QString>
#include <optional>

struct ZarnelSettings
{
    int fm = 9; // Half-Duplex, Slave, RS-232, Sync
    int bd = 4; // 9600, N,8,1
    int ch = 0;
    int pn = 0;

    bool operator==(const ZarnelSettings &o) const
    {
        return fm == o.fm && bd == o.bd && ch == o.ch && pn == o.pn;
    }
    bool operator!=(const ZarnelSettings &o) const { return !(*this == o); }

    // "FM=9,BD=4,CH=0,PN=0", upper-case digits.
    QString toText() const;
    // The line rate that BD selects: 600 .. 38400, 57600.
    int baudRate() const;
    // The field that a label names ("FM=" ... in either case); nullptr for any other text.
    int *field(const QString &label);
};

struct ZarnelSettingsResult
{
    std::optional<ZarnelSettings> settings;
    QString error;
};

// Comma-separated "LABEL=digit" items, labels FM, BD, CH, PN in either case, with or
// without "="; items not given keep their value from base.
ZarnelSettingsResult ParseZarnelSettings(const QString &text, const ZarnelSettings &base = {});

// The upper-case hexadecimal digit of 0..15.
char HexDigitOf(int value);
QString HexDigitText(int value);
