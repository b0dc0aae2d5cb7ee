#include "pacedwriter.h"

#include <chrono>

PacedWriter::PacedWriter(std::function<int()> speed, std::function<void(const QByteArray &)> write,
                         QObject *parent)
    : QObject(parent), m_speed(std::move(speed)), m_write(std::move(write)), m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PacedWriter::onTimer);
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
    return 10 * 1000000000LL / (speed > 0 ? speed : 9600);
}

void PacedWriter::send(const QByteArray &bytes, int delayMs)
{
    if (bytes.isEmpty())
        return;
    m_queue.enqueue({bytes, nowNs(), qint64(qMax(delayMs, 0)) * 1000000});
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
    schedule(nowNs());
}

qint64 PacedWriter::firstDueNs(const Chunk &chunk) const
{
    // The delay counts from when the line is free: behind earlier chunks, or from queueing.
    return qMax(chunk.queuedNs, m_lineFreeNs) + chunk.delayNs + characterNs();
}

void PacedWriter::onTimer()
{
    const qint64 now = nowNs();
    QByteArray due;
    while (!m_queue.isEmpty() && m_nextDueNs <= now) {
        Chunk &chunk = m_queue.head();
        due += chunk.bytes.at(m_pos++);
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
    schedule(nowNs());
}

void PacedWriter::schedule(qint64 now)
{
    if (m_queue.isEmpty() || m_timer.isActive())
        return;
    const qint64 waitNs = m_nextDueNs - now;
    m_timer.start(waitNs <= 0 ? 0 : int((waitNs + 999999) / 1000000));
}
