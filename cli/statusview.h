#pragma once

// A modem's status for people and for scripts, the same in every sub-command.

#include "zarnelsession.h"

#include <QJsonObject>
#include <QStringList>

class Console;

// "interface  RS-232" ... one line per setting, then the raw fields and the reply.
QStringList StatusLines(const zarnel::Fields &fields, const QString &raw);
// One line: "RS-232, Slave, Half-Duplex, Sync, 9600, N,8,1, channel 0, pn 0".
QString StatusSummary(const zarnel::Fields &fields);
// {"port", "device", "speed", "settings", "fields", "raw"}: also a profile for apply.
QJsonObject StatusJson(const ZarnelSession &session, const ZarnelSession::Status &status);

// Opens the session's port as the parser says and lets interrupts end its waits. Returns an
// exit status when the port did not open (the error is told).
class CommandParser;
class Interrupts;
std::optional<int> OpenSession(ZarnelSession &session, const CommandParser &parser,
                               Interrupts &interrupts, const Console &console);
// The same for a line without a conversation (send, the link test).
std::optional<int> OpenLine(Line &line, const CommandParser &parser, Interrupts &interrupts,
                            const Console &console);
