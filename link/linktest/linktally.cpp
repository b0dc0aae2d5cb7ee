/*
 * Tallies one direction of a link test. noteSent records each frame's start time by sequence
 * number; noteArrival runs bytes through the LinkFrameReader and sorts each intact sequence number
 * into delivered, duplicated, out of order or foreign, keeping latencies. finish adds what the
 * reader still holds as corrupted. The figures are computed from these counts when asked for.
 */
#include "linktally.h"

#include <algorithm>
#include <cmath>

LinkTally::LinkTally(int frameSize, qint32 baud)
    : m_size(frameSize), m_baud(baud), m_reader(frameSize)
{
}

qint64 LinkTally::frameLineNs(int frameSize, qint32 baud)
{
    // Example: 32 bytes at 9600 baud are 320 bits, 33,333,333 ns. qMax keeps a baud of 0 from
    // dividing by zero.
    return qint64(frameSize) * 10 * 1000000000LL / qMax(baud, 1);
}

void LinkTally::noteSent(quint32 sequence, qint64 startNs)
{
    // Only the next number in order is recorded, so an index into m_startNs is always a sequence
    // number; a repeated or skipped one is ignored.
    if (sequence == quint32(m_startNs.size()))
        m_startNs << startNs;
}

void LinkTally::noteArrival(QByteArrayView bytes, qint64 atNs)
{
    if (bytes.isEmpty())
        return;
    m_lastArrivalNs = atNs;
    const LinkFrameReader::Piece piece = m_reader.take(bytes);
    m_corrupted += piece.damaged;
    for (const quint32 sequence : piece.intact) {
        if (sequence >= quint32(m_startNs.size())) {
            // Not one of ours (an earlier run's, still on its way): no intact frame of this run.
            ++m_corrupted;
            continue;
        }
        if (m_seen.contains(sequence)) {
            ++m_duplicated;
            continue;
        }
        m_seen.insert(sequence);
        // Out of order means below the highest number delivered so far.
        if (m_delivered > 0 && sequence < m_highest)
            ++m_outOfOrder;
        m_highest = qMax(m_highest, sequence);
        ++m_delivered;
        m_latencyNs << atNs - m_startNs.at(sequence);
        if (m_delivered == 1)
            m_firstIntactNs = atNs;
        m_lastIntactNs = atNs;
    }
}

void LinkTally::finish()
{
    m_corrupted += m_reader.finish();
}

double LinkTally::percentileMs(int percent) const
{
    if (m_latencyNs.isEmpty())
        return 0;
    QList<qint64> sorted = m_latencyNs;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    double ns = 0;
    if (percent == 50) {
        // With an even count the median averages the middle two: 10, 20, 30, 40 ms give 25 ms.
        ns = n % 2 ? double(sorted.at(n / 2))
                   : (double(sorted.at(n / 2 - 1)) + double(sorted.at(n / 2))) / 2;
    } else {
        // Nearest rank: the smallest value that percent of the frames do not exceed.
        const auto rank = qsizetype(std::ceil(double(percent) / 100 * double(n)));
        // Example: 95 percent of 20 frames is rank 19, the 19th smallest; 100 percent is the
        // largest.
        ns = double(sorted.at(qBound<qsizetype>(1, rank, n) - 1));
    }
    return ns / 1e6;
}

double LinkTally::bytesPerSecond() const
{
    if (!hasThroughput())
        return 0;
    // Example: 11 frames of 32 bytes, the first and last 1 s apart, give 10 × 32 = 320 bytes per
    // second.
    return double(m_delivered - 1) * m_size * 1e9 / double(m_lastIntactNs - m_firstIntactNs);
}

double LinkTally::lineShare() const
{
    // At 9600 baud the line carries 960 bytes per second, so 320 bytes per second is a share of
    // one third.
    return bytesPerSecond() / (double(qMax(m_baud, 1)) / 10);
}
