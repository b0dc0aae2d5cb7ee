#pragma once

// Program-wide pieces shared by the window's handlers: the result of the last
// configuration-mode probe, the blocking delay and the drain.

#include <QString>

class MSComm;

namespace Module1 {

// 1 when the last probe found the modem in configuration mode, else 0.
extern qint16 SetPinOn;

// Blocks the calling (user-interface) thread for ms milliseconds.
void Sleep(quint32 ms);

} // namespace Module1

// Waits ms with Sleep, then reads and returns all received input, to be thrown away.
QString Drain(MSComm &port, quint32 ms);
