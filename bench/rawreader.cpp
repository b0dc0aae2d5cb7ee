// bench_rawreader: the physical limit of reading the line, and the baseline that every
// receive figure stands next to. Does the least a program can do: poll() and read().
//
//   bench_rawreader DEVICE BYTES [--idle-ms MS] [--timeout-ms MS]
//
// Opens DEVICE raw at 115200 baud, prints "ready", then reads until BYTES characters have
// arrived, or with --idle-ms only waits that long. Prints
// "result BYTES LAST_NS CPU_NS READS SWITCHES": characters read, the monotonic time of the
// last one, CPU time since "ready", read() calls, and context switches since "ready"
// (voluntary + involuntary: how often it was woken or preempted). Exit 1 when the
// characters do not all arrive within --timeout-ms (default 120000).

#include "monotonic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {
long switches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_rawreader DEVICE BYTES [--idle-ms MS] "
                             "[--timeout-ms MS]\n");
        return 2;
    }
    const char *device = argv[1];
    const long long wanted = std::atoll(argv[2]);
    long long idleMs = 0;
    long long timeoutMs = 120000;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--idle-ms")
            idleMs = std::atoll(argv[i + 1]);
        else if (option == "--timeout-ms")
            timeoutMs = std::atoll(argv[i + 1]);
    }

    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "bench_rawreader: %s: %s\n", device, std::strerror(errno));
        return 1;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);

    std::printf("ready\n");
    std::fflush(stdout);
    const std::int64_t cpu0 = ProcessCpuNs();
    const long switches0 = switches();
    const std::int64_t deadline = MonotonicNs() + (idleMs > 0 ? idleMs : timeoutMs) * 1000000;

    static char buffer[64 * 1024];
    long long got = 0;
    long long reads = 0;
    std::int64_t last = 0;
    while (idleMs > 0 || got < wanted) {
        const std::int64_t left = deadline - MonotonicNs();
        if (left <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int((left + 999999) / 1000000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ++reads;
        if (n > 0) {
            got += n;
            last = MonotonicNs();
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            std::fprintf(stderr, "bench_rawreader: read: %s\n", std::strerror(errno));
            return 1;
        }
    }
    const std::int64_t cpu = ProcessCpuNs() - cpu0;
    const long woken = switches() - switches0;
    std::printf("result %lld %lld %lld %lld %ld\n", got, static_cast<long long>(last),
                static_cast<long long>(cpu), reads, woken);
    ::close(fd);
    return got >= wanted ? 0 : 1;
}
