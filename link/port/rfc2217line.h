#pragma once

// Rfc2217Line: a Line to a modem behind a serial device server (ser2net, for one), named
// rfc2217://HOST:PORT. Telnet over TCP with the COM-PORT option carries the bytes and the
// line settings; the server sets its serial port as a local open would.
//
// Bounded: the connection within ConnectMs, the Telnet answer within NegotiateMs, the
// server's confirmation of the line settings within SettingsMs. DTR and RTS are raised as a
// local open raises them, without waiting for a confirmation (a server in front of a
// pseudo-terminal sends none). Only the host named is contacted, never through a proxy.

#include "line.h"
#include "telnetcodec.h"

#include <QSet>
#include <QTcpSocket>

struct Rfc2217Url
{
    QString host; // without brackets for an IPv6 address
    quint16 port = 0;
    QString error; // set when the name is not a usable URL
};

// The name is meant as a network port: it starts with "rfc2217://" (in any case).
bool IsRfc2217Name(const QString &name);
// rfc2217://HOST:PORT, HOST a name, an IPv4 address or [IPv6], PORT 1 to 65535, nothing
// else (no user, path or query).
Rfc2217Url ParseRfc2217Url(const QString &name);

class Rfc2217Line : public Line
{
    Q_OBJECT

public:
    static constexpr int ConnectMs = 3000;
    static constexpr int NegotiateMs = 2000;
    static constexpr int SettingsMs = 2000;
    // Until the server has taken what was written.
    static constexpr int WriteMs = 2000;

    explicit Rfc2217Line(QObject *parent = nullptr);
    ~Rfc2217Line() override;

    bool open(const QString &name, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString portName() const override { return m_name; }
    QString device() const override;
    qint32 speed() const override { return m_settings.baudRate; }
    QString errorString() const override { return m_error; }
    OpenError openError() const override { return m_openError; }
    bool nameMoved() const override { return false; }

    bool write(const QByteArray &bytes) override;
    QByteArray take() override;
    QString endedMessage() const override;
    // Decodes what the system holds already, without the event loop: for a reader that slept
    // (the window's drain) and reads at once. At most limit bytes from the socket.
    void pullWaiting(qint64 limit);

signals:
    // The server said something: data, an option answer or a reply.
    void heard();

private:
    enum class Step { Done, Failed };
    Step connectToServer();
    Step negotiate();
    Step applySettings();
    Step fail(const QString &what, OpenError kind = OpenError::Failed);
    // Until done(), the connection drops, an interrupt, or ms; the reason for a stop in
    // m_error.
    Step waitFor(const std::function<bool()> &done, int ms, const QString &timedOut);
    void onReadyRead();
    void onGone();

    QTcpSocket m_socket;
    TelnetCodec m_codec;
    Rfc2217Url m_url;
    QString m_name;
    LineSettings m_settings;
    QByteArray m_input;
    QSet<int> m_confirmed; // ComPortCommand
    quint32 m_confirmedBaud = 0;
    bool m_open = false;
    QString m_error;
    OpenError m_openError = OpenError::None;
    QString m_lost;
};
