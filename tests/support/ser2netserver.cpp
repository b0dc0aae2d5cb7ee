#include "ser2netserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {
// Whether a socket listens on 127.0.0.1:port, from the kernel's table.
bool listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // local address 0100007F:PORT, state 0A (listen)
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f.at(1) == local && f.at(3) == "0A")
            return true;
    }
    return false;
}
} // namespace

Ser2netServer::~Ser2netServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString Ser2netServer::program()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

quint16 Ser2netServer::freePort()
{
    // Listening on port 0 lets the system pick an unused port, which the probe gives up again on
    // return; 0 comes back when listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool Ser2netServer::start(const QStringList &devices)
{
    if (program().isEmpty()) {
        m_error = QStringLiteral("ser2net is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    QByteArray config;
    for (const QString &device : devices) {
        const quint16 port = freePort();
        m_ports << port;
        config += QStringLiteral("connection: &port%1\n"
                                 "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                 "  connector: serialdev,%2,9600n81,local\n")
                      .arg(port)
                      .arg(device)
                      .toUtf8();
    }
    const QString path = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(path);
    // A short write fails as well as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Flushes the configuration to disk before ser2net starts and reads it.
    file.close();
    m_process.setProgram(program());
    // -n: in the foreground; -d: no syslog, messages on standard error.
    m_process.setArguments(
        {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), path});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    const auto ready = [&] { return std::all_of(m_ports.cbegin(), m_ports.cend(), listening); };
    // Polls every 20 ms, processing events through qWait, and stops early if ser2net exits.
    while (!ready() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QTest::qWait(20);
    if (!ready()) {
        m_error = QStringLiteral("ser2net did not listen within 5 s");
        return false;
    }
    return true;
}

QString Ser2netServer::url(int i) const
{
    // An index out of range gives port 0 through value().
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_ports.value(i));
}

void Ser2netServer::kill()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}
