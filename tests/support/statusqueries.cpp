#include "statusqueries.h"

#include "simulatedzarnel.h"

QMetaObject::Connection OnEachStatusQuery(SimulatedZarnel *engine, QObject *context,
                                          std::function<void(int n)> action)
{
    // The count lives in the slot, which only ever runs on context's thread.
    return QObject::connect(engine, &SimulatedZarnel::statusQueried, context,
                            [action = std::move(action), seen = 0]() mutable { action(++seen); });
}
