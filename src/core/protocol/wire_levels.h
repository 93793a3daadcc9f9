// Wire levels of the five bench lines, worked out from one data-register value.
#pragma once

#include "core/protocol/port_wiring.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Which data-register bit drives which line (the bench's fixed wiring by default).
struct LineMasks {
    uint8_t spiClk = PortWiring::SpiClkMask;
    uint8_t spiCs = PortWiring::SpiCsMask;
    uint8_t spiDin = PortWiring::SpiDinMask;
    uint8_t i2cScl = PortWiring::I2cSclMask;
    uint8_t i2cSda = PortWiring::I2cSdaMask;
    bool operator==(const LineMasks &) const = default;
};

// The levels packed one bit per line, 1 = high, bit i for line i of the wiring table
// (PortWiring::Lines). SPI lines follow their port bits; the I2C lines are pulled low by a set bit
// and float high on their pull-ups when it is clear.
namespace Wire
{
inline constexpr uint8_t SpiClk = 1 << 0;
inline constexpr uint8_t SpiCs = 1 << 1;
inline constexpr uint8_t SpiDin = 1 << 2;
inline constexpr uint8_t I2cScl = 1 << 3;
inline constexpr uint8_t I2cSda = 1 << 4;
inline constexpr uint8_t SpiLines = SpiClk | SpiCs | SpiDin;
inline constexpr uint8_t I2cLines = I2cScl | I2cSda;
// Nothing driven: chip select high, clock and data low, both I2C lines released.
inline constexpr uint8_t Idle = SpiCs | I2cScl | I2cSda;
} // namespace Wire

constexpr uint8_t wireLevels(uint8_t portValue, const LineMasks &m = {})
{
    uint8_t levels = 0;
    if (portValue & m.spiClk)
        levels |= Wire::SpiClk;
    if (portValue & m.spiCs)
        levels |= Wire::SpiCs;
    if (portValue & m.spiDin)
        levels |= Wire::SpiDin;
    if (!(portValue & m.i2cScl))
        levels |= Wire::I2cScl;
    if (!(portValue & m.i2cSda))
        levels |= Wire::I2cSda;
    return levels;
}

// All 256 port values mapped once, so the write path is one table look-up.
using WireTable = std::array<uint8_t, 256>;
constexpr WireTable wireTable(const LineMasks &m = {})
{
    WireTable table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = wireLevels(uint8_t(v), m);
    return table;
}

static_assert(wireLevels(PortWiring::RestingData) == Wire::Idle, "the resting data byte leaves every line idle");
