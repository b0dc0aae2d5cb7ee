/*
 * Provides the blocking pause and the discard of received modem input that modem code shares.
 */
#include "module1.h"

#include "mscomm.h"

#include <QThread>

namespace Module1 {

void Sleep(quint32 ms)
{
    QThread::msleep(ms);
}

} // namespace Module1

QString Drain(MSComm &port, quint32 ms)
{
    Module1::Sleep(ms);
    return port.input();
}
