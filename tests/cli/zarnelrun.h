#pragma once

// Runs the zarnel program as a technician would, and waits for it on the event loop (so
// that an in-process simulated Zarnel keeps answering), bounded.

#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

struct ZarnelRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline ZarnelRun RunZarnel(const QStringList &args, int timeoutMs = 20000)
{
    QProcess process;
    process.setProgram(QStringLiteral(ZARNEL_PATH));
    process.setArguments(args);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    ZarnelRun run;
    run.finished = finished.wait(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
