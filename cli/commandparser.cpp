/*
 * Wraps QCommandLineParser for one sub-command. The constructor sets the description and --help,
 * and the add methods register options. addOption remembers options that name ports, and addBaud
 * marks the speed for checking. parse() must run before baud() and the value accessors are
 * meaningful, since it validates port names and the speed and stores m_baud. console() reads
 * --json and --quiet only where the command registered them.
 */
#include "commandparser.h"

#include "exitcodes.h"
#include "rfc2217line.h"

#include <cstdio>

namespace {
// {"p", "port"} as "-p/--port".
QString optionWords(const QStringList &names)
{
    // One-letter names get one dash and longer ones two: {"p", "port"} gives "-p/--port".
    QStringList words;
    for (const QString &name : names)
        words << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return words.join(QLatin1Char('/'));
}
} // namespace

QString BadNetworkPort(const QString &port)
{
    // Only rfc2217 names are checked. Every other name yields an empty string.
    return IsRfc2217Name(port) ? ParseRfc2217Url(port).error : QString();
}

CommandParser::CommandParser(const QString &command, const QString &description,
                             const QString &syntax)
    : m_command(command), m_syntax(syntax)
{
    // The exit-code help is appended to every command's description.
    m_parser.setApplicationDescription(description + QStringLiteral("\n\n") +
                                       QLatin1String(exitcode::Help));
    // A single dash followed by several letters is read as short options, not as one long option.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.addHelpOption();
}

void CommandParser::addOption(const QCommandLineOption &option)
{
    // addPort goes through here, so -p/--port is among the port options checked in parse().
    if (option.valueName() == QLatin1String("port"))
        m_portOptions << option.names();
    m_parser.addOption(option);
}

void CommandParser::addPort()
{
    addOption({{QStringLiteral("p"), QStringLiteral("port")},
               QStringLiteral("The port: COM1 (numbered as in the window), a device "
                              "such as /dev/ttyUSB0, or a serial device server's port "
                              "rfc2217://HOST:PORT. Default COM1."),
               QStringLiteral("port"),
               QStringLiteral("COM1")});
}

void CommandParser::addBaud()
{
    // Registered directly, and flagged so parse() validates the speed.
    m_hasBaud = true;
    m_parser.addOption({{QStringLiteral("b"), QStringLiteral("baud")},
                        QStringLiteral("The PC's line speed. Default %1.").arg(DefaultPcBaudRate),
                        QStringLiteral("speed"),
                        QString::number(DefaultPcBaudRate)});
}

void CommandParser::addJson()
{
    m_parser.addOption(
        {QStringLiteral("json"), QStringLiteral("JSON on standard output, for scripts.")});
}

void CommandParser::addQuiet()
{
    m_parser.addOption({{QStringLiteral("q"), QStringLiteral("quiet")},
                        QStringLiteral("No output for people; errors only.")});
}

void CommandParser::addPositional(const QString &name, const QString &description,
                                  const QString &syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
}

QString CommandParser::helpText() const
{
    // Qt's usage line names the program path alone; ours names the verb too.
    QString text = m_parser.helpText();
    // Everything from Qt's first line break onward is kept, and its usage line is replaced.
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    QString usage = QStringLiteral("Usage: zarnel %1 [options]").arg(m_command);
    if (!m_syntax.isEmpty())
        usage += QLatin1Char(' ') + m_syntax;
    return usage + text.mid(firstLineEnd);
}

int CommandParser::usageError(const QString &text) const
{
    std::fprintf(stderr, "zarnel %s: %s\nSee: zarnel %s --help\n", qPrintable(m_command),
                 qPrintable(text), qPrintable(m_command));
    return exitcode::Usage;
}

std::optional<int> CommandParser::parse(const QStringList &args)
{
    // QCommandLineParser takes the first word as the program name, so one is put before the verb's
    // words.
    if (!m_parser.parse(QStringList{QStringLiteral("zarnel")} + args))
        return usageError(m_parser.errorText());
    // Qt lists --help-all beside --help but acts on it only in process(), which would exit.
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all"))) {
        WriteStandardOutput(helpText().toLocal8Bit());
        return exitcode::Success;
    }
    // The empty check applies only when the option is given. The network check below also sees the
    // default value.
    for (const QStringList &names : std::as_const(m_portOptions)) {
        // An empty name would reach the port layer, which takes it for the first port.
        if (m_parser.isSet(names.first()) && m_parser.value(names.first()).trimmed().isEmpty())
            return usageError(QStringLiteral("%1: the port's name is empty; name a port such as "
                                             "COM1 or /dev/ttyUSB0")
                                  .arg(optionWords(names)));
        if (const QString bad = BadNetworkPort(m_parser.value(names.first())); !bad.isEmpty())
            return usageError(QStringLiteral("%1: %2").arg(optionWords(names), bad));
    }
    if (m_hasBaud) {
        bool ok = false;
        const QString text = m_parser.value(QStringLiteral("baud"));
        // "abc" and "0" are both refused. Only a positive whole number is accepted.
        m_baud = text.toInt(&ok);
        if (!ok || m_baud <= 0)
            return usageError(QStringLiteral("-b: \"%1\" is not a line speed; for example "
                                             "-b 9600")
                                  .arg(text));
    }
    return std::nullopt;
}

QString CommandParser::port() const
{
    return m_parser.value(QStringLiteral("port"));
}

std::optional<int> CommandParser::milliseconds(const QString &name, int fallback, bool *ok) const
{
    *ok = true;
    // Absent means the fallback, with ok left true.
    if (!m_parser.isSet(name))
        return fallback;
    const int ms = m_parser.value(name).toInt(ok);
    // Zero is returned as valid. Callers that need at least 1 refuse it themselves.
    if (!*ok || ms < 0) {
        *ok = false;
        return std::nullopt;
    }
    return ms;
}

Console CommandParser::console() const
{
    Console c;
    // Checked for registration first, so commands without --json are never asked about an option
    // they never defined.
    c.json = m_parser.optionNames().contains(QStringLiteral("json")) &&
             m_parser.isSet(QStringLiteral("json"));
    // quiet is looked up only when -q/--quiet was registered. Otherwise it is false.
    c.quiet = m_parser.optionNames().contains(QStringLiteral("quiet")) ||
                      m_parser.optionNames().contains(QStringLiteral("q"))
                  ? m_parser.isSet(QStringLiteral("quiet"))
                  : false;
    return c;
}
