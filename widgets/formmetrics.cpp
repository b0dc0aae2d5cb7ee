/*
 * Builds a sans-serif QFont for a design face, listing the requested family first, then any metric
 * twin, then a generic sans-serif fallback.
 */
#include "formmetrics.h"

#include <QStringList>
#include <cmath>

namespace FormMetrics {

QFont designFont(const QString &family, double points, bool bold)
{
    QFont font;
    QStringList families{family};
    if (family == QLatin1String("Arial"))
        families << QStringLiteral("Liberation Sans");
    families << QStringLiteral("Sans Serif");
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    // For example, 8 points gives 8 × 120 / 72 ≈ 13.33, rounded to 13 pixels.
    font.setPixelSize(int(std::lround(points * 120.0 / 72.0)));
    font.setBold(bold);
    return font;
}

} // namespace FormMetrics
