#include "linklog.h"

// Debug messages are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcLink, "zarnel.link", QtInfoMsg)
