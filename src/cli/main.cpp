// kld-testbench-cli: the bench's register writes, uploads and checks from a shell or a script.
#include "cli/cli_program.h"
#include "cli/descriptor_io.h"
#include "core/ports/backend_list.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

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

// INT (Ctrl-C), TERM (logout, kill) and HUP (a dropped SSH session) end the program as its own end
// does: no register write starts after one, the one under way finishes (chip select goes high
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

// Colour only for a terminal that shows it, and never when NO_COLOR is set to anything.
bool colourWanted()
{
    const char *term = std::getenv("TERM");
    const char *noColour = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && !(noColour && *noColour) && term && std::strcmp(term, "dumb") != 0;
}
} // namespace

int main(int argc, char **argv)
{
    const StopRequest stop = catchStops();
    std::ios::sync_with_stdio(false);
    DescriptorOutput results(STDOUT_FILENO, stop);
    std::ostream out(&results);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = 0;
    {
        // The same backend list over the same system calls as the window's. The bus goes before
        // the program ends, and with it every backend: the hardware is given back.
        Bus bus(standardPortBackends(realPortSystems()));
        status = runCli(args, bus, {out, std::cerr, colourWanted()}, STDIN_FILENO, stop);
    }
    return status == ExitInterrupted && g_signal.load() ? 128 + g_signal.load() : status;
}
