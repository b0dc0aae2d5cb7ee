// bench_linktest: how much of the line `zarnel linktest --flood` fills over two simulated
// Zarnels on one air (each on a thread of its own, the air at the rate that BD selects), at
// 9600 and 57600 baud. Printed next to the baselines: the whole line rate, and the latency
// that the frame's line time plus the air's delay predicts. The machine's load is printed
// too: these figures are timing and move with it.
//
//   bench_linktest [--frames N] [--size BYTES] [--air-delay MS]

#include "simulatedzarnelthread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// Each speed uses COM numbers com and com + 1, then moves on by 2: 61 and 62 at 9600, 63 and 64 at
// 57600.
constexpr int FirstCom = 61;

struct Speed
{
    int baud;
    int bd; // the BD digit that selects it, N,8,1
};
constexpr Speed Speeds[] = {{9600, 4}, {57600, 7}};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // Fields 0 to 2 are the 1-, 5- and 15-minute averages: "0.52 0.40 0.31 1/345 6789" gives "0.52
    // 0.40 0.31".
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Runs zarnel on the event loop (the modems keep their own threads), bounded.
QByteArray runZarnel(const QStringList &args, int *exitCode)
{
    QProcess process;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // The loop ends when zarnel finishes or when the limit fires, whichever comes first.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(ZARNEL_PATH), args);
    // The limit is 300000 ms, five minutes per run.
    limit.start(300000);
    loop.exec();
    // Still running means the limit fired. It is killed and given 5 s to be reaped.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // zarnel's standard error is passed on only after it ends, so its messages appear together.
    std::fputs(process.readAllStandardError().constData(), stderr);
    return process.readAllStandardOutput();
}

bool startPair(SimulatedZarnelThread &a, SimulatedZarnelThread &b, int com, const Speed &speed,
               int airDelayMs)
{
    ZarnelSettings settings;
    settings.bd = speed.bd;
    AirConditions air;
    air.rate = AirConditions::RateOfBd;
    air.delayMs = airDelayMs;
    // Both modems' addresses are taken first, so each one can be wired to its peer in setUp.
    SimulatedZarnel *eb = b.call([](SimulatedZarnel &m) { return &m; });
    SimulatedZarnel *ea = a.call([](SimulatedZarnel &m) { return &m; });
    const auto setUp = [&](SimulatedZarnelThread &t, int n, SimulatedZarnel *peer) {
        return t.call([&](SimulatedZarnel &m) {
            m.setSettings(settings);
            m.setAir(air);
            m.setOnAir(true);
            // Each modem's airborne reaches the other's receiveFromAir, so frames travel a to b
            // and b to a over one air.
            QObject::connect(&m, &SimulatedZarnel::airborne, peer,
                             &SimulatedZarnel::receiveFromAir);
            // Settings and air are applied before start, and the link is made only if start
            // succeeds.
            return m.start() && m.linkAs(n);
        });
    };
    // a is linked as COM com and b as COM com + 1. If a fails, b is not set up at all.
    return setUp(a, com, eb) && setUp(b, com + 1, ea);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("frames"), QStringLiteral("Frames per speed (default 300)."),
         QStringLiteral("n"), QStringLiteral("300")},
        {QStringLiteral("size"), QStringLiteral("Bytes per frame (default 32)."),
         QStringLiteral("bytes"), QStringLiteral("32")},
        {QStringLiteral("air-delay"), QStringLiteral("The air's delay in ms (default 0)."),
         QStringLiteral("ms"), QStringLiteral("0")},
    });
    parser.process(app);
    // A value that is not a number gives 0.
    const int frames = parser.value(QStringLiteral("frames")).toInt();
    const int size = parser.value(QStringLiteral("size")).toInt();
    const int airDelayMs = parser.value(QStringLiteral("air-delay")).toInt();

    QTemporaryDir runtime;
    if (!runtime.isValid())
        return 1;
    // The folder is inherited by the zarnel process started later and removed when runtime leaves
    // scope at the end of main.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    std::printf("zarnel linktest --flood: %d frames of %d bytes, air delay %d ms; load %s\n",
                frames, size, airDelayMs, qPrintable(loadAverage()));
    std::printf("%8s %12s %14s %12s %16s %16s\n", "baud", "line B/s", "measured B/s", "of line",
                "latency median", "predicted");
    int com = FirstCom;
    bool ok = true;
    // Each speed gets a fresh pair of modem threads, which are destroyed at the end of the
    // iteration.
    for (const Speed &speed : Speeds) {
        SimulatedZarnelThread a;
        SimulatedZarnelThread b;
        if (!startPair(a, b, com, speed, airDelayMs)) {
            std::fprintf(stderr, "bench_linktest: cannot start the simulated modems\n");
            return 1;
        }
        int exitCode = -1;
        const QByteArray out = runZarnel(
            {QStringLiteral("linktest"), QStringLiteral("-p"), QStringLiteral("COM%1").arg(com),
             QStringLiteral("--to"), QStringLiteral("COM%1").arg(com + 1), QStringLiteral("-b"),
             QString::number(speed.baud), QStringLiteral("--count"), QString::number(frames),
             QStringLiteral("--size"), QString::number(size), QStringLiteral("--flood"),
             QStringLiteral("--json")},
            &exitCode);
        // The COM numbers move on before the result is checked, so a failed run never shares
        // numbers with the next one.
        com += 2;
        // Only the first entry of "directions" is reported. Output that does not parse leaves d
        // empty, which counts as a failure below.
        const QJsonObject d = QJsonDocument::fromJson(out)
                                  .object()[QStringLiteral("directions")]
                                  .toArray()
                                  .first()
                                  .toObject();
        // A failed speed is reported and skipped; the others still run, and main returns 1.
        if (exitCode != 0 || d.isEmpty()) {
            std::fprintf(stderr, "bench_linktest: zarnel linktest at %d baud: exit %d\n%s",
                         speed.baud, exitCode, out.constData());
            ok = false;
            continue;
        }
        // Ten bits per byte (start, 8 data, stop). 32 bytes at 9600 baud take 320 × 1000 / 9600 =
        // 33.33 ms, and at 57600 baud 5.56 ms, before the air delay is added.
        const double predicted = size * 10 * 1000.0 / speed.baud + airDelayMs;
        // The line rate is baud / 10 bytes per second: 960 at 9600 and 5760 at 57600. lineShare is
        // a fraction, printed as a percentage.
        std::printf("%8d %12.0f %14.0f %11.1f%% %13.2f ms %13.2f ms\n", speed.baud,
                    speed.baud / 10.0, d[QStringLiteral("bytesPerSecond")].toDouble(),
                    d[QStringLiteral("lineShare")].toDouble() * 100,
                    d[QStringLiteral("latencyMs")][QStringLiteral("median")].toDouble(), predicted);
    }
    // Printed again so that load changing during the runs can be seen next to the figures.
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    return ok ? 0 : 1;
}
