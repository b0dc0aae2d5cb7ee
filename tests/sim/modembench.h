#pragma once

// A simulated Zarnel and the tool's serial port on it, in one thread, for tests of the
// engine. The tool side is MSComm on COMn, as in the window.

#include "mscomm.h"
#include "simulatedzarnel.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <functional>

// Runs the event loop until done() holds, woken by the modems' own events: nothing sleeps
// between checks, so their line timing stays true. false after timeoutMs.
inline bool WaitOn(const QList<SimulatedZarnel *> &modems, const std::function<bool()> &done,
                   int timeoutMs = 3000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(int(qMax<qint64>(deadline.remainingTime(), 0)), &loop,
                           &QEventLoop::quit);
        for (SimulatedZarnel *m : modems) {
            QObject::connect(m, &SimulatedZarnel::sent, &loop, &QEventLoop::quit);
            QObject::connect(m, &SimulatedZarnel::received, &loop, &QEventLoop::quit);
            QObject::connect(m, &SimulatedZarnel::modeChanged, &loop, &QEventLoop::quit);
        }
        loop.exec();
    }
    return true;
}

class ModemBench
{
public:
    SimulatedZarnel modem;
    MSComm tool;

    // Starts the modem (wired or not), links it as COMn and opens the tool's port there.
    // Returns what failed, empty when all is ready.
    QString setUp(int comPort, bool wired, const QString &toolSettings = "9600,N,8,1")
    {
        modem.setWired(wired);
        if (!modem.start() || !modem.linkAs(comPort))
            return modem.errorString();
        tool.setCommPort(qint16(comPort));
        tool.setSettings(toolSettings);
        if (!tool.setPortOpen(true))
            return tool.errorString();
        return QString();
    }

    // What the tool receives until count bytes are there, or timeoutMs passed.
    QByteArray collect(int count, int timeoutMs = 3000)
    {
        QByteArray got;
        WaitOn(
            {&modem},
            [&] {
                got += tool.input().toLatin1();
                return got.size() >= count;
            },
            timeoutMs);
        return got;
    }

    QByteArray exchange(const QByteArray &command, int count)
    {
        if (!tool.setOutput(QString::fromLatin1(command)))
            return QByteArray();
        return collect(count);
    }
};
