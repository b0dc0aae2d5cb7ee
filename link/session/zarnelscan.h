#pragma once

// ZarnelScan: where does a modem in configuration mode answer? Every port at every speed,
// the ports in parallel (a thread and a session each, at most MaxParallel at once, so that a
// long list does not starve the probes), the speeds one after the other from the most likely
// outward. A port that cannot be opened is reported as such and the scan goes on with the
// others.

#include "linesettings.h"
#include "zarnelsession.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

struct PortScanResult
{
    QString port;   // as asked: "COM3" or a device path
    QString device; // what it names
    ZarnelSession::Outcome outcome = ZarnelSession::Outcome::NoAnswer; // Ok: a modem answered
    qint32 speed = 0;                                                  // where it answered
    ZarnelSession::Status status;
    QList<qint32> tried;      // speeds probed, in order
    QString message;          // the port error, or the last reply that was not a status reply
    bool unknownPort = false; // a COMn that names nothing
    qint32 echoSpeed = 0;     // the first speed at which the query came back: data passes through
    bool heard = false;       // something came back at some speed: a reply, noise or the echo
};

// The speeds from the most likely outward: likely (or the one nearest to it) first, then
// alternately the next faster and the next slower.
QList<qint32> ScanOrder(QList<qint32> speeds, qint32 likely = DefaultPcBaudRate);

class ZarnelScan : public QObject
{
    Q_OBJECT

public:
    explicit ZarnelScan(QObject *parent = nullptr);

    // Results in the order of ports; speeds are probed in the order given.
    QList<PortScanResult> run(const QStringList &ports, const QList<qint32> &speeds);

    // One port at these speeds, in the order given, on the calling thread: for a program that
    // holds the port itself and has closed it meanwhile. A speed whose probe no longer fits
    // in budgetMs (opening included) is passed over.
    PortScanResult probePort(const QString &port, const QString &device,
                             const QList<qint32> &speeds, int budgetMs);

    // The longest a scan of these speeds can take on one port, opening included, counted
    // from when that port's probes start.
    static int boundMs(const QList<qint32> &speeds);

    // Ports probed at once.
    static constexpr int MaxParallel = 16;

    // The line each port's probes use, made on the probe's own thread; by default the kind
    // that the name opens (LineFor).
    using LineMaker = std::function<std::unique_ptr<Line>(const QString &device)>;
    void setLineMaker(LineMaker maker) { m_makeLine = std::move(maker); }

public slots:
    // Ends the probes under way at once, and starts no other; from the thread that runs it.
    void interrupt();

signals:
    // To the probes' sessions, on their own threads.
    void stopRequested();
    // Progress, delivered on the thread that called run().
    void probing(const QString &port, int speed);
    void portDone(const QString &port, int done, int total);

private:
    PortScanResult scanPort(const QString &port, const QString &device,
                            const QList<qint32> &speeds);

    std::atomic<bool> m_stop{false};
    LineMaker m_makeLine = [](const QString &device) { return LineFor(device); };
};
