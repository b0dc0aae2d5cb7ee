/*
 * Translates between SaveFault values and their lower-case names through one table, so parsing,
 * naming and the help list always agree.
 */
#include "savefault.h"

#include <QStringList>

namespace {
struct Named
{
    SaveFault fault;
    const char *name;
};
constexpr Named Names[] = {{SaveFault::None, "none"},
                           {SaveFault::Err, "err"},
                           {SaveFault::Silent, "silent"},
                           {SaveFault::HangUp, "hangup"}};
} // namespace

std::optional<SaveFault> ParseSaveFault(const QString &text)
{
    for (const Named &n : Names) {
        // Matching ignores case and surrounding blanks: " HangUp " parses as HangUp.
        if (text.trimmed().compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.fault;
    }
    return std::nullopt;
}

QString SaveFaultName(SaveFault fault)
{
    for (const Named &n : Names) {
        if (n.fault == fault)
            return QLatin1String(n.name);
    }
    // An empty name for a value that is not in the table.
    return QString();
}

QString SaveFaultNames()
{
    QStringList names;
    for (const Named &n : Names)
        names << QLatin1String(n.name);
    return names.join(QStringLiteral(", "));
}
