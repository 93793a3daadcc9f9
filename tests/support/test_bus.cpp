// The tests' bus (defaults loaded, the simulated BLINK set) and register writes made with it.
#include "support/test_bus.h"

TestBus::TestBus(PortBackendFactories factories) : Bus(std::move(factories))
{
    loadBusDefaults(state());
    setSimulatedBlink(true);
}

void TestBus::setSimulatedBlink(bool high)
{
    // The level is captured by value, so the source stays usable after this call returns, and it
    // answers the same for every address.
    chooser().setSimulatedBlinkSource([high](int32_t) { return high; });
}

std::string bitText(int byte)
{
    // Bit 7 comes first, so 0x53 gives "01010011". Bits above the low eight are dropped: 256 gives
    // "00000000".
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

std::vector<uint8_t> chainFrame(int chips, int driver, bool global, uint8_t address, uint8_t data)
{
    std::vector<uint8_t> bytes;
    // Three chips with driver 2, address 0x01 and data 0x0F give 00 FF, 01 0F, 00 FF. Without
    // `global`, a driver outside 1 to `chips` leaves No-Op pairs only.
    for (int position = chips; position >= 1; --position) {
        const bool addressed = global || position == driver;
        bytes.push_back(addressed ? address : 0x00);
        bytes.push_back(addressed ? data : 0xFF);
    }
    return bytes;
}
