// The one process-wide record of port address, line masks, chip type, chain lengths and font store.
#pragma once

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

// Created empty at start; the panel's load gives it its defaults.
BusState &busState();

// The port and its wiring as the panel's load sets them: LPT1 and the line masks of the one
// wiring the bench drives.
void loadPortLines(BusState &bus);

// Port addresses of the two parallel ports the bench offers.
inline constexpr int16_t Lpt1Address = 888; // 0x378
inline constexpr int16_t Lpt2Address = 632; // 0x278
