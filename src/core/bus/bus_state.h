// The record of port address, line masks, chip type, chain lengths and font store that every command writes with.
#pragma once

#include "core/ports/port_fault.h"

#include <cstdint>
#include <string>

struct BusState {
    int16_t PortAddress = 0;
    int16_t SpiClkMask = 0;
    int16_t SpiCsMask = 0;
    int16_t SpiDinMask = 0;
    int16_t I2cSclMask = 0;
    int16_t I2cSdaMask = 0;
    int16_t BlinkMask = 0;
    bool SpiSelected = false;
    int16_t SpiDriverCount = 0;
    int16_t I2cDriverCount = 0;
    std::string I2cAddressPattern;
    std::string NoOpAddress;
    std::string NoOpData;
    bool TestStreamOn = false;
    std::string FontBits;
};

// The bus settings the panel's load gives: LPT1, the line masks of the one wiring the bench drives,
// KLD7140 chips, one chip of each type, the I2C address pattern, the No-Op pair, the test stream
// off and 840 blank font pixels. The panel's load, the tests and the benchmarks all start here.
void loadBusDefaults(BusState &bus);

// Port addresses of the two parallel ports the bench offers.
inline constexpr int16_t Lpt1Address = int16_t(Lpt1Base); // 888, 0x378
inline constexpr int16_t Lpt2Address = int16_t(Lpt2Base); // 632, 0x278
