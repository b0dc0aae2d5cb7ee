#pragma once

// A virtual X server of the benchmark's own, on a display number the server picks itself
// (-displayfd), so parallel runs never collide. Ended with the object.

#include <string>
#include <sys/types.h>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool start(std::string *error);
    // e.g. ":3"; empty until started.
    const std::string &display() const { return m_display; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
