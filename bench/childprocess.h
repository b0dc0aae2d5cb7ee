#pragma once

// Programs a benchmark starts, times and ends itself, with an environment of its own.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The calling process's environment with some variables changed.
class Environment
{
public:
    Environment(); // a copy of the current one
    void set(const std::string &name, const std::string &value);
    void unset(const std::string &name);
    std::vector<char *> pointers() const; // for exec, null-terminated
private:
    std::vector<std::string> m_entries;
};

struct SpawnOptions
{
    int passFd = -1;    // handed to the program as descriptor 3
    bool quiet = false; // standard error to /dev/null
};

// Starts argv[0] (looked up in PATH when it has no slash). The program is ended with
// SIGTERM if this process dies first, so a crashed benchmark leaves nothing behind.
// -1 with error on failure.
pid_t SpawnProgram(const std::vector<std::string> &argv, const Environment &env, std::string *error,
                   const SpawnOptions &options = {});

// Waits up to timeoutMs for pid to end and reaps it; false if it is still running.
bool WaitForExit(pid_t pid, int timeoutMs);

// SIGTERM, then SIGKILL if it is still there after graceMs; always reaped.
void EndProgram(pid_t pid, int graceMs = 2000);

// A fresh folder readable by its user only (for XDG_RUNTIME_DIR), removed with its
// contents when the object goes.
class PrivateFolder
{
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};
