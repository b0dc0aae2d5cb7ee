#pragma once

// SIGINT, SIGTERM and SIGHUP as a Qt signal, delivered by the event loop through a self-pipe,
// so that a wait ends at once, the port closes, no log line is lost and destructors run (a
// simulated modem's COMn link is removed). One bridge at a time: the handlers are
// process-wide.

#include <QObject>

class QSocketNotifier;

class SignalBridge : public QObject
{
    Q_OBJECT

public:
    explicit SignalBridge(QObject *parent = nullptr);
    ~SignalBridge() override;
    // false when the pipe could not be made or another bridge holds the handlers.
    bool isValid() const { return m_notifier != nullptr; }
    // A signal has arrived since the bridge was made.
    bool received() const { return m_received; }

signals:
    // Once for the signals that arrived since the event loop last looked, with the first.
    void signalled(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
};
