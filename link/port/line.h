#pragma once

// Line: a byte line to a modem, whatever carries it. Callers hold a Line; SerialLine is the
// serial port, and a line over the network sits beside it without their knowing.
//
// Bytes only: what is written is sent unchanged, what arrives is taken as it came. Every
// wait is bounded and event-driven; interrupt() ends the current one, and every later wait
// and write of the line then refuses at once.

#include "boundedwait.h"
#include "linesettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Line : public QObject
{
    Q_OBJECT

public:
    enum class OpenError {
        None,
        NotFound,    // the name names no device, or the device is gone
        NoAccess,    // no permission, or another program holds it
        Unsupported, // the device refuses the settings
        Failed,      // anything else
    };

    using QObject::QObject;

    // "COM3" as the window numbers ports, or a device path. false with errorString() (what
    // to do included) and openError().
    virtual bool open(const QString &name, const LineSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The name as opened ("COM3", or the path), and the device it reached.
    virtual QString portName() const = 0;
    virtual QString device() const = 0;
    virtual qint32 speed() const = 0;
    virtual QString errorString() const = 0;
    virtual OpenError openError() const = 0;
    // Opened by a name that now names another device (an adapter came or went).
    virtual bool nameMoved() const = 0;

    // All of bytes handed on before it returns (bounded); false with errorString().
    virtual bool write(const QByteArray &bytes) = 0;
    // What has arrived since the last take; arrived() says there is some.
    virtual QByteArray take() = 0;
    // How the line ended (ended()): what happened to the device when it went.
    virtual QString endedMessage() const = 0;

    bool interrupted() const { return m_interrupted; }

    // Until done() holds, the line ends, an interrupt, or ms passed.
    BoundedWait::End waitFor(const std::function<bool()> &done, int ms);
    // Hands arrivals to sink until the line has been quiet for quietMs, or maxMs passed
    // (TimedOut, both), or it ended or was interrupted.
    BoundedWait::End listen(int quietMs, int maxMs,
                            const std::function<void(const QByteArray &)> &sink);
    // ms, unless interrupted or an open line ends first; true when the whole time passed.
    bool pause(int ms);

public slots:
    void interrupt();

signals:
    void arrived();
    // The line closed, by close() or by itself.
    void ended();
    void interruptRequested();

private:
    bool m_interrupted = false;
};

// A line of the kind that the name opens, not yet open: rfc2217://HOST:PORT, or a COMn whose
// file names one, a line through a serial device server; any other name a serial port.
std::unique_ptr<Line> LineFor(const QString &name, QObject *parent = nullptr);
