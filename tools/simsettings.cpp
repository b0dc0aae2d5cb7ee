/*
 * Converts a Zarnel's four settings to and from text, and looks up the field that a label names.
 * Parsing edits a copy of a base and returns either the whole result or an error, never a partial
 * change.
 */
#include "simsettings.h"

#include "configprotocol.h"

QString ZarnelSettings::toText() const
{
    return QStringLiteral("FM=%1,BD=%2,CH=%3,PN=%4")
        .arg(HexDigitText(fm), HexDigitText(bd), HexDigitText(ch), HexDigitText(pn));
}

int ZarnelSettings::baudRate() const
{
    const auto indexes = zarnel::DecodeBD(bd);
    // A BD that does not decode falls back to 9600 instead of failing.
    return indexes ? zarnel::ModuleBaudRates.at(size_t(indexes->baudIndex)) : 9600;
}

// The label must include the '=', as in the protocol's label constants; case is ignored, so "fm="
// names fm.
int *ZarnelSettings::field(const QString &label)
{
    const QString upper = label.toUpper();
    if (upper == QLatin1String(zarnel::LabelFM))
        return &fm;
    if (upper == QLatin1String(zarnel::LabelBD))
        return &bd;
    if (upper == QLatin1String(zarnel::LabelCH))
        return &ch;
    if (upper == QLatin1String(zarnel::LabelPN))
        return &pn;
    return nullptr;
}

char HexDigitOf(int value)
{
    return zarnel::HexDigit(value).toLatin1();
}

QString HexDigitText(int value)
{
    return QString(zarnel::HexDigit(value));
}

ZarnelSettingsResult ParseZarnelSettings(const QString &text, const ZarnelSettings &base)
{
    ZarnelSettingsResult result;
    ZarnelSettings settings = base;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty()) {
        result.error = QStringLiteral("no settings in \"%1\"").arg(text);
        return result;
    }
    for (const QString &raw : items) {
        QString item = raw.trimmed();
        // "FM9" and "FM=9" both name a field; the label in the table carries the '='.
        if (item.size() == 3 && item.at(2) != QLatin1Char('='))
            item.insert(2, QLatin1Char('='));
        // Anything that is not exactly four characters after that step, such as "BD=10", gives no
        // field and is rejected.
        int *field = item.size() == 4 ? settings.field(item.left(3)) : nullptr;
        const auto value = item.size() == 4 ? zarnel::HexDigitValue(item.at(3)) : std::nullopt;
        if (!field || !value) {
            result.error = QStringLiteral("\"%1\" is not one of FM=, BD=, CH=, PN= followed by "
                                          "one hexadecimal digit")
                               .arg(raw.trimmed());
            return result;
        }
        *field = *value;
    }
    result.settings = settings;
    return result;
}
