/*
 * Turns SIGINT, SIGTERM and SIGHUP into the signalled Qt signal through a non-blocking self-pipe.
 * The handler writes the signal number as one byte; a QSocketNotifier on the read end then runs
 * onReadable from the event loop. The pipe is file-scope, so only the first bridge installs
 * handlers; a later one finds g_pipe[0] set and stays invalid.
 */
#include "signalbridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Only async-signal-safe calls here; a full pipe just loses a repeat.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
} // namespace

SignalBridge::SignalBridge(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : Signals)
        sigaction(s, &action, nullptr);
}

SignalBridge::~SignalBridge()
{
    // A bridge that installed nothing must not reset the handlers or close another bridge's pipe.
    if (!m_notifier)
        return;
    for (const int s : Signals)
        std::signal(s, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalBridge::onReadable()
{
    unsigned char byte = 0;
    int first = 0;
    // Drains every pending byte so that one wake-up reports a burst once; the non-blocking read
    // ends the loop when the pipe is empty.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (first == 0)
            first = byte;
    }
    if (first == 0)
        return;
    m_received = true;
    emit signalled(first);
}
