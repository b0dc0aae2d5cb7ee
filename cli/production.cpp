#include "production.h"

#include "commandparser.h"
#include "exitcodes.h"
#include "interrupts.h"
#include "setreport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace {
// How often an absent modem is looked for: quick enough to feel immediate, rare enough to
// leave the line mostly quiet.
constexpr int PollMs = 250;

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Appends one JSON line and hands it to the system at once, so that an interrupted run
// loses no line.
class ProductionLog
{
public:
    bool open(const QString &path, QString *error)
    {
        if (path.isEmpty())
            return true;
        m_file.setFileName(path);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return true;
        *error = QStringLiteral("cannot write the log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    bool append(const QJsonObject &line)
    {
        if (!m_file.isOpen())
            return true;
        return m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') > 0 &&
               m_file.flush();
    }

private:
    QFile m_file;
};

enum class Presence { Answering, Gone, Interrupted, PortError };

// Until a modem in configuration mode answers, the port stays missing (a USB adapter comes
// with its modem), or an interrupt.
Presence waitForModem(ZarnelSession &session, const CommandParser &parser, int number,
                      const Console &console)
{
    QElapsedTimer waited;
    waited.start();
    QString unusable;
    for (;;) {
        console.progress(
            QStringLiteral("waiting for modem %1 on %2 (%3 s)%4")
                .arg(number)
                .arg(parser.port())
                .arg(waited.elapsed() / 1000)
                .arg(unusable.isEmpty() ? QString() : QStringLiteral(": ") + unusable));
        if (session.interrupted())
            return Presence::Interrupted;
        unusable.clear();
        if (!session.isOpen() && !session.open(parser.port(), parser.baud()) &&
            session.openError() != QSerialPort::DeviceNotFoundError) {
            // Between two modems the number can name another port for a while (an on-board
            // one, or a device that a departing modem left and another program took): the
            // line waits on. Before the first modem, a port that cannot be opened is a
            // mistake to report.
            if (number == 1)
                return Presence::PortError;
            unusable = session.errorString();
        }
        if (session.isOpen()) {
            const ZarnelSession::Status s =
                session.readStatus(ZarnelSession::ProbeWaitMs(parser.baud()));
            if (s.outcome == ZarnelSession::Outcome::Ok)
                return Presence::Answering;
            if (s.outcome == ZarnelSession::Outcome::Interrupted)
                return Presence::Interrupted;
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
Presence waitUntilGone(ZarnelSession &session, const CommandParser &parser)
{
    for (;;) {
        if (session.interrupted())
            return Presence::Interrupted;
        if (!session.isOpen())
            return Presence::Gone;
        const ZarnelSession::Status s =
            session.readStatus(ZarnelSession::ProbeWaitMs(parser.baud()));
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

    int done = 0;
    int failed = 0;
    int status = exitcode::Success;
    while (options.count == 0 || done < options.count) {
        console.note(QStringLiteral("waiting for modem %1 on %2 at %3 baud: wire SET to GND and "
                                    "reset it")
                         .arg(done + 1)
                         .arg(parser.port())
                         .arg(parser.baud()));
        const Presence present = waitForModem(session, parser, done + 1, console);
        if (present == Presence::Interrupted)
            break;
        if (present == Presence::PortError) {
            console.error(session.errorString());
            status = exitcode::Port;
            break;
        }

        const SetOutcome o = SetAndSave(session, assignments, true);
        ++done;
        QJsonObject line = SetJson(session, o);
        line.insert(QStringLiteral("time"), now());
        line.insert(QStringLiteral("modem"), done);
        if (!log.append(line))
            console.error(QStringLiteral("cannot append to the log %1").arg(options.logPath));
        const bool good = ExitStatus(o) == exitcode::Success;
        failed += good ? 0 : 1;
        if (console.json) {
            console.emitJson(line);
        } else {
            for (const QString &text : SetLines(session, o))
                console.say(QStringLiteral("modem %1: %2").arg(done).arg(text));
        }
        if (!good)
            console.error(QStringLiteral("modem %1: %2").arg(done).arg(SetProblem(o)));
        if (o.result.outcome == ZarnelSession::Outcome::Interrupted ||
            (options.count != 0 && done >= options.count))
            break;

        console.note(QStringLiteral("next modem: remove modem %1").arg(done));
        if (waitUntilGone(session, parser) == Presence::Interrupted)
            break;
    }
    console.endProgress();
    console.note(QStringLiteral("%1 modem%2 done: %3 verified and saved, %4 failed")
                     .arg(done)
                     .arg(done == 1 ? QString() : QStringLiteral("s"))
                     .arg(done - failed)
                     .arg(failed));
    if (status != exitcode::Success)
        return status;
    return failed > 0 ? exitcode::NotVerified : exitcode::Success;
}
