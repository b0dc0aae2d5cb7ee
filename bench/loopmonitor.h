#pragma once

// Watches the event loop of the calling (user-interface) thread from inside: how long each
// pass keeps the loop away from waiting for input. A pass is the span from one return of
// the loop's poll() to its next call; the longest one is the longest stall, the longest a
// click or a key press could wait.
//
// Works with the GLib event dispatcher that Qt uses on Linux desktops (it replaces the poll
// function of GLib's default main context). A condition checked at the end of every pass
// ends a run: the time it first held is the moment the work was done.

#include <QtGlobal>
#include <functional>

class LoopMonitor
{
public:
    // false when the thread's dispatcher is not GLib's: nothing can be measured then.
    static bool install();

    struct Result
    {
        bool done = false;
        qint64 doneNs = 0;    // end of the pass after which the condition first held
        qint64 longestNs = 0; // longest pass
        qint64 passes = 0;
        qint64 over5ms = 0;  // passes longer than 5 ms
        qint64 over16ms = 0; // longer than a frame at 60 Hz
    };

    // Runs the thread's event loop until condition() holds or timeoutMs passes.
    static Result runUntil(const std::function<bool()> &condition, int timeoutMs);
    // Leaves the pass under way out of the figures (work that is not the program's own).
    static void discardCurrentPass();
};
