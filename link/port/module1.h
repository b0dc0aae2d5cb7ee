#pragma once

// The blocking delay and the drain, shared by everything that talks to the modem.

#include <QString>

class MSComm;

namespace Module1 {

// Blocks the calling (user-interface) thread for ms milliseconds.
void Sleep(quint32 ms);

} // namespace Module1

// Waits ms with Sleep, then reads and returns all received input, to be thrown away.
QString Drain(MSComm &port, quint32 ms);
