// The bench's wiring, one table: which port bit drives or reads which line, its DB-25 pin and name, and what the port reads at rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace PortWiring
{

// One line of the bench: the port register bit that drives or reads it, where it leaves the
// parallel port, and its name — the trace's lanes, the recording's signals, the USB adapters' pin
// tables and the GPIO lines' roles all take them from here.
struct Line {
    const char *name; // "SPI_CLK"
    uint8_t bit; // its bit: of the data register for the driven lines, of the status register for BLINK
    bool input; // read (BLINK), not driven
    // The I2C lines go through a transistor stage: a set bit pulls the line low, a clear one leaves
    // it to its pull-up.
    bool throughTransistor;
    int db25Pin; // on the parallel port's connector
};

// The lines in the order of their level bits (wire_levels.h): the five the data register drives,
// then BLINK.
inline constexpr int LineCount = 6;
inline constexpr int DataLineCount = 5;
inline constexpr int BlinkLine = 5;
inline constexpr Line Lines[LineCount] = {
    {"SPI_CLK", 0, false, false, 2}, {"SPI_CS", 1, false, false, 3}, {"SPI_DIN", 2, false, false, 4},
    {"I2C_SCL", 3, false, true, 5},  {"I2C_SDA", 4, false, true, 6}, {"BLINK", 6, true, false, 10},
};
// The connector's ground pins.
inline constexpr const char *GroundPins = "18–25";

// The register bit of each line as a mask.
constexpr uint8_t mask(int line) { return uint8_t(1u << Lines[line].bit); }
inline constexpr uint8_t SpiClkMask = mask(0);
inline constexpr uint8_t SpiCsMask = mask(1);
inline constexpr uint8_t SpiDinMask = mask(2);
inline constexpr uint8_t I2cSclMask = mask(3);
inline constexpr uint8_t I2cSdaMask = mask(4);
// Status register bit carrying the chips' shared BLINK line.
inline constexpr uint8_t BlinkMask = mask(BlinkLine);
// Every data bit that drives a line (D0–D4); the others are always written as 0.
inline constexpr uint8_t DataLinesMask = [] {
    uint8_t all = 0;
    for (int i = 0; i < DataLineCount; ++i)
        all = uint8_t(all | mask(i));
    return all;
}();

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

// "D0 SPI_CLK" for a driven line (its data bit and name), "BLINK" for the input: how the
// settings of a backend name the port line one of its own lines stands for.
inline std::string lineRole(int line)
{
    if (line < 0 || line >= LineCount)
        return {};
    const Line &l = Lines[line];
    std::string role;
    if (!l.input) {
        role = "D";
        role += char('0' + l.bit);
        role += ' ';
    }
    return role + l.name;
}

} // namespace PortWiring
