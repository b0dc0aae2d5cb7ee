// Setting mode: the configuration-mode probe, Read Status, the Set buttons, Save & Exit,
// and the steps that every exchange with the modem shares (port check, drain, button lock).

#include "frmzarnel.h"

#include "configprotocol.h"
#include "frmsettingerr.h"
#include "linesettings.h"
#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QEventLoop>
#include <QFrame>
#include <QTimer>

namespace {

const QString PortNotOpen = QStringLiteral("COM port not open.\r\nPlease open COM port.");

// How long Read Status waits for a complete status reply: a second for the modem to start
// answering, plus three times the line time of its 24 characters at the PC-side rate (10
// bits each: start bit, 8 data bits, stop bit), so that a slow line still fits with room to
// spare. 1075 ms at 9600 baud.
int StatusReplyWaitMs(qint32 baudRate)
{
    constexpr qint64 BitsPerCharacter = 10;
    const qint64 bits = 3 * qint64(zarnel::ProbeAnswerLength) * BitsPerCharacter;
    const qint64 rate = qMax<qint64>(baudRate, 1);
    return 1000 + int((bits * 1000 + rate - 1) / rate); // whole milliseconds, rounded up
}

QString fieldText(const QString &reply, const char *label)
{
    const std::optional<QChar> c = zarnel::ExtractStatusField(reply, QString::fromLatin1(label));
    return c ? QString(*c) : QString();
}

} // namespace

void frmZarnel::cmdSetting_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay())
        return;
    if (!drain(50))
        return;
    cmdCheckSetPin_Click();
    if (!stillConnected())
        return;
    if (!drain(50))
        return;
    famTransmit->setVisible(false);

    if (Module1::SetPinOn != 0) {
        setButtonEnabled(cmdSetting, false);
        setButtonEnabled(cmdTransmit, true);
        famSetting->setVisible(true);
        if (!drain(20))
            return;
        cmdDiag_Click();
        return;
    }
    // Both frames stay hidden and "Set the Zarnel" stays enabled: the user rewires, resets
    // the modem and tries again.
    frmSettingErr::showModal();
    if (unloading())
        return;
    setButtonEnabled(cmdTransmit, true);
}

void frmZarnel::cmdCheckSetPin_Click()
{
    ExchangeGuard exchange(*this);
    if (!drain(50))
        return;
    MSComm1.setOutput(zarnel::StatusQuery());
    // One read, 50 ms after the query: the whole reply must be there by then.
    Module1::Sleep(50);
    if (!stillConnected())
        return;
    Module1::SetPinOn = zarnel::IsProbeAnswer(MSComm1.input()) ? 1 : 0;
}

void frmZarnel::cmdDiag_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    txtReceive->setText(QString());
    if (!drain(20))
        return;
    MSComm1.setOutput(zarnel::StatusQuery());
    MSComm1.setInputLen(0);

    const LineSettings line =
        ParseLineSettings(MSComm1.settings()).settings.value_or(LineSettings{});
    const int waitMs = StatusReplyWaitMs(line.baudRate);
    QString reply;
    switch (collectStatusReply(waitMs, reply)) {
    case Collected::Ended:
        return;
    case Collected::TimedOut:
        MsgBox(QStringLiteral("The Zarnel sent no complete status reply within %1 ms.\r\n"
                              "The lists are unchanged.")
                   .arg(waitMs));
        return;
    case Collected::Complete:
        break;
    }
    // Whatever followed the end of the reply, such as the LF of a CR LF pair, is dropped.
    MSComm1.input();
    showStatus(reply);
}

void frmZarnel::cmdSetMode_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!entriesChosen({{cboSetCOM, "Interface"},
                        {cboSetMode, "Mode"},
                        {cboSetDuplex, "Duplex"},
                        {cboSetWay, "Sync"}}))
        return;
    FMDuplex = cboSetDuplex->listIndex() == 1 ? 1 : 0;
    FMMode = cboSetMode->listIndex() == 1 ? 2 : 0;
    FMInterface = cboSetCOM->listIndex() == 1 ? 4 : 0;
    FMWay = cboSetWay->listIndex() == 1 ? 8 : 0;
    runSetCommand(zarnel::LabelFM, qint16(FMDuplex + FMMode + FMInterface + FMWay));
}

void frmZarnel::cmdSetBD_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!entriesChosen({{cboSetBaudrate, "Baudrate"}, {cboSetDataFormat, "Data Format"}}))
        return;
    runSetCommand(zarnel::LabelBD,
                  zarnel::EncodeBD(cboSetBaudrate->listIndex(), cboSetDataFormat->listIndex()));
}

void frmZarnel::cmdSetCH_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!entriesChosen({{cboSetChannel, "Channel"}}))
        return;
    runSetCommand(zarnel::LabelCH, qint16(cboSetChannel->listIndex()));
}

void frmZarnel::cmdSetPN_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!entriesChosen({{cboSetFrequency, "P/N Code"}}))
        return;
    runSetCommand(zarnel::LabelPN, qint16(cboSetFrequency->listIndex()));
}

void frmZarnel::cmdSave_Exit_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!drain(50))
        return;
    // Nothing is read back: the modem saves and leaves configuration mode.
    MSComm1.setOutput(zarnel::SaveExitCommand());
    famSetting->setVisible(false);
    setButtonEnabled(cmdSetting, true);
}

// --- Steps shared by the exchanges ---

bool frmZarnel::portOpenOrSay()
{
    if (MSComm1.portOpen())
        return true;
    MsgBox(PortNotOpen);
    return false;
}

bool frmZarnel::drain(quint32 ms)
{
    DiscardBuf = Drain(MSComm1, ms);
    return stillConnected();
}

bool frmZarnel::stillConnected() const
{
    return !unloading() && MSComm1.portOpen();
}

frmZarnel::Collected frmZarnel::collectStatusReply(int waitMs, QString &text)
{
    // Woken by arrivals, by the port closing (Close or a lost device) and by the deadline;
    // unloading ends every event loop, this one included. Nothing polls.
    QEventLoop wake;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &wake, &QEventLoop::quit);
    connect(&MSComm1, &MSComm::readyRead, &wake, &QEventLoop::quit);
    connect(&MSComm1, &MSComm::closed, &wake, &QEventLoop::quit);
    connect(&MSComm1, &MSComm::lost, &wake, &QEventLoop::quit);
    deadline.start(waitMs);
    for (;;) {
        if (!stillConnected())
            return Collected::Ended;
        if (MSComm1.inBufferCount() != 0)
            text += MSComm1.input();
        if (zarnel::IsReplyComplete(text))
            return Collected::Complete;
        if (!deadline.isActive())
            return Collected::TimedOut;
        wake.exec();
    }
}

void frmZarnel::showStatus(const QString &reply)
{
    StatusReply = reply;
    StatusFM = fieldText(reply, zarnel::LabelFM);
    StatusBD = fieldText(reply, zarnel::LabelBD);
    StatusCH = fieldText(reply, zarnel::LabelCH);
    StatusPN = fieldText(reply, zarnel::LabelPN);
    txtReceive->setText(QString());

    // Each field on its own: one that cannot be read leaves its lists as they are.
    const zarnel::StatusFields fields = zarnel::ReadStatusFields(reply);
    if (fields.bd.value) {
        const zarnel::BDIndexes bd = zarnel::DecodeBD(*fields.bd.value).value();
        cboSetDataFormat->setListIndex(bd.formatIndex);
        cboSetBaudrate->setListIndex(bd.baudIndex);
    }
    if (fields.ch.value)
        cboSetChannel->setListIndex(*fields.ch.value);
    if (fields.pn.value)
        cboSetFrequency->setListIndex(*fields.pn.value);
    if (fields.fm.value) {
        const zarnel::FMBits fm = zarnel::DecodeFM(*fields.fm.value).value();
        cboSetDuplex->setListIndex(fm.duplex);
        cboSetMode->setListIndex(fm.mode);
        cboSetCOM->setListIndex(fm.interface);
        cboSetWay->setListIndex(fm.sync);
    }
    txtReceive->setText(QString());

    if (!fields.allRead())
        MsgBox(QStringLiteral("The Zarnel's status reply could not be read completely:\r\n") +
               fields.problems().join(QStringLiteral("\r\n")));
}

bool frmZarnel::entriesChosen(std::initializer_list<NamedList> lists)
{
    // Typed text that matches no entry has no encoding: nothing is written for it.
    for (const auto &[list, name] : lists) {
        if (list->listIndex() < 0) {
            MsgBox(QStringLiteral("Choose an entry in the %1 list, then press Set.")
                       .arg(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

void frmZarnel::runSetCommand(const char *label, std::optional<qint16> value)
{
    // Every list has an entry chosen by now, so there always is a command.
    const std::optional<QString> command =
        value ? zarnel::BuildSetCommand(QString::fromLatin1(label), *value) : std::nullopt;
    if (!command)
        return;
    MSComm1.setOutput(*command);
    txtReceive->setText(QString());
    // Throws the modem's answer to the command away.
    if (!drain(20))
        return;
    cmdDiag_Click();
}

// --- The button lock ---

frmZarnel::ButtonLock::ButtonLock(frmZarnel &form) : m_form(form)
{
    if (m_form.m_buttonLocks++ > 0)
        return;
    const std::initializer_list<QWidget *> buttons = {
        m_form.cmdSetting, m_form.cmdTransmit, m_form.cmdDiag,  m_form.cmdSetMode,
        m_form.cmdSetBD,   m_form.cmdSetCH,    m_form.cmdSetPN, m_form.cmdSave_Exit};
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
