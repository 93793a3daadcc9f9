// One run of the window program: the bus over the given backends, the saved choices, the board, the windows, the loop.
#pragma once

#include "core/ports/port_backend_factory.h"

#include <functional>
#include <string>

class Bus;
class ProgramWindows;

// Builds the bus over `backends`, restores the hardware chosen in an earlier run from the file at
// `savedChoicesPath`, links the virtual board to the port, shows the windows and runs the loop
// until the program ends: by Exit, the panel's close, or INT, TERM or HUP, which end it the same
// way. Everything is let go before it returns — the recording closed whole, the hardware
// released — and it returns the exit status: 0, or 128 and the signal's number after a signal.
// The application must exist. `shown`, if given, runs once the windows are shown, before the loop
// (a test driving the program as it runs).
int runWindowProgram(PortBackendFactories backends, const std::string &savedChoicesPath,
                     const std::function<void(Bus &, ProgramWindows &)> &shown = {});
