/*
 * Reads per-thread counters from /proc/PID/task/TID and resident memory from /proc/PID/status.
 * SampleThreads takes one snapshot keyed by thread id. Difference and DescribeBusyThreads subtract
 * two such snapshots, using only the ids present in both. A missing file or field reads as zero
 * rather than failing.
 */
#include "procstats.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

std::string taskFolder(pid_t pid, pid_t tid)
{
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
}

// Returns the number after "key:" on the first matching line, or 0 when the file or key is absent.
// The colon test keeps a key from matching a longer name that starts with it. stoll skips the
// blanks and stops at " kB", so "VmRSS:   1234 kB" gives 1234.
std::int64_t statusField(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            line[key.size()] == ':')
            return std::stoll(line.substr(key.size() + 1));
    }
    return 0;
}

} // namespace

ThreadSample SampleThreads(pid_t pid)
{
    ThreadSample sample;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return sample;
    while (const dirent *entry = readdir(dir)) {
        // Skips "." and "..", since only the thread folders have numeric names.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const pid_t tid = pid_t(std::stol(entry->d_name));
        const std::string folder = taskFolder(pid, tid);
        ThreadCounters counters;
        std::getline(std::ifstream(folder + "/comm"), counters.name);
        // Only the first schedstat field is read, the time on a processor in nanoseconds. If the
        // thread ended meanwhile, the streams fail and the counters stay zero.
        std::ifstream(folder + "/schedstat") >> counters.cpuNs;
        counters.voluntary = statusField(folder + "/status", "voluntary_ctxt_switches");
        counters.involuntary = statusField(folder + "/status", "nonvoluntary_ctxt_switches");
        sample[tid] = counters;
    }
    closedir(dir);
    return sample;
}

ActivityTotals Difference(const ThreadSample &before, const ThreadSample &after)
{
    ActivityTotals totals;
    for (const auto &[tid, now] : after) {
        const auto then = before.find(tid);
        // Threads that started or ended between the two samples are left out of the totals.
        if (then == before.end())
            continue;
        totals.cpuNs += now.cpuNs - then->second.cpuNs;
        totals.voluntary += now.voluntary - then->second.voluntary;
        totals.involuntary += now.involuntary - then->second.involuntary;
    }
    return totals;
}

std::string DescribeBusyThreads(const ThreadSample &before, const ThreadSample &after)
{
    std::ostringstream out;
    for (const auto &[tid, now] : after) {
        const auto then = before.find(tid);
        if (then == before.end())
            continue;
        const std::int64_t switches =
            now.voluntary - then->second.voluntary + now.involuntary - then->second.involuntary;
        // Truncates, so 999 ns of CPU shows as 0 us; with no switches as well, the thread is
        // omitted.
        const std::int64_t cpuUs = (now.cpuNs - then->second.cpuNs) / 1000;
        if (switches == 0 && cpuUs == 0)
            continue;
        // A nonzero put position means an entry was already written, so a separator goes first.
        out << (out.tellp() > 0 ? "; " : "") << now.name << ": " << switches << " switches, "
            << cpuUs << " us CPU";
    }
    return out.str();
}

ResidentMemory ReadResidentMemory(pid_t pid)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    ResidentMemory memory;
    memory.totalKb = statusField(status, "VmRSS");
    memory.anonKb = statusField(status, "RssAnon");
    memory.fileKb = statusField(status, "RssFile");
    memory.shmemKb = statusField(status, "RssShmem");
    return memory;
}
