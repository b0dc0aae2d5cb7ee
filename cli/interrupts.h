#pragma once

// zarnel's name for the signal bridge: Ctrl+C, SIGTERM or SIGHUP ends every wait of a
// command through interrupted(), so that the port closes and no log line is lost.

#include "signalbridge.h"

class Interrupts : public SignalBridge
{
    Q_OBJECT

public:
    explicit Interrupts(QObject *parent = nullptr) : SignalBridge(parent)
    {
        connect(this, &SignalBridge::signalled, this, &Interrupts::interrupted);
    }

signals:
    void interrupted();
};
