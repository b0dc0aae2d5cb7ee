/*
 * Escapes each UTF-16 unit separately, in lower-case hex with at least two digits, so a unit above
 * 0xFF shows in full, such as \x20ac.
 */
#include "visibletext.h"

namespace zarnel {

QString VisibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 13)
            out += QStringLiteral("\\r");
        else if (u == 10)
            out += QStringLiteral("\\n");
        else if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u < 32 || u >= 127)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace zarnel
