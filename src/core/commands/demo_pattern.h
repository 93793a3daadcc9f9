// The demonstration pattern (the panel's hidden corner, the command line's demo): 42 fixed writes to two SPI and two I2C chips.
#pragma once

#include "core/registers/register_map.h"

#include <array>
#include <cstdint>
#include <string_view>

// The pattern addresses drivers 1 and 2 of each chip type.
inline constexpr int16_t DemoDriverCount = 2;

// One step of the pattern; the same address, driver and global flag serve both chip types.
struct DemoStep {
    int driver;
    bool global;
    std::string_view address;
    std::string_view spiData;
    std::string_view i2cData;
};

// Digits of both planes on drivers 1 and 2, then full intensity, scan limit 1, display test off
// and blinking enabled, to every chip.
inline constexpr std::array<DemoStep, 21> DemoPattern{{
    {1, false, Reg::digit(0, 0).bits, "01010011", "01010011"}, // digit 0 plane 0: 'S' 'S'
    {1, false, Reg::digit(0, 1).bits, "00100000", "00100000"}, // digit 1 plane 0: ' ' ' '
    {1, false, Reg::digit(0, 2).bits, "01010011", "00100000"}, // digit 2 plane 0: 'S' ' '
    {1, false, Reg::digit(0, 3).bits, "00100000", "01010011"}, // digit 3 plane 0: ' ' 'S'
    {2, false, Reg::digit(0, 0).bits, "01001001", "01001001"}, // 'I' 'I'
    {2, false, Reg::digit(0, 1).bits, "00100000", "01001001"}, // ' ' 'I'
    {2, false, Reg::digit(0, 2).bits, "01010000", "01010000"}, // 'P' 'P'
    {2, false, Reg::digit(0, 3).bits, "00100000", "00100000"}, // ' ' ' '
    {1, false, Reg::digit(1, 0).bits, "00100000", "00100000"}, // digit 0 plane 1: ' ' ' '
    {1, false, Reg::digit(1, 1).bits, "01110011", "01110011"}, // 's' 's'
    {1, false, Reg::digit(1, 2).bits, "00100000", "01110011"}, // ' ' 's'
    {1, false, Reg::digit(1, 3).bits, "01110011", "00100000"}, // 's' ' '
    {2, false, Reg::digit(1, 0).bits, "00100000", "01101001"}, // ' ' 'i'
    {2, false, Reg::digit(1, 1).bits, "01101001", "01101001"}, // 'i' 'i'
    {2, false, Reg::digit(1, 2).bits, "00100000", "00100000"}, // ' ' ' '
    {2, false, Reg::digit(1, 3).bits, "01110000", "01110000"}, // 'p' 'p'
    {1, true, Reg::Intensity10.bits, "11111111", "11111111"}, // intensity of digits 0 and 1
    {1, true, Reg::Intensity32.bits, "11111111", "11111111"}, // intensity of digits 2 and 3
    {1, true, Reg::ScanLimit.bits, "00000001", "00000001"}, // scan limit 1
    {1, true, Reg::DisplayTest.bits, "00000000", "00000000"}, // display test off
    {1, true, Reg::Configuration.bits, "00011001", "00011001"}, // configuration: T, E, S
}};

class Bus;

// Sends the pattern on `bus` to two chained SPI chips, then to two I2C chips, whatever chip type
// and counts the bus's settings hold: it writes with settings of its own and leaves the bus's as
// they are.
void SendDemonstrationPattern(Bus &bus);
