#pragma once

// The four properties of a status reply that the tool relies on, checked strictly: labels in
// upper case, each followed by the digit of its setting.

#include "simsettings.h"

#include <QByteArray>

struct ReplyProperties
{
    bool length = false;  // exactly 24 characters
    bool firstL = false;  // "L" first
    bool lineEnd = false; // CR or LF last
    bool labels = false;  // "FM=", "BD=", "CH=", "PN=" each followed by its digit
};

inline ReplyProperties CheckReply(const QByteArray &text, const ZarnelSettings &settings)
{
    ReplyProperties p;
    p.length = text.size() == 24;
    p.firstL = text.startsWith('L');
    p.lineEnd = text.endsWith('\r') || text.endsWith('\n');
    const std::pair<const char *, int> fields[] = {
        {"FM=", settings.fm}, {"BD=", settings.bd}, {"CH=", settings.ch}, {"PN=", settings.pn}};
    p.labels = true;
    for (const auto &[label, value] : fields) {
        const qsizetype at = text.indexOf(label);
        p.labels =
            p.labels && at >= 0 && at + 3 < text.size() && text.at(at + 3) == HexDigitOf(value);
    }
    return p;
}
