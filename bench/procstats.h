#pragma once

// What /proc tells about another process: CPU time and context switches per thread, and
// resident memory. Works for any process of the same user; no cooperation needed.

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

struct ThreadCounters
{
    std::string name;
    std::int64_t cpuNs = 0;       // time on a processor (schedstat)
    std::int64_t voluntary = 0;   // blocked and woken again
    std::int64_t involuntary = 0; // preempted
};

// One reading of every thread of pid, by thread id.
using ThreadSample = std::map<pid_t, ThreadCounters>;
ThreadSample SampleThreads(pid_t pid);

// What happened between two readings, summed over the threads present in both.
struct ActivityTotals
{
    std::int64_t cpuNs = 0;
    std::int64_t voluntary = 0;
    std::int64_t involuntary = 0;
    std::int64_t switches() const { return voluntary + involuntary; }
};
ActivityTotals Difference(const ThreadSample &before, const ThreadSample &after);
// The same per thread, as "name: N switches, M us CPU" for threads that did anything.
std::string DescribeBusyThreads(const ThreadSample &before, const ThreadSample &after);

struct ResidentMemory
{
    std::int64_t totalKb = 0; // VmRSS
    std::int64_t anonKb = 0;  // RssAnon: heap, stacks
    std::int64_t fileKb = 0;  // RssFile: mapped libraries, fonts
    std::int64_t shmemKb = 0; // RssShmem: shared-memory images for the X server
};
ResidentMemory ReadResidentMemory(pid_t pid);
