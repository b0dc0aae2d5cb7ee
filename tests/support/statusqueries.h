#pragma once

// Reacting to the status queries ("L" CR) that a simulated Zarnel takes in configuration
// mode.

#include <QMetaObject>
#include <functional>

class QObject;
class SimulatedZarnel;

// Calls action(n) for each status query the engine takes from now on, n counted from 1, on
// context's thread. With the engine as context the call is direct and comes before the
// modem answers, so it can still change the answer; from another thread it is queued and
// runs while the answer is on its way. Ends with context or the engine.
QMetaObject::Connection OnEachStatusQuery(SimulatedZarnel *engine, QObject *context,
                                          std::function<void(int n)> action);
