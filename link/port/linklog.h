#pragma once

// What the serial layer notices and deliberately lets pass (a modem-control call that a
// pseudo-terminal rejects, a read notification for bytes already taken). Silent unless
// switched on: QT_LOGGING_RULES="zarnel.link.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
