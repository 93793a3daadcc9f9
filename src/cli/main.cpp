// kld-testbench-cli: the bench's register writes, uploads and checks from a shell or a script.
#include "cli/cli_program.h"
#include "cli/commands.h"
#include "core/ports/backend_list.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};

void stopSoon(int signal)
{
    g_signal.store(signal);
    g_interrupted.store(true);
}

// Ctrl-C (or a TERM) ends a stream, a sleep or a script at the next write, and the recording is
// closed properly; a second one ends the program at once.
void catchStops()
{
    struct sigaction action = {};
    action.sa_handler = stopSoon;
    action.sa_flags = SA_RESETHAND; // no SA_RESTART: a read from a terminal ends at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit reached by a recording is an error told plainly, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Colour only for a terminal that shows it, and never when NO_COLOR is set.
bool colourWanted()
{
    const char *term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") && term && std::strcmp(term, "dumb") != 0;
}
} // namespace

int main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    catchStops();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The same backend list over the same system calls as the window's.
    Bus bus(standardPortBackends(realPortSystems()));
    const int status = runCli(args, bus, {std::cout, std::cerr, colourWanted()}, std::cin, &g_interrupted);
    return status == ExitInterrupted && g_signal.load() ? 128 + g_signal.load() : status;
}
