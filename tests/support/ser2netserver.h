#pragma once

// A real ser2net on 127.0.0.1, for lines through a serial device server: one RFC 2217 port
// in front of each device given, on free ports. It runs in the foreground as a child of the
// test, and goes when the fixture does.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class Ser2netServer
{
public:
    Ser2netServer() = default;
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer &) = delete;
    Ser2netServer &operator=(const Ser2netServer &) = delete;

    // Found on PATH or in /usr/sbin; empty when ser2net is not installed.
    static QString program();

    // Until every port listens (bounded); false with error().
    bool start(const QStringList &devices);
    // rfc2217://127.0.0.1:PORT of the i-th device.
    QString url(int i = 0) const;
    // Gone at once, as a server that loses power.
    void kill();
    QString error() const { return m_error; }

    // A port on 127.0.0.1 that nothing listens on at the moment.
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QList<quint16> m_ports;
    QString m_error;
};
