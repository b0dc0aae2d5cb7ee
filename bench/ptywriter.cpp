// bench_ptywriter: the far end of the serial line for the benchmarks.
//
// Opens a pseudo-terminal (slave raw at 115200 baud) and keeps a descriptor of the slave
// itself, so readers may come and go without the master seeing a hang-up. Prints
// "device PATH"; with --link N it also links COMN in $XDG_RUNTIME_DIR/setzarnel/ to the
// device, where the window finds port N. Then runs one command per line of standard input:
//
//   flood BYTES PATTERN                  as fast as the line takes them
//   pace BYTES RATE PERIOD_US PATTERN    RATE characters a second: every PERIOD_US the
//                                        characters that are due, or with PERIOD_US 0 each
//                                        character when its time has come
//   quit
//
// PATTERN: "lines" (80-character lines ending in CR LF), "words" (words and blanks, no line
// break) or "solid" (printable characters, no blank, no line break).
// Every command answers "done START_NS END_NS" (monotonic clock): START just before the
// first byte is written, END when the last write has returned; or "error ..." when the line
// took nothing for 30 s (nobody reads it). The link goes when the
// program ends (quit or end of input).

#include "monotonic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_ptywriter: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string makeText(std::size_t bytes, const std::string &pattern)
{
    static const char *const words[] = {"quick", "brown", "fox",  "jumps", "over",
                                        "the",   "lazy",  "dog",  "RSSI",  "-71dBm",
                                        "seq",   "OK",    "0x5A", "ch",    "pn"};
    std::string text;
    text.reserve(bytes + 80);
    if (pattern == "lines") {
        for (std::size_t line = 0; text.size() < bytes; ++line) {
            char head[16];
            std::snprintf(head, sizeof head, "%07zu ", line % 10000000);
            std::string row = head;
            for (std::size_t w = line; row.size() < 78; ++w)
                row += std::string(words[w % 15]) + ' ';
            row.resize(78);
            text += row + "\r\n";
        }
    } else if (pattern == "words") {
        for (std::size_t w = 0; text.size() < bytes; ++w)
            text += std::string(words[w % 15]) + ' ';
    } else if (pattern == "solid") {
        for (std::size_t i = 0; text.size() < bytes; ++i)
            text += char('!' + i % 94);
    } else {
        std::fprintf(stderr, "bench_ptywriter: unknown pattern %s\n", pattern.c_str());
        std::exit(2);
    }
    text.resize(bytes);
    return text;
}

constexpr int StuckMs = 30000;

// false when the line took nothing for StuckMs (no reader): the command is abandoned.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, StuckMs) == 0)
                return false;
            continue;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool flood(int master, const std::string &text)
{
    constexpr std::size_t Chunk = 64 * 1024;
    for (std::size_t at = 0; at < text.size(); at += Chunk) {
        if (!writeAll(master, text.data() + at, std::min(Chunk, text.size() - at)))
            return false;
    }
    return true;
}

void sleepUntil(std::int64_t ns)
{
    const timespec until{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

bool pace(int master, const std::string &text, double rate, std::int64_t periodNs,
          std::int64_t startNs)
{
    std::size_t sent = 0;
    for (std::int64_t tick = 1; sent < text.size(); ++tick) {
        const std::int64_t next = periodNs > 0
                                      ? startNs + tick * periodNs
                                      : startNs + std::int64_t(double(sent + 1) * 1e9 / rate + 0.5);
        sleepUntil(next);
        const double elapsed = double(MonotonicNs() - startNs) / 1e9;
        const std::size_t due = std::min(text.size(), std::size_t(elapsed * rate));
        if (due > sent) {
            if (!writeAll(master, text.data() + sent, due - sent))
                return false;
            sent = due;
        }
    }
    return true;
}

std::string linkPath(int com)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        std::fprintf(stderr, "bench_ptywriter: --link needs XDG_RUNTIME_DIR\n");
        std::exit(2);
    }
    const std::string folder = std::string(runtime) + "/setzarnel";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(folder);
    return folder + "/COM" + std::to_string(com);
}

} // namespace

int main(int argc, char *argv[])
{
    int linkCom = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--link" && i + 1 < argc) {
            linkCom = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_ptywriter [--link N]\n");
            return 2;
        }
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        fail("posix_openpt");
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0)
        fail("ptsname");
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        fail(name);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(slave, TCSANOW, &t);

    std::string link;
    if (linkCom > 0) {
        link = linkPath(linkCom);
        ::unlink(link.c_str());
        if (::symlink(name, link.c_str()) != 0)
            fail(link);
    }
    std::cout << "device " << name << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit")
            break;
        std::size_t bytes = 0;
        double rate = 0;
        std::int64_t periodUs = 0;
        std::string pattern;
        if (command == "flood") {
            words >> bytes >> pattern;
        } else if (command == "pace") {
            words >> bytes >> rate >> periodUs >> pattern;
        } else {
            std::cout << "error unknown command " << command << std::endl;
            continue;
        }
        if (!words || (command == "pace" && rate <= 0)) {
            std::cout << "error bad arguments: " << line << std::endl;
            continue;
        }
        const std::string text = makeText(bytes, pattern);
        const std::int64_t start = MonotonicNs();
        const bool taken = command == "flood" ? flood(master, text)
                                              : pace(master, text, rate, periodUs * 1000, start);
        const std::int64_t end = MonotonicNs();
        if (taken)
            std::cout << "done " << start << ' ' << end << std::endl;
        else
            std::cout << "error the line took nothing for " << StuckMs << " ms" << std::endl;
    }

    if (!link.empty())
        ::unlink(link.c_str());
    ::close(slave);
    ::close(master);
    return 0;
}
