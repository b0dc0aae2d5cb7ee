#pragma once

// The forms are drawn in twips for 12 twips to the pixel, with font sizes in points at
// 120 dots per inch. These helpers turn design units into Qt's logical pixels, so that
// pictures fill their controls exactly; Qt's high-DPI scaling serves larger screens.

#include <QFont>
#include <QRect>
#include <QString>

namespace FormMetrics {

inline constexpr int TwipsPerPixel = 12;

constexpr int px(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QRect rect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// "Arial" falls back to its metric twin Liberation Sans, "MS Sans Serif" to the plain
// sans-serif face; the size is points at 120 dpi, rounded to whole pixels.
QFont designFont(const QString &family, double points, bool bold = false);

} // namespace FormMetrics
