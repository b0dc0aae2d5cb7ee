/*
 * Builds and checks the link test's frames and cuts a received byte stream back into them. Make
 * and Check share checkText, so a frame passes only if its body gives the same four check
 * characters. LinkFrameReader::take buffers bytes until an end mark comes with a frame's worth
 * buffered, judges the last frame-size bytes, and counts whatever preceded them as damaged frames
 * through spans. finish does the same for what is left.
 */
#include "linkframes.h"

#include <QtGlobal>

namespace {
constexpr char Start = '<';
constexpr char End = '>';
constexpr int SequenceDigits = 6;
constexpr int CheckDigits = 4;
// Filler: letters and digits, never a frame mark.
constexpr char Filler[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int FillerLength = sizeof Filler - 1;
// A stream without frame ends (a wrong speed garbles every mark) is counted and let go
// after this many frames' worth.
constexpr int MaxPendingFrames = 64;

QByteArray checkText(QByteArrayView bytes)
{
    // Example: a checksum of 0xA5 becomes "A5", padded to "00A5".
    return QByteArray::number(qChecksum(bytes), 16).toUpper().rightJustified(CheckDigits, '0');
}
} // namespace

namespace linkframe {

QByteArray Make(quint32 sequence, int size)
{
    // At MinSize a frame has no filler at all.
    size = qBound(MinSize, size, MaxSize);
    QByteArray frame;
    frame.reserve(size);
    frame += Start;
    // Sequence numbers wrap to fit six digits: 1000005 is written as "000005".
    frame += QByteArray::number(sequence % (MaxCount + 1)).rightJustified(SequenceDigits, '0');
    // Filler stops five short of size, leaving room for the check digits and the end mark. For
    // size 32: 7 characters of start mark and digits, 20 of filler, 4 check, 1 end. Its starting
    // letter shifts with the sequence, so neighbouring frames differ.
    for (int i = 0; frame.size() < size - CheckDigits - 1; ++i)
        frame += Filler[(sequence + quint32(i)) % FillerLength];
    frame += checkText(frame);
    frame += End;
    return frame;
}

std::optional<quint32> Check(QByteArrayView frame, int size)
{
    // size is compared before front() and back() are read, and MinSize rules out an empty frame.
    if (frame.size() != size || size < MinSize || frame.front() != Start || frame.back() != End)
        return std::nullopt;
    const QByteArrayView body = frame.first(size - CheckDigits - 1);
    if (frame.sliced(body.size(), CheckDigits) != checkText(body))
        return std::nullopt;
    bool ok = false;
    const quint32 sequence = body.sliced(1, SequenceDigits).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return sequence;
}

} // namespace linkframe

int LinkFrameReader::spans(qsizetype bytes) const
{
    // Rounds to the nearest number of frames, at least one: with a size of 32, 40 bytes count as 1
    // frame and 50 bytes as 2.
    return bytes <= 0 ? 0 : int(qMax<qsizetype>(1, (bytes + m_size / 2) / m_size));
}

LinkFrameReader::Piece LinkFrameReader::take(QByteArrayView bytes)
{
    Piece piece;
    for (const char b : bytes) {
        m_buffer += b;
        // Bytes before the last m_size are counted as the frames they span.
        if (b == End && m_buffer.size() >= m_size) {
            const QByteArrayView frame = QByteArrayView(m_buffer).last(m_size);
            if (const auto sequence = linkframe::Check(frame, m_size))
                piece.intact << *sequence;
            else
                ++piece.damaged;
            piece.damaged += spans(m_buffer.size() - m_size);
            m_buffer.clear();
        } else if (m_buffer.size() >= qsizetype(m_size) * MaxPendingFrames) {
            piece.damaged += MaxPendingFrames;
            m_buffer.clear();
        }
    }
    return piece;
}

int LinkFrameReader::finish()
{
    const int damaged = spans(m_buffer.size());
    m_buffer.clear();
    return damaged;
}
