/*
 * Turns a finished or cut-short LinkTestRun into a fixed-width table for people, one JSON object
 * for scripts, an exit status, a list of likely causes and a progress line. Each function reads
 * the run's plan and its directions, whose tallies hold the counts and measurements. The first
 * direction supplies the ports and baud for the table's headline and the JSON's top level, so
 * every function expects at least one direction. ms() and measuredJson() keep unmeasured figures
 * apart from zero. LinkTestJson embeds LinkTestExitCode's status and, for a run that ended
 * normally with nothing delivered, LinkTestCauses' text.
 */
#include "linktestreport.h"

#include "exitcodes.h"

#include <QJsonArray>

namespace {
// The heading of one direction's column and its progress part, built from the sending and
// receiving port names, such as "COM1 -> COM2".
QString arrow(const LinkTestRun::Direction &d)
{
    return QStringLiteral("%1 -> %2").arg(d.from->portName(), d.to->portName());
}

// A figure that nothing measured reads "n/a" for people and null for scripts, never 0.
const QString NotAvailable = QStringLiteral("n/a");

// One decimal place: a median of 12.345 reads "12.3 ms".
QString ms(bool measured, double value)
{
    return measured ? QStringLiteral("%1 ms").arg(value, 0, 'f', 1) : NotAvailable;
}

QJsonValue measuredJson(bool measured, double value)
{
    return measured ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// The intact frames over all directions; 0 means that no direction delivered anything, which
// selects exit status 4 and the causes text.
int totalDelivered(const LinkTestRun &run)
{
    int n = 0;
    for (const auto &d : run.directions())
        n += d->tally.delivered();
    return n;
}
} // namespace

// Columns are 18 characters wide and right-aligned, and the label column is 16 wide and
// left-aligned (a negative field width), so with two directions a row is 16 + 2 × 18 = 52
// characters.
QStringList LinkTestTable(const LinkTestRun &run)
{
    const LinkTestPlan &plan = run.plan();
    const auto &dirs = run.directions();
    const LinkTestRun::Direction &first = *dirs.front();
    QStringList lines;
    // The headline shows "<->" when the plan runs both ways, and it takes the baud from the first
    // direction's tally.
    lines << QStringLiteral("Link test %1 %2 %3 at %4 baud: %5 frames of %6 bytes, %7")
                 .arg(first.from->portName(),
                      plan.bothWays ? QStringLiteral("<->") : QStringLiteral("->"),
                      first.to->portName())
                 .arg(first.tally.baud())
                 .arg(plan.count)
                 .arg(plan.size)
                 .arg(plan.flood ? QStringLiteral("back to back")
                                 : QStringLiteral("one every %1 ms").arg(plan.intervalMs));
    // An empty label cell, so that the direction headings sit over their value columns.
    QString header = QStringLiteral("%1").arg(QString(), -16);
    for (const auto &d : dirs)
        header += QStringLiteral("%1").arg(arrow(*d), 18);
    lines << header;
    // Each row walks the directions in the same order as the header, so every value lands under
    // its own heading.
    const auto row = [&](const QString &name, const std::function<QString(const LinkTally &)> &f) {
        QString line = QStringLiteral("%1").arg(name, -16);
        for (const auto &d : dirs)
            line += QStringLiteral("%1").arg(f(d->tally), 18);
        lines << line;
    };
    // Turns a LinkTally counter getter into a cell formatter, so that each count row is a single
    // call.
    const auto count = [](int (LinkTally::*get)() const) {
        return [get](const LinkTally &t) { return QString::number((t.*get)()); };
    };
    row(QStringLiteral("sent"), count(&LinkTally::sent));
    row(QStringLiteral("delivered"), count(&LinkTally::delivered));
    row(QStringLiteral("lost"), count(&LinkTally::lost));
    row(QStringLiteral("corrupted"), count(&LinkTally::corrupted));
    row(QStringLiteral("duplicated"), count(&LinkTally::duplicated));
    row(QStringLiteral("out of order"), count(&LinkTally::outOfOrder));
    row(QStringLiteral("latency median"),
        [](const LinkTally &t) { return ms(t.hasLatency(), t.latencyMedianMs()); });
    row(QStringLiteral("latency 95 %"),
        [](const LinkTally &t) { return ms(t.hasLatency(), t.latency95Ms()); });
    row(QStringLiteral("latency max"),
        [](const LinkTally &t) { return ms(t.hasLatency(), t.latencyMaxMs()); });
    row(QStringLiteral("throughput"), [](const LinkTally &t) {
        return t.hasThroughput() ? QStringLiteral("%1 B/s").arg(t.bytesPerSecond(), 0, 'f', 0)
                                 : NotAvailable;
    });
    // lineShare is a fraction shown as a percentage: 0.456 reads "45.6 %".
    row(QStringLiteral("of line rate"), [](const LinkTally &t) {
        return t.hasThroughput() ? QStringLiteral("%1 %").arg(t.lineShare() * 100, 0, 'f', 1)
                                 : NotAvailable;
    });
    return lines;
}

// One object per direction, with null wherever a figure was not measured, under top-level fields
// taken from the plan and from the first direction.
QJsonObject LinkTestJson(const LinkTestRun &run, LinkTestRun::End end)
{
    const LinkTestPlan &plan = run.plan();
    QJsonArray dirs;
    for (const auto &d : run.directions()) {
        const LinkTally &t = d->tally;
        dirs.append(QJsonObject{
            {QStringLiteral("from"), d->from->portName()},
            {QStringLiteral("to"), d->to->portName()},
            {QStringLiteral("sent"), t.sent()},
            {QStringLiteral("delivered"), t.delivered()},
            {QStringLiteral("lost"), t.lost()},
            {QStringLiteral("corrupted"), t.corrupted()},
            {QStringLiteral("duplicated"), t.duplicated()},
            {QStringLiteral("outOfOrder"), t.outOfOrder()},
            {QStringLiteral("latencyMs"),
             QJsonObject{
                 {QStringLiteral("median"), measuredJson(t.hasLatency(), t.latencyMedianMs())},
                 {QStringLiteral("p95"), measuredJson(t.hasLatency(), t.latency95Ms())},
                 {QStringLiteral("max"), measuredJson(t.hasLatency(), t.latencyMaxMs())}}},
            {QStringLiteral("bytesPerSecond"), measuredJson(t.hasThroughput(), t.bytesPerSecond())},
            {QStringLiteral("lineShare"), measuredJson(t.hasThroughput(), t.lineShare())},
        });
    }
    const auto &first = *run.directions().front();
    QJsonObject o{{QStringLiteral("port"), first.from->portName()},
                  {QStringLiteral("to"), first.to->portName()},
                  {QStringLiteral("speed"), first.tally.baud()},
                  {QStringLiteral("count"), plan.count},
                  {QStringLiteral("size"), plan.size},
                  {QStringLiteral("flood"), plan.flood},
                  {QStringLiteral("directions"), dirs},
                  {QStringLiteral("exitCode"), LinkTestExitCode(run, end)}};
    // intervalMs appears only for paced frames; a flood has no interval.
    if (!plan.flood)
        o.insert(QStringLiteral("intervalMs"), plan.intervalMs);
    if (end == LinkTestRun::End::Interrupted)
        o.insert(QStringLiteral("interrupted"), true);
    if (!run.problem().isEmpty())
        o.insert(QStringLiteral("error"), run.problem());
    // Causes are given only when the run reached its end with nothing delivered; an interrupted
    // run or one whose port went gets none.
    if (totalDelivered(run) == 0 && end == LinkTestRun::End::Done)
        o.insert(QStringLiteral("causes"), LinkTestCauses(run));
    return o;
}

// The checks run in order, so an early end outranks every count: an interrupted run with perfect
// frames still gives 130. A run with 100 sent, 100 delivered and 1 corrupted gives 1.
int LinkTestExitCode(const LinkTestRun &run, LinkTestRun::End end)
{
    if (end == LinkTestRun::End::Interrupted)
        return exitcode::Interrupted;
    if (end == LinkTestRun::End::PortGone)
        return exitcode::Port;
    if (totalDelivered(run) == 0)
        return exitcode::NoAnswer;
    for (const auto &d : run.directions()) {
        if (d->tally.delivered() < d->tally.sent() || d->tally.corrupted() > 0)
            return exitcode::NotVerified;
    }
    return exitcode::Success;
}

// Each receiving port is sorted by whether anything at all arrived there. Any arrival at all, even
// garbled, points first at a mismatched speed or data format.
QString LinkTestCauses(const LinkTestRun &run)
{
    QStringList heard;
    QStringList silent;
    for (const auto &d : run.directions())
        (d->tally.anyArrived() ? heard : silent) << d->to->portName();
    QString what;
    QStringList causes;
    if (!heard.isEmpty()) {
        what =
            QStringLiteral("only garbled data arrived at %1").arg(heard.join(QStringLiteral(", ")));
        causes << QStringLiteral("a different baud rate or data format: BD on the two modems, "
                                 "or the PC's speed (-b) against BD");
    } else {
        what = QStringLiteral("no frame arrived at %1").arg(silent.join(QStringLiteral(", ")));
    }
    // The general causes are added in every case, after the format cause when data was heard.
    causes << QStringLiteral("a modem still in configuration mode: remove the SET wire and "
                             "reset it")
           << QStringLiteral("a different channel (CH) or P/N code on the two modems: compare "
                             "them with zarnel read")
           << QStringLiteral("a different baud rate or data format (BD, -b)");
    causes.removeDuplicates();
    // When garbled data leads the list with its own format cause, the generic baud cause at the
    // end is dropped. Without that, the generic one stays third.
    if (!heard.isEmpty())
        causes.removeLast();
    // Bytes echoed back to the sender put that cause first, naming the first direction's sending
    // port.
    if (run.echoedBytes() > 0)
        causes.prepend(QStringLiteral("%1 sent its own data back (%2 bytes): its modem hears no "
                                      "radio peer and loops back")
                           .arg(run.directions().front()->from->portName())
                           .arg(run.echoedBytes()));
    // The text reads "what. Likely causes:" followed by one indented dash line per cause.
    QString text = what + QStringLiteral(". Likely causes:");
    for (const QString &c : causes)
        text += QStringLiteral("\n  - ") + c;
    return text;
}

// One part per direction, joined by "; ", such as "COM1 -> COM2: 40/100 sent, 38 delivered".
QString LinkTestProgress(const LinkTestRun &run)
{
    QStringList parts;
    for (const auto &d : run.directions())
        parts << QStringLiteral("%1: %2/%3 sent, %4 delivered")
                     .arg(arrow(*d))
                     .arg(d->tally.sent())
                     .arg(run.plan().count)
                     .arg(d->tally.delivered());
    return parts.join(QStringLiteral("; "));
}
