// The demonstration pattern's writes, with chip type and counts of its own.
#include "core/commands/demo_pattern.h"

#include "core/bus/bus.h"

void SendDemonstrationPattern(Bus &bus)
{
    // The bus's port, masks and bit strings, with the pattern's chip type and counts.
    BusState spi = bus.state();
    spi.SpiSelected = true;
    spi.SpiDriverCount = DemoDriverCount;
    BusState i2c = bus.state();
    i2c.SpiSelected = false;
    i2c.I2cDriverCount = DemoDriverCount;

    // One burst for the whole pattern, so a backend that sends bursts whole sends it at once.
    const PortBurst pattern(bus, bus.state().PortAddress);
    for (const DemoStep &step : DemoPattern)
        bus.WriteDriverRegister(spi, step.address, step.spiData, int16_t(step.driver), step.global);
    for (const DemoStep &step : DemoPattern)
        bus.WriteDriverRegister(i2c, step.address, step.i2cData, int16_t(step.driver), step.global);
}
