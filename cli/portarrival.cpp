#include "portarrival.h"

#include "portlocator.h"
#include "zarnelsession.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

PortArrival::PortArrival(QObject *parent) : QObject(parent), m_watcher(this)
{
    // From the start: a change between a failed open and the wait that follows it is then
    // still reported in that wait.
    watchWhatExists();
}

void PortArrival::watchWhatExists()
{
    // The link folder's parent too: the link folder itself may be made later.
    const QStringList folders = {QStringLiteral("/dev"), CommLinkFolder(),
                                 QFileInfo(CommLinkFolder()).path(), CommPinFolder()};
    const QStringList watched = m_watcher.directories();
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && !watched.contains(folder) && QFileInfo(folder).isDir())
            m_watcher.addPath(folder);
    }
}

void PortArrival::wait(ZarnelSession &session, int pollMs, const std::function<void()> &tick)
{
    if (session.interrupted())
        return;
    watchWhatExists();
    QEventLoop wake;
    QTimer settle;
    QTimer fallback;
    settle.setSingleShot(true);
    fallback.setSingleShot(true);
    connect(&settle, &QTimer::timeout, &wake, &QEventLoop::quit);
    connect(&fallback, &QTimer::timeout, &wake, &QEventLoop::quit);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &settle,
            [&settle] { settle.start(SettleMs); });
    connect(&session, &ZarnelSession::interruptRequested, &wake, &QEventLoop::quit);
    QTimer clock;
    connect(&clock, &QTimer::timeout, &wake, tick);
    clock.start(1000);
    fallback.start(watching() ? FallbackMs : pollMs);
    wake.exec();
}
