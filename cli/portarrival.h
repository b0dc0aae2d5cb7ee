#pragma once

// PortArrival: the production line's rest while its port names no device. Rather than look
// the number up every few hundred milliseconds (a walk over every serial port each time), it
// sleeps until a folder where a port can appear changes: /dev (an adapter plugged in), the
// runtime folder of the COMn links, the pin folder. A slow fallback period catches what no
// folder shows (a link's target appearing elsewhere) and stands in where nothing can be
// watched.

#include <QFileSystemWatcher>
#include <QObject>
#include <functional>

class ZarnelSession;

class PortArrival : public QObject
{
    Q_OBJECT

public:
    // A change is tried once the folders have been quiet this long: a device node's
    // permissions are set just after it appears.
    static constexpr int SettleMs = 100;
    // At most this long between two looks while watching; while nothing can be watched, the
    // rest is pollMs.
    static constexpr int FallbackMs = 10000;

    explicit PortArrival(QObject *parent = nullptr);

    // Until a watched folder changed and settled, the fallback period passed, or the session
    // was interrupted; tick() each second meanwhile (a progress line's clock).
    void wait(ZarnelSession &session, int pollMs, const std::function<void()> &tick);
    bool watching() const { return !m_watcher.directories().isEmpty(); }

private:
    void watchWhatExists();

    QFileSystemWatcher m_watcher;
};
