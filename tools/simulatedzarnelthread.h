#pragma once

// SimulatedZarnelThread: a SimulatedZarnel on a thread of its own, for a tool under test
// that blocks its own thread (the window's Sleep before it reads an answer). The modem keeps
// answering, at its line rate, while the tool sleeps.
//
// Every use of the engine goes through call(), which runs the function on the engine's
// thread and returns its result (blocking until then):
//
//     SimulatedZarnelThread sim;
//     sim.call([](SimulatedZarnel &m) { m.start(); m.linkAs(3); m.setWired(true); m.reset(); });
//     const QByteArray sent = sim.call([](SimulatedZarnel &m) { return m.sentBytes(); });
//
// engine() is only for connecting to its signals (they arrive queued on the caller's side).

#include "simulatedzarnel.h"

#include <QThread>
#include <functional>
#include <type_traits>

class SimulatedZarnelThread
{
public:
    SimulatedZarnelThread();
    // The engine goes (its COMn link with it) before the thread stops.
    ~SimulatedZarnelThread();
    SimulatedZarnelThread(const SimulatedZarnelThread &) = delete;
    SimulatedZarnelThread &operator=(const SimulatedZarnelThread &) = delete;

    template <typename F> auto call(F &&f) -> std::invoke_result_t<F, SimulatedZarnel &>
    {
        using R = std::invoke_result_t<F, SimulatedZarnel &>;
        if constexpr (std::is_void_v<R>) {
            runOnThread([&] { f(*m_engine); });
        } else {
            R result{};
            runOnThread([&] { result = f(*m_engine); });
            return result;
        }
    }

    SimulatedZarnel *engine() const { return m_engine; }

private:
    void runOnThread(const std::function<void()> &job);

    QThread m_thread;
    QObject *m_context = nullptr;
    SimulatedZarnel *m_engine = nullptr;
};
