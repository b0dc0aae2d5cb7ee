#pragma once

// One direction of a link test: which frames left when, what came back of them, and the
// figures a technician judges a link by.
//
// A frame's latency runs from when its first bit is due on the sending line to when its
// last byte has been read at the far end. Throughput is the rate at which intact frames
// arrived: the bytes of all but the first over the time from the first one's arrival to the
// last one's, so that the link's delay, paid once, does not count against its rate.

#include "linkframes.h"

#include <QList>
#include <QSet>

class LinkTally
{
public:
    LinkTally(int frameSize, qint32 baud);

    void noteSent(quint32 sequence, qint64 startNs);
    void noteArrival(QByteArrayView bytes, qint64 atNs);
    // Counts what is left half-read as damaged; call once, when no more will come.
    void finish();

    int frameSize() const { return m_size; }
    qint32 baud() const { return m_baud; }
    int sent() const { return int(m_startNs.size()); }
    int delivered() const { return m_delivered; }
    int corrupted() const { return m_corrupted; }
    int lost() const { return qMax(0, sent() - m_delivered - m_corrupted); }
    int duplicated() const { return m_duplicated; }
    int outOfOrder() const { return m_outOfOrder; }
    // Bytes that arrived and made no intact frame yet.
    qsizetype pendingBytes() const { return m_reader.pending(); }
    // Every frame sent has arrived, intact or not.
    bool accountedFor() const { return m_delivered + m_corrupted >= sent(); }
    qint64 lastArrivalNs() const { return m_lastArrivalNs; }
    bool anyArrived() const { return m_lastArrivalNs != 0; }

    // A latency needs one intact frame, a rate two that arrived at different times; without
    // them the figures below are 0 and mean nothing.
    bool hasLatency() const { return !m_latencyNs.isEmpty(); }
    bool hasThroughput() const { return m_delivered >= 2 && m_lastIntactNs > m_firstIntactNs; }

    // Milliseconds; 0 when nothing was delivered.
    double latencyMedianMs() const { return percentileMs(50); }
    double latency95Ms() const { return percentileMs(95); }
    double latencyMaxMs() const { return percentileMs(100); }
    double bytesPerSecond() const;
    // Of the line rate at the port's speed: 10 bits per character (start, 8 data, stop).
    double lineShare() const;
    // The time a frame takes on the line at the port's speed.
    static qint64 frameLineNs(int frameSize, qint32 baud);

private:
    double percentileMs(int percent) const;

    int m_size;
    qint32 m_baud;
    LinkFrameReader m_reader;
    QList<qint64> m_startNs; // by sequence number
    QSet<quint32> m_seen;    // intact arrivals
    QList<qint64> m_latencyNs;
    quint32 m_highest = 0;
    int m_delivered = 0;
    int m_corrupted = 0;
    int m_duplicated = 0;
    int m_outOfOrder = 0;
    qint64 m_lastArrivalNs = 0;
    qint64 m_firstIntactNs = 0;
    qint64 m_lastIntactNs = 0;
};
