/*
 * Simulates a Zarnel radio modem on a pseudo-terminal. Bytes from the tool arrive in onReceived():
 * in transparent mode they pass through, and in configuration mode they are collected into
 * CR-ended commands for execute(). Everything the modem sends goes through the paced writer, whose
 * output callback garbles it on a configuration speed mismatch, writes it to the terminal, logs it
 * and emits sent(). The settings exist as a saved copy, which is written to the state file, and a
 * working copy that commands change; reset() and "Q" move values between the two. In transparent
 * mode, data loops back to the tool or leaves as airborne(), and data from the air is filtered by
 * channel before the air path delivers it to the line.
 */
#include "simulatedzarnel.h"

#include "configprotocol.h"
#include "linetext.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QByteArray Acknowledge = "OK\r\n";
const QByteArray Refusal = "ERR\r\n";
// Longer commands are nonsense; the modem keeps no more of them.
constexpr qsizetype MaxCommandLength = 32;

// Shifts every byte by the same constant, wrapping within a byte, so the length is kept but not
// the content.
QByteArray garbled(QByteArray bytes)
{
    for (char &b : bytes)
        b = char(uchar(b) + 0x5B);
    return bytes;
}
} // namespace

SimulatedZarnel::SimulatedZarnel(QObject *parent)
    : QObject(parent), m_pty(this),
      m_writer([this] { return m_pty.lineSpeed(); },
               [this](const QByteArray &bytes) {
                   // A UART at another speed than the tool's mangles every character.
                   const QByteArray line = configurationMismatch() ? garbled(bytes) : bytes;
                   // The terminal may take fewer bytes than offered; only what it took is logged
                   // and announced.
                   const QByteArray taken = line.left(m_pty.write(line));
                   m_log.add(LineByte::Sent, taken, PacedWriter::nowNs());
                   if (!taken.isEmpty())
                       emit sent(taken);
               },
               this),
      m_air(this), m_noiseTimer(this)
{
    connect(&m_pty, &PseudoTerminal::received, this, &SimulatedZarnel::onReceived);
    connect(&m_air, &AirPath::landed, this, &SimulatedZarnel::onLanded);
    connect(&m_noiseTimer, &QTimer::timeout, this, &SimulatedZarnel::onNoise);
}

SimulatedZarnel::~SimulatedZarnel()
{
    // Queued output is dropped first, so nothing more is handed to a terminal that is closing.
    m_writer.clear();
    m_claim.release();
    m_pty.close();
}

bool SimulatedZarnel::start()
{
    m_error.clear();
    if (!m_pty.open()) {
        m_error = m_pty.errorString();
        return false;
    }
    note(QStringLiteral("device %1").arg(devicePath()));
    // A fresh device starts as after power-up: the mode comes from the wire and the working copy
    // from the saved one.
    reset();
    return true;
}

bool SimulatedZarnel::linkAs(int comPort)
{
    m_error.clear();
    if (!m_pty.isOpen()) {
        m_error = QStringLiteral("COM%1: no device to link; start first").arg(comPort);
        return false;
    }
    // On either failure the claim is released, so no half-made link stays behind; m_error holds
    // the reason from whichever step failed.
    if (!m_claim.claim(comPort, &m_error) || !m_claim.pointAt(devicePath(), &m_error)) {
        m_claim.release();
        return false;
    }
    note(QStringLiteral("linked as %1").arg(linkPath()));
    return true;
}

void SimulatedZarnel::unplug()
{
    if (!m_pty.isOpen())
        return;
    // Queued output and a half-typed command belong to the old connection and are dropped.
    m_writer.clear();
    m_command.clear();
    note(QStringLiteral("unplugged %1").arg(devicePath()));
    m_pty.close();
    emit plugChanged(false);
}

bool SimulatedZarnel::replug()
{
    m_error.clear();
    // A device that is already plugged in counts as success.
    if (m_pty.isOpen())
        return true;
    if (!m_pty.open()) {
        m_error = m_pty.errorString();
        return false;
    }
    note(QStringLiteral("plugged in as %1").arg(devicePath()));
    // The new device has a new path, so an existing link is pointed at it. If that fails, the
    // device stays plugged in and plugChanged(true) is still emitted, while false reports the link
    // failure.
    if (m_claim.isClaimed() && !m_claim.pointAt(devicePath(), &m_error)) {
        emit plugChanged(true);
        return false;
    }
    emit plugChanged(true);
    return true;
}

void SimulatedZarnel::setSettings(const ZarnelSettings &settings)
{
    m_saved = settings;
    m_working = settings;
    // The UART follows the saved BD, as after a reset.
    m_uartSpeed = m_saved.baudRate();
}

void SimulatedZarnel::setAnswerSpeed(int speed)
{
    // Any negative speed selects OwnSpeed, which configurationSpeed() resolves to the UART speed
    // from BD.
    m_answerSpeed = speed < 0 ? OwnSpeed : speed;
    note(QStringLiteral("configuration mode understands %1")
             .arg(m_answerSpeed == AnySpeed
                      ? QStringLiteral("any speed")
                      : QStringLiteral("%1 baud only").arg(configurationSpeed())));
}

int SimulatedZarnel::configurationSpeed() const
{
    // 0 means no speed is required; configurationMismatch() never compares against it in that
    // case.
    if (m_answerSpeed == AnySpeed)
        return 0;
    return m_answerSpeed == OwnSpeed ? m_uartSpeed : m_answerSpeed;
}

bool SimulatedZarnel::configurationMismatch() const
{
    // Example: BD selects 9600, the tool opens at 19200 and the answer speed is OwnSpeed. That is
    // a mismatch, so replies are garbled and commands are ignored.
    return m_configMode && m_answerSpeed != AnySpeed && lineSpeed() != configurationSpeed();
}

bool SimulatedZarnel::setStateFile(const QString &path)
{
    m_error.clear();
    m_stateFile = path;
    QFile file(path);
    // A missing file is created from the current saved settings; success then depends on whether
    // that save worked.
    if (!file.exists()) {
        saveState();
        return m_error.isEmpty();
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const ZarnelSettingsResult read =
        ParseZarnelSettings(QString::fromLatin1(file.readAll()).trimmed(), m_saved);
    if (!read.settings) {
        m_error = QStringLiteral("%1: %2").arg(path, read.error);
        return false;
    }
    setSettings(*read.settings);
    return true;
}

void SimulatedZarnel::saveState()
{
    if (m_stateFile.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file whole.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write((m_saved.toText() + QLatin1Char('\n')).toLatin1()) < 0 || !file.commit()) {
        m_error = QStringLiteral("%1: %2").arg(m_stateFile, file.errorString());
        note(QStringLiteral("cannot save: %1").arg(m_error));
    }
}

void SimulatedZarnel::setWired(bool wired)
{
    // Only recorded here; reset() is what reads it.
    m_wired = wired;
    note(wired ? QStringLiteral("wire on (SET to GND)") : QStringLiteral("wire off"));
}

void SimulatedZarnel::reset()
{
    // A restart forgets queued output, a half-typed command and any unsaved working changes; the
    // speed and mode follow the saved BD and the wire.
    m_writer.clear();
    m_command.clear();
    m_working = m_saved;
    m_uartSpeed = m_saved.baudRate();
    m_configMode = m_wired;
    note(QStringLiteral("reset: %1 mode, %2")
             .arg(m_configMode ? QStringLiteral("configuration") : QStringLiteral("transparent"),
                  m_working.toText()));
    emit modeChanged(m_configMode);
}

void SimulatedZarnel::send(const QByteArray &bytes)
{
    m_writer.send(bytes);
}

void SimulatedZarnel::setNoise(bool on, int intervalMs)
{
    if (!on) {
        m_noiseTimer.stop();
        return;
    }
    // At least 1 ms, so a zero or negative interval still starts a running timer.
    m_noiseTimer.start(qMax(intervalMs, 1));
}

void SimulatedZarnel::onNoise()
{
    // Bursts of 1 to 8 random bytes, because the upper bound of bounded() is exclusive.
    QByteArray burst(int(m_random.bounded(1, 9)), Qt::Uninitialized);
    for (char &b : burst)
        b = char(m_random.bounded(256));
    m_writer.send(burst);
}

// Joins two modems in one process with cross-connected signals, so each one's airborne data
// reaches the other's receiveFromAir().
void SimulatedZarnel::joinByRadio(SimulatedZarnel &a, SimulatedZarnel &b)
{
    a.setOnAir(true);
    b.setOnAir(true);
    connect(&a, &SimulatedZarnel::airborne, &b, &SimulatedZarnel::receiveFromAir);
    connect(&b, &SimulatedZarnel::airborne, &a, &SimulatedZarnel::receiveFromAir);
}

bool SimulatedZarnel::setLogFile(const QString &path)
{
    m_error.clear();
    if (!m_log.openFile(path, &m_error))
        return false;
    note(QStringLiteral("log opened; device %1").arg(devicePath()));
    return true;
}

bool SimulatedZarnel::speedMismatch() const
{
    // Compares against the working BD, so a BD changed in configuration mode already counts for
    // transparent data.
    return lineSpeed() != m_working.baudRate();
}

void SimulatedZarnel::note(const QString &event)
{
    m_log.note(event, PacedWriter::nowNs());
}

void SimulatedZarnel::onReceived(const QByteArray &bytes)
{
    // Every received byte is logged and announced before the mode decides what happens to it.
    m_log.add(LineByte::Received, bytes, PacedWriter::nowNs());
    emit received(bytes);
    if (!m_configMode) {
        passThrough(bytes);
        return;
    }
    if (configurationMismatch()) {
        // Framing errors: nothing of it is a command, and what was half received is lost.
        m_command.clear();
        note(QStringLiteral("not understood at %1 baud (configuration mode runs at %2)")
                 .arg(lineSpeed())
                 .arg(configurationSpeed()));
        return;
    }
    // Commands end at CR and LF is skipped, so both CR LF and a bare CR work. Example:
    // "BD5\r\nL\r" runs "BD5", then "L".
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes.at(i);
        if (b == '\n')
            continue;
        if (b != '\r') {
            // Once the stored command passes the limit, further characters are dropped until CR;
            // the cut text is then rejected as unknown.
            if (m_command.size() <= MaxCommandLength)
                m_command += b;
            continue;
        }
        // Copied and cleared before execution, because execute() may unplug, and unplugging clears
        // m_command as well.
        const QByteArray command = m_command;
        m_command.clear();
        execute(command);
        // A hang-up fault closed the device, so the remaining bytes have no line to go to.
        if (!m_pty.isOpen())
            return;
        // "Q" ends configuration mode: whatever follows passes through.
        if (!m_configMode) {
            passThrough(bytes.mid(i + 1));
            return;
        }
    }
}

void SimulatedZarnel::passThrough(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // A working BD that differs from the tool's line speed garbles the data; on air it is
    // broadcast with this modem's CH, PN and BD, otherwise it is echoed back over the line.
    const QByteArray heard = speedMismatch() ? garbled(bytes) : bytes;
    if (m_onAir)
        emit airborne(m_working.ch, m_working.pn, m_working.bd, heard);
    else
        m_writer.send(speedMismatch() ? garbled(heard) : heard);
}

void SimulatedZarnel::execute(const QByteArray &command)
{
    if (command.isEmpty())
        return;
    // Commands are case-insensitive.
    const QByteArray upper = command.toUpper();
    if (upper == "L") {
        // A read-back is an L right after an accepted setting. Every L clears the flag, so only
        // the first L after a setting can hang up.
        const bool readBack = m_settingTaken;
        m_settingTaken = false;
        if (readBack && m_hangUpAtReadBack) {
            note(QStringLiteral("read-back fault: hanging up"));
            unplug();
            return;
        }
        emit statusQueried();
        answerStatus();
        return;
    }
    if (upper == "Q") {
        saveAndLeave();
        return;
    }
    const QString text = QString::fromLatin1(command);
    // A setting is a label such as "CH=" plus one hex digit; for example, "ch=3" sets the working
    // CH to 3 and leaves the saved copy alone until Q.
    int *field = text.size() == 4 ? m_working.field(text.left(3)) : nullptr;
    const auto value = text.size() == 4 ? zarnel::HexDigitValue(text.at(3)) : std::nullopt;
    // Labels in m_refused get ERR even when the command is well formed, and the working copy stays
    // unchanged.
    if (field && value && m_refused.contains(text.left(3).toUpper().toLatin1())) {
        note(QStringLiteral("refused \"%1\"").arg(EscapeBytes(command)));
        answer(Refusal);
        return;
    }
    if (field && value) {
        *field = *value;
        m_settingTaken = true;
        answer(Acknowledge);
        return;
    }
    note(QStringLiteral("unknown command \"%1\"").arg(EscapeBytes(command)));
    answer(Refusal);
}

void SimulatedZarnel::saveAndLeave()
{
    // Each fault returns before anything is saved, so the saved copy and the state file stay as
    // they were; except after hangup, configuration mode continues.
    switch (m_saveFault) {
    case SaveFault::Err:
        note(QStringLiteral("save fault: \"Q\" refused"));
        answer(Refusal);
        return;
    case SaveFault::Silent:
        note(QStringLiteral("save fault: \"Q\" ignored"));
        return;
    case SaveFault::HangUp:
        note(QStringLiteral("save fault: hanging up at \"Q\""));
        unplug();
        return;
    case SaveFault::None:
        break;
    }
    // The saved copy is written to the state file before the OK is queued and the mode changes.
    m_saved = m_working;
    saveState();
    answer(Acknowledge);
    m_configMode = false;
    note(QStringLiteral("saved %1; transparent mode").arg(m_saved.toText()));
    emit modeChanged(false);
}

void SimulatedZarnel::answer(const QByteArray &bytes)
{
    // A Silent reply fault suppresses every answer, OK and ERR included.
    if (m_fault.kind != ReplyFault::Kind::Silent)
        m_writer.send(bytes, m_answerDelayMs);
}

void SimulatedZarnel::answerStatus()
{
    // A reply may come in pieces: the first waits for the answer delay, or the fault's own delay
    // for a Late fault, and each later piece waits its own gap after the one before it.
    const QList<ReplyPiece> pieces = StatusReplyPieces(m_working, m_fault);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        int delay = pieces[i].gapMs;
        if (i == 0)
            delay = m_fault.kind == ReplyFault::Kind::Late ? m_fault.delayMs : m_answerDelayMs;
        m_writer.send(pieces[i].bytes, delay);
    }
}

void SimulatedZarnel::receiveFromAir(int ch, int pn, int bd, const QByteArray &bytes)
{
    const QString what = QStringLiteral("radio: %1 bytes on CH=%2 PN=%3")
                             .arg(bytes.size())
                             .arg(HexDigitText(ch), HexDigitText(pn));
    // Nothing reaches the tool while the device is unplugged or in configuration mode; the event
    // is only logged.
    if (!m_pty.isOpen() || m_configMode) {
        note(what + QStringLiteral(" not passed: %1")
                        .arg(m_configMode ? QStringLiteral("in configuration mode")
                                          : QStringLiteral("unplugged")));
        return;
    }
    // Only data sent with this modem's CH and PN is heard.
    if (ch != m_working.ch || pn != m_working.pn) {
        note(what + QStringLiteral(" not for this modem (CH=%1 PN=%2)")
                        .arg(HexDigitText(m_working.ch), HexDigitText(m_working.pn)));
        return;
    }
    // Radios at different air rates hear each other's carrier, not the data.
    const int airRate = m_air.conditions().rate == AirConditions::RateOfBd
                            ? m_working.baudRate()
                            : m_air.conditions().rate;
    // carry() gets both the air rate and the line speed; its landed signal later brings the bytes
    // to onLanded().
    m_air.carry(bd == m_working.bd ? bytes : garbled(bytes), airRate, lineSpeed());
}

void SimulatedZarnel::onLanded(const QByteArray &bytes, qint64 startNs)
{
    // sendAt() takes the landing time as the earliest start, so the timing on the air carries
    // through to the line.
    m_writer.sendAt(speedMismatch() ? garbled(bytes) : bytes, startNs);
}

QString SimulatedZarnel::statusText() const
{
    // One line per aspect, joined without a final newline, as ControlResult output expects.
    QStringList lines;
    lines << (isPlugged() ? QStringLiteral("device %1, plugged").arg(devicePath())
                          : QStringLiteral("device unplugged"));
    if (m_claim.isClaimed())
        lines << QStringLiteral("linked as COM%1: %2").arg(comPort()).arg(linkPath());
    lines << QStringLiteral("wire %1; %2 mode")
                 .arg(m_wired ? QStringLiteral("on") : QStringLiteral("off"),
                      m_configMode ? QStringLiteral("configuration")
                                   : QStringLiteral("transparent"));
    lines << QStringLiteral("working %1; saved %2").arg(m_working.toText(), m_saved.toText());
    lines << QStringLiteral("line %1 baud from the tool; BD selects %2%3")
                 .arg(lineSpeed())
                 .arg(m_working.baudRate())
                 .arg(speedMismatch() ? QStringLiteral(" (mismatch: data is garbled)") : QString());
    if (m_answerSpeed != AnySpeed)
        lines << QStringLiteral("configuration mode understands %1 baud only")
                     .arg(configurationSpeed());
    lines << QStringLiteral("answer delay %1 ms; reply fault %2; noise %3; %4")
                 .arg(m_answerDelayMs)
                 .arg(m_fault.toText(), noise() ? QStringLiteral("on") : QStringLiteral("off"),
                      m_onAir ? QStringLiteral("on air") : QStringLiteral("loopback"));
    lines << QStringLiteral("save fault %1; read-back hang-up %2")
                 .arg(SaveFaultName(m_saveFault),
                      m_hangUpAtReadBack ? QStringLiteral("on") : QStringLiteral("off"));
    if (m_onAir)
        lines << QStringLiteral("air: %1; %2 packets heard, %3 lost, %4 corrupted")
                     .arg(m_air.conditions().toText())
                     .arg(m_air.tally().packets)
                     .arg(m_air.tally().lost)
                     .arg(m_air.tally().corrupted);
    return lines.join(QLatin1Char('\n'));
}
