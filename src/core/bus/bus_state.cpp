// Storage of the process-wide bus record.
#include "core/bus/bus_state.h"

#include "core/protocol/port_wiring.h"

BusState &busState()
{
    static BusState state;
    return state;
}

void loadPortLines(BusState &bus)
{
    bus.PortAddress = Lpt1Address;
    bus.SpiClkMask = PortWiring::SpiClkMask;
    bus.SpiCsMask = PortWiring::SpiCsMask;
    bus.SpiDinMask = PortWiring::SpiDinMask;
    bus.I2cSclMask = PortWiring::I2cSclMask;
    bus.I2cSdaMask = PortWiring::I2cSdaMask;
    bus.BlinkMask = PortWiring::BlinkMask;
}
