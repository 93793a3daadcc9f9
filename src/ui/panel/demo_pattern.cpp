// The demonstration pattern's writes, with the bus settings it borrows put back afterwards.
#include "ui/panel/demo_pattern.h"

#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/bus/write_driver_register.h"

void SendDemonstrationPattern()
{
    BusState &bus = busState();
    // One burst for the whole pattern, so a backend that sends bursts whole sends it at once.
    const PortBurst pattern(bus.PortAddress);
    const bool savedSpiSelected = bus.SpiSelected;
    const int16_t savedSpiCount = bus.SpiDriverCount;

    bus.SpiDriverCount = DemoDriverCount;
    bus.SpiSelected = true;
    for (const DemoStep &step : DemoPattern)
        WriteDriverRegister(step.address, step.spiData, int16_t(step.driver), step.global);
    bus.SpiDriverCount = savedSpiCount;

    const int16_t savedI2cCount = bus.I2cDriverCount;
    bus.I2cDriverCount = DemoDriverCount;
    bus.SpiSelected = false;
    for (const DemoStep &step : DemoPattern)
        WriteDriverRegister(step.address, step.i2cData, int16_t(step.driver), step.global);
    bus.I2cDriverCount = savedI2cCount;
    bus.SpiSelected = savedSpiSelected;
}
