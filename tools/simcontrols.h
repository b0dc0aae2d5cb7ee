#pragma once

// The controls of a simulated Zarnel as typed lines, for zarnel-sim's standard input:
//
//   wire on | wire off     SET joined to GND, or not (takes effect at the next reset)
//   reset                  restart: configuration mode when wired, working copy from saved
//   unplug | replug        the device disappears / comes back at the same link
//   send TEXT              puts TEXT on the line, with \r \n \t \\ \" \xHH escapes
//   fault NAME[=ARG]       status reply fault (see statusreply.h); "fault none" ends it
//   save-fault NAME        what "Q" does instead of saving (see savefault.h)
//   readback-hangup on|off the device disappears at the next read-back
//   noise on [MS] | noise off
//   delay MS               answer delay
//   status | help | quit

#include <QString>

class SimulatedZarnel;

struct ControlResult
{
    bool ok = true; // false: the line was not understood or failed; output says why
    bool quit = false;
    QString output; // lines for the person, without a final newline; may be empty
};

ControlResult RunControl(SimulatedZarnel &modem, const QString &line);

// The list above, for "help".
QString ControlHelp();
