#pragma once

// Ends the process with a report when the soak stops making progress: a handler that never
// returns would otherwise leave only the test runner's timeout, without the seed or the
// step that hung.

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <memory>

class QThread;

class Watchdog
{
public:
    // Aborts when no beat comes for limitSeconds.
    explicit Watchdog(int limitSeconds);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Progress: what runs now and what to print should it never end.
    void beat(const QString &report);

private:
    void watch();

    const int m_limitMs;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QString m_report;
    quint64 m_beats = 0;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};
