// bench_rawexchange: the least a status read can cost, the baseline for Read Status. Writes
// "L" CR and reads with poll() and read() until the reply is complete (at least 10
// characters, ending in CR or LF), ROUNDS times, with a pause and a flush between rounds.
//
//   bench_rawexchange DEVICE BAUD ROUNDS
//
// Prints "result MEDIAN_NS MAX_NS REPLY_CHARS": the time from the write to the complete
// reply, and how many characters that reply had.

#include "monotonic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

speed_t speedCode(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

bool complete(const std::string &reply)
{
    return reply.size() >= 10 && (reply.back() == '\r' || reply.back() == '\n');
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_rawexchange DEVICE BAUD ROUNDS\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "bench_rawexchange: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speedCode(std::atoi(argv[2])));
    cfsetospeed(&t, speedCode(std::atoi(argv[2])));
    tcsetattr(fd, TCSANOW, &t);

    std::vector<std::int64_t> times;
    std::size_t replyChars = 0;
    for (int round = 0; round < std::atoi(argv[3]); ++round) {
        const timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
        tcflush(fd, TCIFLUSH);
        const std::int64_t start = MonotonicNs();
        if (::write(fd, "L\r", 2) != 2)
            return 1;
        std::string reply;
        while (!complete(reply)) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 2000) <= 0) {
                std::fprintf(stderr, "bench_rawexchange: no complete reply\n");
                return 1;
            }
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n && !complete(reply); ++i)
                reply += buffer[i];
        }
        times.push_back(MonotonicNs() - start);
        replyChars = reply.size();
    }
    if (times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    std::printf("result %lld %lld %zu\n", static_cast<long long>(times[times.size() / 2]),
                static_cast<long long>(times.back()), replyChars);
    return 0;
}
