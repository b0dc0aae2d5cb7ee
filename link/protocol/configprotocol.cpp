/*
 * Builds the configuration commands, packs and unpacks the FM and BD digits, reads the four
 * single-digit fields of a status reply, and turns character counts into line times. A set command
 * is a label, one upper-case hex digit and CR, so every value stays in 0..15. EncodeFM and
 * EncodeBD make such digits from list indexes, and DecodeFM and DecodeBD split them back.
 * ReadStatusFields finds each label with ExtractStatusField and converts the next character with
 * HexDigitValue. It records a problem for each field on its own instead of stopping at the first.
 */
#include "configprotocol.h"

namespace zarnel {

namespace {
const QChar CR(13);
const QChar LF(10);

bool isBit(int b)
{
    return b == 0 || b == 1;
}

bool isKnownLabel(const QString &label)
{
    return label == QLatin1String(LabelFM) || label == QLatin1String(LabelBD) ||
           label == QLatin1String(LabelCH) || label == QLatin1String(LabelPN);
}

StatusField readField(const QString &reply, const char *label)
{
    StatusField field;
    field.label = QLatin1String(label);
    const std::optional<QChar> c = ExtractStatusField(reply, field.label);
    if (!c) {
        // ExtractStatusField gave nothing, so either the label is absent or it ends the reply.
        // Finding it case-insensitively tells the two apart: "...PN=" at the very end has no digit
        // after it, while no "PN=" at all is missing.
        field.problem = reply.contains(field.label, Qt::CaseInsensitive)
                            ? QStringLiteral("%1 has no digit after it").arg(field.label)
                            : QStringLiteral("%1 is missing").arg(field.label);
        return field;
    }
    // The found character is kept in text even when it is not a hex digit, so the problem message
    // can quote it.
    field.text = QString(*c);
    field.value = HexDigitValue(*c);
    if (!field.value) {
        // A non-printable character is named by its code so the message stays readable: a CR gives
        // "code 13".
        const QString shown = c->isPrint() ? QStringLiteral("\"%1\"").arg(*c)
                                           : QStringLiteral("code %1").arg(c->unicode());
        field.problem =
            QStringLiteral("%1 is followed by %2, not a hexadecimal digit").arg(field.label, shown);
    }
    return field;
}
} // namespace

QString StatusQuery()
{
    return QStringLiteral("L\r");
}

QString SaveExitCommand()
{
    return QStringLiteral("Q\r");
}

std::optional<QString> BuildSetCommand(const QString &label, int value)
{
    // Labels are compared exactly, so "fm=" is refused here although ExtractStatusField matches
    // labels in any case. A value of 16 or -1 also builds nothing.
    if (!isKnownLabel(label) || value < 0 || value > 15)
        return std::nullopt;
    return label + HexDigit(value) + CR;
}

std::optional<qint16> EncodeFM(int duplex, int mode, int interface, int sync)
{
    if (!isBit(duplex) || !isBit(mode) || !isBit(interface) || !isBit(sync))
        return std::nullopt;
    // Duplex is bit 0, mode bit 1, interface bit 2 and sync bit 3. Half-Duplex, Master, RS-232 and
    // ASync give 1 + 2 + 0 + 0 = 3.
    return qint16(duplex + 2 * mode + 4 * interface + 8 * sync);
}

std::optional<qint16> EncodeBD(int baudIndex, int formatIndex)
{
    if (baudIndex < 0 || baudIndex > 7 || !isBit(formatIndex))
        return std::nullopt;
    // The format goes in bit 3, above the three baud bits. Baud index 4 (9600) with E,8,1 gives 4
    // + 8 = 12.
    return qint16(baudIndex + (formatIndex != 0 ? 8 : 0));
}

bool IsProbeAnswer(const QString &text)
{
    // Only the length and the first letter are checked here; the fields' contents are left to
    // ReadStatusFields.
    return text.size() == ProbeAnswerLength && text.at(0) == QLatin1Char('L');
}

bool IsReplyComplete(const QString &text)
{
    // A lone line end is not enough: the text must also be at least 10 characters long, and its
    // last character must be CR or LF.
    return text.size() >= MinCompleteReplyLength && (text.back() == CR || text.back() == LF);
}

std::optional<QChar> ExtractStatusField(const QString &reply, const QString &label)
{
    if (label.isEmpty())
        return std::nullopt;
    const qsizetype at = reply.indexOf(label, 0, Qt::CaseInsensitive);
    // When the label is missing, at is -1, and the at < 0 test rejects it before fieldAt matters.
    // A label that ends the text leaves fieldAt equal to reply.size(), which is rejected too.
    const qsizetype fieldAt = at + label.size();
    if (at < 0 || fieldAt >= reply.size())
        return std::nullopt;
    return reply.at(fieldAt);
}

QChar HexDigit(int value)
{
    // Masking with 15 keeps the index inside the 16-character table for any int: 17 gives '1', and
    // -1 gives 'F'.
    return QLatin1Char("0123456789ABCDEF"[value & 15]);
}

QString UnsendableCharacter::codeText() const
{
    // The code is written in upper-case hex and padded to at least four digits. Code 0x41 gives
    // "0041", and 0x1F600 keeps all five of its digits.
    return QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

std::optional<UnsendableCharacter> FirstUnsendable(const QString &text)
{
    // By character, not UTF-16 unit: a character beyond U+FFFF is one position, as people
    // count.
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // Anything above 0xFF does not fit the line's one byte per character. i + 1 makes the
        // first character position 1.
        if (characters[i] > 0xFF)
            return UnsendableCharacter{i + 1, char32_t(characters[i])};
    }
    return std::nullopt;
}

std::optional<qint16> HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return qint16(u - '0');
    if (u >= 'A' && u <= 'F')
        return qint16(u - 'A' + 10);
    if (u >= 'a' && u <= 'f')
        return qint16(u - 'a' + 10);
    return std::nullopt;
}

std::optional<FMBits> DecodeFM(int value)
{
    if (value < 0 || value > 15)
        return std::nullopt;
    // Bit by bit, lowest first: duplex, mode, interface, sync.
    FMBits bits;
    bits.duplex = qint16(value % 2);
    value /= 2;
    bits.mode = qint16(value % 2);
    value /= 2;
    bits.interface = qint16(value % 2);
    value /= 2;
    bits.sync = qint16(value % 2);
    return bits;
}

std::optional<BDIndexes> DecodeBD(int value)
{
    if (value < 0 || value > 15)
        return std::nullopt;
    BDIndexes bd;
    // Values 8..15 carry format 1 and 0..7 carry format 0. For example, 12 gives format 1 with
    // baud index 4, and 5 gives format 0 with baud index 5.
    bd.formatIndex = value >= 8 ? 1 : 0;
    bd.baudIndex = qint16(value >= 8 ? value - 8 : value);
    return bd;
}

int LineTimeMs(int characters, qint32 baudRate)
{
    constexpr qint64 BitsPerCharacter = 10;
    // A negative count becomes 0 and a rate below 1 becomes 1, so there is no division by zero.
    // The 64-bit arithmetic keeps bits * 1000 from overflowing.
    const qint64 bits = qint64(qMax(characters, 0)) * BitsPerCharacter;
    const qint64 rate = qMax<qint64>(baudRate, 1);
    // Adding rate - 1 before dividing rounds up. 24 characters at 9600 baud are 240 bits, and
    // 240000 / 9600 gives exactly 25 ms. One character at 9600 baud gives 10000 / 9600, rounded up
    // to 2 ms.
    return int((bits * 1000 + rate - 1) / rate);
}

int StatusReplyWaitMs(qint32 baudRate)
{
    // At 600 baud the 72 characters take 720000 / 600 = 1200 ms, so the wait is 2200 ms.
    return 1000 + LineTimeMs(3 * ProbeAnswerLength, baudRate);
}

QStringList StatusFields::problems() const
{
    QStringList out;
    // Problems come out in FM, BD, CH, PN order, one for each unread field; the list is empty when
    // all four fields were read.
    for (const StatusField *f : {&fm, &bd, &ch, &pn}) {
        if (!f->problem.isEmpty())
            out << f->problem;
    }
    return out;
}

StatusFields ReadStatusFields(const QString &reply)
{
    // Order of reading is FM, BD, CH, PN, as the status read takes them.
    StatusFields fields;
    fields.fm = readField(reply, LabelFM);
    fields.bd = readField(reply, LabelBD);
    fields.ch = readField(reply, LabelCH);
    fields.pn = readField(reply, LabelPN);
    return fields;
}

} // namespace zarnel
