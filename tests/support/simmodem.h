#pragma once

// A simulated Zarnel on a thread of its own, linked as COMn in the test's private runtime
// folder, for the session and the zarnel program to talk to over a real pseudo-terminal.

#include "simulatedzarnelthread.h"

// Makes the modem acknowledge the field's setting command but keep its value (label "CH="
// ...): whatever it sends, the field is back to what it was.
inline void KeepField(SimulatedZarnelThread &sim, const QString &label)
{
    sim.call([label](SimulatedZarnel &m) {
        const int kept = *m.workingSettings().field(label);
        QObject::connect(&m, &SimulatedZarnel::sent, &m, [&m, label, kept] {
            ZarnelSettings w = m.workingSettings();
            if (*w.field(label) == kept)
                return;
            *w.field(label) = kept;
            m.setSettings(w);
        });
    });
}

class SimModem
{
public:
    // Starts the modem, in configuration mode unless wired is false, and links it as COMn.
    bool start(int com, bool wired = true, const ZarnelSettings &settings = {},
               const QString &fault = QStringLiteral("none"))
    {
        return sim.call([&](SimulatedZarnel &m) {
            m.setSettings(settings);
            m.setWired(wired);
            m.setReplyFault(*ParseReplyFault(fault).fault);
            return m.start() && m.linkAs(com);
        });
    }
    QByteArray received()
    {
        return sim.call([](SimulatedZarnel &m) { return m.receivedBytes(); });
    }
    ZarnelSettings working()
    {
        return sim.call([](SimulatedZarnel &m) { return m.workingSettings(); });
    }
    ZarnelSettings saved()
    {
        return sim.call([](SimulatedZarnel &m) { return m.savedSettings(); });
    }
    bool inConfigurationMode()
    {
        return sim.call([](SimulatedZarnel &m) { return m.inConfigurationMode(); });
    }
    void keepField(const QString &label) { KeepField(sim, label); }
    QString device()
    {
        return sim.call([](SimulatedZarnel &m) { return m.devicePath(); });
    }

    SimulatedZarnelThread sim;
};

// Puts two modems out of configuration mode on one air: what one sends reaches the other.
// Each engine connects its own signal on its own thread; arrivals cross queued.
inline void JoinOnAir(SimModem &a, SimModem &b)
{
    SimulatedZarnel *ea = a.sim.call([](SimulatedZarnel &m) { return &m; });
    SimulatedZarnel *eb = b.sim.call([](SimulatedZarnel &m) { return &m; });
    a.sim.call([eb](SimulatedZarnel &m) {
        m.setOnAir(true);
        QObject::connect(&m, &SimulatedZarnel::airborne, eb, &SimulatedZarnel::receiveFromAir);
    });
    b.sim.call([ea](SimulatedZarnel &m) {
        m.setOnAir(true);
        QObject::connect(&m, &SimulatedZarnel::airborne, ea, &SimulatedZarnel::receiveFromAir);
    });
}
