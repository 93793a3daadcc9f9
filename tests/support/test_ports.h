// The port access the tests write through: a simulated-only one, or a test's own with fake backends.
#pragma once

#include "core/ports/port_access.h"

// The port access installed for the port operations now, installing the simulated-only one (no
// backend factories) if none is.
PortAccess &currentPortAccess();

// Installs the simulated-only port access, with BLINK at `blinkHigh`.
void useSimulatedPort(bool blinkHigh = true);

// A test's own port access with `factories`, installed for the port operations while it lives;
// the simulated-only one comes back after. Build it before anything that taps the port (a
// recorder, a board fixture), since those attach to the access installed when they are made.
class TestPorts
{
public:
    explicit TestPorts(PortBackendFactories factories);
    ~TestPorts();
    TestPorts(const TestPorts &) = delete;
    TestPorts &operator=(const TestPorts &) = delete;

    PortAccess access;
};
