#include "production.h"

#include "commandparser.h"
#include "exitcodes.h"
#include "interrupts.h"
#include "portarrival.h"
#include "productionlog.h"
#include "setreport.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
// How long a port that cannot be used rests before it is tried again (and a missing one,
// where no folder can be watched): quick enough to feel immediate, rare enough to leave the
// system mostly quiet.
constexpr int PollMs = 250;

// RFC 3339, in UTC.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

enum class Presence { Answering, Gone, Interrupted, PortError };

// What a status read heard from a port where no modem answers yet, in a few words.
QString heardFrom(const ZarnelSession::Status &s)
{
    using Outcome = ZarnelSession::Outcome;
    if (s.outcome == Outcome::PortError)
        return QStringLiteral("the device went");
    if (s.outcome == Outcome::NoAnswer && s.echo)
        return QStringLiteral("the query came back: the modem passes data through (SET not "
                              "wired, or not reset?)");
    if (s.outcome == Outcome::NoAnswer && s.raw.trimmed().isEmpty())
        return QStringLiteral("no answer");
    return QStringLiteral("a reply that is not a status reply");
}

// Until a modem in configuration mode answers, the port stays missing (a USB adapter comes
// with its modem), or an interrupt. Each poll waits for a reply as long as zarnel read does,
// so that a slow modem is found too. What it hears is in the progress line, and in a note
// each time it changes.
Presence waitForModem(ZarnelSession &session, PortArrival &arrival, const CommandParser &parser,
                      int number, const Console &console)
{
    QElapsedTimer waited;
    waited.start();
    QString heard;
    const auto hear = [&](const QString &what) {
        if (what == heard)
            return;
        heard = what;
        console.note(
            QStringLiteral("waiting for modem %1 on %2: %3").arg(number).arg(parser.port(), what));
    };
    const auto showProgress = [&] {
        console.progress(QStringLiteral("waiting for modem %1 on %2 (%3 s)%4")
                             .arg(number)
                             .arg(parser.port())
                             .arg(waited.elapsed() / 1000)
                             .arg(heard.isEmpty() ? QString() : QStringLiteral(": ") + heard));
    };
    for (;;) {
        showProgress();
        if (session.interrupted())
            return Presence::Interrupted;
        if (!session.isOpen() && !session.open(parser.port(), parser.baud())) {
            // Between two modems the number can name another port for a while (an on-board
            // one, or a device that a departing modem left and another program took): the
            // line waits on. Before the first modem, a port that cannot be opened is a
            // mistake to report.
            if (session.openError() == Line::OpenError::NotFound) {
                hear(QStringLiteral("no such device yet"));
                arrival.wait(session, PollMs, showProgress);
                continue;
            }
            if (number == 1)
                return Presence::PortError;
            hear(session.errorString());
        }
        if (session.isOpen()) {
            const ZarnelSession::Status s = session.readStatus();
            if (s.outcome == ZarnelSession::Outcome::Ok)
                return Presence::Answering;
            if (s.outcome == ZarnelSession::Outcome::Interrupted)
                return Presence::Interrupted;
            hear(heardFrom(s));
            showProgress();
            // The number is looked up again while nothing answers: with the modem's
            // adapter unplugged, COM1 may name an on-board port, and the next adapter
            // takes the number back.
            if (s.outcome == ZarnelSession::Outcome::PortError || session.portNameMoved())
                session.close();
        }
        session.pause(PollMs);
    }
}

// Until this modem stops answering in configuration mode: its device disappears, or it has
// left configuration mode (saved, or reset without the wire).
Presence waitUntilGone(ZarnelSession &session)
{
    for (;;) {
        if (session.interrupted())
            return Presence::Interrupted;
        if (!session.isOpen())
            return Presence::Gone;
        // The same wait as for its arrival: a slow modem is not gone.
        const ZarnelSession::Status s = session.readStatus();
        if (s.outcome == ZarnelSession::Outcome::Interrupted)
            return Presence::Interrupted;
        if (s.outcome != ZarnelSession::Outcome::Ok) {
            if (s.outcome == ZarnelSession::Outcome::PortError)
                session.close();
            return Presence::Gone;
        }
        session.pause(PollMs);
    }
}
} // namespace

void AddProductionOptions(CommandParser &parser)
{
    parser.addOption({QStringLiteral("each"),
                      QStringLiteral("Production line: modem after modem on the port (needs "
                                     "--save).")});
    parser.addOption({QStringLiteral("count"),
                      QStringLiteral("With --each: stop after this many modems. Default: until "
                                     "Ctrl+C."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("log"),
                      QStringLiteral("With --each: append one JSON line per modem to this "
                                     "file (time, port, settings before and after, result)."),
                      QStringLiteral("file")});
}

bool IsProductionRun(const CommandParser &parser)
{
    return parser.isSet(QStringLiteral("each")) || parser.isSet(QStringLiteral("count")) ||
           parser.isSet(QStringLiteral("log"));
}

std::optional<ProductionOptions> ReadProductionOptions(const CommandParser &parser, bool save)
{
    if (!parser.isSet(QStringLiteral("each"))) {
        parser.usageError(QStringLiteral("--count and --log belong to --each"));
        return std::nullopt;
    }
    if (!save) {
        parser.usageError(QStringLiteral("--each needs --save: a production line saves every "
                                         "modem, so that it leaves configuration mode"));
        return std::nullopt;
    }
    ProductionOptions o;
    if (parser.isSet(QStringLiteral("count"))) {
        bool ok = false;
        o.count = parser.value(QStringLiteral("count")).toInt(&ok);
        if (!ok || o.count <= 0) {
            parser.usageError(QStringLiteral("--count: a number of modems, 1 or more"));
            return std::nullopt;
        }
    }
    o.logPath = parser.value(QStringLiteral("log"));
    if (parser.isSet(QStringLiteral("log")) && o.logPath.isEmpty()) {
        parser.usageError(QStringLiteral("--log: an empty file name; leave --log out to keep "
                                         "no log"));
        return std::nullopt;
    }
    return o;
}

int RunProduction(const CommandParser &parser, const QList<zarnel::Assignment> &assignments,
                  const ProductionOptions &options, Interrupts &interrupts, const Console &console)
{
    ProductionLog log;
    QString error;
    if (!log.open(options.logPath, &error)) {
        console.error(error);
        return exitcode::Usage;
    }
    ZarnelSession session;
    QObject::connect(&interrupts, &Interrupts::interrupted, &session, &ZarnelSession::interrupt);
    PortArrival arrival;

    int done = 0;
    int failed = 0;
    int firstFailure = exitcode::Success; // the exit status of the first modem that failed
    int status = exitcode::Success;
    while (options.count == 0 || done < options.count) {
        console.note(QStringLiteral("waiting for modem %1 on %2 at %3 baud: wire SET to GND and "
                                    "reset it")
                         .arg(done + 1)
                         .arg(parser.port())
                         .arg(parser.baud()));
        const Presence present = waitForModem(session, arrival, parser, done + 1, console);
        if (present == Presence::Interrupted) {
            status = exitcode::Interrupted;
            break;
        }
        if (present == Presence::PortError) {
            console.error(session.errorString());
            status = exitcode::Port;
            break;
        }
        // A modem that cannot be logged is left as it is.
        if (!log.check(&error)) {
            console.error(QStringLiteral("%1; modem %2 was not touched").arg(error).arg(done + 1));
            status = exitcode::NotVerified;
            break;
        }

        const SetOutcome o = SetAndSave(session, assignments, true);
        ++done;
        QJsonObject line = SetJson(session, o);
        line.insert(QStringLiteral("time"), now());
        line.insert(QStringLiteral("modem"), done);
        const bool logged = log.append(line, &error);
        const int modemStatus = ExitStatus(o);
        if (modemStatus != exitcode::Success) {
            ++failed;
            if (firstFailure == exitcode::Success)
                firstFailure = modemStatus;
        }
        if (console.json) {
            console.emitJson(line);
        } else {
            for (const QString &text : SetLines(session, o))
                console.say(QStringLiteral("modem %1: %2").arg(done).arg(text));
        }
        if (modemStatus != exitcode::Success)
            console.error(QStringLiteral("modem %1: %2").arg(done).arg(SetProblem(o)));
        if (o.result.outcome == ZarnelSession::Outcome::Interrupted ||
            o.save.outcome == ZarnelSession::Outcome::Interrupted) {
            status = exitcode::Interrupted;
        }
        if (!logged) {
            console.error(QStringLiteral("%1; the line stops before the next modem (modem %2 is "
                                         "not in the log)")
                              .arg(error)
                              .arg(done));
            if (status == exitcode::Success)
                status = exitcode::NotVerified;
            break;
        }
        if (status != exitcode::Success || (options.count != 0 && done >= options.count))
            break;

        console.note(QStringLiteral("next modem: remove modem %1").arg(done));
        if (waitUntilGone(session) == Presence::Interrupted) {
            status = exitcode::Interrupted;
            break;
        }
    }
    console.endProgress();
    console.note(
        QStringLiteral("%1 modem%2 done: %3 verified and saved, %4 failed%5")
            .arg(done)
            .arg(done == 1 ? QString() : QStringLiteral("s"))
            .arg(done - failed)
            .arg(failed)
            .arg(status == exitcode::Interrupted ? QStringLiteral("; interrupted") : QString()));
    // Interrupted, a port or a log that failed the line: that first; else the first modem
    // that failed, as its own run of zarnel apply --save would have ended.
    return status != exitcode::Success ? status : firstFailure;
}
