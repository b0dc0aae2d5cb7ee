#pragma once

// AirPath: the radio path into one simulated Zarnel. What the sending modem took from its
// tool in one piece goes on the air in packets (of at most packetBytes, when set); each may
// be lost or corrupted by chance, arrives after the air delay, and leaves the air no faster
// than the air rate: a packet starts on the air when the one before has left it. Chance is
// drawn from a seeded generator, so a run is repeatable and tally() is the truth that a link
// test's counts are checked against.

#include <QByteArray>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

struct AirConditions
{
    static constexpr int RateOfBd = -1; // the rate that the modems' BD selects

    int delayMs = 0;
    int rate = 0; // bits per second on the air; 0: no limit; RateOfBd
    double lossPercent = 0;
    double corruptPercent = 0;
    quint32 seed = 1;
    int packetBytes = 0; // largest packet; 0: each piece from the tool is one packet

    // "delay 20 ms, rate of BD, loss 5 %, corruption 2 %, seed 7", or "perfect".
    QString toText() const;
};

struct AirTally
{
    int packets = 0;   // heard, whatever became of them
    int lost = 0;      // dropped on the air
    int corrupted = 0; // delivered with one bit flipped
};

class AirPath : public QObject
{
    Q_OBJECT

public:
    explicit AirPath(QObject *parent = nullptr);

    // Restarts chance from the seed and the tally from zero.
    void setConditions(const AirConditions &conditions);
    AirConditions conditions() const { return m_conditions; }

    // Data heard now. airRate: the air's bits per second (0: no limit); lineRate: the speed
    // the receiving modem hands it on at, so that its last byte is not handed on before it
    // has come through a slower air. Every packet that survives comes out of landed() at
    // once, with the time it may start towards the tool.
    void carry(const QByteArray &bytes, int airRate, int lineRate);
    AirTally tally() const { return m_tally; }

signals:
    void landed(const QByteArray &packet, qint64 startNs);

private:
    void carryPacket(const QByteArray &packet, qint64 now, int airRate, int lineRate);

    AirConditions m_conditions;
    AirTally m_tally;
    QRandomGenerator m_random;
    qint64 m_airFreeNs = 0;
};
