// zarnel read: the decoded status and the raw reply.

#include "commandhints.h"
#include "commandparser.h"
#include "commands.h"
#include "exitcodes.h"
#include "statusview.h"

// Opens a session from -p and --baud through OpenSession, which supplies the exit code when it
// fails. Then it asks the modem for its status once.
int RunRead(const QStringList &args, Interrupts &interrupts)
{
    CommandParser parser(
        QStringLiteral("read"),
        QStringLiteral("Read the status of a modem in configuration mode: all eight settings in "
                       "the window's words, and the raw reply. `zarnel read --json > "
                       "profile.json` writes a profile for zarnel apply."));
    parser.addPort();
    parser.addBaud();
    parser.addJson();
    parser.addQuiet();
    if (const auto done = parser.parse(args))
        return *done;
    if (!parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("unexpected \"%1\": read takes no arguments")
                                     .arg(parser.positional().first()));
    const Console console = parser.console();

    ZarnelSession session;
    if (const auto failed = OpenSession(session, parser, interrupts, console))
        return *failed;
    const ZarnelSession::Status status = session.readStatus();
    // Any outcome but Ok ends here with the error and its hints. exitcode::From maps the outcome
    // to the exit status, and no status is printed, so a redirected profile gets no partial
    // content.
    if (status.outcome != ZarnelSession::Outcome::Ok) {
        console.error(WithCommandHints(status));
        return exitcode::From(status.outcome);
    }
    // The JSON form comes from StatusJson and is the profile the help text points to for zarnel
    // apply.
    if (console.json) {
        console.emitJson(StatusJson(session, status));
    } else {
        // The heading names the port as given, the device it resolved to, and the session's speed.
        console.say(QStringLiteral("%1 (%2) at %3 baud")
                        .arg(session.portName(), session.device())
                        .arg(session.speed()));
        for (const QString &line : StatusLines(status.fields, status.raw))
            console.say(line);
    }
    return exitcode::Success;
}
