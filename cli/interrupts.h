#pragma once

// Ctrl+C (SIGINT), SIGTERM and SIGHUP as a Qt signal, delivered by the event loop through a
// self-pipe, so that a wait ends, the port closes and no log line is lost.

#include <QObject>

class QSocketNotifier;

class Interrupts : public QObject
{
    Q_OBJECT

public:
    explicit Interrupts(QObject *parent = nullptr);
    ~Interrupts() override;
    bool received() const { return m_received; }

signals:
    void interrupted();

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
};
