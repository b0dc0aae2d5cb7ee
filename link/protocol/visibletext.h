#pragma once

#include <QString>

namespace zarnel {

// Line text as a terminal or a message shows it safely and unambiguously: \r, \n, \\ for a
// backslash, \xHH for any other character outside printable ASCII.
QString VisibleText(const QString &text);

} // namespace zarnel
