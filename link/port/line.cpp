/*
 * Implements the waits that every Line shares. Each wait wakes on arrivals, on the line ending and
 * on interrupt requests, and is handed m_interrupted so that interrupt() can stop it. LineFor()
 * picks the network or serial kind from the name.
 */
#include "line.h"

#include "portlocator.h"
#include "rfc2217line.h"
#include "serialline.h"

#include <QDeadlineTimer>

BoundedWait::End Line::waitFor(const std::function<bool()> &done, int ms)
{
    BoundedWait wait;
    wait.wakeOn(this, &Line::arrived);
    wait.wakeOn(this, &Line::ended);
    wait.wakeOn(this, &Line::interruptRequested);
    // Closing the line also ends the wait early.
    return wait.until(
        ms, done, [this] { return !isOpen(); }, &m_interrupted);
}

BoundedWait::End Line::listen(int quietMs, int maxMs,
                              const std::function<void(const QByteArray &)> &sink)
{
    // A negative maxMs is clamped to 0.
    const QDeadlineTimer longest(qMax(maxMs, 0), Qt::PreciseTimer);
    QByteArray piece;
    for (;;) {
        // Each quiet time starts again with an arrival; the longest listening bounds them all.
        const int ms = int(qMin<qint64>(qMax(quietMs, 0), longest.remainingTime()));
        const BoundedWait::End how = waitFor(
            [&] {
                // Taking inside the condition keeps the bytes in piece for sink() below.
                piece = take();
                return !piece.isEmpty();
            },
            ms);
        if (how != BoundedWait::End::Done)
            return how;
        sink(piece);
        // Checked after sink(), so the last piece is delivered before TimedOut is returned.
        if (longest.hasExpired())
            return BoundedWait::End::TimedOut;
    }
}

bool Line::pause(int ms)
{
    const bool wasOpen = isOpen();
    BoundedWait wait;
    wait.wakeOn(this, &Line::ended);
    wait.wakeOn(this, &Line::interruptRequested);
    // The condition never holds, so only the time running out, an interrupt, or the end of a line
    // that was open at the start can finish it. Only TimedOut means the whole time passed.
    return wait.until(
               ms, [] { return false; }, [&] { return wasOpen && !isOpen(); }, &m_interrupted) ==
           BoundedWait::End::TimedOut;
}

void Line::interrupt()
{
    m_interrupted = true;
    emit interruptRequested();
}

std::unique_ptr<Line> LineFor(const QString &name, QObject *parent)
{
    // A COMn name is also checked through ServerOfPort(), so a port that leads to a server gets a
    // network line.
    if (IsRfc2217Name(name) || IsRfc2217Name(ServerOfPort(name)))
        return std::make_unique<Rfc2217Line>(parent);
    return std::make_unique<SerialLine>(parent);
}
