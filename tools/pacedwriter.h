#pragma once

// Sends bytes at the line rate: each character takes 10 bit times (start bit, 8 data bits,
// stop bit) at the speed that the line reports when the character starts. Bytes are handed
// to the line when their last bit is due, to the microsecond, so a reader sees them arrive
// one by one; at most once a millisecond, though, so that a fast line wakes nobody more often
// than that (from 19200 baud on, a few bytes leave together). After a stall of the event loop
// the overdue ones leave together and the average rate holds.

#include "deadlinetimer.h"

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <functional>

class PacedWriter : public QObject
{
    Q_OBJECT

public:
    // speed: bits per second now; write: hands due bytes to the line.
    PacedWriter(std::function<int()> speed, std::function<void(const QByteArray &)> write,
                QObject *parent = nullptr);

    // Queues bytes to start delayMs after everything queued before has left the line (or
    // after now, when the line is idle).
    void send(const QByteArray &bytes, int delayMs = 0);
    // Queues bytes whose first character starts no earlier than notBeforeNs (nowNs() clock)
    // nor before everything queued before has left the line.
    void sendAt(const QByteArray &bytes, qint64 notBeforeNs);
    // Drops everything not yet sent.
    void clear();
    bool isIdle() const { return m_queue.isEmpty(); }

    // Monotonic clock in nanoseconds, the one that the byte log uses too.
    static qint64 nowNs();

private:
    struct Chunk
    {
        QByteArray bytes;
        qint64 queuedNs;
        qint64 delayNs;
        qint64 notBeforeNs;
    };

    void startChunk();
    qint64 firstDueNs(const Chunk &chunk) const;
    void onTimer();
    void schedule();
    qint64 characterNs() const;

    std::function<int()> m_speed;
    std::function<void(const QByteArray &)> m_write;
    QQueue<Chunk> m_queue;
    qsizetype m_pos = 0;     // next byte of the front chunk
    qint64 m_nextDueNs = 0;  // when that byte's last bit is on the line
    qint64 m_lineFreeNs = 0; // when the last byte sent has left
    qint64 m_handedNs = 0;   // when bytes were last handed to the line
    DeadlineTimer m_timer;
};
