#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "soakrun.h"

#include "linesettings.h"
#include "messagekinds.h"
#include "soakrun_p.h"
#include "streamtextbox.h"
#include "windowstate.h"

#include <QPixmapCache>

namespace {

using Action = SoakRun::Action;

// Ties an action to its name, which counts it, labels its log line and matches the names in
// m_options.actions.
struct ActionInfo
{
    Action action;
    const char *name;
    int weight; // relative, where the action is possible
};

// The modem's side changes in about one step of five, so that healthy stretches last long
// enough for whole configuration changes.
const ActionInfo Actions[] = {
    {Action::Open, "Open", 60},
    {Action::Close, "Close", 25},
    {Action::SetTheZarnel, "Set the Zarnel", 60},
    {Action::TestTheZarnel, "Test the Zarnel", 45},
    {Action::ReadStatus, "Read Status", 40},
    {Action::SetMode, "Set interface and mode", 30},
    {Action::SetBD, "Set baud rate and format", 30},
    {Action::SetCH, "Set channel", 30},
    {Action::SetPN, "Set P/N code", 30},
    {Action::SaveExit, "Save && Exit", 20},
    {Action::Send, "Send", 50},
    {Action::AutoSend, "Auto send", 20},
    {Action::Stop, "Stop", 30},
    {Action::SetPeriod, "Set the period", 20},
    {Action::ClearSend, "Clear the Send box", 15},
    {Action::ClearReceive, "Clear the Receive box", 15},
    {Action::CloseDuringExchange, "Close during an exchange", 10},
    {Action::ExitAndStartAgain, "Exit Program and start again", 2},
    {Action::ModemHealthy, "modem healthy", 20},
    {Action::ModemNoise, "modem sends noise", 3},
    {Action::ModemLate, "modem answers late", 3},
    {Action::ModemSilent, "modem answers never", 2},
    {Action::ModemMalformed, "modem answers malformed", 6},
    {Action::ModemUnplug, "modem unplugged", 3},
    {Action::ModemReplug, "modem plugged back", 40},
    {Action::ModemRewire, "modem rewired and reset", 12},
};

// Linear search over Actions. An action missing from that table reaches Q_UNREACHABLE.
const ActionInfo &InfoOf(Action action)
{
    for (const ActionInfo &info : Actions) {
        if (info.action == action)
            return info;
    }
    Q_UNREACHABLE();
}

// A message's text without what changes from run to run: the device and the folder.
QString Generalized(QString text)
{
    // For example, "/dev/pts/17" becomes "/dev/pts/N" and "/tmp/x1/setzarnel" becomes
    // "RUNTIME/setzarnel", so equal messages from different runs share one count in
    // m_messageTexts.
    static const QRegularExpression Device(QStringLiteral("/dev/pts/\\d+"));
    static const QRegularExpression Folder(QStringLiteral("/\\S*/setzarnel\\b"));
    return text.replace(Device, QStringLiteral("/dev/pts/N"))
        .replace(Folder, QStringLiteral("RUNTIME/setzarnel"));
}

QString Counts(const QMap<QString, qint64> &counts)
{
    QStringList lines;
    // QMap yields keys in sorted order. Each count is right-aligned in seven columns before its
    // key.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        lines << QStringLiteral("  %1 %2").arg(it.value(), 7).arg(it.key());
    return lines.isEmpty() ? QStringLiteral("  none") : lines.join(QLatin1Char('\n'));
}

} // namespace

// Seeding from the options makes a run draw the same sequence of numbers for the same seed.
SoakRun::SoakRun(const SoakOptions &options) : m_options(options), m_random(options.seed) {}

SoakRun::~SoakRun() = default;

QString SoakRun::start()
{
    // The bench must be started before any step. On an error nothing is connected and the clocks
    // stay unstarted.
    const QString error = m_bench.start(true);
    if (!error.isEmpty())
        return error;
    // Hours of traffic: the byte log would grow without end.
    m_bench.sim.call([](SimulatedZarnel &m) { m.setLogInMemory(false); });
    // Keeps m_modemConfig current between steps as the simulator changes mode; step() also
    // refreshes it from viewModem.
    connect(m_bench.sim.engine(), &SimulatedZarnel::modeChanged, this,
            [this](bool configurationMode) { m_modemConfig = configurationMode; });
    attachForm();
    m_clock.start();
    m_windowAge.start();
    return QString();
}

// The connections are tied to the form's own objects, so each new window from restartWindow must
// be attached again.
void SoakRun::attachForm()
{
    frmZarnel &f = *m_bench.form;
    connect(&f.MSComm1, &MSComm::lost, this, [this] {
        // m_lossSignals lets afterStep tell whether a loss came after a required unplug.
        ++m_lossSignals;
        m_lossSinceOpen = true;
    });
    // A repetition goes on in every mode; what it writes to a modem in configuration mode
    // stays in its command buffer and spoils the next command.
    connect(&f.Timer1, &VbTimer::Timer, this, [this] {
        // Runs on every tick of the repetition timer, not only on clicks.
        if (m_bench.form->MSComm1.portOpen() && modemMightBeConfigured())
            m_spotless = false;
    });
}

QString SoakRun::restartWindow()
{
    // The old window is dropped and the pixmap cache cleared before the new window is made, so
    // nothing of the old one is counted against the new.
    RecoverFromUnload();
    m_bench.form.reset();
    // The program never makes a second window: Exit ends the process. Here the old window's
    // pictures would stay in Qt's pixmap cache (up to its 10 MB limit) and hide in the
    // memory figures whatever the window itself holds on to.
    QPixmapCache::clear();
    m_bench.form = std::make_unique<frmZarnel>();
    m_bench.form->show();
    if (!QTest::qWaitForWindowExposed(m_bench.form.get()))
        return QStringLiteral("the new window was not shown");
    // Counts windows and restarts the age that applicable() uses to space out Exit and start
    // again.
    ++m_newWindows;
    m_windowAge.start();
    m_bench.form->cboCOM->setListIndex(ZarnelBench::Com - 1);
    m_lossSinceOpen = false;
    attachForm();
    return QString();
}

qint64 SoakRun::textBoxChars() const
{
    return m_bench.form->txtReceive->length() + m_bench.form->txtSend->length();
}

// The five numbers are drawn in a fixed order. Changing that order changes every later step for a
// given seed.
SoakRun::Draw SoakRun::draw()
{
    Draw d;
    d.pick = m_random.generate();
    d.a = m_random.generate();
    d.b = m_random.generate();
    d.c = m_random.generate();
    d.think = m_random.generate();
    return d;
}

bool SoakRun::applicable(Action action) const
{
    const frmZarnel &f = *m_bench.form;
    switch (action) {
    case Action::Open:
        return Clickable(f.cmdOpen);
    case Action::Close:
        return Clickable(f.cmdClose);
    case Action::SetTheZarnel:
        return Clickable(f.cmdSetting);
    case Action::TestTheZarnel:
        return Clickable(f.cmdTransmit);
    case Action::ReadStatus:
        return Clickable(f.cmdDiag);
    case Action::SetMode:
        return Clickable(f.cmdSetMode);
    case Action::SetBD:
        return Clickable(f.cmdSetBD);
    case Action::SetCH:
        return Clickable(f.cmdSetCH);
    case Action::SetPN:
        return Clickable(f.cmdSetPN);
    case Action::SaveExit:
        return Clickable(f.cmdSave_Exit);
    case Action::Send:
        return Clickable(f.cmdSend);
    case Action::AutoSend:
        return Clickable(f.cmdAutoSend);
    case Action::Stop:
        return Clickable(f.cmdStop);
    case Action::SetPeriod:
        return Clickable(f.cmdSet);
    case Action::ClearSend:
        return Clickable(f.cmdClearSend);
    case Action::ClearReceive:
        return Clickable(f.Command1);
    case Action::CloseDuringExchange:
        return Clickable(f.cmdClose) &&
               (Clickable(f.cmdDiag) || Clickable(f.cmdSetting) || Clickable(f.cmdTransmit));
    case Action::ModemUnplug:
        return m_plugged;
    case Action::ModemReplug:
        // After an unplug that is still on its way.
        return !m_plugged && *m_pending == 0;
    // For example, a 3600 s run lets a window be replaced only after 3600 * 1000 / 40 = 90000 ms.
    case Action::ExitAndStartAgain:
        // A window lives through a fortieth of the run at least: what it holds on to has time
        // to show in the memory figures, which a new window would reset, and new windows stay
        // few, each leaving its style's keys in Qt's pixmap cache (HeapFigures).
        return m_windowAge.elapsed() >= m_options.seconds * 1000 / 40;
    case Action::ModemHealthy:
    case Action::ModemNoise:
    case Action::ModemLate:
    case Action::ModemSilent:
    case Action::ModemMalformed:
    case Action::ModemRewire:
        return true;
    }
    return false;
}

// Zero when the window does not allow the action or when m_options.actions names it not. With the
// port closed, the mode buttons drop to a sixth with a floor of 1: 60 becomes 10, 45 becomes 7 and
// 10 becomes 1.
int SoakRun::weight(Action action) const
{
    if (!applicable(action))
        return 0;
    if (!m_options.actions.isEmpty() &&
        !m_options.actions.contains(QLatin1String(InfoOf(action).name)))
        return 0;
    const int w = InfoOf(action).weight;
    // With the port closed (after a loss, until Close) the mode buttons only say so.
    const bool modeButton = action == Action::SetTheZarnel || action == Action::TestTheZarnel ||
                            action == Action::CloseDuringExchange;
    if (modeButton && !m_bench.form->MSComm1.portOpen())
        return qMax(w / 6, 1);
    return w;
}

// Walks the cumulative weights. For example, if only Open (60) and Close (25) had weight, the
// total is 85 and value 70 gives at = 70. That is not below 60, so at becomes 10, which is below
// 25, and Close is picked.
SoakRun::Action SoakRun::pick(quint64 value) const
{
    int total = 0;
    for (const ActionInfo &info : Actions)
        total += weight(info.action);
    if (total == 0)
        return Action::ModemHealthy; // nothing of the chosen actions can be done now
    int at = int(value % quint64(total));
    for (const ActionInfo &info : Actions) {
        const int w = weight(info.action);
        if (at < w)
            return info.action;
        at -= w;
    }
    Q_UNREACHABLE();
}

// A snapshot taken on the simulator's side through sim.call.
SoakRun::ModemView SoakRun::viewModem()
{
    return m_bench.sim.call([](SimulatedZarnel &m) {
        return ModemView{m.isPlugged(), m.inConfigurationMode(), m.workingSettings(),
                         m.savedSettings(), m.lineSpeed()};
    });
}

// Changes without delay run at once through sim.call. Delayed changes raise *m_pending here, and
// the simulator's timer lowers it right after the change is applied, so a nonzero count means
// something is still on its way.
void SoakRun::onModem(int delayMs, std::function<void(SimulatedZarnel &)> change)
{
    if (delayMs <= 0) {
        m_bench.sim.call([&change](SimulatedZarnel &m) { change(m); });
        return;
    }
    ++*m_pending;
    // The lambda holds its own copy of the m_pending pointer and of change, because it outlives
    // this call.
    m_bench.sim.call([pending = m_pending, delayMs, change](SimulatedZarnel &m) {
        QTimer::singleShot(delayMs, &m, [pending, change, &m] {
            change(m);
            --*pending;
        });
    });
}

// Falls back to 9600 when the port's settings cannot be parsed.
int SoakRun::toolBaud() const
{
    const LineSettingsResult line = ParseLineSettings(m_bench.form->MSComm1.settings());
    return line.settings ? line.settings->baudRate : 9600;
}

int SoakRun::statusWaitMs() const
{
    // Read Status's documented wait: a second plus three line times of the 24-character
    // reply at the port's rate.
    const qint64 baud = qMax(toolBaud(), 1);
    // Three line times of 24 characters at ten bits each, rounded up. At 9600 baud, 720000 / 9600
    // = 75, giving 1075 ms; at 2400 baud, 300 gives 1300 ms.
    return 1000 + int((3 * 24 * 10 * qint64(1000) + baud - 1) / baud);
}

bool SoakRun::modemMightBeConfigured() const
{
    // A pending delayed change, such as a reset, may put the modem into configuration mode at any
    // moment.
    return m_modemConfig || *m_pending > 0;
}

void SoakRun::setFault(const QString &fault)
{
    const ReplyFault parsed = *ParseReplyFault(fault).fault;
    m_bench.sim.call([parsed](SimulatedZarnel &m) { m.setReplyFault(parsed); });
    // The text is kept so that later checks can ask IsBenignFault of it.
    m_fault = fault;
    if (!IsBenignFault(fault))
        m_spotless = false;
}

// Times one click against boundMs and records it in m_times. rightAfter, if given, is connected to
// clicked only for this click and disconnected after it. m_lastClick restarts on every successful
// click, for performModemRewire's wait.
QString SoakRun::clickTimed(QAbstractButton *button, const QString &handler, qint64 boundMs,
                            const std::function<void()> &rightAfter)
{
    // A click ends with a pass of the event loop, in which ticks and arrivals go on: what
    // the handler itself did is seen only by a look taken just after it, before that pass.
    QMetaObject::Connection look;
    if (rightAfter)
        look = connect(button, &QAbstractButton::clicked, this, rightAfter);
    QElapsedTimer timer;
    timer.start();
    const bool clicked = m_bench.click(button);
    disconnect(look);
    if (!clicked)
        return QStringLiteral("%1 could not be clicked").arg(button->objectName());
    const qint64 ms = timer.elapsed();
    m_lastClick.start();
    m_times.record(handler, ms, boundMs);
    if (ms > boundMs)
        return QStringLiteral("%1 took %2 ms, more than its bound of %3 ms")
            .arg(handler)
            .arg(ms)
            .arg(boundMs);
    return QString();
}

QString SoakRun::step()
{
    const Draw d = draw();
    const Action action = pick(d.pick);
    ++m_steps;
    ++m_actionCounts[QString::fromLatin1(InfoOf(action).name)];
    if (m_stepWatcher)
        m_stepWatcher(QStringLiteral("step %1: %2").arg(m_steps).arg(InfoOf(action).name));
    frmZarnel &f = *m_bench.form;

    Before before;
    before.portOpen = f.MSComm1.portOpen();
    before.baud = toolBaud();
    before.pending = *m_pending;
    before.modem = viewModem();
    m_modemConfig = before.modem.configMode;
    before.quiet = m_spotless && IsBenignFault(m_fault) && !m_noise && m_plugged &&
                   *m_pending == 0 && before.portOpen && before.modem.plugged &&
                   !f.Timer1.enabled();

    // Cleared before the action, so the checks afterwards see only what this step produced.
    m_bench.messages.messages.clear();
    m_bench.dialogs.shown.clear();
    const qint64 lossesBefore = m_lossSignals;
    // An even s.d.a makes performModemUnplug act at once. With the port open, a loss must then be
    // reported.
    const bool lossRequired = action == Action::ModemUnplug && before.portOpen && d.a % 2 == 0;

    Step s{d, before, {}, {}};
    QString problem = perform(action, s);
    const QString line =
        QStringLiteral("#%1 %2 s: %3")
            .arg(m_steps)
            .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 1)
            .arg(s.what.isEmpty() ? QString::fromLatin1(InfoOf(action).name) : s.what);
    // afterStep runs only when the action itself found nothing wrong.
    if (problem.isEmpty())
        problem = afterStep(s.expect, lossesBefore, lossRequired, d.think);
    const QStringList &messages = m_bench.messages.messages;
    const QStringList &dialogs = m_bench.dialogs.shown;
    QString outcome;
    if (!messages.isEmpty())
        outcome += QStringLiteral("; messages: ") + messages.join(QStringLiteral(" | "));
    if (!dialogs.isEmpty())
        outcome += QStringLiteral("; dialogs: ") + dialogs.join(QStringLiteral(", "));
    m_recent << line + Escaped(outcome);
    // Only the last 30 steps' lines are kept.
    while (m_recent.size() > 30)
        m_recent.removeFirst();
    return problem;
}

QString SoakRun::perform(Action action, Step &s)
{
    switch (action) {
    case Action::Open:
        return performOpen(s);
    case Action::Close:
        return performClose(s);
    case Action::SetTheZarnel:
        return performSetTheZarnel(s);
    case Action::TestTheZarnel:
        return performTestTheZarnel(s);
    case Action::ReadStatus:
        return performReadStatus(s);
    case Action::SetMode:
        return performSetMode(s);
    case Action::SetBD:
        return performSetBD(s);
    case Action::SetCH:
        return performSetCH(s);
    case Action::SetPN:
        return performSetPN(s);
    case Action::SaveExit:
        return performSaveExit(s);
    case Action::Send:
        return performSend(s);
    case Action::AutoSend:
        return performAutoSend(s);
    case Action::Stop:
        return performStop(s);
    case Action::SetPeriod:
        return performSetPeriod(s);
    case Action::ClearSend:
        return performClearSend(s);
    case Action::ClearReceive:
        return performClearReceive(s);
    case Action::CloseDuringExchange:
        return performCloseDuringExchange(s);
    case Action::ExitAndStartAgain:
        return performExitAndStartAgain(s);
    case Action::ModemHealthy:
        return performModemHealthy(s);
    case Action::ModemNoise:
        return performModemNoise(s);
    case Action::ModemLate:
        return performModemLate(s);
    case Action::ModemSilent:
        return performModemSilent(s);
    case Action::ModemMalformed:
        return performModemMalformed(s);
    case Action::ModemUnplug:
        return performModemUnplug(s);
    case Action::ModemReplug:
        return performModemReplug(s);
    case Action::ModemRewire:
        return performModemRewire(s);
    }
    return QStringLiteral("no such action");
}

// Compares the lists shown in the window with those ListsFor derives from the modem's working
// settings. On a mismatch it reports both, with the step's messages.
QString SoakRun::checkLists(const char *after)
{
    const ZarnelSettings working = viewModem().working;
    ++m_checkCounts[QStringLiteral("lists match the modem")];
    const QList<int> want = ListsFor(working.toText());
    const QList<int> shown = m_bench.settingLists();
    if (shown == want)
        return QString();
    const auto text = [](const QList<int> &l) {
        QStringList parts;
        for (int v : l)
            parts << QString::number(v);
        return parts.join(QLatin1Char(','));
    };
    return QStringLiteral("after %1 the lists show %2, but the modem holds %3 (%4); messages: %5")
        .arg(QLatin1String(after), text(shown), working.toText(), text(want),
             m_bench.messages.messages.join(QStringLiteral(" | ")));
}

QString SoakRun::afterStep(const Expect &expect, qint64 lossesBefore, bool lossRequired,
                           quint64 think)
{
    // The user's pause before the next click; timers, arrivals and losses go on.
    QTest::qWait(int(think % 40));
    if (lossRequired && !QTest::qWaitFor([&] { return m_lossSignals > lossesBefore; }, 5000))
        return QStringLiteral("no lost port was reported within 5 s of unplugging the modem");

    QString problem = checkMessages(expect);
    if (!problem.isEmpty())
        return problem;

    const frmZarnel &f = *m_bench.form;
    // A loss still counts as possible after an unplug's window of steps, while a delayed change is
    // pending, or once the port has reported one.
    const bool lossPossible = m_lossSinceOpen || m_lossWindowSteps > 0 || *m_pending > 0;
    const QStringList broken = WindowStateProblems(f, lossPossible);
    if (!broken.isEmpty())
        return QStringLiteral("window state: ") + broken.join(QStringLiteral("; "));

    // The countdown runs only once nothing is pending. When it reaches zero, any loss messages
    // still allowed are withdrawn; an unplug that sets 3 keeps them for three settled steps.
    if (*m_pending == 0 && m_lossWindowSteps > 0 && --m_lossWindowSteps == 0)
        m_lossMessagesAllowed = 0;
    return QString();
}

// Each message uses up one matching required entry, or else one allowed entry, so a kind listed
// once admits a single message of that kind. A PortLost message first draws on
// m_lossMessagesAllowed.
QString SoakRun::checkMessages(const Expect &expect)
{
    QList<int> required = expect.requiredKinds;
    QList<int> allowed = expect.allowedKinds;
    for (const QString &text : std::as_const(m_bench.messages.messages)) {
        const MessageKind kind = ClassifyMessage(text);
        ++m_messageCounts[MessageKindName(kind)];
        ++m_messageTexts[Escaped(Generalized(text))];
        if (kind == MessageKind::PortLost && m_lossMessagesAllowed > 0) {
            --m_lossMessagesAllowed;
            continue;
        }
        if (required.removeOne(int(kind)) || allowed.removeOne(int(kind)))
            continue;
        return QStringLiteral("unexpected message (%1): \"%2\"")
            .arg(MessageKindName(kind), Escaped(text));
    }
    if (!required.isEmpty())
        return QStringLiteral("no message of the kind \"%1\"")
            .arg(MessageKindName(MessageKind(required.first())));

    const QStringList &dialogs = m_bench.dialogs.shown;
    for (const QString &dialog : dialogs) {
        ++m_dialogCounts[dialog];
        if (expect.noDialog || !expect.allowedDialogs.contains(dialog))
            return QStringLiteral("unexpected dialog %1").arg(dialog);
    }
    // More than one dialog fails the step even when each of them is allowed.
    if (dialogs.size() > 1)
        return QStringLiteral("%1 dialogs for one click").arg(dialogs.size());
    // A required dialog means exactly that one dialog and no other.
    if (!expect.requiredDialog.isEmpty() && dialogs != QStringList{expect.requiredDialog})
        return QStringLiteral("no dialog %1").arg(expect.requiredDialog);
    return QString();
}

QString SoakRun::summary() const
{
    return QStringLiteral("steps %1 in %2 s\nactions:\n%3\nmessage boxes:\n%4\ntheir "
                          "texts:\n%5\nwiring dialogs:\n%6\noutcome checks against the "
                          "modem's state:\n%7\nhandlers:\n%8")
        .arg(m_steps)
        .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 1)
        .arg(Counts(m_actionCounts), Counts(m_messageCounts), Counts(m_messageTexts),
             Counts(m_dialogCounts), Counts(m_checkCounts), m_times.table());
}
