// bench_receive: the receive path under load. The window runs in this process (library
// zarnel_app, test frame shown so the receive box is drawn); the far end of its port is
// bench_ptywriter, a separate process that owns the pseudo-terminal. Every scenario first
// runs bench_rawreader on the same pseudo-terminal: the baseline, the least a reader costs.
//
//   bench_receive [--xvfb] [--flood-mb N] [--nobreak-mb N] [--steady-s S] [--repeat N]
//                 [--only flood|lines|words|solid|chunks|bytes]
//
// Floods run --repeat times (default 1): the figures are the median run's (without a lost
// port, if any), the longest stall the worst of all runs. Steady input runs once.
// --xvfb starts a virtual X server and runs the window on it (xcb, as on a desktop);
// otherwise the window uses QT_QPA_PLATFORM (offscreen in the test suite). MB = 10^6 bytes.

#include "childprocess.h"
#include "frmzarnel.h"
#include "lineprocesses.h"
#include "loopmonitor.h"
#include "monotonic.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "processsetup.h"
#include "procstats.h"
#include "streamtextbox.h"
#include "vbcombobox.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QFrame>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Com = 7;
// Example: steady input of 20 s at this rate is 230400 characters.
constexpr double LineRate = 11520; // characters a second at 115200 baud, 10 bits each
// Caps the Close and Open presses after losses. Past the cap, losses are still counted once each
// but nothing more is reopened.
constexpr int MaxReopens = 1000;

struct Scenario
{
    const char *key; // for --only
    const char *label;
    QString command; // for bench_ptywriter
    qint64 bytes;
    // Steady scenarios run once and print CPU share and wakeups instead of throughput.
    bool steady; // a paced line: CPU share and wakeups matter, not the time
};

struct Figures
{
    double seconds = 0;
    double cpuSeconds = 0;
    double switches = 0;
    // Stays −1 when no X server pid is known; the printers then leave out the X server figure.
    double xServerCpuSeconds = -1;
    LoopMonitor::Result loop;
    bool loopMeasured = false;
    ResidentMemory before;
    ResidentMemory after;
    qint64 textBytes = 0;      // what the receive box's text has reserved
    ResidentMemory afterTrim;  // after giving free heap back (malloc_trim): what is live
    ResidentMemory worstAfter; // of several runs
    qint64 boxPaints = 0;      // paint events of the receive box
    std::string threads;       // who woke how often
    int losses = 0;            // times the window reported its port lost
    int runs = 1;
    QString lossMessage;
    qint64 shown = 0;
    qint64 shownAtFirstLoss = 0;
};

// Voluntary plus involuntary context switches of this process, printed as wakeups.
qint64 switchesSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returns false so the paint still reaches the widget; the filter only counts.
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// The condition never holds, so LoopMonitor runs the event loop for the full time.
void runEventsFor(int ms)
{
    LoopMonitor::runUntil([] { return false; }, ms);
}

class Bench
{
public:
    // Keeps a reference to the writer, which must outlive the Bench. xServer is −1 when there is
    // no X server to sample.
    Bench(PtyWriterProcess &line, pid_t xServer, bool loopMeasured)
        : m_line(line), m_xServer(xServer), m_loopMeasured(loopMeasured)
    {
    }

    bool baseline(const Scenario &s, Figures *f, QString *error);
    bool window(const Scenario &s, Figures *f, QString *error);

private:
    PtyWriterProcess &m_line;
    pid_t m_xServer;
    bool m_loopMeasured;
};

bool Bench::baseline(const Scenario &s, Figures *f, QString *error)
{
    RawReaderProcess reader;
    // The reader is started before the writer gets its command, so it is already waiting when the
    // first byte is written.
    if (!reader.start(QStringLiteral(RAWREADER_PATH), m_line.device(), s.bytes, 0, error))
        return false;
    m_line.command(s.command);
    RawReaderResult raw;
    qint64 start = 0, end = 0;
    if (!reader.waitResult(600000, &raw, error) || !m_line.waitDone(10000, &start, &end, error))
        return false;
    // Seconds from the writer's start stamp to the reader's last byte.
    f->seconds = double(raw.lastNs - start) / 1e9;
    f->cpuSeconds = double(raw.cpuNs) / 1e9;
    f->switches = double(raw.switches);
    return true;
}

bool Bench::window(const Scenario &s, Figures *f, QString *error)
{
    // Kept in a unique_ptr so the queued reopen lambda can reach the form through a reference to
    // this pointer.
    auto form = std::make_unique<frmZarnel>();
    // A lost port is a finding, not the end of the run: note it and do what a person would,
    // Close and Open again, so the run goes on.
    QStringList messages;
    const MessageSink previous = setMessageSink([&](const QString &text) {
        messages << text;
        // A message while the port is still open is only recorded. Once the cap is passed, further
        // messages change nothing.
        if (form->MSComm1.portOpen() || f->losses > MaxReopens)
            return;
        // The first loss records how many characters the box showed at that moment.
        if (f->losses++ == 0)
            f->shownAtFirstLoss = form->txtReceive->length();
        f->lossMessage = text;
        // Queued, so Close and Open run after the current message has been handled, not inside it.
        QMetaObject::invokeMethod(
            form.get(),
            [&form] {
                // Reopening drains for 20 ms: the benchmark's doing, not a stall.
                LoopMonitor::discardCurrentPass();
                form->cmdClose->click();
                form->cmdOpen->click();
            },
            Qt::QueuedConnection);
    });
    // Declared after form, f and messages, so the sink is restored before anything it captures is
    // destroyed.
    const std::shared_ptr<void> restore(nullptr, [&](void *) { setMessageSink(previous); });
    form->show();
    // The receive box lives in the test frame; show it as test mode does.
    form->famTransmit->setVisible(true);
    // Waits up to 10 s for the window to be exposed, so the receive box is really drawn during the
    // run.
    LoopMonitor::runUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); },
                          10000);
    form->cboCOM->setText(QStringLiteral("COM%1").arg(Com));
    form->cboBaudrate->setText(QStringLiteral("115200"));
    form->cmdOpen->click();
    if (!form->MSComm1.portOpen()) {
        *error =
            QStringLiteral("the window did not open COM%1: %2").arg(Com).arg(messages.join(' '));
        return false;
    }
    // Lets opening settle for 300 ms before memory is read with the box empty.
    runEventsFor(300);
    f->before = ReadResidentMemory(getpid());

    const ThreadSample xBefore = m_xServer > 0 ? SampleThreads(m_xServer) : ThreadSample();
    const ThreadSample ownBefore = SampleThreads(getpid());
    PaintCounter paints(form->txtReceive->viewport());
    const qint64 cpu0 = ProcessCpuNs();
    const qint64 switches0 = switchesSoFar();
    m_line.command(s.command);
    StreamTextBox *box = form->txtReceive;
    // For steady input, the time the line needs plus 60 s: 230400 bytes / 11520 = 20 s, giving
    // 80000 ms. Floods get 600 s.
    const int timeoutMs = s.steady ? int(double(s.bytes) / LineRate * 1000) + 60000 : 600000;
    // With a loss on the way, not everything can arrive: then the writer's end ends the run.
    f->loop = LoopMonitor::runUntil(
        [&] {
            // Done when all characters are shown; after a loss, also once the writer has answered
            // and the port is open again or the reopen cap is passed.
            return box->length() >= s.bytes ||
                   (f->losses > 0 && m_line.answered() &&
                    (form->MSComm1.portOpen() || f->losses > MaxReopens));
        },
        timeoutMs);
    f->loopMeasured = m_loopMeasured;
    const qint64 cpu1 = ProcessCpuNs();
    const qint64 switches1 = switchesSoFar();
    f->threads = DescribeBusyThreads(ownBefore, SampleThreads(getpid()));
    f->boxPaints = paints.count;
    if (m_xServer > 0)
        f->xServerCpuSeconds = double(Difference(xBefore, SampleThreads(m_xServer)).cpuNs) / 1e9;
    f->shown = box->length();
    qint64 start = 0, end = 0;
    if (!f->loop.done) {
        *error = QStringLiteral("%1 of %2 characters shown before the time-out (%3)")
                     .arg(box->length())
                     .arg(s.bytes)
                     .arg(messages.join(QLatin1Char(' ')));
        // On a time-out the writer is still waited for, with its error discarded, so the time-out
        // message is what gets reported.
        QString ignored;
        m_line.waitDone(60000, &start, &end, &ignored);
        return false;
    }
    if (!m_line.waitDone(10000, &start, &end, error))
        return false;
    // The exact count is checked only without losses, since after a loss some characters never
    // arrive.
    if (f->losses == 0 && box->length() != s.bytes) {
        *error = QStringLiteral("the receive box holds %1 characters, %2 were sent")
                     .arg(box->length())
                     .arg(s.bytes);
        return false;
    }
    // Wall time from the writer's start stamp to the moment the condition held.
    f->seconds = double(f->loop.doneNs - start) / 1e9;
    f->cpuSeconds = double(cpu1 - cpu0) / 1e9;
    f->switches = double(switches1 - switches0);
    // Runs 300 ms more so the box is drawn before memory is read.
    runEventsFor(300); // drawn
    f->after = ReadResidentMemory(getpid());
    f->textBytes = box->storageBytes();
    // Gives free heap back to the system, so afterTrim shows what is still in use.
    malloc_trim(0);
    f->afterTrim = ReadResidentMemory(getpid());
    form->cmdClose->click();
    return true;
}

// The run with the median CPU time, with the worst stall and memory and all losses of the
// runs.
Figures medianRun(std::vector<Figures> runs)
{
    // A run that lost its port measured the reopening too: take the median of the others.
    std::vector<Figures> clean;
    // Runs that lost their port are left out of the median choice if any run is without losses.
    for (const Figures &run : runs) {
        if (run.losses == 0)
            clean.push_back(run);
    }
    // Sorts whichever vector is chosen, in place. Both are local copies, so the caller's order is
    // untouched.
    std::vector<Figures> &pick = clean.empty() ? runs : clean;
    std::sort(pick.begin(), pick.end(),
              [](const Figures &a, const Figures &b) { return a.cpuSeconds < b.cpuSeconds; });
    // The upper middle by CPU time: 3 runs pick index 1, 4 runs index 2.
    Figures median = pick[pick.size() / 2];
    // Losses are reset and then summed over all runs, including those left out of the median
    // choice.
    median.losses = 0;
    median.worstAfter = median.after;
    for (const Figures &run : runs) {
        // The longest stall and the largest memory come from the worst of all runs, not from the
        // median run.
        median.loop.longestNs = std::max(median.loop.longestNs, run.loop.longestNs);
        if (run.after.totalKb > median.worstAfter.totalKb)
            median.worstAfter = run.after;
        // The loss message and the characters shown at the first loss come from the first run in
        // order that lost its port.
        if (run.losses > 0 && median.losses == 0) {
            median.lossMessage = run.lossMessage;
            median.shownAtFirstLoss = run.shownAtFirstLoss;
        }
        median.losses += run.losses;
    }
    median.runs = int(runs.size());
    return median;
}

void printLosses(const Scenario &s, const Figures &w)
{
    if (w.losses == 0)
        return;
    std::printf("  DEFECT:   the window lost its port %d times in %d runs (\"%s\"), the first time "
                "with %lld characters shown; the benchmark pressed Close and Open each time.",
                w.losses, w.runs, qPrintable(w.lossMessage),
                static_cast<long long>(w.shownAtFirstLoss));
    if (s.steady)
        std::printf(" %lld of %lld characters shown; the figures cover the whole run, reopening "
                    "included",
                    static_cast<long long>(w.shown), static_cast<long long>(s.bytes));
    else
        std::printf(" The figures above are the median of the runs without a loss, if any");
    std::printf("\n");
}

void printThroughput(const Scenario &s, const Figures &w, const Figures &b, double floodCpuPerMb,
                     double linesCpuPerMb)
{
    const double mb = double(s.bytes) / 1e6;
    if (w.runs > 1)
        std::printf("%s, median of %d runs\n", s.label, w.runs);
    else
        std::printf("%s\n", s.label);
    std::printf("  window:   all shown after %.3f s (%.1f MB/s), CPU %.4f s per MB", w.seconds,
                mb / w.seconds, w.cpuSeconds / mb);
    // Ratios print only once both references have been measured earlier in the list: words and
    // solid get them. Flood and lines do not, since linesCpuPerMb is set after lines has printed;
    // with --only words, neither reference exists.
    if (floodCpuPerMb > 0 && linesCpuPerMb > 0)
        std::printf(" (%.2fx the flood with line breaks, %.2fx the same size with them)",
                    w.cpuSeconds / mb / floodCpuPerMb, w.cpuSeconds / mb / linesCpuPerMb);
    if (w.loopMeasured)
        std::printf(
            ", longest stall %.1f ms (worst run; %lld of %lld passes over 5 ms in the median "
            "run)",
            double(w.loop.longestNs) / 1e6, static_cast<long long>(w.loop.over5ms),
            static_cast<long long>(w.loop.passes));
    if (w.xServerCpuSeconds >= 0)
        std::printf(", X server CPU %.4f s per MB", w.xServerCpuSeconds / mb);
    std::printf("\n  baseline: all read after %.3f s (%.1f MB/s), CPU %.4f s per MB\n", b.seconds,
                mb / b.seconds, b.cpuSeconds / mb);
}

void printSteady(const Scenario &s, const Figures &w, const Figures &b)
{
    std::printf("%s (%.1f s)\n", s.label, w.seconds);
    // CPU share is CPU time over wall time: 0.2 s of CPU over 20 s prints 1.00 %.
    std::printf("  window:   CPU %.2f %% of a core, %.0f wakeups/s", 100 * w.cpuSeconds / w.seconds,
                w.switches / w.seconds);
    if (w.loopMeasured)
        std::printf(", longest stall %.1f ms", double(w.loop.longestNs) / 1e6);
    if (w.xServerCpuSeconds >= 0)
        std::printf(", X server CPU %.2f %%", 100 * w.xServerCpuSeconds / w.seconds);
    std::printf("\n  baseline: CPU %.2f %% of a core, %.0f wakeups/s\n",
                100 * b.cpuSeconds / b.seconds, b.switches / b.seconds);
    std::printf("  why:      the receive box was drawn %.0f times a second, the event loop ran "
                "%.0f passes a second; by thread: %s\n",
                double(w.boxPaints) / w.seconds, double(w.loop.passes) / w.seconds,
                w.threads.c_str());
}

void printMemory(const Figures &w, qint64 bytes)
{
    std::printf("  memory:   resident %.1f MB with the port open and the box empty, %.1f MB with "
                "%.1f MB in the box (anon %.1f MB; worst run %.1f MB)\n",
                double(w.before.totalKb) / 1024, double(w.after.totalKb) / 1024,
                double(bytes) / 1e6, double(w.after.anonKb) / 1024,
                double(w.worstAfter.totalKb) / 1024);
    std::printf("  why:      the receive box's text has %.1f MB reserved; %.1f MB resident once "
                "free heap is given back (malloc_trim)\n",
                double(w.textBytes) / 1048576, double(w.afterTrim.totalKb) / 1024);
}

int fail(const QString &what)
{
    std::fprintf(stderr, "bench_receive: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double floodMb = 10;
    double nobreakMb = 1;
    double steadySeconds = 20;
    bool xvfb = false;
    int repeat = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--xvfb")
            xvfb = true;
        else if (option == "--flood-mb" && i + 1 < argc)
            floodMb = std::atof(argv[++i]);
        else if (option == "--nobreak-mb" && i + 1 < argc)
            nobreakMb = std::atof(argv[++i]);
        else if (option == "--steady-s" && i + 1 < argc)
            steadySeconds = std::atof(argv[++i]);
        else if (option == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (option == "--only" && i + 1 < argc)
            only = argv[++i];
    }

    PrivateFolder runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    XvfbServer server;
    if (xvfb) {
        std::string error;
        if (!server.start(&error))
            return fail(QString::fromStdString(error));
        qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    PrepareProcess(); // as the program starts
    QApplication app(argc, argv);
    // Stalls are measured only if LoopMonitor could install itself; with other event dispatchers,
    // a note below says so.
    const bool loopMeasured = LoopMonitor::install();

    // One writer process serves every scenario and run; each run sends it a new command.
    PtyWriterProcess line;
    QString error;
    if (!line.start(QStringLiteral(PTYWRITER_PATH), Com, QString::fromStdString(runtime.path()),
                    &error))
        return fail(error);
    std::printf("receive path: window in this process on the %s platform%s; writer "
                "bench_ptywriter in its own process; baseline bench_rawreader on the same "
                "pseudo-terminal (%s)\n",
                qPrintable(QGuiApplication::platformName()), xvfb ? " (Xvfb)" : "",
                qPrintable(line.device()));
    if (!loopMeasured)
        std::printf("  (event-loop stalls not measured: the event dispatcher is not GLib's)\n");

    const qint64 flood = qint64(floodMb * 1e6);
    const qint64 nobreak = qint64(nobreakMb * 1e6);
    // Steady input is sized as seconds times the line rate: 20 s gives 230400 bytes.
    const qint64 steady = qint64(steadySeconds * LineRate);
    const Scenario scenarios[] = {
        {"flood", "flood with line breaks (80-character lines)",
         QStringLiteral("flood %1 lines").arg(flood), flood, false},
        {"lines", "the same size with line breaks (the reference for the two below)",
         QStringLiteral("flood %1 lines").arg(nobreak), nobreak, false},
        {"words", "no line break at all (words and blanks)",
         QStringLiteral("flood %1 words").arg(nobreak), nobreak, false},
        {"solid", "no line break and no blank", QStringLiteral("flood %1 solid").arg(nobreak),
         nobreak, false},
        {"chunks", "115200 baud steady input, 1 ms chunks (as a UART FIFO or USB adapter delivers)",
         QStringLiteral("pace %1 %2 1000 lines").arg(steady).arg(LineRate), steady, true},
        {"bytes", "115200 baud steady input, byte by byte",
         QStringLiteral("pace %1 %2 0 lines").arg(steady).arg(LineRate), steady, true},
    };

    // The X server pid is passed only with --xvfb; otherwise −1 and no X server CPU is sampled.
    Bench bench(line, xvfb ? server.pid() : -1, loopMeasured);
    double floodCpuPerMb = 0;
    double linesCpuPerMb = 0;
    for (const Scenario &s : scenarios) {
        if (!only.empty() && only != s.key)
            continue;
        std::vector<Figures> baselines, windows;
        // Steady scenarios run once whatever --repeat says.
        for (int run = 0; run < (s.steady ? 1 : repeat); ++run) {
            Figures b, w;
            if (!bench.baseline(s, &b, &error) || !bench.window(s, &w, &error))
                return fail(QStringLiteral("%1: %2").arg(QLatin1String(s.label), error));
            baselines.push_back(b);
            windows.push_back(w);
        }
        const Figures b = medianRun(baselines);
        const Figures w = medianRun(windows);
        if (s.steady) {
            printSteady(s, w, b);
            printLosses(s, w);
        } else {
            printThroughput(s, w, b, floodCpuPerMb, linesCpuPerMb);
            printLosses(s, w);
            const double cpuPerMb = w.cpuSeconds / (double(s.bytes) / 1e6);
            // The flood's CPU per MB is the reference for later ratios, and memory is printed only
            // for the flood.
            if (std::string(s.key) == "flood") {
                floodCpuPerMb = cpuPerMb;
                printMemory(w, s.bytes);
            } else if (std::string(s.key) == "lines") {
                linesCpuPerMb = cpuPerMb;
            }
        }
    }
    return 0;
}
