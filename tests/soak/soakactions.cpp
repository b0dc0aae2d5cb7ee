// The user's actions of the soak: one member each, a click with its checks.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "soakrun.h"

#include "messagekinds.h"
#include "soakrun_p.h"
#include "streamtextbox.h"

#include <QLineEdit>
#include <algorithm>
#include <iterator>

namespace {

// Mostly the usual 9600; the slow rates cannot pass the 50 ms probe, the fast ones have
// room to spare.
const int Bauds[] = {9600, 9600, 9600, 9600, 9600, 9600, 19200, 38400, 57600, 115200, 2400, 4800};
// Short enough that a repetition every 50 ms never outruns the line at 2400 baud.
const char *const Texts[] = {"", "abc", "Hello", "1234567", "L", "FM=3", "x y"};
// Indexed by s.d.a % 5 in typeSendText. That same index is compared with f.SendWith and passed to
// chooseLineEnding, while the string is appended to the expected data. The order must therefore
// follow the tool's line-ending options, or performSend's check of SendData fails.
const char *const LineEndings[] = {"", "\r", "\n", "\n\r", "\r\n"};
// Drawn by s.d.a % 10. "0" is below 1, "abc" is no number and "40000" is above 32767, so
// performSetPeriod requires IntervalRefused for those three. "50" appears twice and so is drawn
// twice as often.
const char *const Periods[] = {"50", "50", "80", "120", "200", "300", "1000", "0", "abc", "40000"};

// Waits of the handlers themselves, before any margin (their drains and the probe).
constexpr int OpenWaitMs = 20;
// Plus Read Status; with the search of the other speeds (1000 ms, then the reopened port's
// 20 ms drain) and a probe asked once more.
constexpr int SetTheZarnelWaitMs = 240 + 1020 + 120;
// Unlike the other exchange buttons, Test the Zarnel's bound adds no statusWaitMs, here or in
// performCloseDuringExchange.
constexpr int TestTheZarnelWaitMs = 120;
constexpr int ReadStatusWaitMs = 20; // plus the collection
constexpr int SetButtonWaitMs = 40;  // plus the collection
constexpr int SaveExitWaitMs = 50;   // plus the wait for the answer

} // namespace

// Adds tolerances only when the step did not start in strict configuration. Under strictConfig a
// status timeout, an unreadable status or a refused setting stays out of the allowed kinds, so
// checkMessages fails the step on it.
void SoakRun::allowStatusTrouble(Step &s)
{
    if (!s.before.strictConfig())
        s.expect.allowedKinds << int(MessageKind::StatusTimeout)
                              << int(MessageKind::StatusUnreadable)
                              << int(MessageKind::SettingRefused);
}

// Returns true when a closed port decides the step's outcome, having added PortNotOpen to the
// expectations, and the caller then stops its own checks. A port closed before the click makes
// PortNotOpen required. A port open before but lost during the click only allows it, since the
// handler may have run first.
bool SoakRun::portClosedSaysSo(Step &s) const
{
    // A button that talks to the modem says so when the port is closed (after a loss, its
    // frame is still up), and does nothing else.
    if (s.before.portOpen) {
        // An unplug on its way can land as the click is delivered, before the handler runs:
        // the loss closes the port and says so, and the handler then finds it closed.
        const QStringList &messages = m_bench.messages.messages;
        // step() clears the message list before each action, so this scan sees only the messages
        // of the current click.
        const bool lost = std::any_of(messages.cbegin(), messages.cend(), [](const QString &m) {
            return ClassifyMessage(m) == MessageKind::PortLost;
        });
        // No loss reported, or the port is still open: the handler met a usable port, and the
        // caller goes on with its own checks.
        if (!lost || m_bench.form->MSComm1.portOpen())
            return false;
        s.expect.allowedKinds << int(MessageKind::PortNotOpen);
        return true;
    }
    s.expect.requiredKinds << int(MessageKind::PortNotOpen);
    return true;
}

// Sets the tool's baud from Bauds and clicks Open. It then judges the outcome against whether the
// modem is plugged in, but only when no delayed modem change was waiting before or after the
// click. Half of Bauds is 9600, so about half the opens use that rate. For example, s.d.a = 13
// gives 13 % 12 = 1, which is 9600, and s.d.a = 18 gives index 6, which is 19200.
QString SoakRun::performOpen(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const int baud = Bauds[s.d.a % std::size(Bauds)];
    f.cboBaudrate->setText(QString::number(baud));
    s.what = QStringLiteral("Open at %1").arg(baud);
    const QString problem =
        clickTimed(f.cmdOpen, QStringLiteral("cmdOpen_Click"), OpenWaitMs + margin());
    if (!problem.isEmpty())
        return problem;
    // An unplug on its way may land in the middle: Open then fails, or the port is lost.
    const bool settled = s.before.pending == 0 && *m_pending == 0;
    if (f.MSComm1.portOpen()) {
        // A freshly opened port has seen no loss yet. afterStep reads this flag when deciding
        // whether a loss is possible.
        m_lossSinceOpen = false;
        if (settled && !m_plugged)
            return QStringLiteral("Open succeeded with the modem unplugged");
    } else {
        (settled ? s.expect.requiredKinds : s.expect.allowedKinds) << int(MessageKind::OpenFailed);
        if (settled && m_plugged)
            return QStringLiteral("Open failed with the modem plugged in: %1")
                .arg(m_bench.messages.messages.join(QStringLiteral(" | ")));
    }
    return QString();
}

// Clears m_lossSinceOpen whatever the click did, so afterStep stops counting a loss as possible
// for a port that Close has ended.
QString SoakRun::performClose(Step &)
{
    frmZarnel &f = *m_bench.form;
    QString problem = clickTimed(f.cmdClose, QStringLiteral("cmdClose_Click"), margin());
    m_lossSinceOpen = false;
    if (problem.isEmpty() && f.MSComm1.portOpen())
        problem = QStringLiteral("the port is still open after Close");
    return problem;
}

// Clicks Set the Zarnel within a bound that includes statusWaitMs, because the handler may read
// the status. Strict verdicts on the probe are given only at 19200 baud and above. At slower rates
// a miss is only counted per baud.
QString SoakRun::performSetTheZarnel(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const Before &before = s.before;
    Expect &expect = s.expect;
    s.what = QStringLiteral("Set the Zarnel at %1").arg(before.baud);
    const QString problem = clickTimed(f.cmdSetting, QStringLiteral("cmdSetting_Click"),
                                       SetTheZarnelWaitMs + statusWaitMs() + margin());
    // With the port closed before the click, the handler may only say so: PortNotOpen is required
    // and any dialog fails the step.
    if (!before.portOpen) {
        expect.requiredKinds << int(MessageKind::PortNotOpen);
        expect.noDialog = true;
        return problem;
    }
    // While the port is open, a probe that hears nothing may show the setting error dialog, so it
    // is allowed in every case.
    expect.allowedDialogs << QStringLiteral("frmSettingErr");
    allowStatusTrouble(s);
    // A probe that heard nothing tries the other speeds, with the port closed meanwhile: an
    // unplug on its way makes opening it again fail.
    expect.allowedKinds << int(MessageKind::NothingCameBack);
    // A delayed unplug, waiting before or during the click, can make the reopen during the speed
    // search fail.
    if (before.pending > 0 || *m_pending > 0)
        expect.allowedKinds << int(MessageKind::OpenFailed);
    if (!problem.isEmpty())
        return problem;
    // The 24 characters of the reply need 27 ms at 9600 baud of the probe's 50: only the
    // faster rates leave room enough for a busy machine.
    if (before.strictConfig() && before.baud >= 19200) {
        // At 19200 baud and above, a strictly configured modem must be found: no dialog,
        // famSetting shown and SetPinOn 1.
        expect.noDialog = true;
        tally("probe found configuration mode");
        if (!f.famSetting->isVisible() || f.SetPinOn != 1)
            return QStringLiteral("a healthy modem in configuration mode was not found "
                                  "(SetPinOn %1)")
                .arg(f.SetPinOn);
    }
    // Once the setting frame is up with the modem strictly in configuration, the lists must match
    // the modem's working settings at any baud.
    if (before.strictConfig() && f.famSetting->isVisible())
        return checkLists("Set the Zarnel");
    if (before.strictConfig() && !f.famSetting->isVisible())
        ++m_checkCounts[QStringLiteral("probe missed at %1 baud (allowed)").arg(before.baud)];
    if (before.strictTransparent()) {
        // A strictly transparent modem must bring exactly the setting error dialog and leave
        // SetPinOn at 0.
        expect.requiredDialog = QStringLiteral("frmSettingErr");
        tally("probe found transparent mode");
        if (f.famSetting->isVisible() || f.SetPinOn != 0)
            return QStringLiteral("a modem in transparent mode was taken for one in "
                                  "configuration mode");
    }
    return QString();
}

// Mirrors performSetTheZarnel. A modem strictly in configuration mode at 19200 baud or more must
// refuse test mode with frmTransmitErr. A strictly transparent one must enter it with no dialog
// and SetPinOn 0.
QString SoakRun::performTestTheZarnel(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const Before &before = s.before;
    Expect &expect = s.expect;
    s.what = QStringLiteral("Test the Zarnel at %1").arg(before.baud);
    const QString problem = clickTimed(f.cmdTransmit, QStringLiteral("cmdTransmit_Click"),
                                       TestTheZarnelWaitMs + margin());
    if (!before.portOpen) {
        expect.requiredKinds << int(MessageKind::PortNotOpen);
        expect.noDialog = true;
        return problem;
    }
    // Allowed whenever the port was open, since a slow or faulty modem may leave the outcome open.
    expect.allowedDialogs << QStringLiteral("frmTransmitErr");
    if (!problem.isEmpty())
        return problem;
    if (before.strictConfig() && before.baud >= 19200) {
        expect.requiredDialog = QStringLiteral("frmTransmitErr");
        tally("test mode refused in configuration mode");
        if (f.famTransmit->isVisible() || f.SetPinOn != 1)
            return QStringLiteral("test mode entered with the modem in configuration mode");
    }
    if (before.strictTransparent()) {
        expect.noDialog = true;
        tally("test mode entered in transparent mode");
        if (!f.famTransmit->isVisible() || f.SetPinOn != 0)
            return QStringLiteral("test mode not entered with the modem in transparent mode");
    }
    return QString();
}

// Clicks Read Status within its status wait. After the closed-port case and the status tolerances,
// a strict configuration also needs the lists to match the modem.
QString SoakRun::performReadStatus(Step &s)
{
    frmZarnel &f = *m_bench.form;
    QString problem = clickTimed(f.cmdDiag, QStringLiteral("cmdDiag_Click"),
                                 ReadStatusWaitMs + statusWaitMs() + margin());
    if (portClosedSaysSo(s))
        return problem;
    allowStatusTrouble(s);
    if (problem.isEmpty() && s.before.strictConfig())
        problem = checkLists("Read Status");
    return problem;
}

// Four bits of s.d.a choose the four lists, and value packs them in the order the modem's FM field
// is compared: duplex 1, mode 2, interface 4, way 8. For example, a = 11 (binary 1011) gives COM
// 1, mode 1, duplex 0, way 1, so value = 0 + 2 + 4 + 8 = 14.
QString SoakRun::performSetMode(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const quint64 a = s.d.a;
    f.cboSetCOM->setListIndex(int(a & 1));
    f.cboSetMode->setListIndex(int((a >> 1) & 1));
    f.cboSetDuplex->setListIndex(int((a >> 2) & 1));
    f.cboSetWay->setListIndex(int((a >> 3) & 1));
    const int value =
        int((a >> 2) & 1) + 2 * int((a >> 1) & 1) + 4 * int(a & 1) + 8 * int((a >> 3) & 1);
    return clickSetButton(s, f.cmdSetMode, QStringLiteral("cmdSetMode_Click"), "FM", value);
}

// The low three bits of s.d.a give the baud index 0 to 7 and bit 3 the data format. The expected
// BD value is baud + 8 * format, so a = 13 gives index 5, format 1 and value 13.
QString SoakRun::performSetBD(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const int baud = int(s.d.a % 8);
    const int format = int((s.d.a >> 3) & 1);
    f.cboSetBaudrate->setListIndex(baud);
    f.cboSetDataFormat->setListIndex(format);
    return clickSetButton(s, f.cmdSetBD, QStringLiteral("cmdSetBD_Click"), "BD", baud + 8 * format);
}

QString SoakRun::performSetCH(Step &s)
{
    frmZarnel &f = *m_bench.form;
    // Channel and P/N code both use the list index 0 to 15 directly as the expected value.
    const int value = int(s.d.a % 16);
    f.cboSetChannel->setListIndex(value);
    return clickSetButton(s, f.cmdSetCH, QStringLiteral("cmdSetCH_Click"), "CH", value);
}

QString SoakRun::performSetPN(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const int value = int(s.d.a % 16);
    f.cboSetFrequency->setListIndex(value);
    return clickSetButton(s, f.cmdSetPN, QStringLiteral("cmdSetPN_Click"), "PN", value);
}

// The tail shared by the four Set buttons. It times the click, settles the closed-port case and
// adds the status tolerances. Only in strict configuration does it read the modem back, require
// its field for label to equal value, and then check the lists.
QString SoakRun::clickSetButton(Step &s, QAbstractButton *button, const QString &handler,
                                const char *label, int value)
{
    s.what = QStringLiteral("Set %1=%2").arg(QLatin1String(label), HexDigitText(value));
    const QString problem =
        clickTimed(button, handler, SetButtonWaitMs + statusWaitMs() + margin());
    if (portClosedSaysSo(s))
        return problem;
    allowStatusTrouble(s);
    if (!problem.isEmpty() || !s.before.strictConfig())
        return problem;
    ZarnelSettings working = viewModem().working;
    tally("Set reached the modem");
    // The field is looked up by label plus "=", for example "CH=", in the working settings read
    // from the simulated modem after the click.
    if (*working.field(QLatin1String(label) + QLatin1Char('=')) != value)
        return QStringLiteral("the modem holds %1 after Set %2=%3")
            .arg(working.toText(), QLatin1String(label), HexDigitText(value));
    return checkLists("a Set button");
}

// Clicks Save && Exit. When the modem was in configuration mode, it waits for the modem to leave
// that mode, and in strict configuration it requires the saved settings to equal the working ones.
QString SoakRun::performSaveExit(Step &s)
{
    const QString problem =
        clickTimed(m_bench.form->cmdSave_Exit, QStringLiteral("cmdSave_Exit_Click"),
                   SaveExitWaitMs + statusWaitMs() + margin());
    // One message says what came of "Q", unless the port closed meanwhile.
    const bool strict = s.before.strictConfig();
    // Strict configuration requires the confirmation. Any other open port allows either answer,
    // since a spoilt or unanswered command may go unconfirmed.
    if (strict)
        s.expect.requiredKinds << int(MessageKind::SaveConfirmed);
    else if (s.before.portOpen)
        s.expect.allowedKinds << int(MessageKind::SaveConfirmed)
                              << int(MessageKind::SaveNotConfirmed);
    if (portClosedSaysSo(s))
        return problem;
    // Only a modem that was in configuration mode before the click has a mode change to wait for.
    if (!problem.isEmpty() || !s.before.modem.configMode)
        return problem;
    // The user waits for the modem to save, so that the next step meets it in its new mode.
    // A modem that spoilt the command stays in configuration mode.
    const bool left = QTest::qWaitFor(
        [this] {
            // Polls through sim.call for up to 2 s in strict cases and 500 ms otherwise. The
            // shorter wait only gives the modem time, and its result is not checked.
            return !m_bench.sim.call([](SimulatedZarnel &m) { return m.inConfigurationMode(); });
        },
        strict ? 2000 : 500);
    if (!strict)
        return QString();
    tally("Save && Exit left configuration mode");
    if (!left)
        return QStringLiteral("the modem is still in configuration mode 2 s after Save && Exit");
    const ModemView after = viewModem();
    // After a save, what the modem stores must be what it works with.
    if (after.saved != after.working)
        return QStringLiteral("the modem saved %1 but works with %2")
            .arg(after.saved.toText(), after.working.toText());
    return QString();
}

// Chooses the line ending from s.d.a % 5 and the text from s.d.b % 7, and returns text plus ending
// in data for the caller's checks. Only the text goes into txtString. For example, a = 7 and b = 8
// give ending 2 and "abc", so data is "abc\n".
QString SoakRun::typeSendText(Step &s, const char *name, QString &data)
{
    frmZarnel &f = *m_bench.form;
    const int ending = int(s.d.a % 5);
    const QString text = QString::fromLatin1(Texts[s.d.b % std::size(Texts)]);
    data = text + QLatin1String(LineEndings[ending]);
    s.what = QStringLiteral("%1 \"%2\"").arg(QLatin1String(name), Escaped(data));
    // The option is clicked only when it differs from the current SendWith. That click is timed
    // against margin() like a handler.
    if (f.SendWith != ending) {
        QElapsedTimer timer;
        timer.start();
        if (!m_bench.chooseLineEnding(ending))
            return QStringLiteral("line ending %1 could not be chosen").arg(ending);
        m_times.record(QStringLiteral("optSendWith_Click"), timer.elapsed(), margin());
        if (timer.elapsed() > margin())
            return QStringLiteral("optSendWith_Click took %1 ms").arg(timer.elapsed());
    }
    f.txtString->setText(text);
    return QString();
}

QString SoakRun::performSend(Step &s)
{
    frmZarnel &f = *m_bench.form;
    QString data;
    QString problem = typeSendText(s, "Send", data);
    if (!problem.isEmpty())
        return problem;
    problem = clickTimed(f.cmdSend, QStringLiteral("cmdSend_Click"), margin());
    if (portClosedSaysSo(s) || !problem.isEmpty())
        return problem;
    // SendData must hold exactly the typed text plus the chosen ending.
    if (f.SendData != data)
        return QStringLiteral("SendData is \"%1\"").arg(Escaped(f.SendData));
    if (modemMightBeConfigured())
        m_spotless = false;
    // An unplug that lands inside the handler fails the write, which is then not echoed; the
    // loss closed the port and said so.
    if (!f.MSComm1.portOpen())
        return QString();
    // A null QString ends with no empty string: test the emptiness first.
    if (!data.isEmpty() && !f.txtSend->text().endsWith(data))
        return QStringLiteral("the Send box does not end with what was sent");
    // A healthy modem in transparent mode at the tool's rate loops it back unchanged.
    const ModemView &modem = s.before.modem;
    // The loopback is awaited only when the modem's line speed equals its working baud rate and
    // something was sent. At other speeds the bytes come back altered.
    if (s.before.strictTransparent() && !data.isEmpty() &&
        modem.lineSpeed == modem.working.baudRate()) {
        tally("sent text came back");
        if (!QTest::qWaitFor([&] { return f.txtReceive->text().endsWith(data); }, 3000))
            return QStringLiteral("what was sent did not come back within 3 s");
    }
    return QString();
}

// Starts a repetition. The look taken right after the handler checks that the Send box was emptied
// before the first tick could write to it. With the port closed, no repetition may run.
QString SoakRun::performAutoSend(Step &s)
{
    frmZarnel &f = *m_bench.form;
    QString data;
    QString problem = typeSendText(s, "Auto send", data);
    if (!problem.isEmpty())
        return problem;
    bool emptied = false;
    problem = clickTimed(f.cmdAutoSend, QStringLiteral("cmdAutoSend_Click"), margin(),
                         [&] { emptied = f.txtSend->text().isEmpty(); });
    if (portClosedSaysSo(s)) {
        if (problem.isEmpty() && f.Timer1.enabled())
            problem = QStringLiteral("a repetition started with the port closed");
        return problem;
    }
    if (problem.isEmpty() && !emptied)
        problem = QStringLiteral("the Send box is not empty at the start of a repetition");
    return problem;
}

QString SoakRun::performStop(Step &)
{
    return clickTimed(m_bench.form->cmdStop, QStringLiteral("cmdStop_Click"), margin());
}

// Sets the period text and clicks Set. For example, "40000" parses but exceeds 32767, "abc" does
// not parse and "0" is below 1, so each requires IntervalRefused. Any other value must become
// Timer1's interval.
QString SoakRun::performSetPeriod(Step &s)
{
    frmZarnel &f = *m_bench.form;
    const QString period = QString::fromLatin1(Periods[s.d.a % std::size(Periods)]);
    s.what = QStringLiteral("Set the period \"%1\"").arg(period);
    f.txtInterval->setText(period);
    QString problem = clickTimed(f.cmdSet, QStringLiteral("cmdSet_Click"), margin());
    bool isNumber = false;
    const int ms = period.toInt(&isNumber);
    if (!isNumber || ms < 1 || ms > 32767)
        s.expect.requiredKinds << int(MessageKind::IntervalRefused);
    else if (problem.isEmpty() && f.Timer1.interval() != ms)
        problem = QStringLiteral("the period is %1 ms").arg(f.Timer1.interval());
    return problem;
}

QString SoakRun::performClearSend(Step &)
{
    frmZarnel &f = *m_bench.form;
    return clickClear(f.cmdClearSend, QStringLiteral("cmdClearSend_Click"), f.txtSend, "Send");
}

QString SoakRun::performClearReceive(Step &)
{
    frmZarnel &f = *m_bench.form;
    return clickClear(f.Command1, QStringLiteral("Command1_Click"), f.txtReceive, "Receive");
}

// Clicks a Clear button, with the box checked right after the handler, before the event loop pass
// in which arrivals or a tick could fill it again.
QString SoakRun::clickClear(QAbstractButton *button, const QString &handler, StreamTextBox *box,
                            const char *boxName)
{
    bool emptied = false;
    QString problem =
        clickTimed(button, handler, margin(), [&] { emptied = box->text().isEmpty(); });
    if (problem.isEmpty() && !emptied)
        problem = QStringLiteral("the %1 box is not empty after Clear").arg(QLatin1String(boxName));
    return problem;
}

// Clicks an exchange button and fires a Close click 0 to 399 ms later from a single-shot timer.
// Its timeout runs inside the handler's own waits. closed records whether that Close actually
// closed the port.
QString SoakRun::performCloseDuringExchange(Step &s)
{
    frmZarnel &f = *m_bench.form;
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
        // applicable() requires Read Status, Set the Zarnel or Test the Zarnel to be clickable for
        // this action, so the list holds at least one target.
        if (Clickable(t.button))
            targets << t;
    }
    // For example, three targets and s.d.b = 10 give 10 % 3 = 1, the second target.
    const Target t = targets.at(qsizetype(s.d.b % quint64(targets.size())));
    const int delay = int(s.d.c % 400);
    bool closed = false;
    QTimer closer;
    closer.setSingleShot(true);
    // The slot captures locals by reference; stopping closer right after the click keeps it from
    // firing once they are gone.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (Clickable(f.cmdClose)) {
            QTest::mouseClick(f.cmdClose, Qt::LeftButton);
            closed = !f.MSComm1.portOpen();
        }
    });
    closer.start(delay);
    const QString problem =
        clickTimed(t.button, QString::fromLatin1(t.handler), t.waitMs + margin());
    closer.stop();
    s.what = QStringLiteral("%1 with Close after %2 ms%3")
                 .arg(t.button->objectName())
                 .arg(delay)
                 .arg(closed ? QStringLiteral(" (closed midway)") : QString());
    if (closed) {
        m_lossSinceOpen = false;
        tally("Close during an exchange");
    }
    // An empty dialog string means the target brings no dialog of its own; the test looks at its
    // first character.
    if (*t.dialog)
        s.expect.allowedDialogs << QString::fromLatin1(t.dialog);
    if (!s.before.portOpen)
        s.expect.allowedKinds << int(MessageKind::PortNotOpen);
    // A Close landing inside a status read can leave it timed out or cut short, whichever target
    // was chosen.
    s.expect.allowedKinds << int(MessageKind::StatusTimeout) << int(MessageKind::StatusUnreadable);
    return problem;
}

// Exit must unload the window and close the port. Only then is a new window built and shown
// through restartWindow.
QString SoakRun::performExitAndStartAgain(Step &)
{
    frmZarnel &f = *m_bench.form;
    QString problem = clickTimed(f.cmdExit, QStringLiteral("cmdExit_Click"), margin());
    if (problem.isEmpty() && (!f.unloading() || f.MSComm1.portOpen()))
        problem = QStringLiteral("Exit Program left the window loaded or the port open");
    if (problem.isEmpty())
        problem = restartWindow();
    return problem;
}
