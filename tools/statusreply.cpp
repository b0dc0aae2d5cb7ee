/*
 * Builds the status reply from the four settings fields and applies whatever fault a ReplyFault
 * names. It also turns faults into text and back through one name table. StatusReplyPieces picks
 * the layout for each fault kind, joinFields changes single fields, and padded fills with blanks
 * up to the fixed 24-character length. StatusReplyText joins the pieces.
 */
#include "statusreply.h"

#include <QStringList>

#include <algorithm>

namespace {
struct Field
{
    QByteArray label;
    int value;
};

struct FaultName
{
    ReplyFault::Kind kind;
    const char *name;
};

// toText, ReplyFaultNames and ParseReplyFault all share this table. Its order is the order of the
// names in help texts.
constexpr FaultName FaultNames[] = {
    {ReplyFault::Kind::None, "none"},
    {ReplyFault::Kind::Silent, "silent"},
    {ReplyFault::Kind::Late, "late"},
    {ReplyFault::Kind::Short, "short"},
    {ReplyFault::Kind::Long, "long"},
    {ReplyFault::Kind::MissingLabel, "missing-label"},
    {ReplyFault::Kind::BadDigit, "bad-digit"},
    {ReplyFault::Kind::LowerCase, "lower-case"},
    {ReplyFault::Kind::Reordered, "reordered"},
    {ReplyFault::Kind::Pieces, "pieces"},
    {ReplyFault::Kind::Incomplete, "incomplete"},
    {ReplyFault::Kind::Truncated, "truncated"},
};

// This is the length of the default reply. padded fills up to it, and a Truncated length must stay
// below it.
constexpr int ReplyLength = 24;

QList<Field> fieldsOf(const ZarnelSettings &s)
{
    return {{"FM=", s.fm}, {"BD=", s.bd}, {"CH=", s.ch}, {"PN=", s.pn}};
}

QByteArray joinFields(const QList<Field> &fields, const ReplyFault &fault)
{
    QList<QByteArray> parts;
    for (const Field &f : fields) {
        QByteArray label = f.label;
        char digit = HexDigitOf(f.value);
        if (fault.kind == ReplyFault::Kind::LowerCase)
            label = label.toLower();
        // The missing-label and bad-digit faults touch only the field whose label equals
        // fault.label, e.g. "BD=". LowerCase touches all four fields.
        if (fault.label == f.label && fault.kind == ReplyFault::Kind::MissingLabel)
            label.clear();
        if (fault.label == f.label && fault.kind == ReplyFault::Kind::BadDigit)
            digit = 'X';
        parts << label + digit;
    }
    return parts.join(' ');
}

QByteArray padded(QByteArray text, const QByteArray &ending)
{
    // Blanks go between the text and the ending: a 19-byte text with CR LF gets three blanks to
    // make 24. A text that is already long enough is left as it is.
    while (text.size() + ending.size() < ReplyLength)
        text += ' ';
    return text + ending;
}

std::optional<QByteArray> labelArgument(const QString &arg)
{
    // "bd", " BD " and "BD=" are accepted alike. A label counts as known only when
    // ZarnelSettings::field accepts it, and the result keeps its trailing '='.
    QString label = arg.trimmed().toUpper();
    if (!label.endsWith(QLatin1Char('=')))
        label += QLatin1Char('=');
    ZarnelSettings probe;
    if (!probe.field(label))
        return std::nullopt;
    return label.toLatin1();
}
} // namespace

QString ReplyFault::toText() const
{
    QString name;
    for (const FaultName &n : FaultNames) {
        // There is no break, so the last matching entry gives the name.
        if (n.kind == kind)
            name = QLatin1String(n.name);
    }
    switch (kind) {
    case Kind::Late:
        return QStringLiteral("%1=%2").arg(name).arg(delayMs);
    case Kind::Pieces:
        return QStringLiteral("%1=%2").arg(name).arg(gapMs);
    case Kind::Truncated:
        return QStringLiteral("%1=%2").arg(name).arg(length);
    case Kind::MissingLabel:
    case Kind::BadDigit:
        // left(2) drops the '=', so "BD=" prints as "missing-label=BD", and labelArgument turns
        // that back into "BD=".
        return QStringLiteral("%1=%2").arg(name, QString::fromLatin1(label.left(2)));
    default:
        return name;
    }
}

QString ReplyFaultNames()
{
    QStringList names;
    for (const FaultName &n : FaultNames)
        names << QLatin1String(n.name);
    return names.join(QStringLiteral(", "));
}

ReplyFaultResult ParseReplyFault(const QString &text)
{
    ReplyFaultResult result;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Text without '=' is all name: "Late" gives the name "late" and an empty argument, which
    // keeps the default delay of 200 ms.
    const QString name = (eq < 0 ? text : text.left(eq)).trimmed().toLower();
    const QString arg = eq < 0 ? QString() : text.mid(eq + 1).trimmed();

    ReplyFault fault;
    bool known = false;
    for (const FaultName &n : FaultNames) {
        if (name == QLatin1String(n.name)) {
            fault.kind = n.kind;
            known = true;
        }
    }
    if (!known) {
        result.error =
            QStringLiteral("unknown fault \"%1\"; known: %2").arg(name, ReplyFaultNames());
        return result;
    }
    // An argument is checked only when one is written. "late=" fails because toInt of an empty
    // string leaves ok false. Kinds that take no argument reject any "=..." because ok stays false
    // for them.
    if (eq >= 0) {
        bool ok = false;
        switch (fault.kind) {
        case ReplyFault::Kind::Late:
            fault.delayMs = arg.toInt(&ok);
            ok = ok && fault.delayMs >= 0;
            break;
        case ReplyFault::Kind::Pieces:
            fault.gapMs = arg.toInt(&ok);
            ok = ok && fault.gapMs >= 0;
            break;
        case ReplyFault::Kind::Truncated:
            fault.length = arg.toInt(&ok);
            // A length of 24 or more would be the whole reply, so it is refused. A length of 0 is
            // allowed and gives an empty piece.
            ok = ok && fault.length >= 0 && fault.length < ReplyLength;
            break;
        case ReplyFault::Kind::MissingLabel:
        case ReplyFault::Kind::BadDigit:
            if (const auto label = labelArgument(arg)) {
                fault.label = *label;
                ok = true;
            }
            break;
        default:
            break;
        }
        if (!ok) {
            result.error = QStringLiteral("fault \"%1\" takes no argument \"%2\"").arg(name, arg);
            return result;
        }
    }
    result.fault = fault;
    return result;
}

QList<ReplyPiece> StatusReplyPieces(const ZarnelSettings &settings, const ReplyFault &fault)
{
    QList<Field> fields = fieldsOf(settings);
    switch (fault.kind) {
    case ReplyFault::Kind::Silent:
        // An empty list means the caller sends nothing.
        return {};
    case ReplyFault::Kind::Short:
        return {{"L:" + joinFields(fields, fault) + "\r\n", 0}};
    case ReplyFault::Kind::Long:
        return {{"L:  " + joinFields(fields, fault) + "\r\n", 0}};
    case ReplyFault::Kind::Reordered:
        // The fields are reversed before joining, so PN comes first. The line is still 22
        // characters plus CR LF.
        std::reverse(fields.begin(), fields.end());
        return {{"L: " + joinFields(fields, fault) + "\r\n", 0}};
    // Each piece after the first waits gapMs. The last piece has no "L: " prefix, so the fields
    // start a second line.
    case ReplyFault::Kind::Pieces:
        return {{"L", 0},
                {"\r", fault.gapMs},
                {"\n", fault.gapMs},
                {joinFields(fields, fault) + "\r\n", fault.gapMs}};
    case ReplyFault::Kind::Incomplete:
        // With an empty ending, the padding reaches 24 with blanks and no CR LF: 22 characters
        // plus two blanks.
        return {{padded("L: " + joinFields(fields, fault), QByteArray()), 0}};
    case ReplyFault::Kind::Truncated:
        // The cut is taken from the full 24-character default reply. With the default length of 12
        // and FM=9 BD=4, the tool gets "L: FM=9 BD=4".
        return {{padded("L: " + joinFields(fields, fault), "\r\n").left(fault.length), 0}};
    default:
        return {{padded("L: " + joinFields(fields, fault), "\r\n"), 0}};
    }
}

QByteArray StatusReplyText(const ZarnelSettings &settings, const ReplyFault &fault)
{
    QByteArray text;
    // A silent fault gives empty text, and for Pieces the gaps are lost here.
    for (const ReplyPiece &piece : StatusReplyPieces(settings, fault))
        text += piece.bytes;
    return text;
}
