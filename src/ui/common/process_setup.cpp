// Process-wide set-up: the file-size signal and the display check.
#include "ui/common/process_setup.h"

#include <csignal>
#include <cstdlib>

void setUpProcess() { std::signal(SIGXFSZ, SIG_IGN); }

bool displayAvailable(const std::function<const char *(const char *)> &variable)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
        const char *value = variable(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool displayAvailable()
{
    return displayAvailable([](const char *name) { return std::getenv(name); });
}

const char NoDisplayMessage[] =
    "kld-testbench: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
    "It is a graphical program and needs one: start it from a desktop session, over SSH with\n"
    "\"ssh -X\", or under \"xvfb-run kld-testbench\".\n";
