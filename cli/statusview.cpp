/*
 * Formats a modem's fields three ways: as aligned lines, as one summary line and as JSON. It also
 * opens a session's port, or a bare line, from the parsed options. Both openers connect the
 * Interrupts signal to the object's interrupt slot before opening. On success they return no
 * value; on failure they print the object's error string and return exitcode::Port.
 */
#include "statusview.h"

#include "commandparser.h"
#include "console.h"
#include "exitcodes.h"
#include "interrupts.h"
#include "visibletext.h"

QStringList StatusLines(const zarnel::Fields &fields, const QString &raw)
{
    QStringList lines;
    for (const QString &name : zarnel::SettingNames())
        lines << QStringLiteral("%1 %2").arg(name, -10).arg(zarnel::SettingWord(fields, name));
    QStringList raws;
    const QJsonObject f = zarnel::FieldsJson(fields);
    // The raw fields are taken from FieldsJson by their labels. A label that is missing, or not a
    // string there, shows as empty.
    for (const char *label : {"FM", "BD", "CH", "PN"})
        raws << QStringLiteral("%1=%2").arg(QLatin1String(label),
                                            f.value(QLatin1String(label)).toString());
    lines << QStringLiteral("%1 %2")
                 .arg(QStringLiteral("fields"), -10)
                 .arg(raws.join(QLatin1Char(' ')));
    lines << QStringLiteral("%1 \"%2\"")
                 .arg(QStringLiteral("reply"), -10)
                 .arg(zarnel::VisibleText(raw));
    return lines;
}

QString StatusSummary(const zarnel::Fields &fields)
{
    QStringList words;
    for (const QString &name : zarnel::SettingNames()) {
        const QString word = zarnel::SettingWord(fields, name);
        // Only channel and pn are prefixed with their names, giving "channel 0, pn 0" in the
        // summary; every other setting shows its word alone.
        words << (name == QLatin1String("channel") || name == QLatin1String("pn")
                      ? QStringLiteral("%1 %2").arg(name, word)
                      : word);
    }
    return words.join(QStringLiteral(", "));
}

QJsonObject StatusJson(const ZarnelSession &session, const ZarnelSession::Status &status)
{
    return zarnel::ProfileJson(session.portName(), session.device(), session.speed(), status.fields,
                               status.raw);
}

std::optional<int> OpenSession(ZarnelSession &session, const CommandParser &parser,
                               Interrupts &interrupts, const Console &console)
{
    // The signal is connected before the port is opened, so an interrupt at any point after this
    // call reaches the session.
    QObject::connect(&interrupts, &Interrupts::interrupted, &session, &ZarnelSession::interrupt);
    if (session.open(parser.port(), parser.baud()))
        return std::nullopt;
    console.error(session.errorString());
    return exitcode::Port;
}

std::optional<int> OpenLine(Line &line, const CommandParser &parser, Interrupts &interrupts,
                            const Console &console)
{
    // As with the session, the line is told of interrupts before it opens. Its baud comes from the
    // parser, and the other LineSettings keep their defaults.
    QObject::connect(&interrupts, &Interrupts::interrupted, &line, &Line::interrupt);
    LineSettings settings;
    settings.baudRate = parser.baud();
    if (line.open(parser.port(), settings))
        return std::nullopt;
    console.error(line.errorString());
    return exitcode::Port;
}
