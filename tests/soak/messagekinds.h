#pragma once

// The kinds of message box the window can show, told apart by their texts.

#include <QString>

enum class MessageKind {
    PortNotOpen,      // a button that talks to the modem, with the port closed (or lost)
    OpenFailed,       // Open met a missing, stale or busy port
    PortLost,         // the device went away while the port was open
    StatusTimeout,    // Read Status got no complete reply in time
    StatusUnreadable, // the reply lacked a field or held a non-hex digit
    IntervalRefused,  // Set with a period that is no number of milliseconds
    EntryMissing,     // a Set button with no entry chosen in a list
    SettingRefused,   // the read-back after a Set shows another value than was sent
    SaveConfirmed,    // Save & Exit: the modem answered "OK"
    SaveNotConfirmed, // Save & Exit: the modem refused, or did not answer "OK"
    NothingCameBack,  // Set the Zarnel heard nothing at the port's speed nor at the others
    Unknown
};

MessageKind ClassifyMessage(const QString &text);
QString MessageKindName(MessageKind kind);
