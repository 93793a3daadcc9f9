// The bus settings every run starts from.
#include "core/bus/bus_state.h"

#include "core/protocol/port_wiring.h"
#include "core/registers/register_map.h"

// Sets every field of the record, so a bus already in use returns to SPI with one chip whatever it
// held before.
void loadBusDefaults(BusState &bus)
{
    bus.PortAddress = Lpt1Address;
    bus.SpiClkMask = PortWiring::SpiClkMask;
    bus.SpiCsMask = PortWiring::SpiCsMask;
    bus.SpiDinMask = PortWiring::SpiDinMask;
    bus.I2cSclMask = PortWiring::I2cSclMask;
    bus.I2cSdaMask = PortWiring::I2cSdaMask;
    bus.BlinkMask = PortWiring::BlinkMask;
    bus.SpiSelected = true;
    // With a count of 0 an SPI frame would only move chip select and carry no word.
    bus.SpiDriverCount = 1;
    bus.I2cDriverCount = 1;
    bus.I2cAddressPattern = PortWiring::I2cAddressPattern;
    bus.NoOpAddress = Reg::NoOp.bits;
    bus.NoOpData = Reg::NoOpData;
    bus.TestStreamOn = false;
    bus.FontBits = std::string(840, ' ');
}
