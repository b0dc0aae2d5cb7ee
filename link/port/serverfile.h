#pragma once

// A COMn entry that is a regular file holding one line rfc2217://HOST:PORT: the port is a
// modem behind a serial device server. It chooses where the tool sends commands, so it is
// trusted as a pin is: the file and its folder belong to the user and nobody else can write
// them.

#include <QString>

// Longer than any rfc2217://HOST:PORT line; anything longer is not one.
constexpr int ServerFileMaxBytes = 300;

struct ServerFile
{
    QString url;     // the line, as written (without its line end)
    QString refusal; // why the file is not used; url is empty then
};

// Reads folder/name through the folder opened without following links (TrustedFolder), the
// entry itself opened without following one. pin: the folder is the configuration folder,
// and a refusal is worded as for a pin.
ServerFile ReadServerFile(const QString &folder, const QString &name, bool pin);

// Why the text of a COMn file is not one rfc2217://HOST:PORT line, or empty.
QString ServerFileTextProblem(const QByteArray &text);
