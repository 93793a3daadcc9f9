// What the Linux buses backend uses: an SPI device, its clock, an I²C bus and a BLINK line, each possibly none, and that choice as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct LinuxBusSettings {
    // About what the parallel port gave; the clock the user may set lies between the other two.
    static constexpr uint32_t DefaultClockHz = 500'000;
    static constexpr uint32_t MinClockHz = 10'000;
    static constexpr uint32_t MaxClockHz = 10'000'000;
    // The longest text fromString() reads: four device paths and a number fit many times over.
    static constexpr size_t MaxTextLength = 2048;

    std::string spi; // "/dev/spidev0.0"; empty: none, KLD7140 writes reach the virtual chips only
    uint32_t clockHz = DefaultClockHz;
    std::string i2c; // "/dev/i2c-1"; empty: none, KLD7141 writes reach the virtual chips only
    std::string blinkChip; // "/dev/gpiochip0"; empty: no BLINK line, the virtual chips' BLINK is shown
    unsigned blinkLine = 0; // the line's offset on blinkChip

    bool hasBlinkLine() const { return !blinkChip.empty(); }

    // "spi=/dev/spidev0.0;clock=500000;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25", "none" for what
    // is not chosen.
    std::string toString() const;
    // What toString() wrote (the clock may be left out: the default); nothing for any other text:
    // a key unknown or twice, a device not under /, a clock outside MinClockHz..MaxClockHz, a text
    // longer than MaxTextLength.
    static std::optional<LinuxBusSettings> fromString(const std::string &text);

    bool operator==(const LinuxBusSettings &) const = default;
};

// "500 kHz", "1.2 MHz", "10 MHz": a clock rate as the user reads it.
std::string clockText(uint32_t hz);
