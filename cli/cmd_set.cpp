// zarnel set, apply and save: write settings, verify them by reading back, save.

#include "commandhints.h"
#include "commandparser.h"
#include "commands.h"
#include "configprotocol.h"
#include "exitcodes.h"
#include "production.h"
#include "profilefile.h"
#include "setreport.h"
#include "statusview.h"
#include "zarnelprofilefile.h"
#include "zarnelsettings.h"

namespace {
// Shared --save help for set and apply. Whether saving happens is decided inside SetAndSave.
const QString SaveHelp = QStringLiteral(
    "Then save: \"Q\", the modem saves its settings and leaves configuration mode (only when "
    "every setting verified).");

// The problem line goes to standard error in both JSON and text mode, so a script reading standard
// output still gets clean JSON. The exit status comes from the outcome alone.
int report(const ZarnelSession &session, const SetOutcome &o, const Console &console)
{
    if (console.json)
        console.emitJson(SetJson(session, o));
    else
        for (const QString &line : SetLines(session, o))
            console.say(line);
    const QString problem = SetProblem(o);
    if (!problem.isEmpty())
        console.error(problem);
    return ExitStatus(o);
}

QString settingsHelp()
{
    // The four raw field labels, listed in the help beside the settings syntax.
    const QStringList labels{QLatin1String(zarnel::LabelFM), QLatin1String(zarnel::LabelBD),
                             QLatin1String(zarnel::LabelCH), QLatin1String(zarnel::LabelPN)};
    return QStringLiteral("Settings, by the words of the window's lists (case-insensitive): "
                          "%1; or a raw field: %2 and one hexadecimal digit.")
        .arg(zarnel::SettingsSyntax(), labels.join(QStringLiteral(", ")));
}
} // namespace

// All assignments are parsed and checked for duplicates before a session is opened, so a bad word
// writes nothing to the modem.
int RunSet(const QStringList &args, Interrupts &interrupts)
{
    CommandParser parser(QStringLiteral("set"),
                         QStringLiteral("Write the settings that change, read the status back "
                                        "and verify every setting given. ") +
                             settingsHelp(),
                         QStringLiteral("NAME=VALUE..."));
    parser.addPort();
    parser.addBaud();
    parser.addOption({QStringLiteral("save"), SaveHelp});
    parser.addJson();
    parser.addQuiet();
    parser.addPositional(QStringLiteral("NAME=VALUE"), QStringLiteral("settings to write"),
                         QStringLiteral("NAME=VALUE..."));
    if (const auto done = parser.parse(args))
        return *done;
    if (parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("no setting given, e.g. zarnel set channel=A"));
    QList<zarnel::Assignment> asked;
    // The first word that does not parse ends the command with that word's error. Later words are
    // not looked at.
    for (const QString &text : parser.positional()) {
        const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
        if (!a.assignment)
            return parser.usageError(a.error);
        asked << *a.assignment;
    }
    // A non-empty result is the message naming the setting given twice.
    if (const QString twice = zarnel::DuplicateSetting(asked); !twice.isEmpty())
        return parser.usageError(twice);
    const Console console = parser.console();
    ZarnelSession session;
    if (const auto failed = OpenSession(session, parser, interrupts, console))
        return *failed;
    // The --save flag is passed along, and SetAndSave's outcome is reported.
    return report(session, SetAndSave(session, asked, parser.isSet(QStringLiteral("save"))),
                  console);
}

// Order: command line, production options, profile read, profile parse, then either the production
// loop or a single session. Each refusal before the last step leaves the modem untouched.
int RunApply(const QStringList &args, Interrupts &interrupts)
{
    CommandParser parser(
        QStringLiteral("apply"),
        QStringLiteral("Set and verify all of a profile, as zarnel read --json writes it (its "
                       "\"settings\"); its \"fields\" must agree with them. \"port\", \"device\", "
                       "\"speed\" and \"raw\" record where it was read and are not used (the PC's "
                       "speed is -b's). Refused before anything is written: an unknown key or "
                       "value, a key or setting given twice, a raw field with a setting in it (CH "
                       "with channel), a profile over 1 MB or one that is not a regular "
                       "file.\n\nProduction line: with --each, wait for a modem to "
                       "answer, apply, verify, save, log one line per modem, wait until it goes "
                       "away, and repeat until --count modems or Ctrl+C."),
        QStringLiteral("PROFILE.json"));
    parser.addPort();
    parser.addBaud();
    parser.addOption({QStringLiteral("save"), SaveHelp});
    AddProductionOptions(parser);
    parser.addJson();
    parser.addQuiet();
    parser.addPositional(QStringLiteral("PROFILE.json"),
                         QStringLiteral("the profile; - reads standard input"));
    if (const auto done = parser.parse(args))
        return *done;
    if (parser.positional().size() != 1)
        return parser.usageError(parser.positional().isEmpty()
                                     ? QStringLiteral("no profile given, e.g. zarnel apply "
                                                      "profile.json")
                                     : QStringLiteral("one profile at a time"));
    const bool save = parser.isSet(QStringLiteral("save"));
    std::optional<ProductionOptions> production;
    // Production options are read only for a production run. Nothing back ends with the usage
    // status, with no message printed here.
    if (IsProductionRun(parser)) {
        production = ReadProductionOptions(parser, save);
        if (!production)
            return exitcode::Usage;
    }
    const QString path = parser.positional().first();
    // Reading can be interrupted, for example while waiting on standard input for "-".
    const ProfileText text = ReadProfileText(path, interrupts);
    // Checked before the error text, so an interrupted read exits as interrupted rather than as a
    // usage error.
    if (text.interrupted) {
        parser.console().error(text.error);
        return exitcode::Interrupted;
    }
    if (!text.error.isEmpty())
        return parser.usageError(text.error);
    const zarnel::ProfileResult profile = zarnel::ParseProfile(text.bytes);
    // ProfileRefused words the parse error with the profile's path.
    if (!profile.error.isEmpty())
        return parser.usageError(zarnel::ProfileRefused(path, profile.error));

    const Console console = parser.console();
    // Production runs its own per-modem loop, and no session is opened here.
    if (production)
        return RunProduction(parser, profile.assignments, *production, interrupts, console);
    ZarnelSession session;
    if (const auto failed = OpenSession(session, parser, interrupts, console))
        return *failed;
    // A single run uses the same set-and-verify path and report as set.
    return report(session, SetAndSave(session, profile.assignments, save), console);
}

// Takes no arguments. It opens a session, sends the save, and reports one result.
int RunSave(const QStringList &args, Interrupts &interrupts)
{
    CommandParser parser(QStringLiteral("save"),
                         QStringLiteral("Save the settings and leave configuration mode (\"Q\"), "
                                        "after a status read shows a modem in configuration "
                                        "mode."));
    parser.addPort();
    parser.addBaud();
    parser.addJson();
    parser.addQuiet();
    if (const auto done = parser.parse(args))
        return *done;
    if (!parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("unexpected \"%1\": save takes no arguments")
                                     .arg(parser.positional().first()));
    const Console console = parser.console();
    ZarnelSession session;
    if (const auto failed = OpenSession(session, parser, interrupts, console))
        return *failed;
    const ZarnelSession::Status s = session.save();
    // Only the Ok outcome counts as saved. Every other outcome is a failure with its own exit
    // status.
    const bool saved = s.outcome == ZarnelSession::Outcome::Ok;
    // JSON is written whether or not the save worked, with an error field on failure. Text mode
    // prints a line only on success.
    if (console.json) {
        QJsonObject o{{QStringLiteral("port"), session.portName()},
                      {QStringLiteral("device"), session.device()},
                      {QStringLiteral("speed"), session.speed()},
                      {QStringLiteral("result"),
                       saved ? QStringLiteral("saved") : QStringLiteral("not saved")},
                      {QStringLiteral("saved"), saved}};
        if (!saved)
            o.insert(QStringLiteral("error"), WithCommandHints(s));
        console.emitJson(o);
    } else if (saved) {
        console.say(QStringLiteral("%1: saved; the modem has left configuration mode. Remove the "
                                   "SET wire and reset it.")
                        .arg(session.portName()));
    }
    if (!saved) {
        // The failure always goes to standard error, with the session's hint turned into
        // command-line wording.
        console.error(WithCommandHints(s));
        return exitcode::From(s.outcome);
    }
    return exitcode::Success;
}
