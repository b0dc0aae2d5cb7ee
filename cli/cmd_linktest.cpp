// zarnel linktest: do two modems talk, and how well? Numbered frames from one port to the
// other (and back), counted, timed and checked.

#include "commandparser.h"
#include "commands.h"
#include "exitcodes.h"
#include "interrupts.h"
#include "linkframes.h"
#include "linktestreport.h"
#include "linktestrun.h"
#include "portlocator.h"
#include "statusview.h"

namespace {
// A whole number from min to max, or nothing (a usage error) when given otherwise.
std::optional<int> bounded(const CommandParser &parser, const QString &name, int fallback, int min,
                           int max)
{
    // When the option is absent, the fallback is returned unchecked, so a default outside min..max
    // would pass through.
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // Both text that is not a number and a number out of range give nullopt. For example, --count
    // 0 with min 1 fails, and so does --count ten.
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}
} // namespace

// Every option is validated before any port is opened, so a usage error never touches a modem.
// Then the -p line and the --to line are opened and a LinkTestRun is driven to its end. The result
// is printed as a table or JSON, and LinkTestExitCode supplies the exit status.
int RunLinkTest(const QStringList &args, Interrupts &interrupts)
{
    const LinkTestPlan defaults;
    CommandParser parser(
        QStringLiteral("linktest"),
        QStringLiteral(
            "Do two modems talk, and how well? Sends numbered frames with a checksum (printable "
            "characters only) from the port -p to the port --to, and back with --both-ways, "
            "and reports frames sent, delivered, lost, corrupted, duplicated and out of order, "
            "latency (median, 95th percentile, maximum) and throughput, also as a share of the "
            "line rate. Both modems pass data through: remove the SET wires and reset them. "
            "A frame lost or corrupted is something that did not verify; when no frame "
            "arrives, the likely causes are named."));
    parser.addPort();
    parser.addOption({QStringLiteral("to"),
                      QStringLiteral("The port of the other modem: COM2 or a device path."),
                      QStringLiteral("port")});
    parser.addBaud();
    parser.addOption({QStringLiteral("count"),
                      QStringLiteral("Frames to send each way, 1 to %1. Default %2.")
                          .arg(linkframe::MaxCount)
                          .arg(defaults.count),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("size"),
                      QStringLiteral("Bytes per frame, %1 to %2. Default %3.")
                          .arg(linkframe::MinSize)
                          .arg(linkframe::MaxSize)
                          .arg(defaults.size),
                      QStringLiteral("bytes")});
    parser.addOption({QStringLiteral("interval"),
                      QStringLiteral("Milliseconds from one frame's start to the next (later "
                                     "when the line is still busy). Default %1.")
                          .arg(defaults.intervalMs),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("flood"),
                      QStringLiteral("Send back to back, as fast as the line takes them.")});
    parser.addOption(
        {QStringLiteral("both-ways"), QStringLiteral("Send from --to to -p at the same time.")});
    parser.addOption({QStringLiteral("wait"),
                      QStringLiteral("After the last frame, wait until this many ms pass with "
                                     "nothing arriving. Default %1.")
                          .arg(defaults.waitMs),
                      QStringLiteral("ms")});
    parser.addJson();
    parser.addQuiet();
    // A set optional means parsing already ended the command, for example with help or a parse
    // error, and it carries the exit code to return.
    if (const auto done = parser.parse(args))
        return *done;
    if (!parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("unexpected \"%1\": linktest takes options only")
                                     .arg(parser.positional().first()));
    const QString to = parser.value(QStringLiteral("to")).trimmed();
    if (to.isEmpty())
        return parser.usageError(
            QStringLiteral("--to names the other modem's port, e.g. zarnel linktest -p COM1 "
                           "--to COM2"));
    // Compared by the device they open, before anything is opened: the second open of one
    // device would otherwise fail as "in use", by this very test.
    if (const QString twice = SamePortTwice({parser.port().trimmed(), to}); !twice.isEmpty())
        return parser.usageError(QStringLiteral("-p and --to: %1; a link test needs two ports, "
                                                "one for each modem")
                                     .arg(twice));
    // The two options exclude each other only when both are given. With --flood alone,
    // plan.intervalMs still receives the default value further down.
    if (parser.isSet(QStringLiteral("flood")) && parser.isSet(QStringLiteral("interval")))
        return parser.usageError(QStringLiteral("--flood sends back to back; leave out "
                                                "--interval, or --flood"));
    LinkTestPlan plan;
    plan.flood = parser.isSet(QStringLiteral("flood"));
    plan.bothWays = parser.isSet(QStringLiteral("both-ways"));
    const auto count =
        bounded(parser, QStringLiteral("count"), defaults.count, 1, linkframe::MaxCount);
    if (!count)
        return parser.usageError(
            QStringLiteral("--count: a number of frames from 1 to %1").arg(linkframe::MaxCount));
    const auto size = bounded(parser, QStringLiteral("size"), defaults.size, linkframe::MinSize,
                              linkframe::MaxSize);
    if (!size)
        return parser.usageError(QStringLiteral("--size: bytes per frame from %1 to %2")
                                     .arg(linkframe::MinSize)
                                     .arg(linkframe::MaxSize));
    // An interval of 0 is accepted, up to one hour (3600000 ms). The wait, by contrast, must be at
    // least 1 ms and at most ten minutes.
    const auto interval =
        bounded(parser, QStringLiteral("interval"), defaults.intervalMs, 0, 3600000);
    if (!interval)
        return parser.usageError(QStringLiteral("--interval: a whole number of milliseconds"));
    const auto wait = bounded(parser, QStringLiteral("wait"), defaults.waitMs, 1, 600000);
    if (!wait)
        return parser.usageError(
            QStringLiteral("--wait: a whole number of milliseconds, at least 1"));
    // The plan is filled only after all four values have passed their checks, so a usage error
    // leaves no half-built plan behind.
    plan.count = *count;
    plan.size = *size;
    plan.intervalMs = *interval;
    plan.waitMs = *wait;

    const Console console = parser.console();
    // The -p line opens through OpenLine, which sees the parser and the interrupts and returns an
    // exit code when it fails.
    const std::unique_ptr<Line> from = LineFor(parser.port());
    if (const auto failed = OpenLine(*from, parser, interrupts, console))
        return *failed;
    const std::unique_ptr<Line> far = LineFor(to);
    LineSettings settings;
    settings.baudRate = parser.baud();
    // The --to line opens here with a default LineSettings that differs only in its baud rate. A
    // failure prints the line's own error text and ends with exitcode::Port. The -p line has
    // already been opened by this point.
    if (!far->open(to, settings)) {
        console.error(far->errorString());
        return exitcode::Port;
    }

    LinkTestRun run(*from, *far, plan);
    // An interrupt reaches the run through its interrupt slot while run() is in progress. The
    // results gathered so far are still printed below.
    QObject::connect(&interrupts, &Interrupts::interrupted, &run, &LinkTestRun::interrupt);
    // The callback receives the run itself on each progress step. endProgress follows before any
    // results are printed, so the last progress line does not mix with the table or JSON.
    const LinkTestRun::End end =
        run.run([&console](const LinkTestRun &r) { console.progress(LinkTestProgress(r)); });
    console.endProgress();

    if (console.json)
        console.emitJson(LinkTestJson(run, end));
    else
        for (const QString &line : LinkTestTable(run))
            console.say(line);
    // The status is worked out before any message, because the "no frame arrived" causes are
    // printed only for NoAnswer. PortGone and Interrupted take precedence over that check, and
    // each says the figures cover only the time until the run ended.
    const int status = LinkTestExitCode(run, end);
    if (end == LinkTestRun::End::PortGone)
        console.error(QStringLiteral("%1 The results are those until then.").arg(run.problem()));
    else if (end == LinkTestRun::End::Interrupted)
        console.note(QStringLiteral("interrupted: the results are those until then"));
    else if (status == exitcode::NoAnswer)
        console.error(LinkTestCauses(run));
    return status;
}
