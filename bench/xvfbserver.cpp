/*
 * Starts a private Xvfb and learns which display it took. The child gets the write end of a pipe
 * and prints its display number and a newline there, and start collects the digits before the
 * newline. The destructor ends the process by its pid, which is -1 when start failed.
 */
#include "xvfbserver.h"

#include "childprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int StartTimeoutMs = 15000;
}

XvfbServer::~XvfbServer()
{
    EndProgram(m_pid);
}

bool XvfbServer::start(std::string *error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Xvfb writes its display number to descriptor 3; its chatter goes nowhere.
    SpawnOptions options;
    options.passFd = fds[1];
    options.quiet = true;
    m_pid = SpawnProgram(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        Environment(), error, options);
    ::close(fds[1]);
    // The parent's write end is closed before this point, so if Xvfb exits without writing, read
    // returns 0 instead of waiting for a writer that is still held open here.
    if (m_pid < 0) {
        ::close(fds[0]);
        *error += " (install xvfb)";
        return false;
    }
    std::string number;
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        // The 15 s limit applies to each byte, not to the whole report. A timeout, end of data or
        // a newline each stop the loop, so a report of 3 and a newline gives the display ":3".
        if (::poll(&pfd, 1, StartTimeoutMs) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        *error = "Xvfb did not report a display";
        EndProgram(m_pid);
        m_pid = -1;
        return false;
    }
    m_display = ':' + number;
    return true;
}
