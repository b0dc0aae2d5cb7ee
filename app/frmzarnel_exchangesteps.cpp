// The steps that every exchange with the modem shares, in setting and in test mode: the
// exchange and button locks, the open-port check, the drain, the write that reports its
// failure, and the event-driven collection of a status reply.

#include "frmzarnel.h"

#include "boundedwait.h"
#include "configprotocol.h"
#include "linesettings.h"
#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"

namespace {
const QString PortNotOpen = QStringLiteral("COM port not open.\r\nPlease open COM port.");
} // namespace

frmZarnel::ExchangeGuard::ExchangeGuard(frmZarnel &form) : m_form(form)
{
    ++m_form.m_exchanges;
}

frmZarnel::ExchangeGuard::~ExchangeGuard()
{
    if (--m_form.m_exchanges == 0)
        m_form.scheduleReceive();
}

bool frmZarnel::portOpenOrSay()
{
    if (MSComm1.portOpen())
        return true;
    // After a loss the window still shows the port connected, with Open disabled: asking the
    // technician to open it would point at a button that cannot be pressed.
    if (m_portLost)
        MsgBox(QStringLiteral("COM%1 (%2) was closed when its device was lost.\r\n"
                              "Press Close, then Open once the device is back.")
                   .arg(MSComm1.commPort())
                   .arg(MSComm1.device()));
    else
        MsgBox(PortNotOpen);
    return false;
}

bool frmZarnel::drain(quint32 ms)
{
    DiscardBuf = Drain(MSComm1, ms);
    return stillConnected();
}

bool frmZarnel::writeOrSay(const QString &text)
{
    if (MSComm1.setOutput(text))
        return true;
    // A port that closed meanwhile (Close, or a lost device that has its own message) ends
    // the exchange without a word; a write the device refused is told once.
    if (stillConnected())
        MsgBox(MSComm1.errorString());
    return false;
}

qint32 frmZarnel::pcBaudRate() const
{
    return ParseLineSettings(MSComm1.settings()).settings.value_or(LineSettings{}).baudRate;
}

bool frmZarnel::stillConnected() const
{
    return !unloading() && MSComm1.portOpen();
}

frmZarnel::Collected frmZarnel::collectStatusReply(int waitMs, QString &text)
{
    return collectReply(waitMs, text, zarnel::IsReplyComplete);
}

frmZarnel::Collected frmZarnel::collectReply(int waitMs, QString &text,
                                             bool (*complete)(const QString &))
{
    // Woken by arrivals, by the port closing (Close or a lost device) and by the deadline;
    // unloading ends every event loop, this one included.
    BoundedWait wait;
    wait.wakeOn(&MSComm1, &MSComm::readyRead);
    wait.wakeOn(&MSComm1, &MSComm::closed);
    wait.wakeOn(&MSComm1, &MSComm::lost);
    const BoundedWait::End how = wait.until(
        waitMs,
        [&] {
            if (MSComm1.inBufferCount() != 0)
                text += MSComm1.input();
            return complete(text);
        },
        [this] { return !stillConnected(); });
    switch (how) {
    case BoundedWait::End::Done:
        return Collected::Complete;
    case BoundedWait::End::TimedOut:
        return Collected::TimedOut;
    default:
        return Collected::Ended;
    }
}

frmZarnel::ButtonLock::ButtonLock(frmZarnel &form) : m_form(form)
{
    if (m_form.m_buttonLocks++ > 0)
        return;
    const std::initializer_list<QWidget *> buttons = {
        m_form.cmdSetting, m_form.cmdTransmit, m_form.cmdDiag,  m_form.cmdSetMode,
        m_form.cmdSetBD,   m_form.cmdSetCH,    m_form.cmdSetPN, m_form.cmdSave_Exit,
        m_form.cmdSend,    m_form.cmdAutoSend};
    for (QWidget *button : buttons) {
        m_form.m_lockedEnabled.insert(button, button->isEnabled());
        button->setEnabled(false);
    }
}

frmZarnel::ButtonLock::~ButtonLock()
{
    if (--m_form.m_buttonLocks > 0)
        return;
    // A locked button found enabled was enabled by Close while the exchange waited; that
    // stands. Nothing outside the exchanges disables these buttons.
    const QHash<QWidget *, bool> wanted = std::exchange(m_form.m_lockedEnabled, {});
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        it.key()->setEnabled(it.value() || it.key()->isEnabled());
}

void frmZarnel::setButtonEnabled(QWidget *button, bool enabled)
{
    const auto locked = m_lockedEnabled.find(button);
    if (locked == m_lockedEnabled.end()) {
        button->setEnabled(enabled);
        return;
    }
    // The latest word counts, also over a Close that came before it.
    *locked = enabled;
    button->setEnabled(false);
}
