// SPI chain frames and I2C write transactions, one port write at a time, no delays, one burst per register write.
#include "core/bus/bus.h"

#include <algorithm>

namespace
{

bool bitAt(std::string_view bits, size_t i) { return i < bits.size() && bits[i] == '1'; }

struct Lines {
    Bus &bus;
    int32_t port;
    uint8_t cs, clk, din, scl, sda;
    void put(int value) const { bus.DlPortWritePortUchar(port, uint8_t(value)); }
};

void spiWord(const Lines &l, std::string_view address, std::string_view data)
{
    for (std::string_view part : {address, data})
        for (size_t i = 0; i < 8; ++i) {
            const int din = bitAt(part, i) ? l.din : 0;
            l.put(din);
            l.put(din + l.clk);
        }
}

// The eight positions of a bit text as a byte, position 1 most significant.
uint8_t byteOf(std::string_view bits)
{
    uint8_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = uint8_t(value << 1 | (bitAt(bits, i) ? 1 : 0));
    return value;
}

void i2cByte(const Lines &l, uint8_t byte)
{
    for (int bit = 7; bit >= 0; --bit) {
        const int sda = (byte >> bit) & 1 ? 0 : l.sda; // a one releases the data line
        l.put(sda + l.scl + l.cs);
        l.put(sda + l.cs);
        l.put(sda + l.scl + l.cs);
    }
    // Ninth clock: the port holds data low; the chip's acknowledge is never read.
    l.put(l.sda + l.scl + l.cs);
    l.put(l.sda + l.cs);
    l.put(l.sda + l.scl + l.cs);
}

} // namespace

void Bus::WriteDriverRegister(const BusState &bus, std::string_view address, std::string_view data, int16_t driver,
                              bool global)
{
    if (m_stopWrites && m_stopWrites->load(std::memory_order_relaxed))
        return;
    const Lines l{*this,
                  bus.PortAddress,
                  uint8_t(bus.SpiCsMask),
                  uint8_t(bus.SpiClkMask),
                  uint8_t(bus.SpiDinMask),
                  uint8_t(bus.I2cSclMask),
                  uint8_t(bus.I2cSdaMask)};

    // One register write is one burst, whatever it takes on the port: a backend that sends bursts
    // whole sends a 16-chip I2C global write as one piece, not sixteen.
    if (bus.SpiSelected) {
        const PortBurst frame(*this, l.port);
        l.put(l.cs);
        for (int j = bus.SpiDriverCount; j >= 1; --j) {
            if (j == driver || global)
                spiWord(l, address, data);
            else
                spiWord(l, bus.NoOpAddress, bus.NoOpData);
        }
        l.put(0);
        l.put(l.cs);
        return;
    }

    // Only 16 slave addresses exist; a driver outside 1..16 sends nothing.
    const int first = std::max(global ? 1 : int(driver), 1);
    const int last = std::min(global ? int(bus.I2cDriverCount) : int(driver), 16);
    if (first > last)
        return;
    const PortBurst transactions(*this, l.port);
    for (int i = first; i <= last; ++i) {
        // "101", the four bits of i - 1, then the write bit 0.
        const uint8_t slave =
            uint8_t((byteOf(std::string_view(bus.I2cAddressPattern).substr(0, 3)) & 0xE0) | (i - 1) << 1);
        l.put(l.sda + l.cs); // START: data falls while the clock is released
        l.put(l.sda + l.scl + l.cs);
        i2cByte(l, slave);
        i2cByte(l, byteOf(address));
        i2cByte(l, byteOf(data));
        l.put(l.sda + l.cs); // STOP: data rises while the clock is released
        l.put(l.cs);
    }
}
