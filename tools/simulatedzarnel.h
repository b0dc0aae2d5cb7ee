#pragma once

// SimulatedZarnel: a Zarnel radio modem on a pseudo-terminal, for tests (in-process, on the
// thread of the code under test; everything is driven by the event loop) and for the
// zarnel-sim program.
//
// The line. start() opens a fresh pseudo-terminal; the tool opens devicePath() as its
// serial port, or COMn after linkAs(n). Characters leave at the line rate (10 bits each at
// the speed the tool set, 9600 when unknown) after an answer delay (default 2 ms), so the
// 24-character status reply is on the line about 27 ms after "L" CR at 9600 baud.
//
// The modem. Settings FM, BD, CH and PN in a saved copy (its non-volatile memory) and a
// working copy. reset() reloads the working copy from the saved one and enters
// configuration mode when the SET-GND wire is on (setWired), transparent mode otherwise;
// start() is the power-up reset.
//   Configuration mode: commands end at CR, LF is ignored, letters in either case.
//     "L"        the status reply (statusreply.h: "L: FM=9 BD=4 CH=0 PN=0" CR LF)
//     "FM=d" ... the working copy's field becomes d; answer "OK" CR LF
//     "Q"        saves the working copy (and the state file), answers "OK" CR LF and leaves
//                configuration mode (unless a save fault says otherwise: savefault.h)
//     other      "ERR" CR LF; an empty line gets no answer
//     At any line speed by default; setAnswerSpeed() makes it understand one speed only.
//   Transparent mode: what the tool sends comes back (loopback) or, once on air
//   (joinByRadio), goes to the peer, which passes it to its own tool only when it is out of
//   configuration mode with the same CH and PN, garbled when their BD differ. The air into
//   each modem (setAir, airpath.h) adds delay, a rate limit, loss and corruption. When the tool's
//   line speed differs from the rate that BD selects, data is garbled on the way in and again on
//   the way out (every byte plus 0x5B), as a mismatched UART would mangle it. Configuration mode
//   understands the tool at any speed.
//
// Evidence: every byte received and sent is in log() with its monotonic time
// (PacedWriter::nowNs()), and in the file given to setLogFile().
//
// A tool under test that blocks its thread (the window's Sleep) starves an engine on the
// same thread; run the engine on its own thread then (SimulatedZarnelThread).

#include "airpath.h"
#include "bytelog.h"
#include "commlinkclaim.h"
#include "pacedwriter.h"
#include "pseudoterminal.h"
#include "savefault.h"
#include "simsettings.h"
#include "statusreply.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class SimulatedZarnel : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultAnswerDelayMs = 2;
    static constexpr int DefaultNoiseIntervalMs = 250;

    explicit SimulatedZarnel(QObject *parent = nullptr);
    ~SimulatedZarnel() override;

    // --- The line ---
    // Opens a fresh pseudo-terminal and resets the modem. false, with errorString().
    bool start();
    QString devicePath() const { return m_pty.slavePath(); }
    // Links COMn in CommLinkFolder() to the device; refuses a port that another live
    // simulator owns. The link is removed when this object goes.
    bool linkAs(int comPort);
    QString linkPath() const { return m_claim.linkPath(); }
    int comPort() const { return m_claim.comPort(); }
    // The device disappears: pending output is dropped and the tool's port hangs up.
    void unplug();
    // A new device, at the same link. The modem keeps its state.
    bool replug();
    bool isPlugged() const { return m_pty.isOpen(); }
    // The speed the tool set on its port (9600 when unknown).
    int lineSpeed() const { return m_pty.lineSpeed(); }
    QString errorString() const { return m_error; }

    // --- The modem ---
    // Both copies at once, as a modem configured earlier. Takes effect now.
    void setSettings(const ZarnelSettings &settings);
    ZarnelSettings savedSettings() const { return m_saved; }
    ZarnelSettings workingSettings() const { return m_working; }
    // Keeps the saved copy in path across runs: loads it when the file exists (then the
    // working copy too), writes it now when not, and on every "Q".
    bool setStateFile(const QString &path);
    void setWired(bool wired);
    bool isWired() const { return m_wired; }
    void reset();
    bool inConfigurationMode() const { return m_configMode; }
    // Which line speed configuration mode understands. AnySpeed (the default): every speed.
    // OwnSpeed: the rate that BD selected at the last reset (the saved copy's), as a real
    // modem's UART runs at one speed. A number: that speed. At any other speed, what the tool
    // sends is not understood (dropped, and any half-received command with it) and whatever
    // the modem sends leaves garbled.
    static constexpr int AnySpeed = 0;
    static constexpr int OwnSpeed = -1;
    void setAnswerSpeed(int speed);
    int answerSpeed() const { return m_answerSpeed; }
    // The speed configuration mode understands now; 0 for any.
    int configurationSpeed() const;
    void setAnswerDelayMs(int ms) { m_answerDelayMs = qMax(ms, 0); }
    int answerDelayMs() const { return m_answerDelayMs; }
    // Puts bytes on the line towards the tool, in any mode.
    void send(const QByteArray &bytes);
    // One paragraph for people: device, mode, both copies, speeds, faults.
    QString statusText() const;

    // --- Faults ---
    void setReplyFault(const ReplyFault &fault) { m_fault = fault; }
    ReplyFault replyFault() const { return m_fault; }
    // Random bursts of 1 to 8 bytes every intervalMs while on, in any mode.
    void setNoise(bool on, int intervalMs = DefaultNoiseIntervalMs);
    bool noise() const { return m_noiseTimer.isActive(); }
    // Setting commands for these labels ("BD=" ...) are refused: "ERR", nothing changes.
    void setRefusedLabels(const QList<QByteArray> &labels) { m_refused = labels; }
    // Off: the modem stops taking data from the line (a hung device); what the tool writes
    // backs up.
    void setReading(bool on) { m_pty.setReading(on); }
    // What "Q" does instead of saving (savefault.h).
    void setSaveFault(SaveFault fault) { m_saveFault = fault; }
    SaveFault saveFault() const { return m_saveFault; }
    // On: the first status query after a taken setting command unplugs the device instead
    // of being answered (a modem lost while it is read back).
    void setHangUpAtReadBack(bool on) { m_hangUpAtReadBack = on; }
    bool hangsUpAtReadBack() const { return m_hangUpAtReadBack; }

    // --- The radio ---
    // Joins two engines of this process; each then stops looping back.
    static void joinByRadio(SimulatedZarnel &a, SimulatedZarnel &b);
    // For other carriers of airborne()/receiveFromAir() (zarnel-sim --peer).
    void setOnAir(bool onAir) { m_onAir = onAir; }
    bool isOnAir() const { return m_onAir; }
    // What the air does to data on its way to this modem; restarts its tally.
    void setAir(const AirConditions &conditions) { m_air.setConditions(conditions); }
    AirConditions air() const { return m_air.conditions(); }
    // Packets heard on air for this modem (right CH and PN, ready to pass them on), and what
    // the air did to them.
    AirTally airTally() const { return m_air.tally(); }

    // --- Evidence ---
    const QList<LineByte> &log() const { return m_log.entries(); }
    QByteArray receivedBytes() const { return m_log.bytes(LineByte::Received); }
    QByteArray sentBytes() const { return m_log.bytes(LineByte::Sent); }
    void clearLog() { m_log.clear(); }
    // Off: log() stays empty (for a program that runs for days); the file still gets all.
    void setLogInMemory(bool on) { m_log.setKeepEntries(on); }
    bool setLogFile(const QString &path);

public slots:
    // Data heard on air from a modem with these CH, PN and BD settings.
    void receiveFromAir(int ch, int pn, int bd, const QByteArray &bytes);

signals:
    void received(const QByteArray &bytes);
    void sent(const QByteArray &bytes);
    void modeChanged(bool configurationMode);
    // A status query taken in configuration mode, before its answer is on its way: a direct
    // connection can still change the answer (setAnswerDelayMs, setReplyFault, send).
    void statusQueried();
    void plugChanged(bool plugged);
    // Transparent-mode data from the tool, put on air with this modem's CH, PN and BD.
    void airborne(int ch, int pn, int bd, const QByteArray &bytes);

private:
    void onReceived(const QByteArray &bytes);
    void passThrough(const QByteArray &bytes);
    void onLanded(const QByteArray &bytes, qint64 startNs);
    void execute(const QByteArray &command);
    void saveAndLeave();
    void answer(const QByteArray &bytes);
    void answerStatus();
    void saveState();
    void onNoise();
    bool speedMismatch() const;
    bool configurationMismatch() const;
    void note(const QString &event);

    PseudoTerminal m_pty;
    PacedWriter m_writer;
    CommLinkClaim m_claim;
    AirPath m_air;
    ByteLog m_log;
    ZarnelSettings m_saved;
    ZarnelSettings m_working;
    QString m_stateFile;
    bool m_wired = false;
    bool m_configMode = false;
    bool m_onAir = false;
    int m_answerDelayMs = DefaultAnswerDelayMs;
    int m_answerSpeed = AnySpeed;
    int m_uartSpeed = 9600; // OwnSpeed: the rate that BD selected at the last reset
    ReplyFault m_fault;
    SaveFault m_saveFault = SaveFault::None;
    bool m_hangUpAtReadBack = false;
    bool m_settingTaken = false; // since the last status query
    QList<QByteArray> m_refused;
    QByteArray m_command;
    QTimer m_noiseTimer;
    QRandomGenerator m_random{0x5a12};
    QString m_error;
};
