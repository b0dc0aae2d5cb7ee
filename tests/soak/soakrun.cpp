#include <QtTest>

#include "soakrun.h"

#include "linesettings.h"
#include "messagekinds.h"
#include "streamtextbox.h"
#include "windowstate.h"

#include <QFile>
#include <QLineEdit>
#include <QPixmapCache>
#include <iterator>

namespace {

using Action = SoakRun::Action;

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

const ActionInfo &InfoOf(Action action)
{
    for (const ActionInfo &info : Actions) {
        if (info.action == action)
            return info;
    }
    Q_UNREACHABLE();
}

// Mostly the usual 9600; the slow rates cannot pass the 50 ms probe, the fast ones have
// room to spare.
const int Bauds[] = {9600, 9600, 9600, 9600, 9600, 9600, 19200, 38400, 57600, 115200, 2400, 4800};
// Short enough that a repetition every 50 ms never outruns the line at 2400 baud.
const char *const Texts[] = {"", "abc", "Hello", "1234567", "L", "FM=3", "x y"};
const char *const LineEndings[] = {"", "\r", "\n", "\n\r", "\r\n"};
const char *const Periods[] = {"50", "50", "80", "120", "200", "300", "1000", "0", "abc", "40000"};
const int LateMs[] = {60, 150, 400, 900, 1500};
const char *const Labels[] = {"FM", "BD", "CH", "PN"};

// Waits of the handlers themselves, before any margin (their drains and the probe).
constexpr int OpenWaitMs = 20;
constexpr int SetTheZarnelWaitMs = 240; // plus Read Status
constexpr int TestTheZarnelWaitMs = 120;
constexpr int ReadStatusWaitMs = 20; // plus the collection
constexpr int SetButtonWaitMs = 40;  // plus the collection
constexpr int SaveExitWaitMs = 50;

// From a click to a change at the modem, at least.
constexpr qint64 ReachMs = 300;

// Replies that a healthy modem gives: whole, in time, 24 characters.
bool IsBenignFault(const QString &fault)
{
    return fault == QStringLiteral("none") || fault == QStringLiteral("lower-case") ||
           fault == QStringLiteral("reordered");
}

bool Clickable(const QWidget *w)
{
    return w->isVisible() && w->isEnabled();
}

QString Escaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// A message's text without what changes from run to run: the device and the folder.
QString Generalized(QString text)
{
    static const QRegularExpression Device(QStringLiteral("/dev/pts/\\d+"));
    static const QRegularExpression Folder(QStringLiteral("/\\S*/setzarnel\\b"));
    return text.replace(Device, QStringLiteral("/dev/pts/N"))
        .replace(Folder, QStringLiteral("RUNTIME/setzarnel"));
}

QString Counts(const QMap<QString, qint64> &counts)
{
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        lines << QStringLiteral("  %1 %2").arg(it.value(), 7).arg(it.key());
    return lines.isEmpty() ? QStringLiteral("  none") : lines.join(QLatin1Char('\n'));
}

} // namespace

SoakRun::SoakRun(const SoakOptions &options) : m_options(options), m_random(options.seed) {}

SoakRun::~SoakRun() = default;

QString SoakRun::start()
{
    const QString error = m_bench.start(true);
    if (!error.isEmpty())
        return error;
    // Hours of traffic: the byte log would grow without end.
    m_bench.sim.call([](SimulatedZarnel &m) { m.setLogInMemory(false); });
    connect(m_bench.sim.engine(), &SimulatedZarnel::modeChanged, this,
            [this](bool configurationMode) { m_modemConfig = configurationMode; });
    attachForm();
    m_clock.start();
    return QString();
}

void SoakRun::attachForm()
{
    frmZarnel &f = *m_bench.form;
    connect(&f.MSComm1, &MSComm::lost, this, [this] {
        ++m_lossSignals;
        m_lossSinceOpen = true;
    });
    // A repetition goes on in every mode; what it writes to a modem in configuration mode
    // stays in its command buffer and spoils the next command.
    connect(&f.Timer1, &VbTimer::Timer, this, [this] {
        if (m_bench.form->MSComm1.portOpen() && modemMightBeConfigured())
            m_spotless = false;
    });
}

QString SoakRun::restartWindow()
{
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
    m_bench.form->cboCOM->setListIndex(ZarnelBench::Com - 1);
    m_lossSinceOpen = false;
    attachForm();
    return QString();
}

qint64 SoakRun::textBoxChars() const
{
    return m_bench.form->txtReceive->length() + m_bench.form->txtSend->length();
}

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
    case Action::ExitAndStartAgain:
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

SoakRun::ModemView SoakRun::viewModem()
{
    return m_bench.sim.call([](SimulatedZarnel &m) {
        return ModemView{m.isPlugged(), m.inConfigurationMode(), m.workingSettings(),
                         m.savedSettings(), m.lineSpeed()};
    });
}

void SoakRun::onModem(int delayMs, std::function<void(SimulatedZarnel &)> change)
{
    if (delayMs <= 0) {
        m_bench.sim.call([&change](SimulatedZarnel &m) { change(m); });
        return;
    }
    ++*m_pending;
    m_bench.sim.call([pending = m_pending, delayMs, change](SimulatedZarnel &m) {
        QTimer::singleShot(delayMs, &m, [pending, change, &m] {
            change(m);
            --*pending;
        });
    });
}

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
    return 1000 + int((3 * 24 * 10 * qint64(1000) + baud - 1) / baud);
}

bool SoakRun::modemMightBeConfigured() const
{
    return m_modemConfig || *m_pending > 0;
}

void SoakRun::setFault(const QString &fault)
{
    const ReplyFault parsed = *ParseReplyFault(fault).fault;
    m_bench.sim.call([parsed](SimulatedZarnel &m) { m.setReplyFault(parsed); });
    m_fault = fault;
    if (!IsBenignFault(fault))
        m_spotless = false;
}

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

    m_bench.messages.messages.clear();
    m_bench.dialogs.shown.clear();
    const qint64 lossesBefore = m_lossSignals;
    const bool lossRequired = action == Action::ModemUnplug && before.portOpen && d.a % 2 == 0;

    Expect expect;
    QString what;
    QString problem = perform(action, d, before, expect, what);
    const QString line = QStringLiteral("#%1 %2 s: %3")
                             .arg(m_steps)
                             .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 1)
                             .arg(what.isEmpty() ? QString::fromLatin1(InfoOf(action).name) : what);
    if (problem.isEmpty())
        problem = afterStep(expect, lossesBefore, lossRequired, d.think);
    const QStringList &messages = m_bench.messages.messages;
    const QStringList &dialogs = m_bench.dialogs.shown;
    QString outcome;
    if (!messages.isEmpty())
        outcome += QStringLiteral("; messages: ") + messages.join(QStringLiteral(" | "));
    if (!dialogs.isEmpty())
        outcome += QStringLiteral("; dialogs: ") + dialogs.join(QStringLiteral(", "));
    m_recent << line + Escaped(outcome);
    while (m_recent.size() > 30)
        m_recent.removeFirst();
    return problem;
}

QString SoakRun::perform(Action action, const Draw &d, const Before &before, Expect &expect,
                         QString &what)
{
    frmZarnel &f = *m_bench.form;
    const qint64 margin = m_options.marginMs;
    const bool strictConfig = before.quiet && before.modem.configMode;
    const bool strictTransparent = before.quiet && !before.modem.configMode;
    const auto allowStatusTrouble = [&] {
        if (!strictConfig)
            expect.allowedKinds << int(MessageKind::StatusTimeout)
                                << int(MessageKind::StatusUnreadable);
    };
    const auto tally = [this](const char *check) { ++m_checkCounts[QString::fromLatin1(check)]; };
    QString problem;

    switch (action) {
    case Action::Open: {
        const int baud = Bauds[d.a % std::size(Bauds)];
        f.cboBaudrate->setText(QString::number(baud));
        what = QStringLiteral("Open at %1").arg(baud);
        problem = clickTimed(f.cmdOpen, QStringLiteral("cmdOpen_Click"), OpenWaitMs + margin);
        if (!problem.isEmpty())
            return problem;
        // An unplug on its way may land in the middle: Open then fails, or the port is lost.
        const bool settled = before.pending == 0 && *m_pending == 0;
        if (f.MSComm1.portOpen()) {
            m_lossSinceOpen = false;
            if (settled && !m_plugged)
                return QStringLiteral("Open succeeded with the modem unplugged");
        } else {
            (settled ? expect.requiredKinds : expect.allowedKinds) << int(MessageKind::OpenFailed);
            if (settled && m_plugged)
                return QStringLiteral("Open failed with the modem plugged in: %1")
                    .arg(m_bench.messages.messages.join(QStringLiteral(" | ")));
        }
        return QString();
    }
    case Action::Close:
        problem = clickTimed(f.cmdClose, QStringLiteral("cmdClose_Click"), margin);
        m_lossSinceOpen = false;
        if (problem.isEmpty() && f.MSComm1.portOpen())
            problem = QStringLiteral("the port is still open after Close");
        return problem;

    case Action::SetTheZarnel: {
        what = QStringLiteral("Set the Zarnel at %1").arg(before.baud);
        problem = clickTimed(f.cmdSetting, QStringLiteral("cmdSetting_Click"),
                             SetTheZarnelWaitMs + statusWaitMs() + margin);
        if (!before.portOpen) {
            expect.requiredKinds << int(MessageKind::PortNotOpen);
            expect.noDialog = true;
            return problem;
        }
        expect.allowedDialogs << QStringLiteral("frmSettingErr");
        allowStatusTrouble();
        if (!problem.isEmpty())
            return problem;
        // The 24 characters of the reply need 27 ms at 9600 baud of the probe's 50: only the
        // faster rates leave room enough for a busy machine.
        if (strictConfig && before.baud >= 19200) {
            expect.noDialog = true;
            tally("probe found configuration mode");
            if (!f.famSetting->isVisible() || f.SetPinOn != 1)
                return QStringLiteral("a healthy modem in configuration mode was not found "
                                      "(SetPinOn %1)")
                    .arg(f.SetPinOn);
        }
        if (strictConfig && f.famSetting->isVisible())
            return checkLists("Set the Zarnel");
        if (strictConfig && !f.famSetting->isVisible())
            ++m_checkCounts[QStringLiteral("probe missed at %1 baud (allowed)").arg(before.baud)];
        if (strictTransparent) {
            expect.requiredDialog = QStringLiteral("frmSettingErr");
            tally("probe found transparent mode");
            if (f.famSetting->isVisible() || f.SetPinOn != 0)
                return QStringLiteral("a modem in transparent mode was taken for one in "
                                      "configuration mode");
        }
        return QString();
    }
    case Action::TestTheZarnel:
        what = QStringLiteral("Test the Zarnel at %1").arg(before.baud);
        problem = clickTimed(f.cmdTransmit, QStringLiteral("cmdTransmit_Click"),
                             TestTheZarnelWaitMs + margin);
        if (!before.portOpen) {
            expect.requiredKinds << int(MessageKind::PortNotOpen);
            expect.noDialog = true;
            return problem;
        }
        expect.allowedDialogs << QStringLiteral("frmTransmitErr");
        if (!problem.isEmpty())
            return problem;
        if (strictConfig && before.baud >= 19200) {
            expect.requiredDialog = QStringLiteral("frmTransmitErr");
            tally("test mode refused in configuration mode");
            if (f.famTransmit->isVisible() || f.SetPinOn != 1)
                return QStringLiteral("test mode entered with the modem in configuration mode");
        }
        if (strictTransparent) {
            expect.noDialog = true;
            tally("test mode entered in transparent mode");
            if (!f.famTransmit->isVisible() || f.SetPinOn != 0)
                return QStringLiteral("test mode not entered with the modem in transparent mode");
        }
        return QString();

    case Action::ReadStatus:
        problem = clickTimed(f.cmdDiag, QStringLiteral("cmdDiag_Click"),
                             ReadStatusWaitMs + statusWaitMs() + margin);
        allowStatusTrouble();
        if (problem.isEmpty() && strictConfig)
            problem = checkLists("Read Status");
        return problem;

    case Action::SetMode:
    case Action::SetBD:
    case Action::SetCH:
    case Action::SetPN: {
        int value = 0;
        QAbstractButton *button = nullptr;
        QString handler;
        const char *label = nullptr;
        if (action == Action::SetMode) {
            f.cboSetCOM->setListIndex(int(d.a & 1));
            f.cboSetMode->setListIndex(int((d.a >> 1) & 1));
            f.cboSetDuplex->setListIndex(int((d.a >> 2) & 1));
            f.cboSetWay->setListIndex(int((d.a >> 3) & 1));
            value = int((d.a >> 2) & 1) + 2 * int((d.a >> 1) & 1) + 4 * int(d.a & 1) +
                    8 * int((d.a >> 3) & 1);
            button = f.cmdSetMode;
            handler = QStringLiteral("cmdSetMode_Click");
            label = "FM";
        } else if (action == Action::SetBD) {
            const int baud = int(d.a % 8);
            const int format = int((d.a >> 3) & 1);
            f.cboSetBaudrate->setListIndex(baud);
            f.cboSetDataFormat->setListIndex(format);
            value = baud + 8 * format;
            button = f.cmdSetBD;
            handler = QStringLiteral("cmdSetBD_Click");
            label = "BD";
        } else if (action == Action::SetCH) {
            value = int(d.a % 16);
            f.cboSetChannel->setListIndex(value);
            button = f.cmdSetCH;
            handler = QStringLiteral("cmdSetCH_Click");
            label = "CH";
        } else {
            value = int(d.a % 16);
            f.cboSetFrequency->setListIndex(value);
            button = f.cmdSetPN;
            handler = QStringLiteral("cmdSetPN_Click");
            label = "PN";
        }
        what = QStringLiteral("Set %1=%2").arg(QLatin1String(label), HexDigitText(value));
        problem = clickTimed(button, handler, SetButtonWaitMs + statusWaitMs() + margin);
        allowStatusTrouble();
        if (!problem.isEmpty() || !strictConfig)
            return problem;
        ZarnelSettings working = viewModem().working;
        tally("Set reached the modem");
        if (*working.field(QLatin1String(label) + QLatin1Char('=')) != value)
            return QStringLiteral("the modem holds %1 after Set %2=%3")
                .arg(working.toText(), QLatin1String(label), HexDigitText(value));
        return checkLists("a Set button");
    }
    case Action::SaveExit:
        problem = clickTimed(f.cmdSave_Exit, QStringLiteral("cmdSave_Exit_Click"),
                             SaveExitWaitMs + margin);
        if (!problem.isEmpty() || !before.portOpen || !before.modem.configMode)
            return problem;
        {
            // The user waits for the modem to save, so that the next step meets it in its new
            // mode. A modem that spoilt the command stays in configuration mode.
            const bool left = QTest::qWaitFor(
                [this] {
                    return !m_bench.sim.call(
                        [](SimulatedZarnel &m) { return m.inConfigurationMode(); });
                },
                strictConfig ? 2000 : 500);
            if (!strictConfig)
                return QString();
            tally("Save && Exit left configuration mode");
            if (!left)
                return QStringLiteral("the modem is still in configuration mode 2 s after "
                                      "Save && Exit");
            const ModemView after = viewModem();
            if (after.saved != after.working)
                return QStringLiteral("the modem saved %1 but works with %2")
                    .arg(after.saved.toText(), after.working.toText());
        }
        return QString();

    case Action::Send:
    case Action::AutoSend: {
        const int ending = int(d.a % 5);
        const QString text = QString::fromLatin1(Texts[d.b % std::size(Texts)]);
        const QString data = text + QLatin1String(LineEndings[ending]);
        what =
            QStringLiteral("%1 \"%2\"")
                .arg(QLatin1String(action == Action::Send ? "Send" : "Auto send"), Escaped(data));
        if (f.SendWith != ending) {
            QElapsedTimer timer;
            timer.start();
            if (!m_bench.chooseLineEnding(ending))
                return QStringLiteral("line ending %1 could not be chosen").arg(ending);
            m_times.record(QStringLiteral("optSendWith_Click"), timer.elapsed(), margin);
            if (timer.elapsed() > margin)
                return QStringLiteral("optSendWith_Click took %1 ms").arg(timer.elapsed());
        }
        f.txtString->setText(text);
        if (action == Action::AutoSend) {
            bool emptied = false;
            problem = clickTimed(f.cmdAutoSend, QStringLiteral("cmdAutoSend_Click"), margin,
                                 [&] { emptied = f.txtSend->text().isEmpty(); });
            if (problem.isEmpty() && !emptied)
                problem = QStringLiteral("the Send box is not empty at the start of a repetition");
            return problem;
        }
        const bool written = f.MSComm1.portOpen();
        problem = clickTimed(f.cmdSend, QStringLiteral("cmdSend_Click"), margin);
        if (!problem.isEmpty())
            return problem;
        if (f.SendData != data)
            return QStringLiteral("SendData is \"%1\"").arg(Escaped(f.SendData));
        if (!written)
            return QString();
        if (modemMightBeConfigured())
            m_spotless = false;
        // A null QString ends with no empty string: test the emptiness first.
        if (!data.isEmpty() && !f.txtSend->text().endsWith(data))
            return QStringLiteral("the Send box does not end with what was sent");
        // A healthy modem in transparent mode at the tool's rate loops it back unchanged.
        if (strictTransparent && !data.isEmpty() &&
            before.modem.lineSpeed == before.modem.working.baudRate()) {
            tally("sent text came back");
            if (!QTest::qWaitFor([&] { return f.txtReceive->text().endsWith(data); }, 3000))
                return QStringLiteral("what was sent did not come back within 3 s");
        }
        return QString();
    }
    case Action::Stop:
        return clickTimed(f.cmdStop, QStringLiteral("cmdStop_Click"), margin);

    case Action::SetPeriod: {
        const QString period = QString::fromLatin1(Periods[d.a % std::size(Periods)]);
        what = QStringLiteral("Set the period \"%1\"").arg(period);
        f.txtInterval->setText(period);
        problem = clickTimed(f.cmdSet, QStringLiteral("cmdSet_Click"), margin);
        bool isNumber = false;
        const int ms = period.toInt(&isNumber);
        if (!isNumber || ms > 32767)
            expect.requiredKinds << int(MessageKind::IntervalRefused);
        else if (problem.isEmpty() && f.Timer1.interval() != ms)
            problem = QStringLiteral("the period is %1 ms").arg(f.Timer1.interval());
        return problem;
    }
    case Action::ClearSend:
    case Action::ClearReceive: {
        const bool send = action == Action::ClearSend;
        StreamTextBox *box = send ? f.txtSend : f.txtReceive;
        bool emptied = false;
        problem = clickTimed(send ? f.cmdClearSend : f.Command1,
                             QLatin1String(send ? "cmdClearSend_Click" : "Command1_Click"), margin,
                             [&] { emptied = box->text().isEmpty(); });
        if (problem.isEmpty() && !emptied)
            problem = QStringLiteral("the %1 box is not empty after Clear")
                          .arg(QLatin1String(send ? "Send" : "Receive"));
        return problem;
    }

    case Action::CloseDuringExchange: {
        struct Target
        {
            QAbstractButton *button;
            const char *handler;
            int waitMs;
            const char *dialog;
        };
        const int read = statusWaitMs();
        QList<Target> targets;
        for (const Target &t :
             {Target{f.cmdDiag, "cmdDiag_Click", ReadStatusWaitMs + read, ""},
              Target{f.cmdSetCH, "cmdSetCH_Click", SetButtonWaitMs + read, ""},
              Target{f.cmdSetting, "cmdSetting_Click", SetTheZarnelWaitMs + read, "frmSettingErr"},
              Target{f.cmdTransmit, "cmdTransmit_Click", TestTheZarnelWaitMs, "frmTransmitErr"}}) {
            if (Clickable(t.button))
                targets << t;
        }
        const Target t = targets.at(qsizetype(d.b % quint64(targets.size())));
        const int delay = int(d.c % 400);
        bool closed = false;
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (Clickable(f.cmdClose)) {
                QTest::mouseClick(f.cmdClose, Qt::LeftButton);
                closed = !f.MSComm1.portOpen();
            }
        });
        closer.start(delay);
        problem = clickTimed(t.button, QString::fromLatin1(t.handler), t.waitMs + margin);
        closer.stop();
        what = QStringLiteral("%1 with Close after %2 ms%3")
                   .arg(t.button->objectName())
                   .arg(delay)
                   .arg(closed ? QStringLiteral(" (closed midway)") : QString());
        if (closed) {
            m_lossSinceOpen = false;
            tally("Close during an exchange");
        }
        if (*t.dialog)
            expect.allowedDialogs << QString::fromLatin1(t.dialog);
        if (!before.portOpen && t.button != f.cmdDiag)
            expect.allowedKinds << int(MessageKind::PortNotOpen);
        expect.allowedKinds << int(MessageKind::StatusTimeout)
                            << int(MessageKind::StatusUnreadable);
        return problem;
    }
    case Action::ExitAndStartAgain:
        problem = clickTimed(f.cmdExit, QStringLiteral("cmdExit_Click"), margin);
        if (problem.isEmpty() && (!f.unloading() || f.MSComm1.portOpen()))
            problem = QStringLiteral("Exit Program left the window loaded or the port open");
        if (problem.isEmpty())
            problem = restartWindow();
        return problem;

    default:
        return performModem(action, d, what);
    }
}

QString SoakRun::performModem(Action action, const Draw &d, QString &what)
{
    switch (action) {
    case Action::ModemHealthy:
        setFault(QStringLiteral("none"));
        m_noise = false;
        onModem(0, [](SimulatedZarnel &m) { m.setNoise(false); });
        return QString();
    case Action::ModemNoise: {
        // Bursts of up to 8 bytes no more often than the slowest rate can carry them.
        const int interval = 40 + int(d.a % 260);
        what = QStringLiteral("modem sends noise every %1 ms").arg(interval);
        m_noise = true;
        m_spotless = false;
        onModem(0, [interval](SimulatedZarnel &m) { m.setNoise(true, interval); });
        return QString();
    }
    case Action::ModemLate: {
        const int ms = LateMs[d.a % std::size(LateMs)];
        what = QStringLiteral("modem answers %1 ms late").arg(ms);
        setFault(QStringLiteral("late=%1").arg(ms));
        return QString();
    }
    case Action::ModemSilent:
        setFault(QStringLiteral("silent"));
        return QString();
    case Action::ModemMalformed: {
        const QString label = QLatin1String(Labels[d.b % 4]);
        const QStringList faults = {
            QStringLiteral("short"),
            QStringLiteral("long"),
            QStringLiteral("missing-label=") + label,
            QStringLiteral("bad-digit=") + label,
            QStringLiteral("lower-case"),
            QStringLiteral("reordered"),
            QStringLiteral("pieces=%1").arg(5 + d.b % 100),
            QStringLiteral("incomplete"),
        };
        const QString fault = faults.at(qsizetype(d.a % quint64(faults.size())));
        what = QStringLiteral("modem answers %1").arg(fault);
        setFault(fault);
        return QString();
    }
    case Action::ModemUnplug: {
        const int delay = d.a % 2 == 0 ? 0 : int(d.c % 300);
        what = QStringLiteral("modem unplugged after %1 ms").arg(delay);
        m_plugged = false;
        if (delay > 0 || m_bench.form->MSComm1.portOpen()) {
            ++m_lossMessagesAllowed;
            m_lossWindowSteps = 3;
        }
        onModem(delay, [](SimulatedZarnel &m) {
            const QString link = m.linkPath();
            m.unplug();
            // A pulled adapter takes its device node with it. The link would otherwise go on
            // naming /dev/pts/N, which the system hands to the next pseudo-terminal opened
            // anywhere, perhaps another test's modem. Plugging back points it at the new one.
            if (!link.isEmpty() && QFile::remove(link))
                QFile::link(link + QStringLiteral(".unplugged"), link);
        });
        return QString();
    }
    case Action::ModemReplug: {
        const QString error = m_bench.sim.call(
            [](SimulatedZarnel &m) { return m.replug() ? QString() : m.errorString(); });
        if (!error.isEmpty())
            return QStringLiteral("the modem could not be plugged back: %1").arg(error);
        m_plugged = true;
        // Unplugging dropped whatever the modem was about to send and its half command.
        m_spotless = IsBenignFault(m_fault) && !m_noise;
        return QString();
    }
    case Action::ModemRewire: {
        const bool wired = d.a % 5 < 3;
        const int delay = d.b % 4 == 0 ? int(d.c % 300) : 0;
        // The hand moves from the mouse to the modem: what the last click wrote has reached
        // the modem, and the reset cannot leave a piece of it in the modem's command buffer.
        const qint64 sinceClick = m_lastClick.isValid() ? m_lastClick.elapsed() : ReachMs;
        if (sinceClick < ReachMs)
            QTest::qWait(int(ReachMs - sinceClick));
        what = QStringLiteral("modem %1 and reset after %2 ms")
                   .arg(wired ? QStringLiteral("wired") : QStringLiteral("unwired"))
                   .arg(delay);
        onModem(delay, [wired](SimulatedZarnel &m) {
            m.setWired(wired);
            m.reset();
        });
        m_spotless = IsBenignFault(m_fault) && !m_noise;
        return QString();
    }
    default:
        break;
    }
    return QStringLiteral("no such action");
}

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
    const bool lossPossible = m_lossSinceOpen || m_lossWindowSteps > 0 || *m_pending > 0;
    const QStringList broken = WindowStateProblems(f, lossPossible);
    if (!broken.isEmpty())
        return QStringLiteral("window state: ") + broken.join(QStringLiteral("; "));

    if (*m_pending == 0 && m_lossWindowSteps > 0 && --m_lossWindowSteps == 0)
        m_lossMessagesAllowed = 0;
    return QString();
}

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
    if (dialogs.size() > 1)
        return QStringLiteral("%1 dialogs for one click").arg(dialogs.size());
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
