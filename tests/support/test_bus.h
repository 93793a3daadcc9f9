// The bus a test writes through: its own port access, its settings at the panel's start values.
#pragma once

#include "core/bus/bus.h"

// A bus for one test, over `factories` (none: the simulated port only), with the settings the
// panel's load gives and the simulated port's BLINK high. Build it before anything that taps its
// port (a recorder, a board fixture), and let those go first.
class TestBus : public Bus
{
public:
    explicit TestBus(PortBackendFactories factories = {});
    // The level the simulated port reads on BLINK from now on (while no board answers instead).
    void setSimulatedBlink(bool high);
};
