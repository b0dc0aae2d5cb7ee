#pragma once

// SoakRun: the main window against the simulated Zarnel for as long as the soak lasts. Each
// step is one random action, either the user's (a click on whatever the window lets them
// click, with random list entries, texts and periods) or the modem's side (healthy, noise,
// late, silent, a malformed reply, unplugged, plugged back, rewired and reset), followed by
// the checks: the handler returned within its bound, the window is in a state of its state
// tables, every message box is of a kind the step can cause, and where the modem was
// healthy and undisturbed the outcome is the one the modem's state dictates.
//
// All decisions come from one seeded generator and every step draws the same number of
// values, so a seed replays the same choices; the machine's timing can still change what
// the window lets the user click, and from there the run goes its own way.

#include <QtTest>

#include "../app/formtesting.h"
#include "../app/zarnelbench.h"
#include "handlertimes.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator64>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class StreamTextBox;

struct SoakOptions
{
    qint64 seconds = 20;
    quint64 seed = 0;
    qint64 maxSteps = 0; // 0: as many as fit in the time
    int marginMs = 1000; // allowed beyond a handler's own waits
    QStringList actions; // names of the only actions to take (for narrowing a fault down)
};

class SoakRun : public QObject
{
public:
    enum class Action {
        Open,
        Close,
        SetTheZarnel,
        TestTheZarnel,
        ReadStatus,
        SetMode,
        SetBD,
        SetCH,
        SetPN,
        SaveExit,
        Send,
        AutoSend,
        Stop,
        SetPeriod,
        ClearSend,
        ClearReceive,
        CloseDuringExchange,
        ExitAndStartAgain,
        ModemHealthy,
        ModemNoise,
        ModemLate,
        ModemSilent,
        ModemMalformed,
        ModemUnplug,
        ModemReplug,
        ModemRewire,
    };

    explicit SoakRun(const SoakOptions &options);
    ~SoakRun() override;

    // Starts the modem (wired, in configuration mode) and shows the window. What failed.
    QString start();
    // One step and its checks: the first problem found, or empty.
    QString step();

    // Told the number and name of each step before it runs, for a report should it hang.
    void setStepWatcher(std::function<void(const QString &)> watcher)
    {
        m_stepWatcher = std::move(watcher);
    }

    qint64 steps() const { return m_steps; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // The last steps, one per line, for a failure report.
    QString recentSteps() const { return m_recent.join(QLatin1Char('\n')); }
    // Characters held by the Send and Receive boxes now.
    qint64 textBoxChars() const;
    // Windows made after the first (Exit Program and start again).
    qint64 newWindows() const { return m_newWindows; }
    // Counts of actions, messages, dialogs and checks, and the handlers' times.
    QString summary() const;

private:
    struct Draw
    {
        quint64 pick, a, b, c, think;
    };
    struct ModemView
    {
        bool plugged = false;
        bool configMode = false;
        ZarnelSettings working;
        ZarnelSettings saved;
        int lineSpeed = 0;
    };
    // What the step began with.
    struct Before
    {
        bool portOpen = false;
        int baud = 0;
        int pending = 0; // changes of the modem on their way
        ModemView modem;
        bool quiet = false; // healthy modem, nothing in flight, no repetition

        // The outcome must be the one the modem's mode dictates.
        bool strictConfig() const { return quiet && modem.configMode; }
        bool strictTransparent() const { return quiet && !modem.configMode; }
    };
    // What the step expects of the messages and dialogs it causes.
    struct Expect
    {
        QList<int> requiredKinds; // MessageKind, each exactly once
        QList<int> allowedKinds;  // MessageKind, at most once each
        QString requiredDialog;
        QStringList allowedDialogs;
        bool noDialog = false; // a dialog is an error even where allowed
    };
    // One step as its action sees it: what was drawn and what the step began with; the
    // action fills in what it expects, and what it did where its name says too little.
    struct Step
    {
        Draw d;
        Before before;
        Expect expect;
        QString what;
    };

    Draw draw();
    int weight(Action action) const;
    Action pick(quint64 value) const;
    bool applicable(Action action) const;
    // Runs the action's own member: the first problem found, or empty.
    QString perform(Action action, Step &s);

    // The user's actions (soakactions.cpp).
    QString performOpen(Step &s);
    QString performClose(Step &s);
    QString performSetTheZarnel(Step &s);
    QString performTestTheZarnel(Step &s);
    QString performReadStatus(Step &s);
    QString performSetMode(Step &s);
    QString performSetBD(Step &s);
    QString performSetCH(Step &s);
    QString performSetPN(Step &s);
    QString performSaveExit(Step &s);
    QString performSend(Step &s);
    QString performAutoSend(Step &s);
    QString performStop(Step &s);
    QString performSetPeriod(Step &s);
    QString performClearSend(Step &s);
    QString performClearReceive(Step &s);
    QString performCloseDuringExchange(Step &s);
    QString performExitAndStartAgain(Step &s);
    // What the four Set buttons share: the click, and where the modem was healthy, the
    // field it now holds and the lists.
    QString clickSetButton(Step &s, QAbstractButton *button, const QString &handler,
                           const char *label, int value);
    // What Send and Auto send share: the drawn line ending chosen and the text typed in.
    QString typeSendText(Step &s, const char *name, QString &data);
    QString clickClear(QAbstractButton *button, const QString &handler, StreamTextBox *box,
                       const char *boxName);
    qint64 margin() const { return m_options.marginMs; }
    // Without a healthy modem in configuration mode the status reply may fail.
    static void allowStatusTrouble(Step &s);
    bool portClosedSaysSo(Step &s) const;
    void tally(const char *check) { ++m_checkCounts[QString::fromLatin1(check)]; }

    // The modem's side (soakmodemactions.cpp).
    QString performModemHealthy(Step &s);
    QString performModemNoise(Step &s);
    QString performModemLate(Step &s);
    QString performModemSilent(Step &s);
    QString performModemMalformed(Step &s);
    QString performModemUnplug(Step &s);
    QString performModemReplug(Step &s);
    QString performModemRewire(Step &s);

    // A click on the button, timed and held to boundMs; rightAfter runs just after the
    // handler.
    QString clickTimed(QAbstractButton *button, const QString &handler, qint64 boundMs,
                       const std::function<void()> &rightAfter = {});
    // The user's pause, then the checks of messages, dialogs and the window's state.
    QString afterStep(const Expect &expect, qint64 lossesBefore, bool lossRequired, quint64 think);
    QString checkMessages(const Expect &expect);
    QString checkLists(const char *after);
    QString restartWindow();
    void attachForm();
    ModemView viewModem();
    // Runs on the modem's thread, now or after delayMs (then it is counted as pending).
    void onModem(int delayMs, std::function<void(SimulatedZarnel &)> change);
    int toolBaud() const;
    int statusWaitMs() const;
    bool modemMightBeConfigured() const;
    void setFault(const QString &fault);

    SoakOptions m_options;
    QRandomGenerator64 m_random;
    ZarnelBench m_bench;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastClick;
    HandlerTimes m_times;
    qint64 m_steps = 0;
    qint64 m_newWindows = 0;
    QElapsedTimer m_windowAge;
    QStringList m_recent;
    std::function<void(const QString &)> m_stepWatcher;

    // The modem as this run has set it.
    QString m_fault = QStringLiteral("none");
    bool m_noise = false;
    bool m_plugged = true;
    bool m_modemConfig = true; // as last reported by the modem
    // Since the last reset or replug: no fault that delays, mangles or drops replies, no
    // noise, and no test data written to a modem in configuration mode.
    bool m_spotless = true;
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);

    // The port's loss, as the window reports it.
    qint64 m_lossSignals = 0;
    bool m_lossSinceOpen = false;
    int m_lossWindowSteps = 0; // a loss may still be reported for this many steps
    int m_lossMessagesAllowed = 0;

    QMap<QString, qint64> m_actionCounts;
    QMap<QString, qint64> m_messageCounts;
    QMap<QString, qint64> m_messageTexts;
    QMap<QString, qint64> m_dialogCounts;
    QMap<QString, qint64> m_checkCounts;
};
