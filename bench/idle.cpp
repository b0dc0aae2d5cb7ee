// bench_idle: what the real program costs while it waits, with its port closed and open,
// next to the least a program can cost while it waits on the same pseudo-terminal.
//
//   bench_idle [--seconds S] [--program PATH]
//
// Starts setzarnel on a virtual X server with a pseudo-terminal (held by bench_ptywriter,
// which sends nothing) linked as the port that the window selects at start. Gives the
// window the input focus, as a window manager does on a click, and opens the port the way
// a person does: an XTest click on "Open", at the place the window's own layout gives it.
// CPU time and context switches (voluntary + involuntary, every thread) come from /proc.

#include "childprocess.h"
#include "frmzarnel.h"
#include "lineprocesses.h"
#include "monotonic.h"
#include "picturebutton.h"
#include "procstats.h"
#include "vbcombobox.h"
#include "windowwatch.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int SettleMs = 1000;
constexpr int OpenTimeoutMs = 10000;

struct Idle
{
    double cpuPercent = 0;
    double switchesPerSecond = 0;
    double voluntaryPerSecond = 0;
    std::string threads;
};

void pause(int ms)
{
    const timespec span{ms / 1000, long(ms % 1000) * 1000000};
    nanosleep(&span, nullptr);
}

Idle measureIdle(pid_t pid, int seconds)
{
    const ThreadSample before = SampleThreads(pid);
    const std::int64_t start = MonotonicNs();
    pause(seconds * 1000);
    const ThreadSample after = SampleThreads(pid);
    const double span = double(MonotonicNs() - start) / 1e9;
    const ActivityTotals totals = Difference(before, after);
    Idle idle;
    idle.cpuPercent = 100.0 * double(totals.cpuNs) / 1e9 / span;
    idle.switchesPerSecond = double(totals.switches()) / span;
    idle.voluntaryPerSecond = double(totals.voluntary) / span;
    idle.threads = DescribeBusyThreads(before, after);
    return idle;
}

void print(const char *label, const Idle &idle)
{
    std::printf("%-44s CPU %.3f %%   wakeups %.1f/s (voluntary %.1f/s)%s%s\n", label,
                idle.cpuPercent, idle.switchesPerSecond, idle.voluntaryPerSecond,
                idle.threads.empty() ? "" : "   ", idle.threads.c_str());
}

bool holdsDevice(pid_t pid, const QString &device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == device)
            return true;
    return false;
}

// Waits for someone to open device (inotify), then checks that it is pid.
bool waitForOpen(int inotifyFd, pid_t pid, const QString &device)
{
    const std::int64_t deadline = MonotonicNs() + std::int64_t(OpenTimeoutMs) * 1000000;
    while (!holdsDevice(pid, device)) {
        const std::int64_t left = deadline - MonotonicNs();
        if (left <= 0)
            return false;
        pollfd pfd{inotifyFd, POLLIN, 0};
        if (::poll(&pfd, 1, int(left / 1000000) + 1) > 0) {
            char events[4096];
            [[maybe_unused]] const ssize_t n = ::read(inotifyFd, events, sizeof events);
        }
    }
    return true;
}

int fail(const QString &what)
{
    std::fprintf(stderr, "bench_idle: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // This process only reads the window's layout; the program under test runs on Xvfb.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateFolder runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    QApplication app(argc, argv);
    int seconds = 5;
    std::string program = SETZARNEL_PATH;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--program"))
            program = args[i + 1].toStdString();
    }

    QPoint openAt;
    int com = 0;
    {
        frmZarnel layout;
        openAt = layout.cmdOpen->mapTo(&layout, layout.cmdOpen->rect().center());
        com = layout.cboCOM->text().mid(3).toInt();
    }

    std::string error;
    XvfbServer server;
    WindowWatch watch;
    if (!server.start(&error) || !watch.open(server.display(), &error))
        return fail(QString::fromStdString(error));
    const QString runtimeDir = QString::fromStdString(runtime.path());
    PtyWriterProcess line;
    QString qerror;
    if (!line.start(QStringLiteral(PTYWRITER_PATH), com, runtimeDir, &qerror))
        return fail(qerror);

    Environment env;
    env.set("DISPLAY", server.display());
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.unset("QT_XCB_GL_INTEGRATION");
    watch.reset();
    const pid_t pid = SpawnProgram({program}, env, &error);
    WindowWatch::Shown shown;
    if (pid < 0 || !watch.waitShown("Zarnel Setting Tool", MonotonicNs() + 20'000'000'000, &shown))
        return fail(QStringLiteral("the window was not shown: ") + QString::fromStdString(error));

    std::printf("idle over %d s on Xvfb %s; the port is COM%d, a pseudo-terminal held by "
                "bench_ptywriter that sends nothing\n",
                seconds, server.display().c_str(), com);
    watch.idleUntil(MonotonicNs() + std::int64_t(SettleMs) * 1000000);
    print("setzarnel, window shown, port closed", measureIdle(pid, seconds));

    const int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(inotifyFd, line.device().toLocal8Bit().constData(), IN_OPEN);
    watch.focusAndClick(shown.window, openAt.x(), openAt.y());
    const bool opened = waitForOpen(inotifyFd, pid, line.device());
    ::close(inotifyFd);
    if (!opened) {
        EndProgram(pid);
        return fail(QStringLiteral("a click on Open did not open ") + line.device());
    }
    const bool focused = watch.hasFocus(shown.window);
    watch.idleUntil(MonotonicNs() + std::int64_t(SettleMs) * 1000000);

    RawReaderProcess baseline;
    if (!baseline.start(QStringLiteral(RAWREADER_PATH), line.device(), 0, seconds * 1000,
                        &qerror)) {
        EndProgram(pid);
        return fail(qerror);
    }
    const Idle open = measureIdle(pid, seconds);
    RawReaderResult raw;
    const bool baselineOk = baseline.waitResult(seconds * 1000 + 10000, &raw, &qerror);
    EndProgram(pid);
    print("setzarnel, port open (opened by a click)", open);
    if (!baselineOk)
        return fail(qerror);
    Idle reader;
    reader.cpuPercent = 100.0 * double(raw.cpuNs) / 1e9 / seconds;
    reader.switchesPerSecond = double(raw.switches) / seconds;
    reader.voluntaryPerSecond = reader.switchesPerSecond;
    print("baseline: poll() on the same pseudo-terminal", reader);
    std::printf("the window %s the X input focus while measured\n",
                focused ? "had" : "did not have");
    return 0;
}
