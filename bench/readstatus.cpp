// bench_readstatus: Read Status (cmdDiag_Click) end to end, in-process, against the
// simulated Zarnel on its own thread (configuration mode, answer delay 0). What is left of
// the handler's time once its 20 ms drain and the reply's time on the line are taken off is
// the program's own share of the round trip. The baseline, bench_rawexchange, does the same
// exchange with poll() and read() on the same pseudo-terminal.
//
//   bench_readstatus [--xvfb] [--rounds N]

#include "childprocess.h"
#include "frmzarnel.h"
#include "monotonic.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "processsetup.h"
#include "simulatedzarnelthread.h"
#include "vbcombobox.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The simulated Zarnel is linked as this COM number and the window types the same number into its
// COM box, so both ends meet on one port.
constexpr int Com = 5;
constexpr int DrainMs = 20;
// The reply is complete at its CR, the 23rd of its 24 characters.
constexpr int CharactersUntilComplete = 23;

// Ten bits per character on the line. At 9600 baud, 23 characters take 23 × 10 × 1000 / 9600 ≈
// 23.96 ms; at 115200 baud, about 2.00 ms.
double lineMs(int baud, int characters)
{
    return characters * 10.0 * 1000.0 / baud;
}

// Runs a nested event loop for the given time: the single-shot timer quits it, so queued events
// and port reads are handled meanwhile.
void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Spread
{
    double medianMs = 0;
    double maxMs = 0;
};

// Sorts a copy. The median is the upper middle value for an even count: 20 values give index 10.
// The vector must not be empty; each caller passes one value per round, and rounds is at least 1.
Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// Runs bench_rawexchange on the same device and expects one stdout line "result A B C". A and B
// are taken as median and maximum in nanoseconds; the fourth word is not read.
bool baseline(const QString &device, int baud, int rounds, Spread *beyond, QString *error)
{
    QProcess exchange;
    exchange.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    exchange.start(QStringLiteral(RAWEXCHANGE_PATH),
                   {device, QString::number(baud), QString::number(rounds)});
    // A child that takes more than 60 s or exits non-zero fails the whole speed.
    if (!exchange.waitForFinished(60000) || exchange.exitCode() != 0) {
        *error = QStringLiteral("bench_rawexchange failed");
        return false;
    }
    const QList<QByteArray> words = exchange.readAll().trimmed().split(' ');
    if (words.size() != 4 || words[0] != "result") {
        *error = QStringLiteral("bench_rawexchange answered nothing useful");
        return false;
    }
    // Only the line time is taken off the baseline. The 20 ms drain is subtracted only from the
    // window's figures, since it is part of the handler.
    const double line = lineMs(baud, CharactersUntilComplete);
    *beyond = {words[1].toDouble() / 1e6 - line, words[2].toDouble() / 1e6 - line};
    return true;
}

bool window(int baud, int rounds, Spread *beyond, QString *error)
{
    QStringList messages;
    // Every message box text lands in messages instead of a dialog, so a test can fail on any
    // message rather than block on one.
    const MessageSink previous = setMessageSink([&](const QString &text) { messages << text; });
    // The shared_ptr owns nothing; its deleter restores the previous sink on every return. Being
    // declared after messages, it is destroyed before messages, so the sink never points at a list
    // that is gone.
    const std::shared_ptr<void> restore(nullptr, [&](void *) { setMessageSink(previous); });
    frmZarnel form;
    form.show();
    form.cboCOM->setText(QStringLiteral("COM%1").arg(Com));
    form.cboBaudrate->setText(QString::number(baud));
    form.cmdOpen->click();
    if (!form.MSComm1.portOpen()) {
        *error =
            QStringLiteral("the window did not open COM%1: %2").arg(Com).arg(messages.join(' '));
        return false;
    }
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        // 50 ms of events between rounds lets leftovers of the previous exchange finish before the
        // clock starts.
        runEventsFor(50);
        // Cleared so the size check below sees only this round's reply.
        form.StatusReply.clear();
        const qint64 start = MonotonicNs();
        // Called directly, not through a click. The size check right after relies on the handler
        // having filled StatusReply before it returns.
        form.cmdDiag_Click();
        const qint64 end = MonotonicNs();
        // Any message, or fewer than 10 reply characters, ends the benchmark, so a round without
        // an answer is never timed.
        if (!messages.isEmpty() || form.StatusReply.size() < 10) {
            *error = QStringLiteral("Read Status got no reply: ") + messages.join(' ');
            return false;
        }
        // At 9600 baud, a 45 ms handler gives 45 − 20 − 23.96 ≈ 1.04 ms beyond.
        times.push_back(double(end - start) / 1e6 - DrainMs -
                        lineMs(baud, CharactersUntilComplete));
    }
    form.cmdClose->click();
    *beyond = spread(times);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A non-numeric --rounds gives atoi 0, which is raised to 1.
    int rounds = 20;
    bool xvfb = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--xvfb")
            xvfb = true;
        else if (option == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    PrivateFolder runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    // Constructed either way but started only with --xvfb. Being declared before the application,
    // it outlives it.
    XvfbServer server;
    if (xvfb) {
        std::string error;
        if (!server.start(&error)) {
            std::fprintf(stderr, "bench_readstatus: %s\n", error.c_str());
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The environment must be set before QApplication is constructed, since Qt picks its platform
    // plugin there.
    PrepareProcess(); // as the program starts
    QApplication app(argc, argv);

    SimulatedZarnelThread sim;
    // The lambda runs on the simulator's thread and its value is returned here. An empty path
    // means start or linkAs failed.
    const QString device = sim.call([](SimulatedZarnel &m) {
        m.setWired(true);
        m.setAnswerDelayMs(0);
        return m.start() && m.linkAs(Com) ? m.devicePath() : QString();
    });
    if (device.isEmpty()) {
        std::fprintf(stderr, "bench_readstatus: the simulated Zarnel did not start\n");
        return 1;
    }
    std::printf("Read Status, %d rounds per speed, window in this process on the %s platform; "
                "simulated Zarnel on its own thread, answer delay 0; time beyond the 20 ms "
                "drain and the reply's line time up to its CR (23 characters)\n",
                rounds, qPrintable(QGuiApplication::platformName()));
    for (const int baud : {9600, 115200}) {
        Spread form, raw;
        QString error;
        // For each speed, the baseline runs before the window; the first error ends the program
        // with status 1.
        if (!baseline(device, baud, rounds, &raw, &error) || !window(baud, rounds, &form, &error)) {
            std::fprintf(stderr, "bench_readstatus: %d baud: %s\n", baud, qPrintable(error));
            return 1;
        }
        std::printf("%6d baud (line time %.1f ms)\n", baud, lineMs(baud, CharactersUntilComplete));
        std::printf("  window:   %.2f ms beyond (median), %.2f ms at most\n", form.medianMs,
                    form.maxMs);
        std::printf("  baseline: %.2f ms beyond (median), %.2f ms at most\n", raw.medianMs,
                    raw.maxMs);
    }
    return 0;
}
