#pragma once

// Processor time (user and system) spent since the timer was made, for checks that a wait
// sleeps rather than polls.

#include <QtGlobal>

class ProcessorTimer
{
public:
    enum Scope {
        Process, // every thread of the program
        Thread,  // the thread that makes the timer; read it on that thread only
    };

    explicit ProcessorTimer(Scope scope = Process);

    qint64 elapsedMs() const;

private:
    qint64 nowUs() const;

    Scope m_scope;
    qint64 m_startUs;
};
