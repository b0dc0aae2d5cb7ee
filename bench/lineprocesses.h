#pragma once

// The two ends of the benchmark line as child processes: bench_ptywriter, which owns the
// pseudo-terminal and writes on command, and bench_rawreader, the baseline reader.

#include <QProcess>
#include <QString>

class PtyWriterProcess
{
public:
    PtyWriterProcess() = default;
    ~PtyWriterProcess();
    PtyWriterProcess(const PtyWriterProcess &) = delete;
    PtyWriterProcess &operator=(const PtyWriterProcess &) = delete;

    // Starts the writer with COMlinkCom in runtimeDir/setzarnel/ pointing at its device.
    bool start(const QString &program, int linkCom, const QString &runtimeDir, QString *error);
    QString device() const { return m_device; }

    // "flood BYTES PATTERN" or "pace BYTES RATE PERIOD_US PATTERN"; returns at once.
    void command(const QString &line);
    // The answer to the last command has arrived (read by the event loop or a wait).
    bool answered() { return m_process.canReadLine(); }
    // Waits (bounded) for the answer to the last command; its start and end, monotonic ns.
    bool waitDone(int timeoutMs, qint64 *startNs, qint64 *endNs, QString *error);

private:
    bool readLine(int timeoutMs, QByteArray *line);

    QProcess m_process;
    QString m_device;
};

struct RawReaderResult
{
    qint64 bytes = 0;
    qint64 lastNs = 0;
    qint64 cpuNs = 0;
    qint64 reads = 0;
    qint64 switches = 0;
};

// bench_rawreader on device, started and "ready" before the function returns.
class RawReaderProcess
{
public:
    RawReaderProcess() = default;
    ~RawReaderProcess();
    RawReaderProcess(const RawReaderProcess &) = delete;
    RawReaderProcess &operator=(const RawReaderProcess &) = delete;

    // bytes: how many to wait for; idleMs > 0: only wait that long.
    bool start(const QString &program, const QString &device, qint64 bytes, int idleMs,
               QString *error);
    bool waitResult(int timeoutMs, RawReaderResult *result, QString *error);

private:
    QProcess m_process;
};
