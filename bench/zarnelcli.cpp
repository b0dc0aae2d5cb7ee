// bench_zarnel: the command-line companion's two figures.
//
// Scan: `zarnel scan` over 16 simulated Zarnels on pseudo-terminals (each on a thread of its
// own, each understanding one PC speed only, the seven speeds in turn), from the start of the
// process to its end. Target: at most 1.5 s. Printed next to the program's bare start-up
// (`zarnel --version`) and the waits that the speed order alone costs the slowest port.
//
// Read through a serial device server: `zarnel read` through a real ser2net on 127.0.0.1 in
// front of a simulated Zarnel, next to the same read on its pseudo-terminal directly, taken in
// turn in the same run. Target: within 10 ms of the direct read (medians).
//
// Start-up: `zarnel --version`, and which shared libraries the loader maps for it (no GUI
// library may be among them); /bin/true as the baseline of starting any process.
//
//   bench_zarnel [--runs N] [--ports N]

#include "configprotocol.h"
#include "monotonic.h"
#include "ser2netserver.h"
#include "simulatedzarnelthread.h"
#include "zarnelscan.h"
#include "zarnelsession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int FirstCom = 41;

struct Run
{
    bool ok = false;
    double ms = 0;
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

// Runs a program on the event loop (the simulated modems keep their own threads), bounded.
Run timed(const QString &program, const QStringList &args,
          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const std::int64_t start = MonotonicNs();
    process.start(program, args);
    limit.start(30000);
    loop.exec();
    Run r;
    r.ms = double(MonotonicNs() - start) / 1e6;
    r.ok = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (!r.ok) {
        process.kill();
        process.waitForFinished(5000);
    }
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void print(const char *what, const Spread &s)
{
    std::printf("  %-44s median %7.1f ms   min %7.1f   max %7.1f\n", what, s.median, s.min, s.max);
}

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = qMax(1, intOption(args, QStringLiteral("--runs"), 5));
    const int portCount = qBound(1, intOption(args, QStringLiteral("--ports"), 16), 64);

    // The modems' links go to a folder of this run only.
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return std::fprintf(stderr, "bench_zarnel: no temporary folder\n"), 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    std::vector<std::unique_ptr<SimulatedZarnelThread>> modems;
    QStringList ports;
    std::vector<qint32> speeds(zarnel::PcBaudRates.begin(), zarnel::PcBaudRates.end());
    for (int i = 0; i < portCount; ++i) {
        auto sim = std::make_unique<SimulatedZarnelThread>();
        const int com = FirstCom + i;
        const int speed = speeds[size_t(i) % speeds.size()];
        const bool started = sim->call([com, speed](SimulatedZarnel &m) {
            m.setLogInMemory(false);
            m.setAnswerSpeed(speed);
            m.setWired(true);
            return m.start() && m.linkAs(com);
        });
        if (!started)
            return std::fprintf(stderr, "bench_zarnel: cannot start modem COM%d\n", com), 1;
        ports << QStringLiteral("COM%1").arg(com);
        modems.push_back(std::move(sim));
    }

    const QString zarnelPath = QStringLiteral(ZARNEL_PATH);
    std::vector<double> scanMs, versionMs, trueMs;
    int found = 0;
    for (int r = 0; r < runs; ++r) {
        const Run scan =
            timed(zarnelPath, {QStringLiteral("scan"), QStringLiteral("--json"),
                               QStringLiteral("--ports"), ports.join(QLatin1Char(','))});
        if (!scan.ok || scan.exitCode != 0)
            return std::fprintf(stderr, "bench_zarnel: scan failed (%d): %s\n", scan.exitCode,
                                scan.err.constData()),
                   1;
        found = 0;
        for (const QByteArray &line : scan.out.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            found += o.value(QStringLiteral("result")).toString() == QLatin1String("found");
        }
        // On a loaded machine a modem may miss its window; say so, and keep measuring.
        if (found != portCount)
            std::printf("  run %d: scan found %d of %d modems\n", r + 1, found, portCount);
        scanMs.push_back(scan.ms);
        versionMs.push_back(timed(zarnelPath, {QStringLiteral("--version")}).ms);
        trueMs.push_back(timed(QStringLiteral("/bin/true"), {}).ms);
    }

    // The same read on the pseudo-terminal and through ser2net, in turn.
    SimulatedZarnelThread remote;
    const QString remoteDevice = remote.call([](SimulatedZarnel &m) {
        m.setLogInMemory(false);
        m.setWired(true);
        return m.start() ? m.devicePath() : QString();
    });
    Ser2netServer server;
    if (remoteDevice.isEmpty() || !server.start({remoteDevice}))
        return std::fprintf(stderr, "bench_zarnel: no ser2net in front of a modem: %s\n",
                            qPrintable(server.error())),
               1;
    std::vector<double> directMs, networkMs;
    for (int r = 0; r < runs; ++r) {
        for (const QString &port : {remoteDevice, server.url()}) {
            const Run read =
                timed(zarnelPath, {QStringLiteral("read"), QStringLiteral("-p"), port});
            if (!read.ok || read.exitCode != 0)
                return std::fprintf(stderr, "bench_zarnel: read -p %s failed (%d): %s\n",
                                    qPrintable(port), read.exitCode, read.err.constData()),
                       1;
            (port == remoteDevice ? directMs : networkMs).push_back(read.ms);
        }
    }

    // The waits alone for the port whose modem answers last in the order.
    const QList<qint32> order = ScanOrder(QList<qint32>(speeds.begin(), speeds.end()));
    double waitsMs = 0;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        waitsMs += ZarnelSession::probeWaitMs(order[i]);
    waitsMs += zarnel::LineTimeMs(zarnel::ProbeAnswerLength, order.last());

    // What the loader maps for --version.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Run traced = timed(zarnelPath, {QStringLiteral("--version")}, env);
    QStringList libraries;
    const QRegularExpression opened(QStringLiteral("file=(\\S+)\\s+\\[0\\];\\s+needed by"));
    for (auto it = opened.globalMatch(QString::fromLocal8Bit(traced.err)); it.hasNext();) {
        const QString lib = it.next().captured(1);
        if (!libraries.contains(lib))
            libraries << lib;
    }
    QStringList gui;
    for (const QString &lib : libraries) {
        if (lib.contains(QLatin1String("Qt6Gui")) || lib.contains(QLatin1String("Qt6Widgets")) ||
            lib.contains(QLatin1String("libxcb")) || lib.contains(QLatin1String("libX11")) ||
            lib.contains(QLatin1String("libGL")))
            gui << lib;
    }

    std::printf("zarnel scan: %d ports x %zu speeds, %d modems each answering at one speed, %d "
                "run(s)\n",
                portCount, speeds.size(), found, runs);
    print("scan, process start to end (target 1500 ms)", spread(scanMs));
    print("baseline: zarnel --version", spread(versionMs));
    print("baseline: /bin/true", spread(trueMs));
    std::printf("  %-44s %7.1f ms\n", "waits of the speed order, slowest port", waitsMs);
    const Spread direct = spread(directMs);
    const Spread network = spread(networkMs);
    std::printf("zarnel read, %d run(s) each, in turn\n", runs);
    print("through ser2net on 127.0.0.1 (target +10 ms)", network);
    print("baseline: on the pseudo-terminal directly", direct);
    std::printf("  %-44s %+7.1f ms\n", "difference of the medians", network.median - direct.median);
    std::printf("zarnel --version maps %lld shared libraries; GUI libraries: %s\n",
                static_cast<long long>(libraries.size()),
                gui.isEmpty() ? "none" : qPrintable(gui.join(QStringLiteral(", "))));
    std::printf("  %s\n",
                qPrintable(libraries.filter(QStringLiteral("Qt6")).join(QStringLiteral(", "))));
    return gui.isEmpty() ? 0 : 1;
}
