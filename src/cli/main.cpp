// kld-testbench-cli: the bench's register writes, uploads and checks from a shell or a script.
#include "cli/cli_program.h"
#include "cli/descriptor_io.h"
#include "cli/stop_signals.h"
#include "core/ports/backend_list.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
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
    return exitStatusAfter(status);
}
