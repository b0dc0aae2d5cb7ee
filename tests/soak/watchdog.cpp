/*
 * Watches for progress on a thread of its own: beat() stores a report and raises a counter under
 * the mutex, and the thread prints that report and aborts the process once the counter stays
 * unchanged for the whole limit. The destructor sets a stop flag and joins the thread.
 */
#include "watchdog.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(int limitSeconds) : m_limitMs(limitSeconds * 1000)
{
    m_thread.reset(QThread::create([this] { watch(); }));
    m_thread->setObjectName(QStringLiteral("soak watchdog"));
    m_thread->start();
}

Watchdog::~Watchdog()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_changed.wakeAll();
    }
    m_thread->wait();
}

void Watchdog::beat(const QString &report)
{
    QMutexLocker lock(&m_mutex);
    m_report = report;
    ++m_beats;
    m_changed.wakeAll();
}

void Watchdog::watch()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stopping) {
        const quint64 seen = m_beats;
        QDeadlineTimer deadline(m_limitMs);
        // Loops because a wait may wake without a change; only a new beat, the stop flag or the
        // expired deadline ends it.
        while (!m_stopping && m_beats == seen && !deadline.hasExpired())
            m_changed.wait(&m_mutex, deadline);
        if (m_stopping || m_beats != seen)
            continue;
        std::fprintf(stderr, "SOAK HANG: no progress for %d s\n%s\n", m_limitMs / 1000,
                     qPrintable(m_report));
        std::fflush(stderr);
        std::abort();
    }
}
