/*
 * Measures processor time by reading getrusage for the whole process or the calling thread when
 * the timer is made, and again on each elapsedMs(), then subtracting.
 */
#include "processortimer.h"

#include <sys/resource.h>

ProcessorTimer::ProcessorTimer(Scope scope) : m_scope(scope), m_startUs(nowUs()) {}

qint64 ProcessorTimer::elapsedMs() const
{
    return (nowUs() - m_startUs) / 1000;
}

qint64 ProcessorTimer::nowUs() const
{
    rusage usage{};
    getrusage(m_scope == Thread ? RUSAGE_THREAD : RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}
