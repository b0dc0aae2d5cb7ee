#pragma once

// The form's timer: Enabled and Interval in milliseconds, and a Timer event every interval
// while enabled. Interval 0 delivers no ticks (a zero-time QTimer would fire on every
// event-loop pass); a new Interval applies at once and restarts the count.

#include <QObject>
#include <QTimer>

class VbTimer : public QObject
{
    Q_OBJECT

public:
    explicit VbTimer(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    int interval() const { return m_interval; }
    // A negative interval counts as 0: no ticks.
    void setInterval(int ms);

    // True while ticks are actually being delivered (enabled with a non-zero interval).
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void Timer();

private:
    void apply();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 0;
};
