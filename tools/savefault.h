#pragma once

// What the simulated Zarnel does with "Q" (save and leave configuration mode) when it does
// not save, for tests of a tool that must not report a save that did not happen:
//   none     saves, answers "OK" CR LF and leaves configuration mode
//   err      refuses: answers "ERR" CR LF, saves nothing, stays in configuration mode
//   silent   takes nothing and answers nothing: saves nothing, stays in configuration mode
//   hangup   the device disappears (as unplug) before anything is saved or answered
//
// And one hang-up for a read-back: the first status query after a setting command was
// taken makes the device disappear instead of answering.

#include <QString>
#include <optional>

enum class SaveFault { None, Err, Silent, HangUp };

// "none", "err", "silent", "hangup"; nothing for another word.
std::optional<SaveFault> ParseSaveFault(const QString &text);
QString SaveFaultName(SaveFault fault);
// The names above, for help texts: "none, err, silent, hangup".
QString SaveFaultNames();
