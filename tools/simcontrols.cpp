/*
 * Parses one typed control line and applies it to a SimulatedZarnel. RunControl splits off a
 * case-insensitive verb, tries each command's form in turn and returns a ControlResult telling
 * whether the line worked, whether to quit and what to show. A line that matches no form falls
 * through to the final "not understood" result; that includes a known verb with the wrong number
 * or kind of arguments. ControlHelp fills the current fault names into the help text, so the help
 * lists the same choices that the parsers accept.
 */
#include "simcontrols.h"

#include "linetext.h"
#include "simulatedzarnel.h"

namespace {
// Not ok, no quit, with the reason as output.
ControlResult failed(const QString &why)
{
    return {false, false, why};
}
// Ok, no quit, with the text as output.
ControlResult done(const QString &what)
{
    return {true, false, what};
}

QString modeName(const SimulatedZarnel &modem)
{
    return modem.inConfigurationMode() ? QStringLiteral("configuration mode")
                                       : QStringLiteral("transparent mode");
}
} // namespace

QString ControlHelp()
{
    return QStringLiteral(
               "wire on | wire off     SET joined to GND, or not (takes effect at the next reset)\n"
               "reset                  restart: configuration mode when wired\n"
               "unplug | replug        the device disappears / comes back at the same link\n"
               "send TEXT              puts TEXT on the line; escapes \\r \\n \\t \\\\ \\xHH\n"
               "fault NAME[=ARG]       status reply fault: %1\n"
               "save-fault NAME        what \"Q\" does instead of saving: %2\n"
               "readback-hangup on|off the device disappears at the next read-back\n"
               "noise on [MS] | noise off\n"
               "delay MS               answer delay in milliseconds\n"
               "status | help | quit")
        .arg(ReplyFaultNames(), SaveFaultNames());
}

ControlResult RunControl(SimulatedZarnel &modem, const QString &line)
{
    const QString trimmed = line.trimmed();
    // Only the first space separates the verb; a tab inside the line does not.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QString verb = (blank < 0 ? trimmed : trimmed.left(blank)).toLower();
    // send keeps its text as typed, blanks included; the others take words.
    qsizetype start = 0;
    // rest is cut from the untrimmed line: skip the leading blanks, then the verb and one
    // separator. Example: "  send  a b" gives the verb "send" and rest " a b", which keeps the
    // second space.
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    const QString rest = line.mid(start + verb.size() + 1);
    // Arguments drop the verb and the empty pieces that repeated spaces leave; they keep their
    // case, so "ON" is not accepted where "on" is.
    const QStringList args = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);

    // A blank line succeeds with no output.
    if (verb.isEmpty())
        return done(QString());
    if (verb == QLatin1String("wire") && args.size() == 1 &&
        (args[0] == QLatin1String("on") || args[0] == QLatin1String("off"))) {
        modem.setWired(args[0] == QLatin1String("on"));
        return done(QStringLiteral("wire %1; reset to take effect").arg(args[0]));
    }
    if (verb == QLatin1String("reset") && args.isEmpty()) {
        modem.reset();
        return done(QStringLiteral("reset: %1").arg(modeName(modem)));
    }
    if (verb == QLatin1String("unplug") && args.isEmpty()) {
        modem.unplug();
        return done(QStringLiteral("unplugged"));
    }
    if (verb == QLatin1String("replug") && args.isEmpty()) {
        if (!modem.replug())
            return failed(modem.errorString());
        return done(QStringLiteral("plugged in: %1").arg(modem.devicePath()));
    }
    // blank >= 0 requires text after the verb, so a bare "send" is not understood.
    if (verb == QLatin1String("send") && blank >= 0) {
        const EscapedText text = DecodeEscapes(rest);
        if (!text.bytes)
            return failed(text.error);
        modem.send(*text.bytes);
        return done(QStringLiteral("sending %1 bytes").arg(text.bytes->size()));
    }
    if (verb == QLatin1String("fault") && args.size() == 1) {
        const ReplyFaultResult fault = ParseReplyFault(args[0]);
        if (!fault.fault)
            return failed(fault.error);
        modem.setReplyFault(*fault.fault);
        return done(QStringLiteral("reply fault %1").arg(fault.fault->toText()));
    }
    if (verb == QLatin1String("save-fault") && args.size() == 1) {
        const std::optional<SaveFault> fault = ParseSaveFault(args[0]);
        if (!fault)
            return failed(QStringLiteral("save-fault: one of %1").arg(SaveFaultNames()));
        modem.setSaveFault(*fault);
        return done(QStringLiteral("save fault %1").arg(SaveFaultName(*fault)));
    }
    if (verb == QLatin1String("readback-hangup") && args.size() == 1 &&
        (args[0] == QLatin1String("on") || args[0] == QLatin1String("off"))) {
        modem.setHangUpAtReadBack(args[0] == QLatin1String("on"));
        return done(QStringLiteral("read-back hang-up %1").arg(args[0]));
    }
    // Accepts "on", "on MS" or "off". A non-number, a non-positive interval or any other word
    // falls through to "not understood". Example: "noise on 250" sets 250 ms, and "noise on" uses
    // the default interval.
    if (verb == QLatin1String("noise") && !args.isEmpty()) {
        bool ok = args.size() == 1;
        int interval = SimulatedZarnel::DefaultNoiseIntervalMs;
        if (args.size() == 2)
            interval = args[1].toInt(&ok);
        if (ok && args[0] == QLatin1String("off") && args.size() == 1) {
            modem.setNoise(false);
            return done(QStringLiteral("noise off"));
        }
        if (ok && interval > 0 && args[0] == QLatin1String("on")) {
            modem.setNoise(true, interval);
            return done(QStringLiteral("noise on, every %1 ms").arg(interval));
        }
    }
    // Negative or non-numeric delays fall through to "not understood".
    if (verb == QLatin1String("delay") && args.size() == 1) {
        bool ok = false;
        const int ms = args[0].toInt(&ok);
        if (ok && ms >= 0) {
            modem.setAnswerDelayMs(ms);
            return done(QStringLiteral("answer delay %1 ms").arg(ms));
        }
    }
    if (verb == QLatin1String("status") && args.isEmpty())
        return done(modem.statusText());
    if (verb == QLatin1String("help") && args.isEmpty())
        return done(ControlHelp());
    // Ok, with quit set; what ending means is up to the caller.
    if (verb == QLatin1String("quit") && args.isEmpty())
        return {true, true, QString()};
    return failed(QStringLiteral("not understood: \"%1\"; type help").arg(trimmed));
}
