// The hidden demonstration pattern: 42 fixed writes to two SPI and two I2C chips.
#pragma once

#include <array>
#include <string_view>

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
    {1, false, "00100000", "01010011", "01010011"}, // digit 0 plane 0: 'S' 'S'
    {1, false, "00100001", "00100000", "00100000"}, // digit 1 plane 0: ' ' ' '
    {1, false, "00100010", "01010011", "00100000"}, // digit 2 plane 0: 'S' ' '
    {1, false, "00100011", "00100000", "01010011"}, // digit 3 plane 0: ' ' 'S'
    {2, false, "00100000", "01001001", "01001001"}, // 'I' 'I'
    {2, false, "00100001", "00100000", "01001001"}, // ' ' 'I'
    {2, false, "00100010", "01010000", "01010000"}, // 'P' 'P'
    {2, false, "00100011", "00100000", "00100000"}, // ' ' ' '
    {1, false, "01000000", "00100000", "00100000"}, // digit 0 plane 1: ' ' ' '
    {1, false, "01000001", "01110011", "01110011"}, // 's' 's'
    {1, false, "01000010", "00100000", "01110011"}, // ' ' 's'
    {1, false, "01000011", "01110011", "00100000"}, // 's' ' '
    {2, false, "01000000", "00100000", "01101001"}, // ' ' 'i'
    {2, false, "01000001", "01101001", "01101001"}, // 'i' 'i'
    {2, false, "01000010", "00100000", "00100000"}, // ' ' ' '
    {2, false, "01000011", "01110000", "01110000"}, // 'p' 'p'
    {1, true, "00000001", "11111111", "11111111"}, // intensity of digits 0 and 1
    {1, true, "00000010", "11111111", "11111111"}, // intensity of digits 2 and 3
    {1, true, "00000011", "00000001", "00000001"}, // scan limit 1
    {1, true, "00000111", "00000000", "00000000"}, // display test off
    {1, true, "00000100", "00011001", "00011001"}, // configuration: T, E, S
}};

// Sends the pattern to two chained SPI chips, then to two I2C chips, whatever chip type and
// counts BusState holds; BusState is as it was when this returns.
void SendDemonstrationPattern();
