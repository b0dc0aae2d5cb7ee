/*
 * Starts programs with fork and execve, using an environment built as "NAME=value" strings. It
 * waits for them through a pidfd and waitpid, ends them with SIGTERM and then SIGKILL, and makes a
 * mkdtemp folder that its destructor removes recursively.
 */
#include "childprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Environment::Environment()
{
    // The copy is taken at construction; later changes to this process's environment are not seen.
    for (char **entry = environ; *entry; ++entry)
        m_entries.emplace_back(*entry);
}

void Environment::unset(const std::string &name)
{
    const std::string prefix = name + '=';
    std::vector<std::string> kept;
    for (const std::string &entry : m_entries) {
        // The prefix includes '=', so unset("PATH") keeps "PATHX=...".
        if (entry.compare(0, prefix.size(), prefix) != 0)
            kept.push_back(entry);
    }
    m_entries.swap(kept);
}

void Environment::set(const std::string &name, const std::string &value)
{
    // Removing first leaves exactly one entry for the name.
    unset(name);
    m_entries.push_back(name + '=' + value);
}

std::vector<char *> Environment::pointers() const
{
    std::vector<char *> result;
    for (const std::string &entry : m_entries)
        result.push_back(const_cast<char *>(entry.c_str()));
    result.push_back(nullptr);
    return result;
}

namespace {

std::string findProgram(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // With "/usr/bin:/bin" it tries "/usr/bin/name", then "/bin/name", then stops at start 14. An
    // empty field, such as an empty PATH, tries "/name".
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + '/' + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

pid_t SpawnProgram(const std::vector<std::string> &argv, const Environment &env, std::string *error,
                   const SpawnOptions &options)
{
    // at(0) throws on an empty argv.
    const std::string program = findProgram(argv.at(0));
    if (program.empty()) {
        if (error)
            *error = argv[0] + ": not found";
        return -1;
    }
    // The argument and environment arrays are built before fork, so the child never allocates
    // before exec.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp = env.pointers();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (error)
            *error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl ran, no death signal would come, so the child exits
        // instead.
        if (::getppid() != parent)
            ::_exit(127);
        // dup2 gives the new descriptor 3 a cleared close-on-exec flag; when passFd is already 3,
        // the flag is cleared by hand.
        if (options.passFd == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (options.passFd >= 0)
            ::dup2(options.passFd, 3);
        if (options.quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
        }
        ::execve(program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

bool WaitForExit(pid_t pid, int timeoutMs)
{
    // A pidfd becomes readable when the process ends: no polling of waitpid().
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    // If pidfd_open fails, there is no timeout: waitpid below blocks until the process ends.
    if (pidfd >= 0) {
        pollfd pfd{pidfd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0)
            return false;
    }
    int status = 0;
    // ECHILD counts as ended: the pid was already reaped or is not our child.
    return waitpid(pid, &status, 0) == pid || errno == ECHILD;
}

void EndProgram(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!WaitForExit(pid, graceMs)) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, graceMs);
    }
}

PrivateFolder::PrivateFolder()
{
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/setzarnel-bench-XXXXXX";
    // mkdtemp creates the folder with mode 0700. On failure m_path stays empty and the destructor
    // does nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

PrivateFolder::~PrivateFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
