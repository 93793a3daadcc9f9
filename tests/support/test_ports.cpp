// Installing the tests' port accesses for the port operations.
#include "support/test_ports.h"

#include "core/protocol/port_wiring.h"

#include "core/bus/dlportio.h"

namespace
{
PortAccess *g_current = nullptr;

PortAccess &simulatedOnly()
{
    // Built on first use and kept until the program ends, so it is there to fall back to when a
    // test's own access goes.
    static PortAccess access;
    return access;
}

void install(PortAccess *access)
{
    // Both are set together, so currentPortAccess() returns the access the port operations use.
    g_current = access;
    setPortAccess(access);
}
} // namespace

PortAccess &currentPortAccess()
{
    if (!g_current)
        install(&simulatedOnly());
    return *g_current;
}

void useSimulatedPort(bool blinkHigh)
{
    install(&simulatedOnly());
    simulatedOnly().setSimulatedStatusSource(
        [blinkHigh](int32_t) { return blinkHigh ? PortWiring::RestingStatus : PortWiring::StatusLinesIdle; });
}

TestPorts::TestPorts(PortBackendFactories factories) : access(std::move(factories)) { install(&access); }

TestPorts::~TestPorts()
{
    // If another access has been installed since, that one stays in force.
    if (g_current == &access)
        install(&simulatedOnly());
}
