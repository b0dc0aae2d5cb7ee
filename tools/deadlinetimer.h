#pragma once

// DeadlineTimer: fires once at a moment of the monotonic clock (PacedWriter::nowNs()),
// to the microsecond: a timerfd watched by the event loop, where a QTimer would round to
// whole milliseconds and leave every paced byte up to a millisecond late.

#include <QObject>

class QSocketNotifier;

class DeadlineTimer : public QObject
{
    Q_OBJECT

public:
    explicit DeadlineTimer(QObject *parent = nullptr);
    ~DeadlineTimer() override;

    // Fires at dueNs, or at once when that has passed. Replaces any earlier deadline.
    void startAt(qint64 dueNs);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    void onReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};
