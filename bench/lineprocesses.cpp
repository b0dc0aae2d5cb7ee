/*
 * Runs the two line-end helpers as QProcess children that speak one line at a time on standard
 * input and output, while their standard error goes to ours. The writer's first line must be
 * "device PATH"; each command then gets a "done START END" line. The reader must print "ready",
 * and when it exits, "result" followed by five numbers. The destructors stop whatever is still
 * running.
 */
#include "lineprocesses.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace {
constexpr int StartTimeoutMs = 10000;
}

PtyWriterProcess::~PtyWriterProcess()
{
    // Nothing to stop if it never started or has already exited.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    // Closing the channel also gives the writer end-of-input if it ignores "quit".
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool PtyWriterProcess::start(const QString &program, int linkCom, const QString &runtimeDir,
                             QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The writer gets the same runtime folder as the program under test, so the COM link it makes
    // is where that program looks.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, {QStringLiteral("--link"), QString::number(linkCom)});
    QByteArray line;
    // A first line of "device /dev/pts/7" gives "/dev/pts/7" after mid(7) and trimmed().
    if (!m_process.waitForStarted(StartTimeoutMs) || !readLine(StartTimeoutMs, &line) ||
        !line.startsWith("device ")) {
        *error = program + QStringLiteral(": did not start: ") + m_process.errorString();
        return false;
    }
    m_device = QString::fromLocal8Bit(line.mid(7).trimmed());
    return true;
}

void PtyWriterProcess::command(const QString &line)
{
    m_process.write(line.toLatin1() + '\n');
    // QProcess writes from the event loop; the caller may be blocked in another wait.
    m_process.waitForBytesWritten(StartTimeoutMs);
}

bool PtyWriterProcess::readLine(int timeoutMs, QByteArray *line)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The loop keeps waiting because data can arrive in pieces short of a newline. Clamping the
    // wait to at least 1 ms means it never becomes -1, which QProcess treats as no timeout.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
    }
    *line = m_process.readLine();
    return true;
}

bool PtyWriterProcess::waitDone(int timeoutMs, qint64 *startNs, qint64 *endNs, QString *error)
{
    QByteArray line;
    if (!readLine(timeoutMs, &line)) {
        *error = QStringLiteral("the writer did not finish within %1 ms").arg(timeoutMs);
        return false;
    }
    const QList<QByteArray> words = line.trimmed().split(' ');
    // For example "done 100 250" gives startNs 100 and endNs 250. Any other shape is reported with
    // the line as received.
    if (words.size() != 3 || words[0] != "done") {
        *error = QStringLiteral("the writer answered: ") + QString::fromLatin1(line.trimmed());
        return false;
    }
    *startNs = words[1].toLongLong();
    *endNs = words[2].toLongLong();
    return true;
}

RawReaderProcess::~RawReaderProcess()
{
    // The reader has no quit command, so it is killed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool RawReaderProcess::start(const QString &program, const QString &device, qint64 bytes,
                             int idleMs, QString *error)
{
    QStringList args{device, QString::number(bytes)};
    // An idleMs of 0 or less leaves out --idle-ms.
    if (idleMs > 0)
        args << QStringLiteral("--idle-ms") << QString::number(idleMs);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            *error = program + QStringLiteral(": not ready: ") + m_process.errorString();
            return false;
        }
    }
    // A first line other than "ready" returns false without setting error.
    return m_process.readLine().trimmed() == "ready";
}

bool RawReaderProcess::waitResult(int timeoutMs, RawReaderResult *result, QString *error)
{
    if (!m_process.waitForFinished(timeoutMs)) {
        *error = QStringLiteral("the baseline reader did not finish within %1 ms").arg(timeoutMs);
        return false;
    }
    // All of standard output is read once the reader has exited. It must be exactly "result bytes
    // lastNs cpuNs reads switches", and the exit code must be 0.
    const QList<QByteArray> words = m_process.readAll().trimmed().split(' ');
    if (words.size() != 6 || words[0] != "result" || m_process.exitCode() != 0) {
        *error =
            QStringLiteral("the baseline reader failed (exit code %1)").arg(m_process.exitCode());
        return false;
    }
    result->bytes = words[1].toLongLong();
    result->lastNs = words[2].toLongLong();
    result->cpuNs = words[3].toLongLong();
    result->reads = words[4].toLongLong();
    result->switches = words[5].toLongLong();
    return true;
}
