#pragma once

// Bytes of the line written as text and back: "\r", "\n", "\t", "\\", "\"" and "\xHH".

#include <QByteArray>
#include <QString>
#include <optional>

struct EscapedText
{
    std::optional<QByteArray> bytes;
    QString error;
};

// Turns typed text into line bytes: characters up to 255 stand for themselves (Latin-1), the
// escapes above for their bytes. An unknown escape or a short "\x" is an error.
EscapedText DecodeEscapes(const QString &text);

// The reverse, for logs and messages: printable ASCII as it is except backslash and double
// quote, which are escaped, the named escapes for CR, LF and tab, "\xHH" for every other
// byte.
QString EscapeBytes(const QByteArray &bytes);
