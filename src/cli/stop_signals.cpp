// The command line's signal handling: a flag and a wake-up pipe, set from the handler.
#include "cli/stop_signals.h"

#include "cli/cli_session.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
int g_wakeWrite = -1;

void stopSoon(int signal)
{
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    g_stop.store(true);
    if (g_wakeWrite >= 0) [[maybe_unused]]
        const ssize_t n = ::write(g_wakeWrite, "", 1);
    errno = saved;
}
} // namespace

// No register write starts after a signal, the one under way finishes (chip select goes high
// again), every wait ends at once, the recording is closed whole and the hardware given back. A
// second signal changes nothing: the program is already ending, within one register write.
StopRequest catchStops()
{
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0)
        g_wakeWrite = wake[1];
    struct sigaction action = {};
    action.sa_handler = stopSoon;
    action.sa_flags = 0; // no SA_RESTART: a call the signal interrupts returns, and the wait looks again
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A reader that goes away (… | head -1) is a failed write, told and stopped on, not the end of
    // the program in the middle of a frame; so is a file-size limit reached by a recording.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return {&g_stop, wake[0]};
}

int exitStatusAfter(int status)
{
    return status == ExitInterrupted && g_signal.load() ? 128 + g_signal.load() : status;
}
