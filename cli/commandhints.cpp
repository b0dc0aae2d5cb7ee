/*
 * Turns a session message and its hint into command-line wording, naming the options or command to
 * try in place of the message's final full stop.
 */
#include "commandhints.h"

QString WithCommandHints(const QString &message, ZarnelSession::Hint hint)
{
    // The stop is dropped first so the hint ends the one sentence: "No answer." becomes "No answer
    // (zarnel read)." with the ReadWhatItKept hint.
    const QString sentence = message.endsWith(QLatin1Char('.')) ? message.chopped(1) : message;
    switch (hint) {
    case ZarnelSession::Hint::None:
        break;
    case ZarnelSession::Hint::FindTheModem:
        return sentence + QStringLiteral(" (-p, -b); zarnel scan finds where a modem answers.");
    case ZarnelSession::Hint::ReadWhatItKept:
        return sentence + QStringLiteral(" (zarnel read).");
    }
    // Reached only with the None hint, which returns the message with its stop intact.
    return message;
}
