// zarnel send: test mode from a script. Writes a text, prints what arrives until quiet.

#include "commandparser.h"
#include "commands.h"
#include "configprotocol.h"
#include "exitcodes.h"
#include "line.h"
#include "lineendings.h"
#include "statusview.h"

#include <QJsonObject>

namespace {
// Silence in ms that ends listening when --wait is not given.
constexpr int DefaultQuietMs = 500;
// Upper bound in ms on the whole listening when --max is not given.
constexpr int DefaultMaxMs = 10000;

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so the result
// is re-encoded and compared with the input. For "48 69 0D" the digits are "48690D", three bytes
// decode, and their hex matches. A stray letter or an odd count of digits gives a mismatch and
// nothing. Only blanks are removed. An empty TEXT decodes to no bytes.
std::optional<QByteArray> fromHex(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (digits.size() % 2 != 0 || bytes.toHex().toUpper() != digits.toUpper().toLatin1())
        return std::nullopt;
    return bytes;
}

QString hexText(const QByteArray &bytes)
{
    // Upper-case pairs with one blank between bytes: 0x48 0x69 gives "48 69".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
} // namespace

// Every check on TEXT, --eol, --wait and --max comes before the line is opened, so a usage error
// never touches the port. Then it writes once, listens, prints as pieces arrive, emits JSON, and
// picks the exit status from how listening ended and whether anything arrived.
int RunSend(const QStringList &args, Interrupts &interrupts)
{
    // Names are collected in LineEndings order, so a position in this list is also a position in
    // LineEndings. The lookup below relies on that.
    QStringList endings;
    for (const zarnel::LineEnding &e : zarnel::LineEndings)
        endings << QLatin1String(e.name);
    CommandParser parser(
        QStringLiteral("send"),
        QStringLiteral("Test mode from a script: write TEXT with a line ending, then print what "
                       "arrives until the line has been quiet for --wait milliseconds (at most "
                       "--max). The modem passes data through: remove the SET wire and reset it "
                       "first. TEXT holds characters of codes 0 to 255 only, one byte each. What "
                       "arrives is printed byte for byte as the characters of those codes "
                       "(Latin-1) in the terminal's encoding (UTF-8); --hex shows them in "
                       "hexadecimal."),
        QStringLiteral("TEXT"));
    parser.addPort();
    parser.addBaud();
    parser.addOption(
        {QStringLiteral("eol"),
         QStringLiteral("Line ending: %1. Default none.").arg(endings.join(QStringLiteral(", "))),
         QStringLiteral("ending"), QStringLiteral("none")});
    parser.addOption({QStringLiteral("wait"),
                      QStringLiteral("Quiet time that ends the listening, in ms. Default %1.")
                          .arg(DefaultQuietMs),
                      QStringLiteral("ms")});
    parser.addOption(
        {QStringLiteral("max"),
         QStringLiteral("Longest listening in all, in ms. Default %1.").arg(DefaultMaxMs),
         QStringLiteral("ms")});
    parser.addOption(
        {QStringLiteral("hex"), QStringLiteral("TEXT is hexadecimal bytes (\"48 69 0D\"), and what "
                                               "arrives is shown in hexadecimal.")});
    parser.addJson();
    parser.addQuiet();
    parser.addPositional(QStringLiteral("TEXT"), QStringLiteral("what to write"));
    // A status here means --help was shown or a usage error was already reported.
    if (const auto done = parser.parse(args))
        return *done;
    if (parser.positional().size() != 1)
        return parser.usageError(parser.positional().isEmpty()
                                     ? QStringLiteral("no text given, e.g. zarnel send hello")
                                     : QStringLiteral("one text at a time; quote it if it has "
                                                      "blanks"));
    const bool hex = parser.isSet(QStringLiteral("hex"));
    const QString given = parser.positional().first();
    QByteArray bytes;
    if (hex) {
        const auto parsed = fromHex(given);
        if (!parsed)
            return parser.usageError(
                QStringLiteral("--hex: \"%1\" is not hexadecimal bytes, e.g. \"48 69 0D\"")
                    .arg(given));
        bytes = *parsed;
    } else if (const auto unsendable = zarnel::FirstUnsendable(given)) {
        return parser.usageError(
            QStringLiteral("the text cannot be sent: its character %1, \"%2\" (U+%3), is not "
                           "one the line carries (codes 0 to 255 only); nothing was sent")
                .arg(unsendable->position)
                .arg(unsendable->text(), unsendable->codeText()));
    } else {
        bytes = given.toLatin1();
    }
    // The value is lower-cased before the lookup. The error quotes it as the user typed it.
    const QString eol = parser.value(QStringLiteral("eol")).toLower();
    const int eolIndex = int(endings.indexOf(eol));
    if (eolIndex < 0)
        return parser.usageError(
            QStringLiteral("--eol: \"%1\" is not a line ending; use one of %2")
                .arg(parser.value(QStringLiteral("eol")), endings.join(QStringLiteral(", "))));
    // Same index as in endings, checked non-negative just above.
    bytes += zarnel::LineEndings[size_t(eolIndex)].text;
    // Checked after the ending is added, so an empty TEXT with an ending that has bytes is still
    // sent.
    if (bytes.isEmpty())
        return parser.usageError(QStringLiteral("nothing to send: the text is empty and there is "
                                                "no --eol; e.g. zarnel send hello"));
    // Listening for 0 ms could hear nothing: such a wait is a mistake, not a test.
    bool ok = false;
    const auto quietMs = parser.milliseconds(QStringLiteral("wait"), DefaultQuietMs, &ok);
    // milliseconds() yields the default when the option is absent and clears ok for a non-number
    // or a negative value. Zero gets through it and is refused here.
    if (!ok || *quietMs == 0)
        return parser.usageError(QStringLiteral("--wait: a whole number of milliseconds, 1 or "
                                                "more"));
    const auto maxMs = parser.milliseconds(QStringLiteral("max"), DefaultMaxMs, &ok);
    if (!ok || *maxMs == 0)
        return parser.usageError(QStringLiteral("--max: a whole number of milliseconds, 1 or "
                                                "more"));

    const Console console = parser.console();
    const std::unique_ptr<Line> line = LineFor(parser.port());
    // A status here ends the command before any byte is written.
    if (const auto failed = OpenLine(*line, parser, interrupts, console))
        return *failed;
    if (!line->write(bytes)) {
        console.error(line->errorString());
        // A write that fails because of an interruption exits as interrupted, not as a port error.
        return line->interrupted() ? exitcode::Interrupted : exitcode::Port;
    }
    // Holds every piece, even when nothing is printed, for the JSON record and the nothing-arrived
    // check.
    QByteArray received;
    const BoundedWait::End how = line->listen(*quietMs, *maxMs, [&](const QByteArray &piece) {
        received += piece;
        // In JSON or quiet mode pieces are only collected.
        if (console.json || console.quiet)
            return;
        if (hex) {
            // One blank between bytes, also across pieces.
            const QString sep = received.size() > piece.size() ? QStringLiteral(" ") : QString();
            WriteStandardOutput((sep + hexText(piece)).toLatin1());
        } else {
            // Each byte is the character of that code (Latin-1), shown in the terminal's
            // encoding: 0xE9 shows as "é", not as a broken UTF-8 sequence.
            WriteStandardOutput(QString::fromLatin1(piece).toLocal8Bit());
        }
    });
    // Hex output has no line break of its own, so one ends it. Text output is left exactly as it
    // arrived.
    if (hex && !received.isEmpty() && !console.json && !console.quiet)
        WriteStandardOutput(QByteArrayLiteral("\n"));
    // Emitted before the exit status is chosen, so scripts get the record even when the line ended
    // or nothing arrived.
    if (console.json) {
        QJsonObject o{{QStringLiteral("port"), line->portName()},
                      {QStringLiteral("device"), line->device()},
                      {QStringLiteral("speed"), line->speed()},
                      {QStringLiteral("sent"), QString::fromLatin1(bytes)},
                      {QStringLiteral("received"), QString::fromLatin1(received)}};
        if (hex) {
            o.insert(QStringLiteral("sentHex"), hexText(bytes));
            o.insert(QStringLiteral("receivedHex"), hexText(received));
        }
        console.emitJson(o);
    }
    // A line that ended is reported before the nothing-arrived case, even when some bytes did
    // arrive.
    if (how == BoundedWait::End::Ended) {
        console.error(line->endedMessage());
        return exitcode::Port;
    }
    if (how == BoundedWait::End::Interrupted)
        return exitcode::Interrupted;
    // Anything received makes the run a success, whether the quiet time or --max ended it.
    if (received.isEmpty()) {
        // With nothing arriving, the quiet time or the longest listening ends it, whichever
        // comes first.
        console.note(QStringLiteral("nothing arrived within %1 ms on %2: check that the modem "
                                    "passes data through (SET wire removed, reset) and the "
                                    "speed (-b)")
                         .arg(qMin(*quietMs, *maxMs))
                         .arg(line->portName()));
        // With the defaults the note names qMin(500, 10000) = 500 ms.
        return exitcode::NoAnswer;
    }
    return exitcode::Success;
}
