#include "zarnelscan.h"

#include "linesettings.h"

#include "portlocator.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Opening, closing and thread start-up on a busy machine, beyond the probes' own waits.
constexpr int OverheadMs = 3000;
} // namespace

QList<qint32> ScanOrder(QList<qint32> speeds, qint32 likely)
{
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    if (speeds.isEmpty())
        return speeds;
    qsizetype start = 0;
    for (qsizetype i = 1; i < speeds.size(); ++i) {
        if (qAbs(speeds[i] - likely) < qAbs(speeds[start] - likely))
            start = i;
    }
    QList<qint32> order{speeds[start]};
    for (qsizetype step = 1; order.size() < speeds.size(); ++step) {
        if (start + step < speeds.size())
            order << speeds[start + step];
        if (start - step >= 0)
            order << speeds[start - step];
    }
    return order;
}

ZarnelScan::ZarnelScan(QObject *parent) : QObject(parent) {}

int ZarnelScan::boundMs(const QList<qint32> &speeds)
{
    int ms = OverheadMs;
    for (const qint32 s : speeds)
        ms += ZarnelSession::probeWaitMs(s);
    return ms;
}

void ZarnelScan::interrupt()
{
    m_stop = true;
    emit stopRequested();
}

PortScanResult ZarnelScan::scanPort(const QString &port, const QString &device,
                                    const QList<qint32> &speeds)
{
    // The port's own time, from now: however long the ports before it took.
    return probePort(port, device, speeds, boundMs(speeds));
}

PortScanResult ZarnelScan::probePort(const QString &port, const QString &device,
                                     const QList<qint32> &speeds, int budgetMs)
{
    PortScanResult r;
    r.port = port;
    r.device = device;
    const QDeadlineTimer budget(budgetMs);
    const std::unique_ptr<Line> line = m_makeLine(device);
    ZarnelSession session(*line);
    // Queued: delivered on this thread, inside the session's wait.
    connect(this, &ZarnelScan::stopRequested, &session, &ZarnelSession::interrupt,
            Qt::QueuedConnection);
    for (const qint32 speed : speeds) {
        if (m_stop) {
            r.outcome = ZarnelSession::Outcome::Interrupted;
            return r;
        }
        const int waitMs = ZarnelSession::probeWaitMs(speed);
        // A faster speed later in the order may still fit.
        if (budget.remainingTime() < waitMs)
            continue;
        emit probing(port, speed);
        if (!session.open(device, speed)) {
            // A speed the device refuses is no reason to give up the port.
            if (session.openError() == Line::OpenError::Unsupported)
                continue;
            r.outcome = ZarnelSession::Outcome::PortError;
            r.message = session.errorString();
            return r;
        }
        r.tried << speed;
        const ZarnelSession::Status s = session.readStatus(waitMs);
        session.close();
        r.heard = r.heard || !s.raw.isEmpty();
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
        case ZarnelSession::Outcome::Interrupted:
            r.outcome = s.outcome;
            r.message = s.message;
            return r;
        default:
            if (s.echo && r.echoSpeed == 0)
                r.echoSpeed = speed;
            break;
        }
    }
    return r;
}

QList<PortScanResult> ZarnelScan::run(const QStringList &ports, const QList<qint32> &speeds)
{
    m_stop = false;
    const int total = int(ports.size());
    std::vector<PortScanResult> results(static_cast<size_t>(total));
    // One look at the ports for the whole list: each COMn is found in it.
    const QList<CommPortEntry> known = CommPorts();
    std::vector<std::unique_ptr<QThread>> running(static_cast<size_t>(total));
    int done = 0;
    int active = 0;
    int next = 0;
    QEventLoop wake;

    const auto finish = [&](int i) {
        emit portDone(ports[i], ++done, total);
        if (done == total)
            wake.quit();
    };
    // Starts probes until MaxParallel run, or no port is left; after an interrupt, the ports
    // not yet started end as interrupted.
    std::function<void()> startMore = [&] {
        while (next < total && active < MaxParallel) {
            const int i = next++;
            PortScanResult &slot = results[size_t(i)];
            slot.port = ports[i];
            if (m_stop) {
                slot.outcome = ZarnelSession::Outcome::Interrupted;
                finish(i);
                continue;
            }
            const PortLocation where = LocatePort(ports[i], known);
            if (where.device.isEmpty()) {
                slot.outcome = ZarnelSession::Outcome::PortError;
                slot.message = where.error;
                slot.unknownPort = where.noSuchPort;
                finish(i);
                continue;
            }
            const QString &port = ports[i];
            const QString device = where.device;
            std::unique_ptr<QThread> thread(QThread::create(
                [this, &slot, port, device, speeds] { slot = scanPort(port, device, speeds); }));
            QThread *raw = thread.get();
            connect(
                raw, &QThread::finished, &wake,
                [&, i, raw] {
                    // finished comes just before the thread's very end: wait for that, briefly,
                    // before it goes.
                    raw->wait();
                    running[size_t(i)].reset();
                    --active;
                    finish(i);
                    startMore();
                },
                Qt::QueuedConnection);
            ++active;
            running[size_t(i)] = std::move(thread);
            raw->start();
        }
    };
    const QMetaObject::Connection onStop =
        connect(this, &ZarnelScan::stopRequested, &wake, [&] { startMore(); });
    startMore();
    if (done < total)
        wake.exec();
    disconnect(onStop);
    return QList<PortScanResult>(results.begin(), results.end());
}
