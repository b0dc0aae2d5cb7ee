// zarnel: the command-line companion of the Zarnel Setting Tool. Finds, reads, sets and
// mass-configures Zarnel modems on serial ports, on the same link layer as the window.

#include "commands.h"
#include "console.h"
#include "exitcodes.h"
#include "interrupts.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <functional>

namespace {
// One subcommand: the word the user types, its line in the overview, and the function that runs
// it. That function gets the arguments after the command word plus the interrupt bridge, and
// returns the exit status.
struct Command
{
    const char *name;
    const char *summary;
    std::function<int(const QStringList &, Interrupts &)> run;
};

const QList<Command> &commands()
{
    // Built once, on first use. main's dispatch and the overview text both walk this table, so an
    // entry here is both listed and runnable.
    static const QList<Command> table = {
        {"ports", "list the ports COMn with their devices",
         [](const QStringList &a, Interrupts &) { return RunPorts(a); }},
        {"scan", "find where modems answer: every port, every speed", RunScan},
        {"read", "read a modem's status (--json writes a profile)", RunRead},
        {"set", "write settings NAME=VALUE, verify them, --save", RunSet},
        {"apply", "set and verify a profile (--each: production line)", RunApply},
        {"save", "save and leave configuration mode", RunSave},
        {"send", "test mode: write a text, print what arrives", RunSend},
        {"linktest", "do two modems talk, and how well: frames, latency, throughput", RunLinkTest},
    };
    return table;
}

// The top-level help: each command name padded to 9 characters with its summary, then the accepted
// port forms and the exit-status table.
QString overview()
{
    QString text =
        QStringLiteral("Find, read, set and mass-configure Zarnel radio modems on serial ports.\n"
                       "A modem answers in configuration mode: SET wired to GND, then reset.\n\n"
                       "Commands (each has its own --help):\n");
    for (const Command &c : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QLatin1String(c.name), -9)
                    .arg(QLatin1String(c.summary));
    text += QStringLiteral("\nPorts are COM1... as the window numbers them, device paths "
                           "(/dev/ttyUSB0), or ports of a serial device server "
                           "(rfc2217://HOST:PORT).\n\n");
    return text + QLatin1String(exitcode::Help);
}

// A command whose results did not reach standard output has not done its work.
int checkedOutput(int status)
{
    const QString failure = StandardOutputFailure();
    if (failure.isEmpty())
        return status;
    std::fprintf(stderr, "zarnel: cannot write the results to standard output: %s\n",
                 qPrintable(failure));
    // Only a success becomes 1. A status that the command already set stays as it is, so a port
    // error remains 3.
    return status == exitcode::Success ? exitcode::NotVerified : status;
}

// Writes to standard error directly, not through Console, and always returns 2. It serves every
// command-line mistake found before a command runs.
int usage(const QString &text)
{
    std::fprintf(stderr, "zarnel: %s\nSee: zarnel --help\n", qPrintable(text));
    return exitcode::Usage;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarnel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    const QStringList args = app.arguments();
    // The first argument is the program itself, so fewer than two means that no command word was
    // given.
    if (args.size() < 2)
        return usage(QStringLiteral("no command given"));

    const QString &word = args.at(1);
    // An option in place of a command: only --help, --help-all and --version are honoured here,
    // and anything else is a usage error.
    if (word.startsWith(QLatin1Char('-'))) {
        QCommandLineParser top;
        top.setApplicationDescription(overview());
        top.addHelpOption();
        top.addVersionOption();
        top.addPositionalArgument(QStringLiteral("command"), QStringLiteral("what to do"),
                                  QStringLiteral("command [options]"));
        // parse() leaves the reporting to this code, so a bad option ends with exit status 2 and
        // the hint about option order.
        if (!top.parse(args))
            return usage(QStringLiteral("%1: a command comes first, before its options, as in "
                                        "zarnel read -p COM1")
                             .arg(top.errorText()));
        if (top.isSet(QStringLiteral("version"))) {
            // The version is joined to the text by literal concatenation, so PROJECT_VERSION must
            // be defined as a quoted string.
            WriteStandardOutput(QByteArrayLiteral("zarnel " PROJECT_VERSION "\n"));
            return checkedOutput(exitcode::Success);
        }
        // Qt acts on --help-all only in process(), which would exit; it is help all the same.
        if (top.isSet(QStringLiteral("help")) || top.isSet(QStringLiteral("help-all"))) {
            WriteStandardOutput(top.helpText().toLocal8Bit());
            return checkedOutput(exitcode::Success);
        }
        return usage(QStringLiteral("a command comes first, before its options"));
    }

    // The Interrupts object lives only for the run of the matched command. That command receives
    // the arguments without the program name and the command word.
    for (const Command &c : commands()) {
        if (word == QLatin1String(c.name)) {
            Interrupts interrupts;
            return checkedOutput(c.run(args.mid(2), interrupts));
        }
    }
    // An unknown word gets the full list of command names, such as: unknown command "raed": the
    // commands are ports, scan, read, ...
    QStringList names;
    for (const Command &c : commands())
        names << QLatin1String(c.name);
    return usage(QStringLiteral("unknown command \"%1\": the commands are %2")
                     .arg(word, names.join(QStringLiteral(", "))));
}
