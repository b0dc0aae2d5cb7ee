/*
 * Runs a private event loop that the deadline or any signal joined with wakeOn quits, and checks
 * the conditions again after each wake until one holds.
 */
#include "boundedwait.h"

BoundedWait::BoundedWait()
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
}

BoundedWait::End BoundedWait::until(int ms, const std::function<bool()> &done,
                                    const std::function<bool()> &ended, const bool *stop)
{
    m_deadline.start(qMax(ms, 0));
    const auto end = [this](End how) {
        m_deadline.stop();
        return how;
    };
    for (;;) {
        if (stop && *stop)
            return end(End::Interrupted);
        if (ended && ended())
            return end(End::Ended);
        if (done())
            return end(End::Done);
        // The deadline timer is single-shot, so inactive means it fired and needs no stopping.
        if (!m_deadline.isActive())
            return End::TimedOut;
        // A wake through quit() returns 0 and loops back to the checks.
        if (m_loop.exec() < 0)
            return end(End::Interrupted);
    }
}
