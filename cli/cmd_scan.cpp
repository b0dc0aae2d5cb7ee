// zarnel scan: where does a modem answer? Every port at every speed, ports in parallel.

#include "commandparser.h"
#include "commands.h"
#include "configprotocol.h"
#include "exitcodes.h"
#include "interrupts.h"
#include "linesettings.h"
#include "portcatalog.h"
#include "portlocator.h"
#include "statusview.h"
#include "zarnelscan.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace {
// Flattens comma-separated values into one list, skipping empty parts and trimming each item, so
// "COM1,,COM3" gives COM1 and COM3.
QStringList listValues(const QStringList &values)
{
    QStringList out;
    for (const QString &v : values) {
        for (const QString &item : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out << item.trimmed();
    }
    return out;
}

// Joins speeds for display, for example "2400, 9600".
QString speedsText(const QList<qint32> &speeds)
{
    QStringList out;
    for (const qint32 s : speeds)
        out << QString::number(s);
    return out.join(QStringLiteral(", "));
}

// Every outcome without its own case, such as a plain timeout, is reported as "no answer".
QString outcomeWord(ZarnelSession::Outcome o)
{
    switch (o) {
    case ZarnelSession::Outcome::Ok:
        return QStringLiteral("found");
    case ZarnelSession::Outcome::PortError:
        return QStringLiteral("port error");
    case ZarnelSession::Outcome::BadReply:
        return QStringLiteral("bad reply");
    case ZarnelSession::Outcome::Interrupted:
        return QStringLiteral("interrupted");
    default:
        return QStringLiteral("no answer");
    }
}

// "tried" is always present. speed, settings, fields and raw appear only when a modem was found,
// and error appears only on a failure that has a message. echoAt appears whenever the query came
// back at some speed, whatever the outcome.
QJsonObject resultJson(const PortScanResult &r)
{
    QJsonObject o{{QStringLiteral("port"), r.port},
                  {QStringLiteral("device"), r.device},
                  {QStringLiteral("result"), outcomeWord(r.outcome)}};
    QJsonArray tried;
    for (const qint32 s : r.tried)
        tried.append(s);
    o.insert(QStringLiteral("tried"), tried);
    if (r.outcome == ZarnelSession::Outcome::Ok) {
        o.insert(QStringLiteral("speed"), r.speed);
        o.insert(QStringLiteral("settings"), zarnel::SettingsJson(r.status.fields));
        o.insert(QStringLiteral("fields"), zarnel::FieldsJson(r.status.fields));
        o.insert(QStringLiteral("raw"), r.status.raw);
    } else if (!r.message.isEmpty()) {
        o.insert(QStringLiteral("error"), r.message);
    }
    if (r.echoSpeed != 0)
        o.insert(QStringLiteral("echoAt"), r.echoSpeed);
    return o;
}

// Each text line starts with the port and device, left-aligned in columns of 6 and 14 characters.
// The rest depends on the outcome.
QString resultLine(const PortScanResult &r)
{
    const QString head = QStringLiteral("%1 %2 ").arg(r.port, -6).arg(r.device, -14);
    switch (r.outcome) {
    case ZarnelSession::Outcome::Ok:
        return head +
               QStringLiteral("%1 baud: %2").arg(r.speed).arg(StatusSummary(r.status.fields));
    case ZarnelSession::Outcome::PortError:
        return head + QStringLiteral("port error: %1").arg(r.message);
    case ZarnelSession::Outcome::BadReply:
        return head + QStringLiteral("no status reply: %1").arg(r.message);
    case ZarnelSession::Outcome::Interrupted:
        return head + QStringLiteral("interrupted");
    default:
        // A no-answer line lists every speed tried. When the query echoed back, the line adds a
        // hint that the modem is passing data through instead of answering.
        return head + QStringLiteral("no answer at %1%2")
                          .arg(speedsText(r.tried),
                               r.echoSpeed == 0
                                   ? QString()
                                   : QStringLiteral("; the query came back at %1 baud: a modem "
                                                    "that passes data through (SET not wired?)")
                                         .arg(r.echoSpeed));
    }
}
} // namespace

// Builds the speed list and the port list, and rejects bad input as usage errors before anything
// is opened. Then it runs ZarnelScan over all ports with live progress. It prints one result per
// port and a summary, and picks the exit code from the tallied outcomes.
int RunScan(const QStringList &args, Interrupts &interrupts)
{
    CommandParser parser(
        QStringLiteral("scan"),
        QStringLiteral("Probe every port at every PC speed and report where a modem in "
                       "configuration mode answers, with its status. Ports are probed in "
                       "parallel, speeds from %1 outward. A port that is busy or not "
                       "permitted is reported and the scan goes on. With --json, one line per "
                       "port.")
            .arg(DefaultPcBaudRate));
    parser.addOption({QStringLiteral("ports"),
                      QStringLiteral("Ports to probe, comma-separated (COM1,COM3,/dev/ttyUSB0,"
                                     "rfc2217://10.0.4.7:4001). "
                                     "Default: every port that zarnel ports lists."),
                      QStringLiteral("list")});
    parser.addOption({QStringLiteral("bauds"),
                      QStringLiteral("Speeds to try, comma-separated. Default: the window's "
                                     "list, 2400 to 115200."),
                      QStringLiteral("list")});
    parser.addJson();
    parser.addQuiet();
    if (const auto done = parser.parse(args))
        return *done;
    if (!parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("unexpected \"%1\": ports go in --ports")
                                     .arg(parser.positional().first()));

    QList<qint32> speeds;
    // Each item must be a positive whole number, so "9600,abc" fails and the error names abc.
    if (parser.isSet(QStringLiteral("bauds"))) {
        for (const QString &text : listValues({parser.value(QStringLiteral("bauds"))})) {
            bool ok = false;
            const int speed = text.toInt(&ok);
            if (!ok || speed <= 0)
                return parser.usageError(
                    QStringLiteral("--bauds: \"%1\" is not a line speed").arg(text));
            speeds << speed;
        }
    } else {
        speeds = QList<qint32>(zarnel::PcBaudRates.begin(), zarnel::PcBaudRates.end());
    }
    if (speeds.isEmpty())
        return parser.usageError(QStringLiteral("--bauds: no speed given"));
    // ScanOrder fixes the order in which the speeds are tried. The same ordered list is passed to
    // scan.run for the ports.
    speeds = ScanOrder(speeds);

    QStringList ports;
    if (parser.isSet(QStringLiteral("ports"))) {
        ports = listValues({parser.value(QStringLiteral("ports"))});
        if (ports.isEmpty())
            return parser.usageError(QStringLiteral("--ports: no port given"));
        // Each named port passes BadNetworkPort before the scan starts, so one malformed network
        // address stops the whole command.
        for (const QString &port : std::as_const(ports)) {
            if (const QString bad = BadNetworkPort(port); !bad.isEmpty())
                return parser.usageError(QStringLiteral("--ports: %1").arg(bad));
        }
    } else {
        // Without --ports, only catalogued ports whose device exists are probed.
        for (const PortEntry &p : CatalogPorts()) {
            if (p.exists)
                ports << p.name;
        }
    }
    // Duplicates are checked after both sources of ports, so the same modem is never probed twice
    // in parallel.
    if (const QString twice = SamePortTwice(ports); !twice.isEmpty())
        return parser.usageError(QStringLiteral("--ports: %1; name each port once").arg(twice));
    const Console console = parser.console();
    // An empty port list counts as a port error, not a usage error.
    if (ports.isEmpty()) {
        console.error(QStringLiteral("no serial ports found: see zarnel ports"));
        return exitcode::Port;
    }

    ZarnelScan scan;
    QObject::connect(&interrupts, &Interrupts::interrupted, &scan, &ZarnelScan::interrupt);
    int portsDone = 0;
    QString lastProbe;
    // The progress line reads portsDone and lastProbe by reference, so the two slots below only
    // update one value each and redraw. An example is "scanning 16 ports at 7 speeds: 3 done,
    // COM41 at 9600".
    const auto showProgress = [&] {
        console.progress(
            QStringLiteral("scanning %1 ports at %2 speeds: %3 done%4")
                .arg(ports.size())
                .arg(speeds.size())
                .arg(portsDone)
                .arg(lastProbe.isEmpty() ? QString() : QStringLiteral(", ") + lastProbe));
    };
    QObject::connect(&scan, &ZarnelScan::probing, &scan, [&](const QString &port, int speed) {
        lastProbe = QStringLiteral("%1 at %2").arg(port).arg(speed);
        showProgress();
    });
    QObject::connect(&scan, &ZarnelScan::portDone, &scan, [&](const QString &, int done, int) {
        portsDone = done;
        showProgress();
    });
    // The elapsed time covers only scan.run, not parsing or reading the port catalog.
    QElapsedTimer clock;
    clock.start();
    // run returns the results once the scan is over, and the loop below then prints every one of
    // them.
    const QList<PortScanResult> results = scan.run(ports, speeds);
    console.endProgress();

    int found = 0;
    int portErrors = 0;
    bool unknownPort = false;
    bool badReply = false;
    bool interrupted = false;
    // Each result is printed first and then tallied. The flags only remember whether any port had
    // that outcome.
    for (const PortScanResult &r : results) {
        if (console.json)
            console.emitJson(resultJson(r));
        else
            console.say(resultLine(r));
        found += r.outcome == ZarnelSession::Outcome::Ok ? 1 : 0;
        portErrors += r.outcome == ZarnelSession::Outcome::PortError ? 1 : 0;
        unknownPort = unknownPort || r.unknownPort;
        badReply = badReply || r.outcome == ZarnelSession::Outcome::BadReply;
        interrupted = interrupted || r.outcome == ZarnelSession::Outcome::Interrupted;
    }
    // The summary uses singular forms for one, for example "1 modem found on 16 ports in 1.23 s".
    console.note(QStringLiteral("%1 modem%2 found on %3 port%4 in %5 s")
                     .arg(found)
                     .arg(found == 1 ? QString() : QStringLiteral("s"))
                     .arg(results.size())
                     .arg(results.size() == 1 ? QString() : QStringLiteral("s"))
                     .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 2));
    // The list of known ports is printed only as a hint when some named port was not recognised.
    if (unknownPort)
        console.note(QStringLiteral("Ports found: %1").arg(ListCommPorts(CommPorts())));
    // Any modem found gives Success, even if other ports failed or the scan was interrupted.
    // Otherwise interrupted comes first, then a bad reply, then all ports failing. For example,
    // three port errors give Port, but two port errors and one silent port give NoAnswer with the
    // advice below.
    if (found > 0)
        return exitcode::Success;
    if (interrupted)
        return exitcode::Interrupted;
    if (badReply)
        return exitcode::NotVerified;
    if (portErrors == results.size())
        return exitcode::Port;
    console.note(QStringLiteral("No modem answered. Wire SET to GND and reset the modem so that "
                                "it is in configuration mode, and check the cable."));
    return exitcode::NoAnswer;
}
