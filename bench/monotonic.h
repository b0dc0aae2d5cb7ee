#pragma once

// The clock every benchmark program reads: CLOCK_MONOTONIC in nanoseconds, the same in all
// processes of the machine, so a writer's start and a reader's finish can be compared.

#include <cstdint>
#include <ctime>

inline std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of the whole calling process (all threads), in nanoseconds.
inline std::int64_t ProcessCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
