// bench_startup: start-up time and resident memory of the real program on a virtual X
// server, next to an empty Qt window and a bare Xlib window started the same way.
//
//   bench_startup [--runs N] [--settle-ms MS] [--program PATH] [--qt-baseline PATH]
//                 [--xlib-baseline PATH]
//
// Each run starts the program afresh (the clock starts just before the spawn), waits until
// the X server maps its window (title "Zarnel Setting Tool...") and until the first drawing
// into it, waits --settle-ms, reads its resident memory and ends it. One warm-up run per
// program is not counted.

#include "childprocess.h"
#include "monotonic.h"
#include "procstats.h"
#include "windowwatch.h"
#include "xvfbserver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char *TitlePrefix = "Zarnel Setting Tool";
constexpr std::int64_t ShowTimeoutNs = 20'000'000'000;

struct Run
{
    double shownMs = 0;
    double drawnMs = 0;
    ResidentMemory memory;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool runOnce(const std::string &program, const Environment &env, WindowWatch &watch, int settleMs,
             Run *run, std::string *error)
{
    watch.reset();
    const std::int64_t start = MonotonicNs();
    const pid_t pid = SpawnProgram({program}, env, error);
    if (pid < 0)
        return false;
    WindowWatch::Shown shown;
    const bool ok = watch.waitShown(TitlePrefix, start + ShowTimeoutNs, &shown);
    if (ok) {
        run->shownMs = double(shown.mappedNs - start) / 1e6;
        run->drawnMs = double(shown.drawnNs - start) / 1e6;
        watch.idleUntil(MonotonicNs() + std::int64_t(settleMs) * 1000000);
        run->memory = ReadResidentMemory(pid);
    } else {
        *error = program + ": no window titled \"" + TitlePrefix + "...\" was shown";
    }
    EndProgram(pid);
    return ok;
}

bool measure(const std::string &label, const std::string &program, const Environment &env,
             WindowWatch &watch, int runs, int settleMs)
{
    std::vector<double> shown, drawn, rss, anon, file, shmem;
    for (int i = 0; i <= runs; ++i) {
        Run run;
        std::string error;
        if (!runOnce(program, env, watch, settleMs, &run, &error)) {
            std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
            return false;
        }
        if (i == 0)
            continue; // warm-up: caches
        shown.push_back(run.shownMs);
        drawn.push_back(run.drawnMs);
        rss.push_back(double(run.memory.totalKb) / 1024);
        anon.push_back(double(run.memory.anonKb) / 1024);
        file.push_back(double(run.memory.fileKb) / 1024);
        shmem.push_back(double(run.memory.shmemKb) / 1024);
    }
    std::printf("%-22s shown %6.1f ms (min %.1f, max %.1f)   drawn %6.1f ms   "
                "resident %5.1f MB (anon %.1f, file %.1f, shmem %.1f)\n",
                label.c_str(), median(shown), *std::min_element(shown.begin(), shown.end()),
                *std::max_element(shown.begin(), shown.end()), median(drawn), median(rss),
                median(anon), median(file), median(shmem));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 10;
    int settleMs = 1000;
    std::string program = SETZARNEL_PATH;
    std::string qtBaseline = QT_BASELINE_PATH;
    std::string xlibBaseline = XLIB_BASELINE_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--settle-ms")
            settleMs = std::atoi(argv[i + 1]);
        else if (option == "--program")
            program = argv[i + 1];
        else if (option == "--qt-baseline")
            qtBaseline = argv[i + 1];
        else if (option == "--xlib-baseline")
            xlibBaseline = argv[i + 1];
    }

    std::string error;
    XvfbServer server;
    WindowWatch watch;
    if (!server.start(&error) || !watch.open(server.display(), &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }
    PrivateFolder runtime;
    Environment env;
    env.set("DISPLAY", server.display());
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("XDG_RUNTIME_DIR", runtime.path());
    // Each program decides about OpenGL itself, as it does on a desktop.
    env.unset("QT_XCB_GL_INTEGRATION");

    std::printf("start-up on Xvfb %s, median of %d runs after one warm-up, memory %d ms "
                "after the window was shown\n",
                server.display().c_str(), runs, settleMs);
    const bool ok = measure("setzarnel", program, env, watch, runs, settleMs) &&
                    measure("baseline: empty Qt", qtBaseline, env, watch, runs, settleMs) &&
                    measure("baseline: bare Xlib", xlibBaseline, env, watch, runs, settleMs);
    return ok ? 0 : 1;
}
