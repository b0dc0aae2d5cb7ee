#pragma once

// The frames of the link test, printable characters only, so that neither a modem nor a
// terminal at the far end ever meets a control character it might act on:
//
//   "<"  sequence number (6 decimal digits)  filler  CRC-16 of all before it (4 hex)  ">"
//
// LinkFrameReader cuts what arrives into frames of the size sent: at a ">" once a whole
// frame's worth is in, so that a ">" that corruption made mid-frame cuts nothing, and a
// corrupted end joins its frame to the next one, which is then counted as the frames it
// spans.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace linkframe {
inline constexpr int MinSize = 12; // "<", 6 digits, 4 hex digits, ">"
inline constexpr int MaxSize = 1024;
inline constexpr int MaxCount = 999999;

QByteArray Make(quint32 sequence, int size);
// The sequence number of an intact frame of this size; nothing for anything else.
std::optional<quint32> Check(QByteArrayView frame, int size);
} // namespace linkframe

class LinkFrameReader
{
public:
    struct Piece
    {
        QList<quint32> intact; // sequence numbers, in the order they arrived
        int damaged = 0;       // frames that arrived, but not intact
    };

    explicit LinkFrameReader(int frameSize) : m_size(frameSize) {}

    Piece take(QByteArrayView bytes);
    // The damaged frames that what is left at the end spans (at least one when any is left).
    int finish();
    qsizetype pending() const { return m_buffer.size(); }

private:
    int spans(qsizetype bytes) const;

    int m_size;
    QByteArray m_buffer;
};
