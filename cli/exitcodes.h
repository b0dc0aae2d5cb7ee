#pragma once

// What zarnel's exit status means; scripts branch on these, and --help and the man page
// list them.

#include "zarnelsession.h"

namespace exitcode {
inline constexpr int Success = 0;
inline constexpr int NotVerified = 1;   // the modem answered, but something did not verify
inline constexpr int Usage = 2;         // the command line is wrong; the port is not touched
inline constexpr int Port = 3;          // the port is missing, busy, not permitted or gone
inline constexpr int NoAnswer = 4;      // no modem answered
inline constexpr int Interrupted = 130; // Ctrl+C before the work was done (128 + SIGINT)

inline int From(ZarnelSession::Outcome outcome)
{
    switch (outcome) {
    case ZarnelSession::Outcome::Ok:
        return Success;
    case ZarnelSession::Outcome::PortError:
        return Port;
    case ZarnelSession::Outcome::NoAnswer:
        return NoAnswer;
    case ZarnelSession::Outcome::BadReply:
    case ZarnelSession::Outcome::NotVerified:
        return NotVerified;
    case ZarnelSession::Outcome::Interrupted:
        return Interrupted;
    }
    return NotVerified;
}

inline constexpr char Help[] = "Exit status:\n"
                               "  0  success\n"
                               "  1  the modem answered, but something did not verify, or the "
                               "results could not be written\n"
                               "  2  usage error (nothing was sent)\n"
                               "  3  port error: missing, busy, no permission, or gone\n"
                               "  4  no modem answered\n"
                               "  130  interrupted (Ctrl+C) before the work was done";
} // namespace exitcode
