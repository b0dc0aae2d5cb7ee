/*
 * Looks for a Zarnel on a list of ports by sending the status query at one speed after another,
 * with each port probed on its own thread. run turns each name into a device on the caller's
 * thread, starts one thread per port that runs scanPort, and waits in a local event loop until
 * every thread has finished or the BoundMs deadline passes. scanPort stops at the first speed that
 * gives a status reply, or at a port error. Otherwise it keeps the last bad reply and the first
 * speed whose query came back as an echo. m_stop is shared by run and the threads: once run stops
 * waiting, it makes each scanPort return Interrupted before its next speed.
 */
#include "zarnelscan.h"

#include "portlocator.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
// The speed a scan tries first. When two speeds are equally far from it, the lower one is tried
// first.
constexpr qint32 LikelySpeed = 9600;
// Opening, closing and thread start-up on a busy machine, beyond the probes' own waits.
constexpr int OverheadMs = 3000;

// The device a port name names, found on the caller's thread: COMn through the locator.
QString deviceOf(const QString &port, QString *error)
{
    // A name without the COM prefix is used as a device path as it stands. The prefix test ignores
    // case, so "com3" still goes through the locator.
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return port;
    const PortNumber number = PortNumberFrom(port);
    // An unreadable number gives an empty device, and run reports an empty device as PortError
    // with this error.
    if (!number.number) {
        *error = number.error;
        return QString();
    }
    const PortLocation where = LocateCommPort(*number.number);
    *error = where.error;
    return where.device;
}
} // namespace

QList<qint32> ScanOrder(QList<qint32> speeds)
{
    std::sort(speeds.begin(), speeds.end());
    // unique only removes neighbours, so the sort has to come first. For example, {9600, 9600,
    // 4800} becomes {4800, 9600}.
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    if (speeds.isEmpty())
        return speeds;
    qsizetype start = 0;
    for (qsizetype i = 1; i < speeds.size(); ++i) {
        // The strict comparison keeps the earlier, lower speed on a tie. With 4800 and 14400, both
        // 4800 away from 9600, 4800 wins.
        if (qAbs(speeds[i] - LikelySpeed) < qAbs(speeds[start] - LikelySpeed))
            start = i;
    }
    QList<qint32> order{speeds[start]};
    // Takes speeds alternately from above and below the start; once one side runs out, only the
    // other side adds. For example, sorted {2400, 4800, 9600, 19200, 115200} gives 9600, 19200,
    // 4800, 115200, 2400.
    for (qsizetype step = 1; order.size() < speeds.size(); ++step) {
        if (start + step < speeds.size())
            order << speeds[start + step];
        if (start - step >= 0)
            order << speeds[start - step];
    }
    return order;
}

ZarnelScan::ZarnelScan(QObject *parent) : QObject(parent) {}

// Each port tries its speeds one after another while ports run in parallel, so one port's total
// probe time plus the overhead bounds the whole scan.
int ZarnelScan::BoundMs(const QList<qint32> &speeds)
{
    int ms = OverheadMs;
    for (const qint32 s : speeds)
        ms += ZarnelSession::ProbeWaitMs(s);
    return ms;
}

PortScanResult ZarnelScan::scanPort(const QString &port, const QString &device,
                                    const QList<qint32> &speeds)
{
    PortScanResult r;
    r.port = port;
    r.device = device;
    // One session serves every speed of this port; it is opened before each probe and closed after
    // it.
    ZarnelSession session;
    for (const qint32 speed : speeds) {
        // Checked only between speeds: a probe already under way runs until its own wait ends.
        if (m_stop) {
            r.outcome = ZarnelSession::Outcome::Interrupted;
            return r;
        }
        emit probing(port, speed);
        if (!session.open(device, speed)) {
            // A speed the device refuses is no reason to give up the port.
            if (session.openError() == QSerialPort::UnsupportedOperationError)
                continue;
            r.outcome = ZarnelSession::Outcome::PortError;
            r.message = session.errorString();
            return r;
        }
        // Only speeds that actually opened are recorded.
        r.tried << speed;
        const ZarnelSession::Status s = session.readStatus(ZarnelSession::ProbeWaitMs(speed));
        // Closed before the outcome is examined, so the port is free again on every path out of
        // the loop.
        session.close();
        switch (s.outcome) {
        case ZarnelSession::Outcome::Ok:
            r.outcome = s.outcome;
            r.speed = speed;
            r.status = s;
            return r;
        case ZarnelSession::Outcome::BadReply:
            // Something answered at this speed, but not with a status reply; a speed later
            // in the order may still do.
            r.outcome = s.outcome;
            r.message = s.message;
            break;
        case ZarnelSession::Outcome::PortError:
            r.outcome = s.outcome;
            r.message = s.message;
            return r;
        // NoAnswer and any other outcome move on to the next speed. Only the first speed whose
        // query came back as an echo is kept.
        default:
            if (s.echo && r.echoSpeed == 0)
                r.echoSpeed = speed;
            break;
        }
    }
    // Every speed was tried without a status reply. The outcome is the last BadReply, or whatever
    // PortScanResult starts with.
    return r;
}

QList<PortScanResult> ZarnelScan::run(const QStringList &ports, const QList<qint32> &speeds)
{
    // Cleared so that a stop left over from an earlier run does not end this one.
    m_stop = false;
    // Sized before any thread starts, so the slot pointers handed to the threads stay valid while
    // they write.
    std::vector<PortScanResult> results(size_t(ports.size()));
    std::vector<std::unique_ptr<QThread>> threads;
    int done = 0;
    const int total = int(ports.size());
    QEventLoop wake;
    for (int i = 0; i < total; ++i) {
        const QString port = ports[i];
        QString error;
        const QString device = deviceOf(port, &error);
        // A name that resolves to no device counts as done at once and starts no thread.
        if (device.isEmpty()) {
            results[size_t(i)].port = port;
            results[size_t(i)].outcome = ZarnelSession::Outcome::PortError;
            results[size_t(i)].message = error;
            emit portDone(port, ++done, total);
            continue;
        }
        PortScanResult *slot = &results[size_t(i)];
        // Each thread writes only its own slot, so the results need no lock.
        std::unique_ptr<QThread> thread(QThread::create(
            [this, slot, port, device, speeds] { *slot = scanPort(port, device, speeds); }));
        // With wake as the context, a finish on another thread is queued to run's thread. done is
        // therefore counted only there, inside wake.exec().
        connect(thread.get(), &QThread::finished, &wake, [this, port, &done, total, &wake] {
            emit portDone(port, ++done, total);
            if (done == total)
                wake.quit();
        });
        thread->start();
        threads.push_back(std::move(thread));
    }
    // If every port failed to resolve, there is nothing to wait for.
    if (done < total) {
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &wake, &QEventLoop::quit);
        deadline.start(BoundMs(speeds));
        wake.exec();
    }
    // Past the bound (or done): every probe under way ends within its own wait.
    m_stop = true;
    for (const auto &thread : threads)
        thread->wait(OverheadMs);
    // Results come back in the order of the given ports, not in the order they finished.
    return QList<PortScanResult>(results.begin(), results.end());
}
