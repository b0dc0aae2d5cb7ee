#pragma once

// The simulated Zarnel's answer to the status query "L" CR, and the faulty variants that the
// tool's tests provoke.
//
// Default format, exactly 24 characters: "L:", then the four fields each after one blank,
// then CR LF:
//
//     L: FM=9 BD=4 CH=0 PN=0<CR><LF>
//
// Each field is its label ("FM=", "BD=", "CH=", "PN=") and one upper-case hexadecimal digit.
// The variants (all 24 characters unless said otherwise):
//   silent         no answer at all (to any command)
//   late=MS        the default reply, MS milliseconds after the command (default 200)
//   short          23 characters: "L:FM=9 BD=4 CH=0 PN=0" CR LF
//   long           25 characters: "L:  FM=9 BD=4 CH=0 PN=0" CR LF
//   missing-label=XX  the label XX (default BD) left out, its digit kept, blanks pad to 24
//   bad-digit=XX   "X" instead of the digit after label XX (default BD)
//   lower-case     labels in lower case: "L: fm=9 bd=4 ch=0 pn=0" CR LF
//   reordered      fields in the order PN, CH, BD, FM
//   pieces=MS      "L" CR LF "FM=9 BD=4 CH=0 PN=0" CR LF, sent as "L", CR, LF and the rest
//                  with MS milliseconds between the pieces (default 20)
//   incomplete     24 characters that never end: "L: FM=9 BD=4 CH=0 PN=0" and two blanks
//   truncated=N    the first N characters of the default reply (default 12), then nothing

#include "simsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct ReplyFault
{
    enum class Kind {
        None,
        Silent,
        Late,
        Short,
        Long,
        MissingLabel,
        BadDigit,
        LowerCase,
        Reordered,
        Pieces,
        Incomplete,
        Truncated
    };
    Kind kind = Kind::None;
    int delayMs = 200;        // Late
    int gapMs = 20;           // Pieces
    int length = 12;          // Truncated
    QByteArray label = "BD="; // MissingLabel, BadDigit

    // "none", "late=200", "missing-label=BD" ...: what ParseReplyFault reads back.
    QString toText() const;
};

struct ReplyFaultResult
{
    std::optional<ReplyFault> fault;
    QString error;
};

// "NAME" or "NAME=ARG" as listed above.
ReplyFaultResult ParseReplyFault(const QString &text);

// The names that ParseReplyFault knows, for help texts.
QString ReplyFaultNames();

// One piece of an answer: its bytes leave the line gapMs after the previous piece has.
struct ReplyPiece
{
    QByteArray bytes;
    int gapMs = 0;
};

// The status reply for these settings in pieces; empty for a silent modem. The first piece
// has gap 0: when the answer starts is the caller's answer delay.
QList<ReplyPiece> StatusReplyPieces(const ZarnelSettings &settings, const ReplyFault &fault = {});

// All pieces joined.
QByteArray StatusReplyText(const ZarnelSettings &settings, const ReplyFault &fault = {});
