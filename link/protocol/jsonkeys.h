#pragma once

// Keys that a JSON object holds twice. QJsonDocument keeps one of them silently, so a
// profile edited by hand could apply a value other than the one its reader believes.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zarnel {

struct DuplicateKey
{
    QString key;
    QString path; // the keys down to the object that holds it, "settings"; empty at the top
};

// The first key that some object of the UTF-8 JSON text holds twice, compared after
// unescaping ("ch\u0061nnel" is "channel"). Any text is safe to give; a text that is not
// JSON gives an answer of no meaning.
std::optional<DuplicateKey> FirstDuplicateKey(const QByteArray &json);

} // namespace zarnel
