/*
 * Checks the main window's controls against fixed rules and returns one line of text per rule
 * broken. flags() packs the controls each rule looks at into a string of 0s and 1s, so a rule is a
 * short list of allowed rows, and a failure message shows the row actually found. Whether the port
 * is open picks the connection rule, and any other visible top-level window counts as a problem.
 */
#include "windowstate.h"

#include "frmzarnel.h"
#include "picturebutton.h"
#include "vbcombobox.h"

#include <QApplication>
#include <QFrame>

namespace {

// Writes '1' or '0' for each bool in the given order; {true, false, true} gives "101".
QString flags(std::initializer_list<bool> values)
{
    QString text;
    for (bool v : values)
        text += v ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

QStringList WindowStateProblems(const frmZarnel &f, bool lossPossible)
{
    QStringList problems;
    // Adds the message only when the rule fails, so an empty list means every rule held.
    const auto rule = [&](bool holds, const QString &text) {
        if (!holds)
            problems << text;
    };

    rule(!f.exchangeUnderWay(), QStringLiteral("an exchange is still marked as under way"));

    // Connection: the controls say what the port is, except after a loss until Close.
    const bool open = f.MSComm1.portOpen();
    const bool connectedControls = !f.cboCOM->isEnabled() && !f.cboBaudrate->isEnabled() &&
                                   !f.cmdOpen->isEnabled() && f.cmdClose->isEnabled();
    const bool disconnectedControls = f.cboCOM->isEnabled() && f.cboBaudrate->isEnabled() &&
                                      f.cmdOpen->isEnabled() && !f.cmdClose->isEnabled();
    const QString connection =
        QStringLiteral(" (cboCOM, cboBaudrate, cmdOpen, cmdClose enabled: %1)")
            .arg(flags({f.cboCOM->isEnabled(), f.cboBaudrate->isEnabled(), f.cmdOpen->isEnabled(),
                        f.cmdClose->isEnabled()}));
    // A closed port with cmdOpen enabled counts as closed by Close; with cmdOpen disabled the
    // controls still stand as connected, which passes only when lossPossible is true.
    if (open) {
        rule(connectedControls,
             QStringLiteral("port open but controls not connected") + connection);
    } else if (f.cmdOpen->isEnabled()) {
        rule(disconnectedControls,
             QStringLiteral("port closed but controls not disconnected") + connection);
        rule(!f.famSetting->isVisible() && !f.famTransmit->isVisible(),
             QStringLiteral("port closed by Close but a mode frame is shown"));
    } else {
        // Fails whenever lossPossible is false, whatever the controls show.
        rule(lossPossible && connectedControls,
             QStringLiteral("port closed without Close or a lost device, controls connected") +
                 connection);
    }

    // Modes: no mode, setting, test; nothing else.
    const QString mode = flags({f.famSetting->isVisible(), f.famTransmit->isVisible(),
                                f.cmdSetting->isEnabled(), f.cmdTransmit->isEnabled()});
    // Order is famSetting, famTransmit, cmdSetting, cmdTransmit: 0011 is no mode with both buttons
    // on, 1001 shows the setting frame with only cmdTransmit enabled, and 0110 shows the transmit
    // frame with only cmdSetting enabled.
    rule(mode == QStringLiteral("0011") || mode == QStringLiteral("1001") ||
             mode == QStringLiteral("0110"),
         QStringLiteral("no mode row matches famSetting, famTransmit visible and cmdSetting, "
                        "cmdTransmit enabled: %1")
             .arg(mode));

    // Auto send: start-up, repeating or stopped.
    const QString repetition = flags({f.Timer1.enabled(), f.cmdSend->isEnabled(),
                                      f.cmdAutoSend->isEnabled(), f.cmdStop->isEnabled()});
    // Order is Timer1, cmdSend, cmdAutoSend, cmdStop: 0111 has the timer off and every button but
    // cmdStop enabled; 1001 has the timer running with only cmdStop enabled; 0110 has the timer
    // off with cmdStop disabled.
    rule(repetition == QStringLiteral("0111") || repetition == QStringLiteral("1001") ||
             repetition == QStringLiteral("0110"),
         QStringLiteral("no repetition row matches Timer1 enabled and cmdSend, cmdAutoSend, "
                        "cmdStop enabled: %1")
             .arg(repetition));

    // Only an exchange disables the setting frame's buttons, and only while it runs.
    const QString setting =
        flags({f.cmdDiag->isEnabled(), f.cmdSetMode->isEnabled(), f.cmdSetBD->isEnabled(),
               f.cmdSetCH->isEnabled(), f.cmdSetPN->isEnabled(), f.cmdSave_Exit->isEnabled()});
    rule(setting == QStringLiteral("111111"),
         QStringLiteral("setting buttons left disabled: %1").arg(setting));

    // Every dialog and message box is closed again.
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        // The form itself is skipped, and hidden top-level widgets do not count.
        if (window != &f && window->isVisible())
            problems << QStringLiteral("a window is left open: %1 \"%2\"")
                            .arg(QString::fromLatin1(window->metaObject()->className()),
                                 window->windowTitle());
    }
    return problems;
}
