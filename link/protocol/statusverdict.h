#pragma once

// What a status read received, judged: a readable reply, or what was wrong with it. Pure,
// so that every kind of answer is judged the same way whatever line it came over.

#include "zarnelsettings.h"

#include <QString>

namespace zarnel {

struct StatusVerdict
{
    enum class Kind {
        Reply,      // a whole status reply, every field read
        NoAnswer,   // nothing but earlier answers' leftovers
        Echo,       // the query (or its start) came back: data passes through
        Noise,      // something that is not the start of a reply
        CutOff,     // a reply began but ended without a line end in time
        NotAReply,  // ended with a line end, but not 24 characters starting with L
        Unreadable, // a reply's shape, with a field that cannot be read
    };
    Kind kind = Kind::NoAnswer;
    QString reply;  // what was received without the earlier answers' leftovers
    Fields fields;  // Kind::Reply
    QString detail; // unless Kind::Reply: what was wrong, without a port's name

    // Nothing came back that a modem in configuration mode would send: the port, the speed
    // or the modem's mode is wrong, rather than the reply.
    bool noModem() const
    {
        return kind == Kind::NoAnswer || kind == Kind::Echo || kind == Kind::Noise;
    }
};

// complete: the collection ended because IsStatusCollected said so; otherwise it ran out of
// its waitMs, which the detail names.
StatusVerdict JudgeStatus(const QString &received, const QString &query, bool complete, int waitMs);

// Whether a collection can stop: a complete reply once earlier answers are left out.
bool IsStatusCollected(const QString &received);

// What an earlier command's answer left at the start of a status read: its line ends, or the
// whole "OK" or "ERR" line of a modem that answered late. None of it is part of the reply.
QString WithoutEarlierAnswers(const QString &received);

// The characters that a reply which has begun still lacks; 0 when none has begun or it has
// its full length. A collection that timed out may wait their line time more.
int StatusReplyLacks(const QString &received);

} // namespace zarnel
