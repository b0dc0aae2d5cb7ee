/*
 * Wraps a monotonic timerfd: startAt() arms it with an absolute time, the event loop's notifier
 * reports it readable when that time arrives, and onReadable() consumes the expiration count and
 * clears isActive() before emitting timeout(), so a slot may re-arm it. When timerfd_create fails
 * no notifier exists and the timer never fires.
 */
#include "deadlinetimer.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
itimerspec at(qint64 ns)
{
    itimerspec due = {};
    due.it_value.tv_sec = time_t(ns / 1000000000);
    due.it_value.tv_nsec = long(ns % 1000000000);
    return due;
}
} // namespace

DeadlineTimer::DeadlineTimer(QObject *parent)
    : QObject(parent), m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeadlineTimer::onReadable);
}

DeadlineTimer::~DeadlineTimer()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void DeadlineTimer::startAt(qint64 dueNs)
{
    m_active = true;
    // An all-zero time would disarm the timer instead.
    const itimerspec due = at(qMax<qint64>(dueNs, 1));
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &due, nullptr);
}

void DeadlineTimer::stop()
{
    m_active = false;
    const itimerspec none = {};
    ::timerfd_settime(m_fd, 0, &none, nullptr);
}

void DeadlineTimer::onReadable()
{
    quint64 expirations = 0;
    // Reading resets the count, so the notifier stops reporting the descriptor readable; a read
    // that fails emits nothing.
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
        return;
    m_active = false;
    emit timeout();
}
