// zarnel-sim: a simulated Zarnel radio modem on a pseudo-terminal, for trying the setting
// tool without hardware. See README.md beside this file.

#include "portlocator.h"
#include "radiorendezvous.h"
#include "signalbridge.h"
#include "simcontrols.h"
#include "simulatedzarnel.h"
#include "stdinlines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <utility>

namespace {
void say(const QString &text)
{
    // Empty text prints nothing, so results that carry no output can be passed as they are.
    if (text.isEmpty())
        return;
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Flushed at once because stdout to a pipe is buffered, and a script waiting for the device
    // path would otherwise wait.
    std::fflush(stdout);
}

int fail(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("zarnel-sim: %1\n").arg(text)), stderr);
    // Returns the exit status so that callers can write return fail(...).
    return 1;
}

int intValue(const QCommandLineParser &parser, const QString &name, bool *ok)
{
    // An option given without a parsable number sets ok to false; callers check the range
    // themselves.
    return parser.value(name).toInt(ok);
}

std::optional<double> percentValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

// The --air-* options; an error message when one is wrong.
QString readAir(const QCommandLineParser &parser, AirConditions *air)
{
    // Options not given keep the AirConditions defaults; the first bad option returns its message
    // and later ones are not read.
    bool ok = false;
    if (parser.isSet(QStringLiteral("air-delay"))) {
        air->delayMs = intValue(parser, QStringLiteral("air-delay"), &ok);
        if (!ok || air->delayMs < 0)
            return QStringLiteral("--air-delay: a number of milliseconds");
    }
    if (parser.isSet(QStringLiteral("air-rate"))) {
        const QString text = parser.value(QStringLiteral("air-rate"));
        // The number is checked only when the text is not "bd", which stores the RateOfBd marker
        // instead; zero and negative numbers are refused because 0 already means no limit and -1
        // is the marker.
        air->rate = text.toInt(&ok);
        if (text.compare(QLatin1String("bd"), Qt::CaseInsensitive) == 0)
            air->rate = AirConditions::RateOfBd;
        else if (!ok || air->rate <= 0)
            return QStringLiteral("--air-rate: a speed in baud, or bd");
    }
    // The pointer to member lets one loop check both percentages and store each in its own field:
    // --air-loss 5 sets lossPercent to 5.
    for (const auto &[name, field] :
         {std::pair{QStringLiteral("air-loss"), &AirConditions::lossPercent},
          std::pair{QStringLiteral("air-corrupt"), &AirConditions::corruptPercent}}) {
        if (!parser.isSet(name))
            continue;
        const auto value = percentValue(parser, name);
        if (!value)
            return QStringLiteral("--%1: a percentage from 0 to 100").arg(name);
        air->*field = *value;
    }
    if (parser.isSet(QStringLiteral("air-packet"))) {
        air->packetBytes = intValue(parser, QStringLiteral("air-packet"), &ok);
        if (!ok || air->packetBytes <= 0)
            return QStringLiteral("--air-packet: a number of bytes");
    }
    if (parser.isSet(QStringLiteral("air-seed"))) {
        // Any 32-bit unsigned value is accepted, 0 included.
        air->seed = parser.value(QStringLiteral("air-seed")).toUInt(&ok);
        if (!ok)
            return QStringLiteral("--air-seed: a whole number");
    }
    return {};
}

// Prints the device that COMn names and succeeds only when that device exists.
int locate(const QString &number)
{
    bool ok = false;
    const int n = number.toInt(&ok);
    // A number that does not parse is passed as 0, so the message then comes from LocateCommPort.
    const PortLocation where = LocateCommPort(ok ? n : 0);
    if (where.device.isEmpty())
        return fail(where.error);
    say(where.device);
    // A located name is printed even when its device is absent; the exit status alone tells
    // whether it exists.
    return QFileInfo::exists(where.device) ? 0 : 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarnel-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated Zarnel radio modem on a pseudo-terminal. Prints the device "
                       "path, then reads controls, one per line, on standard input:\n\n") +
        ControlHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("com"), QStringLiteral("Link the device as COM<n> for the tool."),
         QStringLiteral("n")},
        {QStringLiteral("settings"),
         QStringLiteral("Start values, e.g. FM=9,BD=4,CH=0,PN=0 (the default)."),
         QStringLiteral("list")},
        {QStringLiteral("state"),
         QStringLiteral("Keep the saved settings in this file across runs (it wins over "
                        "--settings once it exists)."),
         QStringLiteral("file")},
        {QStringLiteral("answer-delay"),
         QStringLiteral("Milliseconds before each answer (default %1).")
             .arg(SimulatedZarnel::DefaultAnswerDelayMs),
         QStringLiteral("ms")},
        {QStringLiteral("log"), QStringLiteral("Append every byte, timestamped, to this file."),
         QStringLiteral("file")},
        {QStringLiteral("peer"),
         QStringLiteral("Join the radio air of this name, shared with the other instances "
                        "started with it."),
         QStringLiteral("name")},
        {QStringLiteral("air-delay"),
         QStringLiteral("On the air (--peer): every packet arrives this many ms after it was "
                        "sent. Default 0."),
         QStringLiteral("ms")},
        {QStringLiteral("air-rate"),
         QStringLiteral("On the air: data leaves it no faster than this speed: a number, or bd "
                        "for the rate that the modems' BD selects. Default: no limit."),
         QStringLiteral("speed")},
        {QStringLiteral("air-loss"),
         QStringLiteral("On the air: this percentage of packets is lost. Default 0."),
         QStringLiteral("percent")},
        {QStringLiteral("air-corrupt"),
         QStringLiteral("On the air: this percentage of packets arrives with one bit flipped. "
                        "Default 0."),
         QStringLiteral("percent")},
        {QStringLiteral("air-packet"),
         QStringLiteral("On the air: packets of at most this many bytes, each lost or corrupted "
                        "on its own. Default: what the modem takes from its tool in one piece."),
         QStringLiteral("bytes")},
        {QStringLiteral("air-seed"),
         QStringLiteral("Seed of the air's chance, for repeatable loss and corruption. "
                        "Default 1."),
         QStringLiteral("n")},
        {QStringLiteral("answer-speed"),
         QStringLiteral("Configuration mode understands only this line speed: a number, or bd "
                        "for the rate that BD selects at reset. Default: any speed."),
         QStringLiteral("speed")},
        {QStringLiteral("wired"),
         QStringLiteral("SET wired to GND at power-up: start in configuration mode.")},
        {QStringLiteral("fault"), QStringLiteral("Status reply fault: %1.").arg(ReplyFaultNames()),
         QStringLiteral("name[=arg]")},
        {QStringLiteral("save-fault"),
         QStringLiteral("What \"Q\" does instead of saving: %1.").arg(SaveFaultNames()),
         QStringLiteral("name")},
        {QStringLiteral("readback-hangup"),
         QStringLiteral("The device disappears at the first status query after a setting "
                        "command.")},
        {QStringLiteral("noise"), QStringLiteral("Send random bytes every <ms> milliseconds."),
         QStringLiteral("ms")},
        {QStringLiteral("locate"),
         QStringLiteral("Print the device that COM<n> names for the tool and exit (status 0 "
                        "when it exists)."),
         QStringLiteral("n")},
    });
    // process() handles --help and --version and ends the program on an unknown option or a
    // missing value.
    parser.process(app);

    // --locate exits before any modem exists, so it starts no pseudo-terminal.
    if (parser.isSet(QStringLiteral("locate")))
        return locate(parser.value(QStringLiteral("locate")));

    SimulatedZarnel modem;
    // This program runs until quit, so only the file log is kept; in-memory entries would grow
    // without end.
    modem.setLogInMemory(false);
    // Settings are applied before --state, so an existing state file can override them as its help
    // text says.
    if (parser.isSet(QStringLiteral("settings"))) {
        const ZarnelSettingsResult read =
            ParseZarnelSettings(parser.value(QStringLiteral("settings")));
        if (!read.settings)
            return fail(QStringLiteral("--settings: %1").arg(read.error));
        modem.setSettings(*read.settings);
    }
    if (parser.isSet(QStringLiteral("state")) &&
        !modem.setStateFile(parser.value(QStringLiteral("state"))))
        return fail(modem.errorString());
    if (parser.isSet(QStringLiteral("answer-delay"))) {
        bool ok = false;
        const int ms = intValue(parser, QStringLiteral("answer-delay"), &ok);
        if (!ok || ms < 0)
            return fail(QStringLiteral("--answer-delay: a number of milliseconds"));
        modem.setAnswerDelayMs(ms);
    }
    if (parser.isSet(QStringLiteral("fault"))) {
        const ReplyFaultResult fault = ParseReplyFault(parser.value(QStringLiteral("fault")));
        if (!fault.fault)
            return fail(QStringLiteral("--fault: %1").arg(fault.error));
        modem.setReplyFault(*fault.fault);
    }
    if (parser.isSet(QStringLiteral("save-fault"))) {
        const std::optional<SaveFault> fault =
            ParseSaveFault(parser.value(QStringLiteral("save-fault")));
        if (!fault)
            return fail(QStringLiteral("--save-fault: one of %1").arg(SaveFaultNames()));
        modem.setSaveFault(*fault);
    }
    // Always called, so without the flag the hang-up is set off explicitly.
    modem.setHangUpAtReadBack(parser.isSet(QStringLiteral("readback-hangup")));
    if (parser.isSet(QStringLiteral("noise"))) {
        bool ok = false;
        const int ms = intValue(parser, QStringLiteral("noise"), &ok);
        if (!ok || ms <= 0)
            return fail(QStringLiteral("--noise: a number of milliseconds"));
        modem.setNoise(true, ms);
    }
    if (parser.isSet(QStringLiteral("answer-speed"))) {
        const QString text = parser.value(QStringLiteral("answer-speed"));
        bool ok = false;
        const int speed = text.toInt(&ok);
        // The word "bd" is tested first and wins over the number, as with --air-rate.
        if (text.compare(QLatin1String("bd"), Qt::CaseInsensitive) == 0)
            modem.setAnswerSpeed(SimulatedZarnel::OwnSpeed);
        else if (ok && speed > 0)
            modem.setAnswerSpeed(speed);
        else
            return fail(QStringLiteral("--answer-speed: a line speed, or bd"));
    }
    // The air conditions are read and handed to the modem whether or not --peer is given.
    AirConditions air;
    if (const QString error = readAir(parser, &air); !error.isEmpty())
        return fail(error);
    modem.setAir(air);
    modem.setWired(parser.isSet(QStringLiteral("wired")));

    // Every setting above is applied before start(); --com links the device path that start()
    // produces, so it can only come after.
    if (!modem.start())
        return fail(modem.errorString());
    if (parser.isSet(QStringLiteral("log")) &&
        !modem.setLogFile(parser.value(QStringLiteral("log"))))
        return fail(modem.errorString());
    if (parser.isSet(QStringLiteral("com"))) {
        bool ok = false;
        const int n = intValue(parser, QStringLiteral("com"), &ok);
        // The parse result is tested first, so linkAs() never sees a value that failed to parse,
        // and the message tells which of the two failed.
        if (!ok || !modem.linkAs(n))
            return fail(ok ? modem.errorString() : QStringLiteral("--com: a port number"));
    }

    RadioRendezvous *radio = nullptr;
    if (parser.isSet(QStringLiteral("peer"))) {
        // Created only after the modem has started, and given the modem itself; it is parented to
        // app but deleted explicitly after exec().
        radio = new RadioRendezvous(parser.value(QStringLiteral("peer")), modem, &app);
        // say() is connected as a plain function, printing each event on its own line.
        QObject::connect(radio, &RadioRendezvous::event, &app, say);
        QString error;
        if (!radio->start(&error))
            return fail(QStringLiteral("--peer: %1").arg(error));
    }

    // The device path alone first, for scripts; then the rest for people.
    say(modem.devicePath());
    say(modem.statusText());
    say(QStringLiteral("type help for the controls"));

    // Reports the device appearing and vanishing, for example after the read-back hang-up.
    QObject::connect(&modem, &SimulatedZarnel::plugChanged, &app, [&modem](bool plugged) {
        say(plugged ? QStringLiteral("device %1").arg(modem.devicePath())
                    : QStringLiteral("device gone"));
    });

    StdinLines input;
    // Each stdin line runs as one control; its output is printed before a quit result ends the
    // event loop.
    QObject::connect(&input, &StdinLines::lineRead, &app, [&modem](const QString &line) {
        const ControlResult result = RunControl(modem, line);
        say(result.output);
        if (result.quit)
            QCoreApplication::quit();
    });

    SignalBridge signals_;
    // A signal reported by SignalBridge ends the event loop like the quit control, so the cleanup
    // after exec() still runs.
    QObject::connect(&signals_, &SignalBridge::signalled, &app, [] { QCoreApplication::quit(); });

    const int status = app.exec();
    // Deleted while modem, which it was given, still exists; modem leaves scope only on return.
    delete radio;
    return status;
}
