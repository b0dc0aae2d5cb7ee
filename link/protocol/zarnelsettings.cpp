/*
 * Maps named settings onto the four fields through two static tables of Setting entries.
 * settings() holds the eight named settings, and rawFields() holds FM, BD, CH and PN as plain hex
 * digits. Each entry carries its list of item words and a getter and setter over Fields, where a
 * value is an index into that list. findSetting resolves a name against both tables, and parsing,
 * duplicate checks, Apply, Compare and the JSON builders all go through it. Settings packed into
 * FM or BD decode their field, change one part and encode it again.
 */
#include "zarnelsettings.h"

#include "configprotocol.h"

#include <functional>

namespace zarnel {

namespace {

// Entries live in function-local static tables, so their addresses stay fixed; DuplicateSetting
// and isRawField compare entries by address.
struct Setting
{
    const char *name;
    const char *label; // the field it lives in
    QStringList items; // list order: the index is the value
    std::function<int(const Fields &)> get;
    std::function<void(Fields &, int)> set;
};

template <std::size_t N> QStringList words(const std::array<const char *, N> &items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromLatin1(item);
    return out;
}

QStringList hexDigits()
{
    QStringList out;
    for (int v = 0; v < 16; ++v)
        out << QString(HexDigit(v));
    return out;
}

QStringList moduleBauds()
{
    QStringList out;
    for (const qint32 rate : ModuleBaudRates)
        out << QString::number(rate);
    return out;
}

FMBits fmBits(const Fields &f)
{
    // A field that does not decode yields default-constructed FMBits, so every FM setting then
    // reports the defaults' values.
    return DecodeFM(f.fm).value_or(FMBits{});
}

BDIndexes bdIndexes(const Fields &f)
{
    return DecodeBD(f.bd).value_or(BDIndexes{});
}

void setFM(Fields &f, const std::function<void(FMBits &)> &change)
{
    FMBits b = fmBits(f);
    change(b);
    // When the changed bits cannot be encoded, fm keeps its old value, so the setter has no effect
    // for that value.
    f.fm = EncodeFM(b.duplex, b.mode, b.interface, b.sync).value_or(f.fm);
}

void setBD(Fields &f, const std::function<void(BDIndexes &)> &change)
{
    BDIndexes b = bdIndexes(f);
    change(b);
    f.bd = EncodeBD(b.baudIndex, b.formatIndex).value_or(f.bd);
}

// Built once, on the first call; list order here is also the order of SettingNames, SettingsSyntax
// and SettingsJson.
const QList<Setting> &settings()
{
    // Ordered as the window shows them: interface and mode, baud rate and format, channel, P/N.
    static const QList<Setting> table = {
        {"interface", LabelFM, words(InterfaceItems),
         [](const Fields &f) { return fmBits(f).interface; },
         [](Fields &f, int v) { setFM(f, [v](FMBits &b) { b.interface = qint16(v); }); }},
        {"mode", LabelFM, words(ModeItems), [](const Fields &f) { return fmBits(f).mode; },
         [](Fields &f, int v) { setFM(f, [v](FMBits &b) { b.mode = qint16(v); }); }},
        {"duplex", LabelFM, words(DuplexItems), [](const Fields &f) { return fmBits(f).duplex; },
         [](Fields &f, int v) { setFM(f, [v](FMBits &b) { b.duplex = qint16(v); }); }},
        {"sync", LabelFM, words(SyncItems), [](const Fields &f) { return fmBits(f).sync; },
         [](Fields &f, int v) { setFM(f, [v](FMBits &b) { b.sync = qint16(v); }); }},
        {"baud", LabelBD, moduleBauds(), [](const Fields &f) { return bdIndexes(f).baudIndex; },
         [](Fields &f, int v) { setBD(f, [v](BDIndexes &b) { b.baudIndex = qint16(v); }); }},
        {"format", LabelBD, words(DataFormatItems),
         [](const Fields &f) { return bdIndexes(f).formatIndex; },
         [](Fields &f, int v) { setBD(f, [v](BDIndexes &b) { b.formatIndex = qint16(v); }); }},
        {"channel", LabelCH, hexDigits(), [](const Fields &f) { return int(f.ch); },
         [](Fields &f, int v) { f.ch = qint16(v); }},
        {"pn", LabelPN, hexDigits(), [](const Fields &f) { return int(f.pn); },
         [](Fields &f, int v) { f.pn = qint16(v); }},
    };
    return table;
}

// The raw fields, by the name of their label without "=".
const QList<Setting> &rawFields()
{
    // A raw field takes any hex digit as its value index, so CH=A gives the value 10.
    static const QList<Setting> table = {
        {"FM", LabelFM, hexDigits(), [](const Fields &f) { return int(f.fm); },
         [](Fields &f, int v) { f.fm = qint16(v); }},
        {"BD", LabelBD, hexDigits(), [](const Fields &f) { return int(f.bd); },
         [](Fields &f, int v) { f.bd = qint16(v); }},
        {"CH", LabelCH, hexDigits(), [](const Fields &f) { return int(f.ch); },
         [](Fields &f, int v) { f.ch = qint16(v); }},
        {"PN", LabelPN, hexDigits(), [](const Fields &f) { return int(f.pn); },
         [](Fields &f, int v) { f.pn = qint16(v); }},
    };
    return table;
}

const Setting *findSetting(const QString &name)
{
    // The named settings are searched first, and the match ignores case, so a name in both tables
    // resolves to the settings() entry: "PN" gives the pn setting.
    for (const QList<Setting> *table : {&settings(), &rawFields()}) {
        for (const Setting &s : *table) {
            if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                return &s;
        }
    }
    return nullptr;
}

bool isRawField(const Setting *s)
{
    // Membership by address, not by name, as a name alone may resolve to either table.
    for (const Setting &r : rawFields()) {
        if (&r == s)
            return true;
    }
    return false;
}

// A dash joins words (RS-485 as rs485, Full-Duplex as fullduplex) only between a letter and
// a letter or digit: anywhere else, as in "-1", it is part of the value and no item has it.
QString folded(const QString &text)
{
    // Example: " Full-Duplex " becomes "fullduplex" and "RS-485" becomes "rs485", while "-1" keeps
    // its dash, since nothing precedes it.
    const QString lower = text.trimmed().toLower();
    QString out;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const bool joins = lower[i] == QLatin1Char('-') && i > 0 && lower[i - 1].isLetter() &&
                           i + 1 < lower.size() && lower[i + 1].isLetterOrNumber();
        if (!joins)
            out += lower[i];
    }
    return out;
}

// "Full-Duplex" may be given as "full"; "RS-485" has no such short form.
QString firstWord(const QString &item)
{
    const qsizetype dash = item.indexOf(QLatin1Char('-'));
    // dash <= 0 covers both no dash and a leading one. Example: "RS-485" has '4' after the dash
    // and gives an empty string; "Full-Duplex" gives "full".
    if (dash <= 0 || !item.at(dash + 1).isLetter())
        return QString();
    return item.left(dash).toLower();
}

std::optional<int> itemIndex(const Setting &s, const QString &value)
{
    const QString want = folded(value);
    // Besides refusing a blank value, this keeps an empty want from matching the empty firstWord
    // of any single-word item.
    if (want.isEmpty())
        return std::nullopt;
    for (int i = 0; i < s.items.size(); ++i) {
        // The first item in list order that matches wins.
        if (folded(s.items[i]) == want || firstWord(s.items[i]) == want)
            return i;
    }
    return std::nullopt;
}

// The shortest spelling of an item that is accepted: a two-word item's first word, a word in
// lower case (as case does not matter), a code with digits as the window writes it.
QString typedForm(const QString &item)
{
    QString first = firstWord(item);
    if (!first.isEmpty())
        return first;
    // Example: "RS-232" has no letter after its dash, so firstWord is empty and the digits keep it
    // as written; "Slave" becomes "slave".
    for (const QChar c : item) {
        if (c.isDigit())
            return item;
    }
    return item.toLower();
}

QString namesText()
{
    QStringList names = SettingNames();
    // Only the named settings are listed; the raw labels come from the fixed text.
    return QStringLiteral("the settings are %1 (or FM, BD, CH, PN for a raw field's digit)")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace

AssignmentResult ParseAssignment(const QString &text)
{
    // Only the first "=" splits, so "FM=9=" gives the value "9=", which matches no item.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {std::nullopt,
                QStringLiteral("\"%1\" has no value: write NAME=VALUE, for example channel=A")
                    .arg(text)};
    return ParseAssignment(text.left(eq), text.mid(eq + 1));
}

AssignmentResult ParseAssignment(const QString &name, const QString &value)
{
    const Setting *s = findSetting(name.trimmed());
    if (!s)
        return {std::nullopt, QStringLiteral("unknown setting \"%1\": %2").arg(name, namesText())};
    const std::optional<int> index = itemIndex(*s, value);
    if (!index)
        return {std::nullopt,
                QStringLiteral("%1: \"%2\" is not a value of this setting; use one "
                               "of %3")
                    .arg(QLatin1String(s->name), value, s->items.join(QStringLiteral(", ")))};
    // The canonical name from the table is stored, not the typed spelling, so later lookups by
    // Assignment.name find the same entry.
    return {Assignment{QLatin1String(s->name), *index}, QString()};
}

QString DuplicateSetting(const QList<Assignment> &assignments)
{
    for (qsizetype i = 0; i < assignments.size(); ++i) {
        const Setting *a = findSetting(assignments[i].name);
        // j < i visits each pair once; an unknown name leaves a null, and the inner loop is
        // skipped for it.
        for (qsizetype j = 0; j < i && a; ++j) {
            const Setting *b = findSetting(assignments[j].name);
            // The same entry under two spellings, for example "channel" and "Channel".
            if (a == b)
                return QStringLiteral("\"%1\" is given twice: give it once")
                    .arg(QLatin1String(a->name));
            // Two named settings in one field, such as interface and mode in FM, may both be
            // given, as each setter changes only its own part; only a raw field together with a
            // setting of the same label conflicts.
            const bool raw = isRawField(a) || isRawField(b);
            if (raw && qstrcmp(a->label, b->label) == 0)
                return QStringLiteral("\"%1\" and \"%2\" both set the field %3: give one of "
                                      "them")
                    .arg(QLatin1String(b->name), QLatin1String(a->name),
                         QLatin1String(a->label).chopped(1));
        }
    }
    return QString();
}

Fields Apply(const Fields &fields, const QList<Assignment> &assignments)
{
    Fields out = fields;
    // Applied in order, so a later assignment overwrites an earlier one; names that resolve to
    // nothing are skipped.
    for (const Assignment &a : assignments) {
        if (const Setting *s = findSetting(a.name))
            s->set(out, a.value);
    }
    return out;
}

QStringList SettingNames()
{
    QStringList names;
    for (const Setting &s : settings())
        names << QLatin1String(s.name);
    return names;
}

QString SettingsSyntax()
{
    QStringList parts;
    for (const Setting &s : settings()) {
        QString values;
        // A setting whose list is exactly the sixteen hex digits is shown as a range, for example
        // channel=0..F.
        if (s.items == hexDigits()) {
            values = s.items.first() + QStringLiteral("..") + s.items.last();
        } else {
            QStringList typed;
            for (const QString &item : s.items)
                typed << typedForm(item);
            values = typed.join(QLatin1Char('|'));
        }
        parts << QStringLiteral("%1=%2").arg(QLatin1String(s.name), values);
    }
    return parts.join(QStringLiteral(", "));
}

QString SettingWord(const Fields &fields, const QString &name)
{
    const Setting *s = findSetting(name);
    if (!s)
        return QString();
    // QList::value gives an empty string for an index outside the list, so a field that decodes to
    // no item gives an empty word.
    return s->items.value(s->get(fields));
}

int SettingIndex(const Fields &fields, const QString &name)
{
    const Setting *s = findSetting(name);
    return s ? s->get(fields) : -1;
}

QString SettingLabel(const QString &name)
{
    const Setting *s = findSetting(name);
    return s ? QLatin1String(s->label) : QString();
}

QList<Mismatch> Compare(const QList<Assignment> &asked, const Fields &wanted, const Fields &read)
{
    QList<Mismatch> out;
    QStringList seen;
    for (const Assignment &a : asked) {
        // Names are canonical after ParseAssignment, so each setting is compared once, however
        // often it was asked; values are compared as words, not indexes.
        if (seen.contains(a.name))
            continue;
        seen << a.name;
        const QString w = SettingWord(wanted, a.name);
        const QString r = SettingWord(read, a.name);
        if (w != r)
            out << Mismatch{a.name, w, r};
    }
    return out;
}

qint16 FieldValue(const Fields &fields, const QString &label)
{
    if (label == QLatin1String(LabelFM))
        return fields.fm;
    if (label == QLatin1String(LabelBD))
        return fields.bd;
    if (label == QLatin1String(LabelCH))
        return fields.ch;
    // Any other label, an unknown one included, falls through to pn.
    return fields.pn;
}

QStringList ChangedLabels(const Fields &before, const Fields &after)
{
    QStringList out;
    // Fixed order FM, BD, CH, PN; ZarnelSession::set writes the changed fields in this order.
    for (const char *label : {LabelFM, LabelBD, LabelCH, LabelPN}) {
        const QString l = QLatin1String(label);
        if (FieldValue(before, l) != FieldValue(after, l))
            out << l;
    }
    return out;
}

QJsonObject SettingsJson(const Fields &fields)
{
    QJsonObject out;
    for (const Setting &s : settings())
        out.insert(QLatin1String(s.name), s.items.value(s.get(fields)));
    return out;
}

QJsonObject FieldsJson(const Fields &fields)
{
    QJsonObject out;
    for (const Setting &s : rawFields())
        out.insert(QLatin1String(s.name), QString(HexDigit(s.get(fields))));
    return out;
}

} // namespace zarnel
