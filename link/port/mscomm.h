#pragma once

// MSComm: the serial-port component of the window, over QSerialPort.
//
// Properties keep the component's names: CommPort, Settings, PortOpen, InBufferCount,
// InputLen, Input, Output. Text and bytes meet here and only here: one character per
// byte (Latin-1), all 256 values.
//
// Failures are explicit: setPortOpen(true) and setOutput() return false and leave a
// description in errorString(). A device that disappears while open is closed and
// reported once through lost().
//
// A CommPort whose COMn file names a serial device server (rfc2217://HOST:PORT) is opened
// through the server (Rfc2217Line), behind the same properties and signals.

#include "linesettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>

struct PortLocation;
class Rfc2217Line;

class MSComm : public QObject
{
    Q_OBJECT

public:
    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    qint16 commPort() const { return m_commPort; }
    void setCommPort(qint16 port) { m_commPort = port; }

    // A device path (/dev/ttyUSB0) to open instead of the one CommPort names; empty to go
    // back to CommPort. Messages then name the device.
    QString devicePath() const { return m_devicePath; }
    void setDevicePath(const QString &path) { m_devicePath = path; }

    QString settings() const { return m_settings; }
    void setSettings(const QString &settings) { m_settings = settings; }

    bool portOpen() const;
    // true opens CommPort with Settings; false closes (and drops pending input).
    [[nodiscard]] bool setPortOpen(bool open);

    // Received, unread characters, including those the event loop has not seen yet
    // (at most 32767, as a 16-bit count). A read takes at most PullLimit bytes from the
    // system at a time; a faster line leaves the rest for the next read.
    qint16 inBufferCount();

    qint16 inputLen() const { return m_inputLen; }
    void setInputLen(qint16 len) { m_inputLen = len; }

    // Returns and removes received characters: all of them with InputLen 0, else at most
    // InputLen. Empty when there are none or the port is closed.
    QString input();
    // The same as bytes, for a line that carries bytes rather than characters.
    QByteArray inputBytes();

    // Most bytes one read fetches from the system: a flood is taken in bounded pieces, so
    // that whoever reads stays responsive.
    static constexpr qint64 PullLimit = 64 * 1024;
    // Input arriving faster than this (about 640,000 baud) is a flood rather than a
    // serial line's pace.
    static constexpr double FastLineBytesPerSecond = 64 * 1024;

    // The last Input found characters arriving at a flood's pace: readers should come back
    // at once rather than wait for more.
    bool fastLine() const { return m_fastLine; }

    // Writes text unchanged and hands every byte to the operating system before it
    // returns (bounded wait). false, with errorString(), when the port is closed or the
    // write fails.
    [[nodiscard]] bool setOutput(const QString &text);
    // The same for bytes.
    [[nodiscard]] bool writeBytes(const QByteArray &bytes);

    // The device that the last open used, e.g. /dev/ttyUSB0.
    QString device() const { return m_device; }

    // A port in use names the program that holds it, where the system tells.
    QString errorString() const { return m_error; }
    // Why the last open failed: DeviceNotFoundError also when no device is named,
    // PermissionError for no access or a port in use; NoError after a successful open.
    QSerialPort::SerialPortError openError() const { return m_openError; }

    // The port underneath, for inspection only (line settings as applied).
    const QSerialPort &serialPort() const { return m_port; }

signals:
    // New characters may be waiting. Not raised while the component pulls input itself;
    // once raised, not again until the next read (InBufferCount or Input). Unless the line
    // is fast, the component also stops listening until then: a steady stream costs one
    // wakeup per read, not one per piece the device delivers.
    void readyRead();
    // The device went away or failed while open; the port is already closed.
    void lost(const QString &description);
    // The port closed, by setPortOpen(false) or after a loss; ends any wait on input.
    void closed();

private:
    [[nodiscard]] bool openNetwork(const QString &url, const LineSettings &settings);
    void closeNetwork();
    void onNetworkArrived();
    void onNetworkEnded();
    void pullFromSystem();
    void holdNotifications();
    void announceTakenInput();
    void releaseNotifications();
    void applyReadLimit();
    void resetReading();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onReadyRead();
    // The device hung up or failed (a pseudo-terminal's other side closed, an adapter pulled).
    bool hungUp() const;
    QString portName() const;
    QString describeOpenFailure(QSerialPort::SerialPortError error,
                                const PortLocation &location) const;

    QSerialPort m_port;
    qint16 m_commPort = 1;
    QString m_settings = QStringLiteral("%1,N,8,1").arg(DefaultPcBaudRate);
    qint16 m_inputLen = 0;
    QString m_device;
    QString m_devicePath;
    QString m_error;
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    bool m_pulling = false;
    bool m_notified = false; // readyRead was raised and nobody has read since
    bool m_held = false;     // Qt stopped listening until the next read
    bool m_fastLine = false;
    QElapsedTimer m_sinceInput; // since the last Input that returned characters
    bool m_opening = false;
    bool m_lost = false; // a fatal error was seen; the close is on its way
    // The line through a serial device server, while one is open or opening.
    std::unique_ptr<Rfc2217Line> m_net;
    QByteArray m_netInput; // taken from the server's line, not yet read
    bool m_netOpening = false;
};
