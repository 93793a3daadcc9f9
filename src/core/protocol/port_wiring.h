// The bench's wiring: which port bit drives or reads which line, and what the port reads at rest.
#pragma once

#include <cstdint>
#include <string_view>

namespace PortWiring
{

// Data register bits driving the lines. The I2C lines go through a transistor stage: a set bit
// pulls the line low, a clear one leaves it to its pull-up.
inline constexpr uint8_t SpiClkMask = 1;
inline constexpr uint8_t SpiCsMask = 2;
inline constexpr uint8_t SpiDinMask = 4;
inline constexpr uint8_t I2cSclMask = 8;
inline constexpr uint8_t I2cSdaMask = 16;
// Status register bit carrying the chips' shared BLINK line.
inline constexpr uint8_t BlinkMask = 64;

// The data register value that leaves every line idle: chip select high, clock and data low,
// both I2C lines released.
inline constexpr uint8_t RestingData = SpiCsMask;
// The status register of an idle port apart from BLINK (select, paper-out and error lines), and
// with BLINK floating high as no chip pulls it low.
inline constexpr uint8_t StatusLinesIdle = 0x38;
inline constexpr uint8_t RestingStatus = StatusLinesIdle | BlinkMask;
// The control register of an idle port: its init bit (the high byte of the status word read).
inline constexpr uint8_t IdleControl = 0x04;

// I2C slave addresses: "101", the four address-pin bits of driver - 1, then the read/write bit.
inline constexpr std::string_view I2cAddressPattern = "1010000x";
// The 7-bit slave address of driver 1 (0x50): the pattern's first seven characters.
inline constexpr uint8_t I2cFirstSlave = [] {
    uint8_t address = 0;
    for (char c : I2cAddressPattern.substr(0, 7))
        address = uint8_t(address << 1 | (c == '1' ? 1 : 0));
    return address;
}();

} // namespace PortWiring
