/*
 * Converts between typed text and raw line bytes: DecodeEscapes() walks the string one character
 * at a time and stops at the first error, filling bytes only on success, while EscapeBytes() goes
 * the other way using the same named escapes plus "\xHH".
 */
#include "linetext.h"

#include "configprotocol.h"

EscapedText DecodeEscapes(const QString &text)
{
    EscapedText result;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character above U+00FF has no single byte, so it is refused rather than truncated.
        if (c.unicode() > 255) {
            result.error = QStringLiteral("\"%1\" is not a Latin-1 character").arg(c);
            return result;
        }
        if (c != QLatin1Char('\\')) {
            out += char(c.unicode());
            continue;
        }
        // i now points at the escape letter; a backslash at the very end has none.
        if (++i >= text.size()) {
            result.error = QStringLiteral("the text ends in a lone backslash");
            return result;
        }
        switch (text.at(i).unicode()) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'x': {
            // Each digit is looked up only when it lies inside the text, so a "\x4" at the end
            // fails instead of reading past it.
            const auto high =
                i + 1 < text.size() ? zarnel::HexDigitValue(text.at(i + 1)) : std::nullopt;
            const auto low =
                i + 2 < text.size() ? zarnel::HexDigitValue(text.at(i + 2)) : std::nullopt;
            if (!high || !low) {
                result.error = QStringLiteral("\"\\x\" needs two hexadecimal digits");
                return result;
            }
            // For "\x4C": high 4, low 12, 4*16+12 = 76, the byte "L"; i += 2 skips both digits and
            // the loop's ++i moves past them.
            out += char(*high * 16 + *low);
            i += 2;
            break;
        }
        default:
            result.error = QStringLiteral("unknown escape \"\\%1\"").arg(text.at(i));
            return result;
        }
    }
    result.bytes = out;
    return result;
}

QString EscapeBytes(const QByteArray &bytes)
{
    QString out;
    for (const char ch : bytes) {
        // Taken as uchar so bytes from 0x80 up stay positive and reach the "\xHH" branch, e.g.
        // 0xE9 becomes "\xE9".
        const auto b = uchar(ch);
        if (b == '\r')
            out += QStringLiteral("\\r");
        else if (b == '\n')
            out += QStringLiteral("\\n");
        else if (b == '\t')
            out += QStringLiteral("\\t");
        else if (b == '\\')
            out += QStringLiteral("\\\\");
        else if (b == '"')
            out += QStringLiteral("\\\"");
        else if (b >= 0x20 && b < 0x7f)
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("\\x") +
                   QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return out;
}
