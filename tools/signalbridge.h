#pragma once

// SIGINT, SIGTERM and SIGHUP as a Qt signal, delivered by the event loop (self-pipe), so that
// the program ends normally and its destructors remove the COMn link.

#include <QObject>

class QSocketNotifier;

class SignalBridge : public QObject
{
    Q_OBJECT

public:
    explicit SignalBridge(QObject *parent = nullptr);
    ~SignalBridge() override;
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void signalled(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
