#pragma once

// Where the window's accessibility events go: to QAccessible, which passes them on while an
// assistive technology listens. Tests route them elsewhere with setAccessibilitySink().

#include <functional>

class QAccessibleEvent;

// Whether anyone receives the events: building one that nobody hears is wasted work.
bool AccessibilityListening();

void Announce(QAccessibleEvent &event);

using AccessibilitySink = std::function<void(QAccessibleEvent &event)>;
// Replaces where Announce sends events (and makes AccessibilityListening() true); an empty
// sink restores QAccessible. Returns the sink that was in place.
AccessibilitySink setAccessibilitySink(AccessibilitySink sink);
