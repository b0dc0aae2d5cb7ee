// Setting mode: the configuration-mode probe, Read Status, the Set buttons and Save & Exit.

#include "frmzarnel.h"

#include "configprotocol.h"
#include "frmsettingerr.h"
#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "statusverdict.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QFrame>
#include <utility>

namespace {

// The probe reads once, this long after its query.
constexpr int ProbeReadMs = 50;

// A begun reply is whole at its full length; the query that came back (data passes through)
// has nothing more to come.
bool holdsProbeAnswerOrEcho(const QString &text)
{
    return text.size() >= zarnel::ProbeAnswerLength || text == zarnel::StatusQuery();
}

// Nothing, or something that is neither the query coming back nor the start of a reply: no
// modem in configuration mode at this speed, perhaps one at another.
bool nothingOrNoise(const QString &answer)
{
    using Kind = zarnel::StatusVerdict::Kind;
    const Kind kind = zarnel::JudgeStatus(answer, zarnel::StatusQuery(), false, ProbeReadMs).kind;
    return kind == Kind::NoAnswer || kind == Kind::Noise;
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
    if (!checkSetPin())
        return;
    if (!drain(50))
        return;
    famTransmit->setVisible(false);

    if (SetPinOn == 0 && nothingOrNoise(m_probeAnswer)) {
        // A modem set to another speed by someone else looks like a wrong wire.
        switch (searchOtherSpeeds()) {
        case SpeedSearch::Ended:
            return;
        case SpeedSearch::Switched:
            SetPinOn = 1;
            writeTitle();
            break;
        case SpeedSearch::NotFound:
            break;
        }
    }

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
    // Text that test mode wrote without a CR waits in a modem since reset into configuration
    // mode, and the query joins it. The CR of that failed query clears it: one more tells.
    const bool spoiled = std::exchange(m_unendedText, false);
    QString answer;
    if (!probeOnce(answer))
        return false;
    m_probeHeard = !answer.isEmpty();
    if (spoiled && !zarnel::IsProbeAnswer(answer) && answer != zarnel::StatusQuery()) {
        if (!probeOnce(answer))
            return false;
        m_probeHeard = m_probeHeard || !answer.isEmpty();
    }
    m_probeAnswer = answer;
    SetPinOn = zarnel::IsProbeAnswer(answer) ? 1 : 0;
    return true;
}

bool frmZarnel::probeOnce(QString &answer)
{
    if (!drain(50))
        return false;
    if (!writeOrSay(zarnel::StatusQuery()))
        return false;
    // One read, 50 ms after the query: the whole reply must be there by then.
    Module1::Sleep(ProbeReadMs);
    if (!stillConnected())
        return false;
    answer = MSComm1.input();
    // A reply that has begun is given the rest of its line time, and a little more, before
    // it is judged: at any speed, since a modem may start late as well as a slow line take
    // long.
    if (answer.startsWith(QLatin1Char('L')) && !holdsProbeAnswerOrEcho(answer)) {
        const int restMs =
            zarnel::LineTimeMs(zarnel::ProbeAnswerLength - int(answer.size()), pcBaudRate()) + 20;
        if (collectReply(restMs, answer, holdsProbeAnswerOrEcho) == Collected::Ended)
            return false;
    }
    return true;
}

void frmZarnel::cmdDiag_Click()
{
    readStatus();
}

bool frmZarnel::readStatus()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay())
        return false;
    txtReceive->setText(QString());
    if (!drain(20))
        return false;
    if (!writeOrSay(zarnel::StatusQuery()))
        return false;
    MSComm1.setInputLen(0);

    const int waitMs = zarnel::StatusReplyWaitMs(pcBaudRate());
    QString reply;
    switch (collectStatusReply(waitMs, reply)) {
    case Collected::Ended:
        return false;
    case Collected::TimedOut:
        MsgBox(QStringLiteral("The Zarnel sent no complete status reply within %1 ms.\r\n"
                              "The lists are unchanged.")
                   .arg(waitMs));
        return false;
    case Collected::Complete:
        break;
    }
    // The LF of a CR LF pair ends the reply as the modem sent it (a saved profile records
    // the reply); whatever else followed is dropped.
    if (reply.endsWith(QLatin1Char('\r'))) {
        QString rest;
        const auto arrived = [](const QString &text) { return !text.isEmpty(); };
        if (collectReply(zarnel::LineTimeMs(2, pcBaudRate()) + 5, rest, arrived) ==
            Collected::Ended)
            return false;
        if (rest.startsWith(QLatin1Char('\n')))
            reply += QLatin1Char('\n');
    }
    MSComm1.input();
    showStatus(reply);
    return true;
}

void frmZarnel::cmdSetMode_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    const std::initializer_list<NamedList> group = {{cboSetCOM, "Interface"},
                                                    {cboSetMode, "Mode"},
                                                    {cboSetDuplex, "Duplex"},
                                                    {cboSetWay, "Sync"}};
    if (!portOpenOrSay() || !entriesChosen(group))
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
    runSetCommand(zarnel::LabelFM, fm, group);
}

void frmZarnel::cmdSetBD_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    const std::initializer_list<NamedList> group = {{cboSetBaudrate, "Baudrate"},
                                                    {cboSetDataFormat, "Data Format"}};
    if (!portOpenOrSay() || !entriesChosen(group))
        return;
    runSetCommand(zarnel::LabelBD,
                  zarnel::EncodeBD(cboSetBaudrate->listIndex(), cboSetDataFormat->listIndex()),
                  group);
}

void frmZarnel::cmdSetCH_Click()
{
    setWholeField(zarnel::LabelCH, {cboSetChannel, "Channel"});
}

void frmZarnel::cmdSetPN_Click()
{
    setWholeField(zarnel::LabelPN, {cboSetFrequency, "P/N Code"});
}

void frmZarnel::setWholeField(const char *label, NamedList list)
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay() || !entriesChosen({list}))
        return;
    // The entry's index is the field's value.
    runSetCommand(label, qint16(list.first->listIndex()), {list});
}

void frmZarnel::cmdSave_Exit_Click()
{
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay())
        return;
    if (!drain(50))
        return;
    if (!writeOrSay(zarnel::SaveExitCommand()))
        return;
    famSetting->setVisible(false);
    setButtonEnabled(cmdSetting, true);

    // Only the modem's "OK" says that it has saved and left configuration mode; it may take
    // its time to write its memory, so the wait is that of a status reply. Its first line is
    // its whole answer.
    const int waitMs = zarnel::StatusReplyWaitMs(pcBaudRate());
    QString reply;
    const Collected how = collectReply(waitMs, reply, [](const QString &text) {
        bool begun = false;
        for (const QChar c : text) {
            const bool lineEnd = c == QLatin1Char('\r') || c == QLatin1Char('\n');
            if (lineEnd && begun)
                return true;
            begun = begun || !lineEnd;
        }
        return false;
    });
    // Closed meanwhile: by Close, or by a lost device that has its own message.
    if (how == Collected::Ended)
        return;
    // What followed the answer's line end belongs to no one.
    MSComm1.input();
    const QString answer =
        reply.trimmed().section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (how == Collected::Complete &&
        answer.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
        MsgBox(QStringLiteral("The Zarnel saved its settings and left configuration mode.\r\n"
                              "Remove the SET wire and reset the Zarnel."));
        return;
    }
    if (how == Collected::Complete &&
        answer.compare(QLatin1String("ERR"), Qt::CaseInsensitive) == 0) {
        MsgBox(QStringLiteral("The Zarnel refused to save (it answered \"ERR\"): nothing was "
                              "saved, and it is still in configuration mode.\r\n"
                              "Press \"Set the Zarnel\", check the settings, then press Save "
                              "& Exit again."));
        return;
    }
    const QString got = answer.isEmpty() ? QStringLiteral("no answer within %1 ms").arg(waitMs)
                                         : QStringLiteral("the answer \"%1\"").arg(answer);
    MsgBox(QStringLiteral("The Zarnel did not confirm the save (%1, not \"OK\"): its settings "
                          "may not have been saved.\r\n"
                          "Leave the SET wire on, reset the Zarnel and press \"Set the Zarnel\" "
                          "to see what it kept.")
               .arg(got));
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

void frmZarnel::runSetCommand(const char *label, std::optional<qint16> value,
                              std::initializer_list<NamedList> group)
{
    // Every list has an entry chosen by now, so there always is a command.
    const std::optional<QString> command =
        value ? zarnel::BuildSetCommand(QString::fromLatin1(label), *value) : std::nullopt;
    if (!command)
        return;
    // What was sent, for the comparison with what the modem reads back.
    QList<int> sent;
    for (const auto &[list, name] : group)
        sent << list->listIndex();
    if (!writeOrSay(*command))
        return;
    txtReceive->setText(QString());
    // Throws the modem's answer to the command away.
    if (!drain(20))
        return;
    if (!readStatus())
        return;
    if (m_setReport)
        m_setReport->readBack = true;

    // A modem that refuses a value answers the command and keeps the old one: the lists
    // have snapped back, which is easily missed.
    QStringList refused;
    qsizetype i = 0;
    for (const auto &[list, name] : group) {
        const int wanted = sent.at(i++);
        if (list->listIndex() != wanted)
            refused << QStringLiteral("%1: sent \"%2\", read \"%3\"")
                           .arg(QLatin1String(name), list->itemText(wanted), list->text());
    }
    if (m_setReport)
        m_setReport->refused << refused;
    else if (!refused.isEmpty())
        MsgBox(QStringLiteral("The Zarnel did not take the setting:\r\n") +
               refused.join(QStringLiteral("\r\n")));
}
