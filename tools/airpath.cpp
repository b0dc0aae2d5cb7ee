/*
 * Carries bytes across a simulated air path. Packets queue one behind another on the air, and a
 * seeded generator decides whether each is lost or gets one bit flipped. Surviving bytes go out
 * through landed() with the time they arrive, and a tally counts what happened since
 * setConditions().
 */
#include "airpath.h"

#include "pacedwriter.h"

#include <QStringList>

namespace {
qint64 characterNs(int bitsPerSecond)
{
    // Ten bit times per character in nanoseconds: 9600 gives 1041666 ns, and a rate of 0 or less
    // gives 0, meaning no pacing.
    return bitsPerSecond > 0 ? 10 * 1000000000LL / bitsPerSecond : 0;
}

QString percent(double value)
{
    return QString::number(value, 'g', 4) + QStringLiteral(" %");
}
} // namespace

QString AirConditions::toText() const
{
    QStringList parts;
    if (delayMs > 0)
        parts << QStringLiteral("delay %1 ms").arg(delayMs);
    if (rate == RateOfBd)
        parts << QStringLiteral("rate of BD");
    else if (rate > 0)
        parts << QStringLiteral("rate %1 baud").arg(rate);
    if (packetBytes > 0)
        parts << QStringLiteral("packets of at most %1 bytes").arg(packetBytes);
    if (lossPercent > 0)
        parts << QStringLiteral("loss %1").arg(percent(lossPercent));
    if (corruptPercent > 0)
        parts << QStringLiteral("corruption %1").arg(percent(corruptPercent));
    if (parts.isEmpty())
        return QStringLiteral("perfect");
    // The seed is shown only when loss or corruption can draw on it.
    if (lossPercent > 0 || corruptPercent > 0)
        parts << QStringLiteral("seed %1").arg(seed);
    return parts.join(QStringLiteral(", "));
}

AirPath::AirPath(QObject *parent) : QObject(parent) {}

void AirPath::setConditions(const AirConditions &conditions)
{
    m_conditions = conditions;
    // Reseeding makes the same conditions and seed lose and corrupt the same packets again.
    m_random.seed(conditions.seed);
    m_tally = {};
}

void AirPath::carry(const QByteArray &bytes, int airRate, int lineRate)
{
    const qint64 now = PacedWriter::nowNs();
    const qsizetype step = m_conditions.packetBytes > 0 ? m_conditions.packetBytes : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step)
        carryPacket(bytes.mid(at, step), now, airRate, lineRate);
}

void AirPath::carryPacket(const QByteArray &packet, qint64 now, int airRate, int lineRate)
{
    const qint64 airChar = characterNs(airRate);
    // A packet starts once the air is free, but never before now, so packets in a row queue up,
    // each holding the air for airChar times its length.
    const qint64 start = qMax(now, m_airFreeNs);
    m_airFreeNs = start + airChar * packet.size();
    const qint64 land = start + qint64(m_conditions.delayMs) * 1000000;
    // An air slower than the receiver's line lets each byte on to the line only once it has
    // come through.
    const qint64 lineChar = characterNs(lineRate);
    const bool slower = airChar > lineChar;

    // Both draws for every packet, so that one packet's fate never shifts another's.
    ++m_tally.packets;
    const double lossDraw = m_random.generateDouble() * 100;
    const double corruptDraw = m_random.generateDouble() * 100;
    const auto at = qsizetype(m_random.bounded(quint32(packet.size())));
    const auto bit = char(1 << m_random.bounded(8));
    if (lossDraw < m_conditions.lossPercent) {
        ++m_tally.lost;
        return;
    }
    QByteArray bytes = packet;
    if (corruptDraw < m_conditions.corruptPercent) {
        ++m_tally.corrupted;
        bytes[at] = char(bytes.at(at) ^ bit);
    }
    if (!slower) {
        emit landed(bytes, land);
        return;
    }
    // Byte i lands once it has crossed the air, less one line character: with air at 1200 and line
    // at 9600, airChar is 8333333 and lineChar 1041666, so byte 0 lands 7291667 ns after land.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        emit landed(bytes.mid(i, 1), land + (i + 1) * airChar - lineChar);
}
