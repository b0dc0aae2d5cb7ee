#include "vbtimer.h"

VbTimer::VbTimer(QObject *parent) : QObject(parent)
{
    // The auto-send period is what reaches the line: do not let Qt stretch it by 5 %.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VbTimer::Timer);
}

void VbTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    apply();
}

void VbTimer::setInterval(int ms)
{
    m_interval = qMax(ms, 0);
    apply();
}

void VbTimer::apply()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}
