// The tests' bus (defaults loaded, the simulated BLINK set) and register writes made with it.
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

std::string bitText(int byte)
{
    std::string s;
    for (int bit = 7; bit >= 0; --bit)
        s += (byte >> bit) & 1 ? '1' : '0';
    return s;
}

void writeByteRegister(Bus &bus, int address, int data, int driver, bool global)
{
    bus.WriteDriverRegister(bitText(address), bitText(data), int16_t(driver), global);
}

void setChips(Bus &bus, bool spi, int count)
{
    BusState &b = bus.state();
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
}
