// bench_productionwait: what the production line (`zarnel apply --save --each`) costs while
// it waits for a modem whose port does not exist yet, and how soon it serves one that
// appears. Target: at most 0.3 % of a core while it waits.
//
//   bench_productionwait [--seconds S]
//
// CPU time of every thread of zarnel from /proc (schedstat), over S seconds after a second
// to settle; then a simulated Zarnel links itself as the port, and the time until zarnel has
// set, verified and saved it and ended is the pick-up figure.

#include "monotonic.h"
#include "procstats.h"
#include "simulatedzarnelthread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int Com = 81;

void rest(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    // The runtime folder first: the port locator reads it once.
    QTemporaryDir runtime;
    if (!runtime.isValid() ||
        !QFile::setPermissions(runtime.path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "bench_productionwait: no private folder\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", runtime.filePath(QStringLiteral("config")).toLocal8Bit());

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to measure the wait."),
                      QStringLiteral("s"), QStringLiteral("10")});
    parser.process(app);
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());

    const QString profile = runtime.filePath(QStringLiteral("profile.json"));
    QFile p(profile);
    if (!p.open(QIODevice::WriteOnly) || p.write(R"({"settings": {"channel": "A"}})") <= 0)
        return 1;
    p.close();

    QProcess zarnel;
    zarnel.setStandardOutputFile(QProcess::nullDevice());
    zarnel.setStandardErrorFile(QProcess::nullDevice());
    zarnel.start(QStringLiteral(ZARNEL_PATH),
                 {QStringLiteral("apply"), profile, QStringLiteral("-p"),
                  QStringLiteral("COM%1").arg(Com), QStringLiteral("--save"),
                  QStringLiteral("--each"), QStringLiteral("--count"), QStringLiteral("1"),
                  QStringLiteral("--quiet")});
    if (!zarnel.waitForStarted(5000))
        return 1;
    const pid_t pid = pid_t(zarnel.processId());
    rest(1000);
    const ThreadSample before = SampleThreads(pid);
    const std::int64_t start = MonotonicNs();
    rest(seconds * 1000);
    const ThreadSample after = SampleThreads(pid);
    const double span = double(MonotonicNs() - start) / 1e9;
    const ActivityTotals waiting = Difference(before, after);
    const double percent = 100.0 * double(waiting.cpuNs) / 1e9 / span;

    SimulatedZarnelThread sim;
    const std::int64_t appeared = MonotonicNs();
    if (!sim.call([](SimulatedZarnel &m) {
            m.setWired(true);
            return m.start() && m.linkAs(Com);
        }))
        return 1;
    QEventLoop loop;
    QObject::connect(&zarnel, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (zarnel.state() != QProcess::NotRunning)
        loop.exec();
    const double servedMs = double(MonotonicNs() - appeared) / 1e6;
    const bool served = zarnel.state() == QProcess::NotRunning && zarnel.exitCode() == 0;
    if (!served) {
        zarnel.kill();
        zarnel.waitForFinished(5000);
    }

    std::printf("zarnel apply --each, waiting for a port that does not exist, over %.1f s:\n"
                "  CPU %.3f %% of a core (target at most 0.3 %%), %.1f context switches/s\n"
                "  a modem that appears: %s in %.0f ms (set, verified, saved)\n",
                span, percent, double(waiting.switches()) / span, served ? "served" : "NOT SERVED",
                servedMs);
    return served ? 0 : 1;
}
