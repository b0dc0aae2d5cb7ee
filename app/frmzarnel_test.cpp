// Test mode: sending once or repeatedly, the echo, and the two Clear buttons.

#include "frmzarnel.h"

#include "configprotocol.h"
#include "frmtransmiterr.h"
#include "lineendings.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "streamtextbox.h"

#include <QFrame>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>

namespace {

// The auto-send period as typed: a decimal number, a fraction rounded half away from zero,
// from 1 to 32767 ms (a period of 0 never ticks). Nothing for any other text.
std::optional<int> ParseInterval(const QString &text)
{
    static const QRegularExpression Decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString number = text.trimmed();
    if (!Decimal.match(number).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double ms = std::round(number.toDouble(&ok));
    if (!ok || ms < 1 || ms > 32767)
        return std::nullopt;
    return int(ms);
}

} // namespace

void frmZarnel::cmdTransmit_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay())
        return;
    if (!drain(20))
        return;
    if (!checkSetPin())
        return;
    famSetting->setVisible(false);

    if (SetPinOn == 1) {
        // The test frame stays hidden: the user removes the wire, resets the modem and
        // tries again.
        frmTransmitErr::showModal();
        if (unloading())
            return;
        setButtonEnabled(cmdSetting, true);
        return;
    }
    setButtonEnabled(cmdTransmit, false);
    setButtonEnabled(cmdSetting, true);
    famTransmit->setVisible(true);
    txtReceive->setText(QString());
    famSetting->setVisible(false);
}

void frmZarnel::optSendWith_Click(qint16 Index)
{
    SendWith = Index;
}

void frmZarnel::cmdSend_Click()
{
    if (!portOpenOrSay() || !sendableOrSay())
        return;
    composeSendData();
    if (!writeAndEcho())
        MsgBox(MSComm1.errorString());
}

void frmZarnel::cmdAutoSend_Click()
{
    if (!portOpenOrSay() || !sendableOrSay())
        return;
    composeSendData();
    txtSend->setText(QString());
    setButtonEnabled(cmdSend, false);
    setButtonEnabled(cmdAutoSend, false);
    setButtonEnabled(cmdStop, true);
    // The first write comes with the first tick, one period from now.
    Timer1.setEnabled(true);
}

void frmZarnel::cmdSet_Click()
{
    const std::optional<int> ms = ParseInterval(txtInterval->text());
    if (!ms) {
        MsgBox(QStringLiteral("The interval must be a number of milliseconds from 1 to 32767."));
        return;
    }
    // Applies at once, also to a running repetition, which goes on.
    Timer1.setInterval(*ms);
}

void frmZarnel::cmdStop_Click()
{
    Timer1.setEnabled(false);
    // Through the lock: a Stop during an exchange frees Send once the exchange is over.
    setButtonEnabled(cmdSend, true);
    setButtonEnabled(cmdAutoSend, true);
    setButtonEnabled(cmdStop, false);
}

void frmZarnel::Timer1_Timer()
{
    // The repetition outlives the test frame, but it writes only into test mode: a modem in
    // configuration mode would take the text for commands, and a probe or a status read
    // would find it in its answer.
    if (famTransmit->isHidden() || exchangeUnderWay())
        return;
    // Sends the text of the last composition: changes made during a repetition wait for
    // the next start. A write the device refused stops the repetition before it is told,
    // so that it is told once, not once a tick.
    if (!writeAndEcho()) {
        cmdStop_Click();
        MsgBox(MSComm1.errorString());
    }
}

void frmZarnel::cmdClearSend_Click()
{
    txtSend->setText(QString());
}

void frmZarnel::Command1_Click()
{
    txtReceive->setText(QString());
}

// --- Steps shared by the senders ---

bool frmZarnel::sendableOrSay()
{
    // The line carries one byte per character: a character beyond code 255 would go out as
    // something else than the echo shows.
    const auto unsendable = zarnel::FirstUnsendable(txtString->text());
    if (!unsendable)
        return true;
    MsgBox(QStringLiteral("The string cannot be sent: its character %1, \"%2\" (U+%3), is "
                          "not one the line carries (codes 0 to 255 only). Nothing was sent.")
               .arg(unsendable->position)
               .arg(unsendable->text(), unsendable->codeText()));
    return false;
}

void frmZarnel::composeSendData()
{
    // optSendWith's options are the line endings in order: None, CR, LF, LF_CR, CR_LF.
    SendData = txtString->text() + QLatin1String(zarnel::LineEndings.at(size_t(SendWith)).text);
}

bool frmZarnel::writeAndEcho()
{
    // A repetition goes on after Close; with the port closed nothing reaches the line, so
    // nothing is echoed either: the echo holds exactly what was written.
    if (!MSComm1.portOpen())
        return true;
    // A device lost during the write has its own message.
    if (!MSComm1.setOutput(SendData))
        return !MSComm1.portOpen();
    m_unendedText = m_unendedText || !SendData.endsWith(QChar(13));
    txtSend->append(SendData);
    txtSend->setSelStart(txtSend->length());
    return true;
}
