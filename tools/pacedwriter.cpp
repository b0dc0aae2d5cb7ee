/*
 * Sends queued chunks one byte per character time, as a serial line at the current speed would:
 * send() and sendAt() queue a chunk and start pacing only when the queue was empty, startChunk()
 * computes the first byte's due time, and onTimer() hands every byte already due to the write
 * function in one call before schedule() arms the deadline timer for the next. m_lineFreeNs
 * carries the last byte's time across chunks, so each later chunk's delay counts from there.
 */
#include "pacedwriter.h"

#include <chrono>

PacedWriter::PacedWriter(std::function<int()> speed, std::function<void(const QByteArray &)> write,
                         QObject *parent)
    : QObject(parent), m_speed(std::move(speed)), m_write(std::move(write)), m_timer(this)
{
    connect(&m_timer, &DeadlineTimer::timeout, this, &PacedWriter::onTimer);
}

qint64 PacedWriter::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 PacedWriter::characterNs() const
{
    const int speed = m_speed ? m_speed() : 0;
    // Ten bits per character; at 9600, 10e9 / 9600 = 1041666 ns, about 1.04 ms a byte. A speed of
    // 0 or less, or no speed function, falls back to 9600.
    return 10 * 1000000000LL / (speed > 0 ? speed : 9600);
}

void PacedWriter::send(const QByteArray &bytes, int delayMs)
{
    if (bytes.isEmpty())
        return;
    // The delay becomes nanoseconds; a negative delay counts as 0.
    m_queue.enqueue({bytes, nowNs(), qint64(qMax(delayMs, 0)) * 1000000, 0});
    // Only a chunk entering an empty queue starts pacing; later ones wait until onTimer() finishes
    // the one ahead.
    if (m_queue.size() == 1)
        startChunk();
}

void PacedWriter::sendAt(const QByteArray &bytes, qint64 notBeforeNs)
{
    if (bytes.isEmpty())
        return;
    m_queue.enqueue({bytes, nowNs(), 0, notBeforeNs});
    if (m_queue.size() == 1)
        startChunk();
}

void PacedWriter::clear()
{
    m_queue.clear();
    m_pos = 0;
    m_timer.stop();
}

void PacedWriter::startChunk()
{
    m_pos = 0;
    if (m_queue.isEmpty())
        return;
    m_nextDueNs = firstDueNs(m_queue.head());
    schedule();
}

qint64 PacedWriter::firstDueNs(const Chunk &chunk) const
{
    // The delay counts from when the line is free: behind earlier chunks, or from queueing.
    return qMax(qMax(chunk.queuedNs, m_lineFreeNs) + chunk.delayNs, chunk.notBeforeNs) +
           characterNs();
}

void PacedWriter::onTimer()
{
    const qint64 now = nowNs();
    // Remembers this hand-over so schedule() keeps the next at least 1 ms later, gathering bytes
    // due within that gap into one write.
    m_handedNs = now;
    QByteArray due;
    while (!m_queue.isEmpty() && m_nextDueNs <= now) {
        Chunk &chunk = m_queue.head();
        due += chunk.bytes.at(m_pos++);
        // The line is free from the moment the byte just handed was due, so the next chunk's delay
        // counts from the end of this one.
        m_lineFreeNs = m_nextDueNs;
        if (m_pos < chunk.bytes.size()) {
            m_nextDueNs += characterNs();
            continue;
        }
        m_queue.dequeue();
        m_pos = 0;
        if (!m_queue.isEmpty())
            m_nextDueNs = firstDueNs(m_queue.head());
    }
    if (!due.isEmpty() && m_write)
        m_write(due);
    schedule();
}

void PacedWriter::schedule()
{
    // An armed timer is left alone; onTimer() runs with it already inactive, so its own call here
    // re-arms it.
    if (m_queue.isEmpty() || m_timer.isActive())
        return;
    constexpr qint64 MinGapNs = 1000000;
    // Before the first hand-over m_handedNs is 0, so the 1 ms gap does not delay the first byte.
    m_timer.startAt(qMax(m_nextDueNs, m_handedNs + MinGapNs));
}
