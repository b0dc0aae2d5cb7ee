// Setting mode: the configuration-mode probe, Read Status, the Set buttons and Save & Exit.

#include "frmzarnel.h"

#include "configprotocol.h"
#include "frmsettingerr.h"
#include "linesettings.h"
#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QFrame>

void frmZarnel::cmdSetting_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay())
        return;
    if (!drain(50))
        return;
    if (!checkSetPin())
        return;
    if (!drain(50))
        return;
    famTransmit->setVisible(false);

    if (SetPinOn != 0) {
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
    checkSetPin();
}

bool frmZarnel::checkSetPin()
{
    ExchangeGuard exchange(*this);
    if (!drain(50))
        return false;
    if (!writeOrSay(zarnel::StatusQuery()))
        return false;
    // One read, 50 ms after the query: the whole reply must be there by then.
    Module1::Sleep(50);
    if (!stillConnected())
        return false;
    SetPinOn = zarnel::IsProbeAnswer(MSComm1.input()) ? 1 : 0;
    return true;
}

void frmZarnel::cmdDiag_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    txtReceive->setText(QString());
    if (!drain(20))
        return;
    if (!writeOrSay(zarnel::StatusQuery()))
        return;
    MSComm1.setInputLen(0);

    const LineSettings line =
        ParseLineSettings(MSComm1.settings()).settings.value_or(LineSettings{});
    const int waitMs = zarnel::StatusReplyWaitMs(line.baudRate);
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
    // Each list's index is its bit; the form variables keep each bit at its weight.
    const std::optional<qint16> fm =
        zarnel::EncodeFM(cboSetDuplex->listIndex(), cboSetMode->listIndex(), cboSetCOM->listIndex(),
                         cboSetWay->listIndex());
    if (fm) {
        FMDuplex = qint16(*fm & 1);
        FMMode = qint16(*fm & 2);
        FMInterface = qint16(*fm & 4);
        FMWay = qint16(*fm & 8);
    }
    runSetCommand(zarnel::LabelFM, fm);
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
    if (!writeOrSay(zarnel::SaveExitCommand()))
        return;
    famSetting->setVisible(false);
    setButtonEnabled(cmdSetting, true);
}

void frmZarnel::showStatus(const QString &reply)
{
    // Each field on its own: one that cannot be read leaves its lists as they are.
    const zarnel::StatusFields fields = zarnel::ReadStatusFields(reply);
    StatusReply = reply;
    StatusFM = fields.fm.text;
    StatusBD = fields.bd.text;
    StatusCH = fields.ch.text;
    StatusPN = fields.pn.text;
    txtReceive->setText(QString());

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
    if (!writeOrSay(*command))
        return;
    txtReceive->setText(QString());
    // Throws the modem's answer to the command away.
    if (!drain(20))
        return;
    cmdDiag_Click();
}
