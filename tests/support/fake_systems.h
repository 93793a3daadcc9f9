// Every backend's fake system piece together, for the program's backend list in the tests.
#pragma once

#include "core/ports/backend_list.h"

// The fake device calls (ppdev), port I/O, USB adapters and GPIO chips of tests/support, with the
// kernel's lists of parallel ports and USB devices read from the fake trees under `procRoot`,
// `devDir` and `usbRoot`: the program's own backend list over these opens nothing real.
PortSystems fakePortSystems(const std::string &procRoot, const std::string &devDir, const std::string &usbRoot);
// Every fake's answers back to their start (no ports, adapters or chips), for a test's init().
void resetFakeSystems();
