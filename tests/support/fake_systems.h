// Every backend's fake system piece together, for the program's backend list in the tests.
#pragma once

#include "core/ports/backend_list.h"

// The fake device calls (ppdev, spidev, i2c-dev), port I/O, USB adapters and GPIO chips of
// tests/support, with the kernel's lists of parallel ports, USB devices and SPI and I²C buses read
// from the fake trees under `procRoot`, `devDir`, `usbRoot` and `buses` (by default none there):
// the program's own backend list over these opens nothing real.
PortSystems fakePortSystems(const std::string &procRoot, const std::string &devDir, const std::string &usbRoot,
                            const LinuxBusTrees &buses = {"/nonexistent-sys"});
// Every fake's answers back to their start (no ports, adapters, chips or buses), for a test's init().
void resetFakeSystems();
