#pragma once

// Which process holds a device open, as far as the system tells this user: on Linux, the
// open files under /proc that it may read. Elsewhere, and when nothing is found, empty.

#include <QString>

// "process 1234 (minicom)", or empty. This process itself is never named.
QString PortHolder(const QString &device);
