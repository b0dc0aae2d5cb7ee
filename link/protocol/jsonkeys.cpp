/*
 * Scans JSON text byte by byte for an object key given twice, without building a document. A stack
 * of Container entries follows the nesting of objects and arrays. Each object remembers the keys
 * it has seen and whether the next string is in key position. readString consumes every string,
 * key or value, so that braces, commas and escaped quotes inside strings do not move the stack.
 * Unmatched closers are ignored, and every step advances at, so any input ends at the text's end.
 */
#include "jsonkeys.h"

#include <QList>
#include <QSet>

namespace zarnel {

namespace {

// Holds one open object or array. expectKey is set right after '{' and after each ',' inside an
// object, so only strings in key position are checked. path is the dotted chain of keys that leads
// to this container.
struct Container
{
    bool object = false;
    bool expectKey = false;
    QString path;
    QSet<QString> keys;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string that starts after the quote at `at`, unescaped; `at` ends after its closing
// quote (or at the end of the text when there is none).
QString readString(const QByteArray &json, qsizetype &at)
{
    // Raw bytes collect in plain and are decoded from UTF-8 only at an escape or at the end. A
    // multi-byte character is therefore decoded whole.
    QByteArray plain; // UTF-8 runs between escapes
    QString out;
    const auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    while (at < json.size()) {
        const char c = json[at++];
        if (c == '"')
            break;
        if (c != '\\') {
            plain += c;
            continue;
        }
        // A backslash that is the last byte of the text ends the string.
        if (at >= json.size())
            break;
        const char e = json[at++];
        switch (e) {
        case 'b':
            plain += '\b';
            break;
        case 'f':
            plain += '\f';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        case 't':
            plain += '\t';
            break;
        case 'u': {
            int unit = 0;
            int digits = 0;
            while (digits < 4 && at < json.size() && hexValue(json[at]) >= 0) {
                unit = unit * 16 + hexValue(json[at++]);
                ++digits;
            }
            // Flushing first keeps the text before the escape ahead of the unit appended next.
            flush();
            // UTF-16 units as they come: a surrogate pair joins up in the QString.
            out += QChar(char16_t(unit));
            break;
        }
        default: // '"', '\\', '/'
            plain += e;
        }
    }
    flush();
    return out;
}

} // namespace

std::optional<DuplicateKey> FirstDuplicateKey(const QByteArray &json)
{
    QList<Container> open;
    QString lastKey; // the key whose value comes next, for the path of a nested object
    qsizetype at = 0;
    while (at < json.size()) {
        const char c = json[at++];
        switch (c) {
        case '{':
        case '[': {
            Container next;
            next.object = c == '{';
            next.expectKey = next.object;
            if (!open.isEmpty()) {
                const QString &outer = open.constLast().path;
                // A nested object's path adds the key just read to the outer path: "settings"
                // under the top, then "settings.fm" one level deeper. Inside an array the array's
                // path is kept, so the array's elements share it.
                next.path = open.constLast().object
                                ? (outer.isEmpty() ? lastKey : outer + QLatin1Char('.') + lastKey)
                                : outer;
            }
            open << next;
            break;
        }
        case '}':
        case ']':
            // A closer with nothing open is ignored.
            if (!open.isEmpty())
                open.removeLast();
            break;
        case ',':
            // In an array, a comma separates values and changes nothing.
            if (!open.isEmpty() && open.constLast().object)
                open.last().expectKey = true;
            break;
        case '"': {
            const QString text = readString(json, at);
            // A string that is not in key position is a value, read only to step past it.
            if (open.isEmpty() || !open.constLast().expectKey)
                break;
            Container &here = open.last();
            here.expectKey = false;
            // Keys are compared within one object only. Each '{' starts a fresh key set, so the
            // same key in two sibling objects is no duplicate.
            if (here.keys.contains(text))
                return DuplicateKey{text, here.path};
            here.keys.insert(text);
            lastKey = text;
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace zarnel
