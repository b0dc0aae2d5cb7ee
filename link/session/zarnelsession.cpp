/*
 * Runs command-and-answer exchanges with a modem in configuration mode over a Line. writeCommand
 * drops stale input and then writes, and collect gathers incoming bytes until a predicate holds or
 * the wait ends. readStatus sends the status query and judges the reply; set reads the status,
 * writes one command per changed field, drains each acknowledgement and reads back to compare;
 * save sends the save command and counts only an "OK". An interrupt sets a flag that writeCommand
 * and readStatus check from then on, and it is passed to the line, including a line that open
 * makes later.
 */
#include "zarnelsession.h"

#include "configprotocol.h"
#include "statusverdict.h"
#include "visibletext.h"

namespace {
const QChar CR(13);
const QChar LF(10);

bool isLineEnd(QChar c)
{
    return c == CR || c == LF;
}

// A line end that arrives first is the tail of an earlier answer, not part of this one.
QString withoutLeadingLineEnds(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isLineEnd(text.at(i)))
        ++i;
    return text.mid(i);
}
} // namespace

ZarnelSession::ZarnelSession(QObject *parent) : QObject(parent)
{
    // The session owns a line made for an empty name; open replaces it with the kind the port name
    // calls for.
    m_owned = LineFor(QString());
    useLine(m_owned.get());
}

ZarnelSession::ZarnelSession(Line &line, QObject *parent) : QObject(parent)
{
    useLine(&line);
}

ZarnelSession::~ZarnelSession() = default;

void ZarnelSession::useLine(Line *line)
{
    // A session already interrupted hands the interrupt to a new line as well, so replacing the
    // line in open does not lose it.
    m_line = line;
    if (m_interrupted)
        m_line->interrupt();
}

int ZarnelSession::probeWaitMs(qint32 baud)
{
    // The time an answer may take to start, plus the line time of a probe answer at this speed.
    return AnswerStartMs + zarnel::LineTimeMs(zarnel::ProbeAnswerLength, baud);
}

int ZarnelSession::acknowledgeWaitMs(qint32 baud)
{
    return AnswerStartMs + zarnel::LineTimeMs(8, baud);
}

bool ZarnelSession::open(const QString &port, qint32 baud)
{
    // The previous port is closed first; with an owned line, this happens before that line is
    // replaced.
    close();
    // Only an owned line is replaced; a line given to the constructor is reopened as it is.
    if (m_owned) {
        // The name decides what kind of line it is.
        m_owned = LineFor(port);
        useLine(m_owned.get());
    }
    LineSettings settings;
    settings.baudRate = baud;
    return m_line->open(port, settings);
}

void ZarnelSession::close()
{
    m_line->close();
}

void ZarnelSession::interrupt()
{
    m_interrupted = true;
    m_line->interrupt();
    emit interruptRequested();
}

QString ZarnelSession::where() const
{
    return QStringLiteral("%1 at %2 baud").arg(portName()).arg(speed());
}

QString ZarnelSession::endedMessage() const
{
    return m_line->endedMessage();
}

ZarnelSession::Wait ZarnelSession::collect(QString &text, int waitMs,
                                           const std::function<bool(const QString &)> &done)
{
    return m_line->waitFor(
        [&] {
            // fromLatin1 makes one character of each byte, so text grows by exactly the bytes
            // taken, and done sees everything gathered so far.
            text += QString::fromLatin1(m_line->take());
            return done(text);
        },
        waitMs);
}

void ZarnelSession::discardInput()
{
    // What waited before the command belongs to no answer of it.
    (void)m_line->take();
}

bool ZarnelSession::writeCommand(const QString &command, QString *problem)
{
    // problem must not be null: both failure paths write through it.
    if (m_interrupted) {
        *problem = QStringLiteral("interrupted");
        return false;
    }
    discardInput();
    if (m_line->write(command.toLatin1()))
        return true;
    *problem = m_line->errorString();
    return false;
}

ZarnelSession::Status ZarnelSession::failedStatus(Outcome outcome, const QString &message,
                                                  const QString &raw)
{
    Status s;
    s.outcome = outcome;
    s.message = message;
    s.raw = raw;
    return s;
}

ZarnelSession::Status ZarnelSession::readStatus(int waitMs)
{
    if (m_interrupted)
        return failedStatus(Outcome::Interrupted, QStringLiteral("interrupted"));
    if (!isOpen())
        return failedStatus(Outcome::PortError, endedMessage());
    // Zero or less means the default status wait for the open speed.
    if (waitMs <= 0)
        waitMs = zarnel::StatusReplyWaitMs(speed());
    const QString query = zarnel::StatusQuery();
    QString problem;
    if (!writeCommand(query, &problem))
        return failedStatus(m_interrupted ? Outcome::Interrupted : Outcome::PortError, problem);

    QString text;
    const auto complete = [](const QString &t) { return zarnel::IsStatusCollected(t); };
    Wait how = collect(text, waitMs, complete);
    // A reply that has begun gets the line time of its rest, for as long as it keeps coming
    // and within the bound of a status read: a busy machine must not cut a short wait's
    // reply in two.
    const int longest = qMax(waitMs, zarnel::StatusReplyWaitMs(speed()));
    // Extensions only follow a timeout, and they stop once nothing lacks, once nothing new arrived
    // or once longest is reached. Example: waitMs 200 and longest 1000 give steps of AnswerStartMs
    // plus the line time of the missing characters, each capped by what is left of the 1000.
    for (int waited = waitMs; how == Wait::TimedOut && waited < longest;) {
        const int lacks = zarnel::StatusReplyLacks(text);
        if (lacks == 0)
            break;
        const qsizetype before = text.size();
        const int more = qMin(longest - waited, AnswerStartMs + zarnel::LineTimeMs(lacks, speed()));
        how = collect(text, more, complete);
        waited += more;
        // No new byte during an extension means the reply has stalled, and waiting longer would
        // not complete it.
        if (text.size() == before)
            break;
    }
    // The LF wait's result does not replace how, since the reply was already complete.
    if (how == Wait::Done && text.endsWith(CR)) {
        // The LF of a CR LF pair is on its way; take it now so that it starts no later answer.
        collect(text, zarnel::LineTimeMs(2, speed()) + 5,
                [](const QString &t) { return t.endsWith(LF); });
    }
    if (how == Wait::Interrupted)
        return failedStatus(Outcome::Interrupted, QStringLiteral("interrupted"), text);
    if (how == Wait::Ended)
        return failedStatus(Outcome::PortError, endedMessage(), text);

    const zarnel::StatusVerdict verdict =
        zarnel::JudgeStatus(text, query, how == Wait::Done, waitMs);
    if (verdict.kind == zarnel::StatusVerdict::Kind::Reply) {
        Status s;
        s.outcome = Outcome::Ok;
        s.raw = text;
        s.fields = verdict.fields;
        return s;
    }
    // Something answered, but not with a status reply; only the no-modem kinds of verdict get the
    // wiring advice and the hint.
    if (!verdict.noModem())
        return failedStatus(Outcome::BadReply,
                            QStringLiteral("%1: %2").arg(where(), verdict.detail), text);
    Status s = failedStatus(Outcome::NoAnswer,
                            QStringLiteral("%1: %2 Wire SET to GND and reset the modem so that "
                                           "it is in configuration mode, or check the port and "
                                           "the speed.")
                                .arg(where(), verdict.detail),
                            text);
    // The scan uses this flag to record the first speed at which the query came back.
    s.echo = verdict.kind == zarnel::StatusVerdict::Kind::Echo;
    s.hint = Hint::FindTheModem;
    return s;
}

ZarnelSession::SetResult ZarnelSession::set(const QList<zarnel::Assignment> &assignments)
{
    SetResult r;
    r.before = readStatus();
    if (r.before.outcome != Outcome::Ok) {
        r.outcome = r.before.outcome;
        r.message = r.before.message;
        r.hint = r.before.hint;
        return r;
    }
    // Only fields whose value changes are written; when every asked value is already held, no
    // command is sent, but the status is still read back and compared.
    const zarnel::Fields wanted = zarnel::Apply(r.before.fields, assignments);
    for (const QString &label : zarnel::ChangedLabels(r.before.fields, wanted)) {
        const QString command = *zarnel::BuildSetCommand(label, zarnel::FieldValue(wanted, label));
        QString problem;
        if (!writeCommand(command, &problem)) {
            r.outcome = m_interrupted ? Outcome::Interrupted : Outcome::PortError;
            r.message = QStringLiteral("%1 before writing %2 (written so far: %3; nothing saved)")
                            .arg(problem, command.trimmed(),
                                 r.written.isEmpty() ? QStringLiteral("none")
                                                     : r.written.join(QStringLiteral(", ")));
            return r;
        }
        r.written << command.trimmed();
        // The answer is not evaluated (the read-back is), but it must be off the line before
        // the next command's answer is read.
        QString ack;
        // Done once the acknowledgement, past its leading line ends, ends in CR or LF; a timeout
        // or an interrupt here does not stop the loop, and after an interrupt the next
        // writeCommand fails with "interrupted".
        const Wait how = collect(ack, acknowledgeWaitMs(speed()), [](const QString &t) {
            const QString a = withoutLeadingLineEnds(t);
            return !a.isEmpty() && isLineEnd(a.back());
        });
        if (how == Wait::Ended) {
            r.outcome = Outcome::PortError;
            r.message = QStringLiteral("%1 (written: %2; nothing saved)")
                            .arg(endedMessage(), r.written.join(QStringLiteral(", ")));
            return r;
        }
    }
    r.after = readStatus();
    if (r.after.outcome != Outcome::Ok) {
        r.outcome = r.after.outcome;
        r.message = QStringLiteral("reading back after %1: %2")
                        .arg(r.written.isEmpty() ? QStringLiteral("no change")
                                                 : r.written.join(QStringLiteral(", ")),
                             r.after.message);
        r.hint = r.after.hint;
        return r;
    }
    // Compared per asked setting in words, against what Apply computed rather than what was sent.
    r.mismatches = zarnel::Compare(assignments, wanted, r.after.fields);
    r.outcome = r.mismatches.isEmpty() ? Outcome::Ok : Outcome::NotVerified;
    if (!r.mismatches.isEmpty()) {
        QStringList lines;
        for (const zarnel::Mismatch &m : r.mismatches)
            lines << QStringLiteral("%1: sent %2, read %3").arg(m.name, m.wanted, m.read);
        r.message = QStringLiteral("%1: the modem did not take %2")
                        .arg(where(), lines.join(QStringLiteral("; ")));
    }
    return r;
}

ZarnelSession::Status ZarnelSession::save(bool checkFirst)
{
    // The status read confirms that the modem answers before the save command goes out; its
    // failure is returned as it is.
    if (checkFirst) {
        Status s = readStatus();
        if (s.outcome != Outcome::Ok)
            return s;
    }
    const QString notSaved = QStringLiteral("%1: not saved").arg(where());
    QString problem;
    if (!writeCommand(zarnel::SaveExitCommand(), &problem))
        return failedStatus(m_interrupted ? Outcome::Interrupted : Outcome::PortError,
                            QStringLiteral("%1: %2").arg(notSaved, problem));
    // A save counts only when the modem acknowledges it; it may take its time to write its
    // memory, so the wait is that of a status reply.
    const int waitMs = zarnel::StatusReplyWaitMs(speed());
    QString ack;
    const Wait how = collect(ack, waitMs, [](const QString &t) {
        const QString a = withoutLeadingLineEnds(t);
        return !a.isEmpty() && isLineEnd(a.back());
    });
    // Leading line ends and surrounding whitespace are removed, and the answer is then compared
    // ignoring case.
    const QString answer = withoutLeadingLineEnds(ack).trimmed();
    switch (how) {
    case Wait::Interrupted:
        return failedStatus(
            Outcome::Interrupted,
            QStringLiteral("%1: save not confirmed: interrupted after \"Q\"").arg(where()), ack);
    case Wait::Ended:
        return failedStatus(
            Outcome::PortError,
            QStringLiteral("%1 (\"Q\" was sent, no answer came): %2").arg(notSaved, endedMessage()),
            ack);
    // A timeout with some text falls through to the "not OK" result below, quoting what came.
    case Wait::TimedOut:
        if (answer.isEmpty()) {
            Status s = failedStatus(Outcome::NoAnswer,
                                    QStringLiteral("%1: save not confirmed: no answer to \"Q\" "
                                                   "within %2 ms. Reset the modem with SET wired "
                                                   "and read it to see what it kept.")
                                        .arg(where())
                                        .arg(waitMs),
                                    ack);
            s.hint = Hint::ReadWhatItKept;
            return s;
        }
        break;
    case Wait::Done:
        if (answer.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
            Status s;
            s.outcome = Outcome::Ok;
            s.raw = ack;
            return s;
        }
        // ERR is reported as not verified rather than as a bad reply.
        if (answer.compare(QLatin1String("ERR"), Qt::CaseInsensitive) == 0)
            return failedStatus(Outcome::NotVerified,
                                QStringLiteral("%1: the modem refused \"Q\" (\"ERR\"); it is "
                                               "still in configuration mode, and a reset "
                                               "brings back what it had saved")
                                    .arg(notSaved),
                                ack);
        break;
    }
    // Reached by a complete answer other than OK or ERR, and by a timeout after part of an answer.
    return failedStatus(Outcome::BadReply,
                        QStringLiteral("%1: save not confirmed: \"Q\" was answered \"%2\", "
                                       "not \"OK\"")
                            .arg(where(), zarnel::VisibleText(ack)),
                        ack);
}
