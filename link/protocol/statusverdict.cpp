/*
 * Turns what a status read collected into a StatusVerdict. Each entry point first drops the
 * leftovers of earlier answers with WithoutEarlierAnswers, so judging, the stop test and the
 * missing count all look at the same text. A timed-out collection is classed by how it begins. A
 * complete one must have the probe answer's shape and four readable fields before its values are
 * taken. Every refusal carries a detail that shows the received text through VisibleText.
 */
#include "statusverdict.h"

#include "configprotocol.h"
#include "visibletext.h"

namespace zarnel {

namespace {
bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// A line end that arrives first is the tail of an earlier answer, not part of this one.
QString withoutLeadingLineEnds(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isLineEnd(text.at(i)))
        ++i;
    return text.mid(i);
}

StatusVerdict verdict(StatusVerdict::Kind kind, const QString &reply, const QString &detail)
{
    StatusVerdict v;
    v.kind = kind;
    v.reply = reply;
    v.detail = detail;
    return v;
}

StatusVerdict judgeTimedOut(const QString &reply, const QString &query, int waitMs)
{
    using Kind = StatusVerdict::Kind;
    if (reply.isEmpty())
        return verdict(Kind::NoAnswer, reply,
                       QStringLiteral("no modem answered within %1 ms.").arg(waitMs));
    // startsWith also catches a partial echo: receiving just "L" back from the query "L\r" counts
    // as Echo. This test must come before the L test below, because an echo also begins with L.
    if (query.startsWith(reply))
        return verdict(Kind::Echo, reply,
                       QStringLiteral("only the query came back (\"%1\"): the modem passes data "
                                      "through, so it is not in configuration mode.")
                           .arg(VisibleText(reply)));
    // A reply begins with L; anything else is noise, or the echo at another speed.
    if (!reply.startsWith(QLatin1Char('L')))
        return verdict(Kind::Noise, reply,
                       QStringLiteral("no status reply within %1 ms, only %2 characters of "
                                      "something else (\"%3\"): noise, or a modem at another "
                                      "speed.")
                           .arg(waitMs)
                           .arg(reply.size())
                           .arg(VisibleText(reply)));
    // At this point the text begins with L but never ended with a line end within the wait.
    return verdict(Kind::CutOff, reply,
                   QStringLiteral("the reply was cut off: %1 characters without a line end "
                                  "within %2 ms: \"%3\"")
                       .arg(reply.size())
                       .arg(waitMs)
                       .arg(VisibleText(reply)));
}
} // namespace

StatusVerdict JudgeStatus(const QString &received, const QString &query, bool complete, int waitMs)
{
    using Kind = StatusVerdict::Kind;
    const QString reply = WithoutEarlierAnswers(received);
    if (!complete)
        return judgeTimedOut(reply, query, waitMs);
    // The message adds ", not starting with L" only when that is wrong as well as the length.
    if (!IsProbeAnswer(reply))
        return verdict(Kind::NotAReply, reply,
                       QStringLiteral("not a status reply: %1 characters%2 (a status reply is %3 "
                                      "characters starting with L): \"%4\"")
                           .arg(reply.size())
                           .arg(reply.startsWith(QLatin1Char('L'))
                                    ? QString()
                                    : QStringLiteral(", not starting with L"))
                           .arg(ProbeAnswerLength)
                           .arg(VisibleText(reply)));
    const StatusFields fields = ReadStatusFields(reply);
    // Every unreadable field is listed, each problem joined to the next by "; ".
    if (!fields.allRead())
        return verdict(Kind::Unreadable, reply,
                       QStringLiteral("the status reply \"%1\" cannot be read: %2")
                           .arg(VisibleText(reply), fields.problems().join(QStringLiteral("; "))));
    StatusVerdict v = verdict(Kind::Reply, reply, QString());
    // This is reached only when allRead() held, so each value is present.
    v.fields = {*fields.fm.value, *fields.bd.value, *fields.ch.value, *fields.pn.value};
    return v;
}

bool IsStatusCollected(const QString &received)
{
    // Leading line ends and whole OK or ERR lines left by an earlier command do not count toward
    // the length or the line-end test.
    return IsReplyComplete(WithoutEarlierAnswers(received));
}

QString WithoutEarlierAnswers(const QString &received)
{
    QString rest = withoutLeadingLineEnds(received);
    for (;;) {
        qsizetype end = 0;
        while (end < rest.size() && !isLineEnd(rest.at(end)))
            ++end;
        // A text with no line end is returned whole: it may be a reply still arriving, even one
        // that begins with "OK".
        if (end == rest.size())
            return rest;
        const QString line = rest.left(end);
        // Only a first line that is exactly OK or ERR, in any case, is dropped. Any other line
        // ends the stripping, so "OK1\r..." stays as it is.
        if (line.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0 &&
            line.compare(QLatin1String("ERR"), Qt::CaseInsensitive) != 0)
            return rest;
        // For example, "\r\nOK\r\nLFM=..." loses its line ends and the OK line, leaving "LFM=...".
        rest = withoutLeadingLineEnds(rest.mid(end));
    }
}

int StatusReplyLacks(const QString &received)
{
    const QString begun = WithoutEarlierAnswers(received);
    // Nothing is lacking when the text does not start with L or already has 24 characters or more.
    // "LFM=1" lacks 24 - 5 = 19.
    if (!begun.startsWith(QLatin1Char('L')) || begun.size() >= ProbeAnswerLength)
        return 0;
    return ProbeAnswerLength - int(begun.size());
}

} // namespace zarnel
