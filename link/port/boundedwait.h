#pragma once

// BoundedWait: the one way the link waits on its own thread. The event loop runs until a
// condition holds, woken only by the signals named and by a deadline; nothing polls. Every
// check comes before the deadline's, so what arrived with the deadline still counts.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

class BoundedWait
{
public:
    enum class End { Done, TimedOut, Ended, Interrupted };

    BoundedWait();

    // Each emission makes the wait look at its conditions again.
    template <typename Sender, typename Signal> void wakeOn(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, &QEventLoop::quit);
    }

    // At most ms (none below 0). In this order: *stop set is Interrupted, ended() is Ended,
    // done() is Done, the deadline passed is TimedOut. ended and stop may be left out. An
    // application that is exiting (QCoreApplication::exit) runs no event loop any more: the
    // wait ends as Interrupted rather than spin until its deadline.
    End until(int ms, const std::function<bool()> &done, const std::function<bool()> &ended = {},
              const bool *stop = nullptr);

private:
    QEventLoop m_loop;
    QTimer m_deadline;
};
