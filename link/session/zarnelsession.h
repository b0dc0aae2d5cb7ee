#pragma once

// ZarnelSession: one conversation with a Zarnel in configuration mode, without widgets, for
// the command-line companion and the tests: read the status, set settings and read them back,
// save. It talks over a Line: one it opens itself, or one it is given.
//
// Every wait is event-driven (arrivals, the line ending, interrupt(), a deadline) and
// bounded by the line time of the expected answer at the line's speed plus a margin for the
// modem to start answering. Commands are written whole and flushed before anything else
// happens, so an interrupt never leaves half a command on the line: it ends the current
// wait, and every later exchange of the session returns Interrupted without writing.
//
// Messages say what happened and what to do in the modem's terms; a program that has its
// own words for "the port and the speed" adds them where the hint says.

#include "line.h"
#include "zarnelsettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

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

    // Where a message asks the user to act on something a program names its own way.
    enum class Hint {
        None,
        FindTheModem,   // ends by asking to check the port and the speed
        ReadWhatItKept, // ends by asking to read the modem's status
    };

    struct Status
    {
        Outcome outcome = Outcome::NoAnswer;
        zarnel::Fields fields; // valid when outcome is Ok
        QString raw;           // what arrived after the query, as received
        QString message;       // set unless Ok: what happened and what to do
        bool echo = false;     // NoAnswer: the query itself came back (data passes through)
        Hint hint = Hint::None;
    };

    struct SetResult
    {
        Outcome outcome = Outcome::NoAnswer;
        Status before;                      // the status that the changes start from
        Status after;                       // the read-back
        QStringList written;                // commands written, without CR ("CH=A")
        QList<zarnel::Mismatch> mismatches; // asked for, but read back otherwise
        QString message;
        Hint hint = Hint::None;
    };

    // Margin for a modem to start answering a command, beyond the line time of its answer.
    static constexpr int AnswerStartMs = 75;

    explicit ZarnelSession(QObject *parent = nullptr);
    // Over a line that the caller owns and keeps for the session's life.
    explicit ZarnelSession(Line &line, QObject *parent = nullptr);
    ~ZarnelSession() override;

    // "COM3" as the window numbers ports, or a device path such as /dev/ttyUSB0; the line
    // at baud,N,8,1. false with errorString() (what to do included); openError() says why.
    bool open(const QString &port, qint32 baud);
    void close();
    bool isOpen() const { return m_line->isOpen(); }
    QString portName() const { return m_line->portName(); }
    QString device() const { return m_line->device(); }
    // Opened by number, and the number now names another device than the one open (an
    // adapter came or went, a link changed).
    bool portNameMoved() const { return m_line->nameMoved(); }
    qint32 speed() const { return m_line->speed(); }
    QString errorString() const { return m_line->errorString(); }
    Line::OpenError openError() const { return m_line->openError(); }
    Line &line() const { return *m_line; }

    // The status query and its reply, waiting at most waitMs (0: StatusReplyWaitMs).
    Status readStatus(int waitMs = 0);
    // Reads the status, writes only the fields that the assignments change, reads back and
    // compares every setting asked for.
    SetResult set(const QList<zarnel::Assignment> &assignments);
    // The save-and-exit command, after a status read proves a modem in configuration mode
    // (unless the caller has just read one: checkFirst false). Ok only when the modem
    // answers "OK"; "ERR" is NotVerified, another answer BadReply, silence NoAnswer.
    Status save(bool checkFirst = true);

    // Waits ms, or until interrupted or the line goes; false unless the whole time passed.
    bool pause(int ms) { return m_line->pause(ms); }

    bool interrupted() const { return m_interrupted; }

    // Time a scan gives a modem at one speed: the answer start plus the reply's line time.
    static int probeWaitMs(qint32 baud);
    // The way the modem's answer to a setting command ends: its start plus 8 characters.
    static int acknowledgeWaitMs(qint32 baud);

public slots:
    // Ends the current wait; every later exchange returns Interrupted. Safe from any slot of
    // the session's thread, and queued from others.
    void interrupt();

signals:
    void interruptRequested();

private:
    using Wait = BoundedWait::End;
    void useLine(Line *line);
    QString endedMessage() const;
    Wait collect(QString &text, int waitMs, const std::function<bool(const QString &)> &done);
    void discardInput();
    bool writeCommand(const QString &command, QString *problem);
    Status failedStatus(Outcome outcome, const QString &message, const QString &raw = {});
    QString where() const;

    std::unique_ptr<Line> m_owned; // the line it opened itself, if it did
    Line *m_line = nullptr;
    bool m_interrupted = false;
};
