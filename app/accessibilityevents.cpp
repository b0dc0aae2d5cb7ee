/*
 * Holds one process-wide sink in a function-local static, built on first use; Announce hands each
 * event to that sink when one is set and to QAccessible otherwise.
 */
#include "accessibilityevents.h"

#include <QAccessible>

namespace {
AccessibilitySink &currentSink()
{
    static AccessibilitySink sink;
    return sink;
}
} // namespace

bool AccessibilityListening()
{
    return currentSink() || QAccessible::isActive();
}

void Announce(QAccessibleEvent &event)
{
    // A copy: the sink may replace itself while it runs.
    const AccessibilitySink sink = currentSink();
    if (sink)
        sink(event);
    else
        QAccessible::updateAccessibility(&event);
}

AccessibilitySink setAccessibilitySink(AccessibilitySink sink)
{
    AccessibilitySink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
