// The tests' bus: defaults loaded, the simulated BLINK set.
#include "support/test_bus.h"

TestBus::TestBus(PortBackendFactories factories) : Bus(std::move(factories))
{
    loadBusDefaults(state());
    setSimulatedBlink(true);
}

void TestBus::setSimulatedBlink(bool high)
{
    access().setSimulatedBlinkSource([high](int32_t) { return high; });
}
