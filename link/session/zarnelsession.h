#pragma once

// ZarnelSession: one conversation with a Zarnel in configuration mode, without widgets, for
// the command-line companion and the tests: open a port, read the status, set settings and
// read them back, save, and pass text in test mode.
//
// Every wait is event-driven (arrivals, the port closing, interrupt(), a deadline) and
// bounded by the line time of the expected answer at the port's speed plus a margin for the
// modem to start answering. Commands are written whole and flushed before anything else
// happens, so an interrupt never leaves half a command on the line: it ends the current
// wait, and every later exchange of the session returns Interrupted without writing.

#include "mscomm.h"
#include "zarnelsettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class ZarnelSession : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Ok,
        PortError,   // missing, busy, no permission, or gone during the exchange
        NoAnswer,    // nothing (or only the echo of the query) came back in time
        BadReply,    // something answered, but not a whole, readable status reply
        NotVerified, // a setting read back differs from what was written
        Interrupted,
    };

    struct Status
    {
        Outcome outcome = Outcome::NoAnswer;
        zarnel::Fields fields; // valid when outcome is Ok
        QString raw;           // what arrived after the query, as received
        QString message;       // set unless Ok: what happened and what to do
        bool echo = false;     // NoAnswer: the query itself came back (data passes through)
    };

    struct SetResult
    {
        Outcome outcome = Outcome::NoAnswer;
        Status before;                      // the status that the changes start from
        Status after;                       // the read-back
        QStringList written;                // commands written, without CR ("CH=A")
        QList<zarnel::Mismatch> mismatches; // asked for, but read back otherwise
        QString message;
    };

    // Margin for a modem to start answering a command, beyond the line time of its answer.
    static constexpr int AnswerStartMs = 75;

    explicit ZarnelSession(QObject *parent = nullptr);

    // "COM3" as the window numbers ports, or a device path such as /dev/ttyUSB0 (a name with
    // a "/" is a path, relative ones to the working folder); the line at
    // baud,N,8,1. false with errorString() (what to do included); openError() says why.
    bool open(const QString &port, qint32 baud);
    void close();
    bool isOpen() const { return m_port.portOpen(); }
    QString portName() const { return m_portName; }
    QString device() const { return m_port.device(); }
    // Opened by number, and the number now names another device than the one open (an
    // adapter came or went, a link changed).
    bool portNameMoved() const;
    qint32 speed() const { return m_speed; }
    QString errorString() const { return m_error; }
    QSerialPort::SerialPortError openError() const { return m_port.openError(); }

    // The status query and its reply, waiting at most waitMs (0: StatusReplyWaitMs).
    Status readStatus(int waitMs = 0);
    // Reads the status, writes only the fields that the assignments change, reads back and
    // compares every setting asked for.
    SetResult set(const QList<zarnel::Assignment> &assignments);
    // The save-and-exit command, after a status read proves a modem in configuration mode
    // (unless the caller has just read one: checkFirst false). Ok only when the modem
    // answers "OK"; "ERR" is NotVerified, another answer BadReply, silence NoAnswer.
    Status save(bool checkFirst = true);

    // Test mode: writes text unchanged; false with errorString().
    bool write(const QString &text);
    // Passes arrivals to sink until the line has been quiet for quietMs, or maxMs passed, or
    // the port closed or the session was interrupted. Returns how it ended.
    Outcome listen(int quietMs, int maxMs, const std::function<void(const QString &)> &sink);
    // Waits ms, or until interrupted or the port goes; false unless the whole time passed.
    bool pause(int ms);

    bool interrupted() const { return m_interrupted; }

    // For a caller that runs its own event loop over several ports (the link test): takes
    // what has arrived; arrived() says there is some, ended() that the device went, with
    // endedMessage() saying how.
    QByteArray take();
    QString endedMessage() const;

    // Time a scan gives a modem at one speed: the answer start plus the reply's line time.
    static int ProbeWaitMs(qint32 baud);
    // The way the modem's answer to a setting command ends: its start plus 8 characters.
    static int AcknowledgeWaitMs(qint32 baud);

public slots:
    // Ends the current wait; every later exchange returns Interrupted. Safe from any slot of
    // the session's thread, and queued from others.
    void interrupt();

signals:
    void interruptRequested();
    void arrived();
    void ended();

private:
    enum class Wait { Done, TimedOut, Ended, Interrupted };
    Wait collect(QString &text, int waitMs, const std::function<bool(const QString &)> &done);
    void discardInput();
    bool writeCommand(const QString &command, QString *problem);
    Status failedStatus(Outcome outcome, const QString &message, const QString &raw = {});
    QString where() const;
    QString describeOpenFailure() const;

    MSComm m_port;
    QString m_portName;
    qint32 m_speed = 9600;
    QString m_error;
    QString m_lost;
    bool m_interrupted = false;
};
