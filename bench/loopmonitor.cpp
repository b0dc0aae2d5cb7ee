/*
 * Wraps the poll function of GLib's default main context so each pass of the thread's event loop
 * is timed, from one return of poll to the next call. runUntil resets the shared namespace state,
 * points condition and loop at its own objects, and spins a nested QEventLoop. The wrapper checks
 * the condition before each wait and ends that loop once it holds. install must run first, since
 * monitoredPoll calls the saved systemPoll.
 */
#include "loopmonitor.h"

#include "monotonic.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <glib.h>

namespace {

GPollFunc systemPoll = nullptr;
bool measuring = false;
bool discardPass = false;
qint64 lastWakeNs = 0;
LoopMonitor::Result current;
const std::function<bool()> *condition = nullptr;
QEventLoop *loop = nullptr;

gint monitoredPoll(GPollFD *fds, guint count, gint timeoutMs)
{
    const qint64 enter = MonotonicNs();
    if (measuring) {
        // lastWakeNs is 0 until a poll has returned inside this run, so the partial first pass is
        // not counted. Waking at 100 ms and entering at 117 ms gives a 17 ms pass, counted in both
        // over5ms and over16ms.
        if (lastWakeNs > 0 && !discardPass) {
            const qint64 pass = enter - lastWakeNs;
            ++current.passes;
            current.longestNs = qMax(current.longestNs, pass);
            current.over5ms += pass > 5'000'000;
            current.over16ms += pass > 16'000'000;
        }
        if (!current.done && (*condition)()) {
            current.done = true;
            current.doneNs = enter;
            measuring = false;
            // Queued, so quit reaches the loop after this poll returns rather than from inside
            // GLib's poll.
            QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    // A discard covers one pass only, and is cleared before every wait.
    discardPass = false;
    const gint ready = systemPoll(fds, count, timeoutMs);
    lastWakeNs = MonotonicNs();
    return ready;
}

} // namespace

bool LoopMonitor::install()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return false;
    GMainContext *context = g_main_context_default();
    // A non-null systemPoll means the wrapper is already installed; wrapping again would make
    // monitoredPoll call itself.
    if (!systemPoll) {
        systemPoll = g_main_context_get_poll_func(context);
        g_main_context_set_poll_func(context, monitoredPoll);
    }
    return true;
}

void LoopMonitor::discardCurrentPass()
{
    discardPass = true;
}

LoopMonitor::Result LoopMonitor::runUntil(const std::function<bool()> &until, int timeoutMs)
{
    QEventLoop events;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &events, &QEventLoop::quit);
    timeout.start(timeoutMs);

    // When the condition already holds, the result has zero passes and the loop never runs.
    current = Result();
    condition = &until;
    loop = &events;
    lastWakeNs = 0;
    measuring = true;
    if (until()) {
        current.done = true;
        current.doneNs = MonotonicNs();
        measuring = false;
    } else {
        events.exec();
    }
    // Needed on the timeout path, where the wrapper never cleared it.
    measuring = false;
    condition = nullptr;
    loop = nullptr;
    return current;
}
