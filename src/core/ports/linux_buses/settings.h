// What the Linux buses backend uses: an SPI device, its clock, an I²C bus and a BLINK line, each possibly none, and that choice as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct LinuxBusSettings {
    // About what the parallel port gave; the clock the user may set lies between the other two.
    static constexpr uint32_t DefaultClockHz = 500'000;
    static constexpr uint32_t MinClockHz = 10'000;
    static constexpr uint32_t MaxClockHz = 10'000'000;
    // The longest text fromString() reads: four device paths and a number fit many times over.
    static constexpr size_t MaxTextLength = 2048;
    // The largest numbers the kernel gives: an SPI bus (a signed 16-bit number), a chip select, an
    // I²C bus (the i2c-dev devices' minor numbers).
    static constexpr unsigned MaxSpiBus = 32767;
    static constexpr unsigned MaxChipSelect = 255;
    static constexpr unsigned MaxI2cBus = (1u << 20) - 1;

    std::string spi; // "/dev/spidev0.0"; empty: none, KLD7140 writes reach the virtual chips only
    uint32_t clockHz = DefaultClockHz;
    std::string i2c; // "/dev/i2c-1"; empty: none, KLD7141 writes reach the virtual chips only
    std::string blinkChip; // "/dev/gpiochip0"; empty: no BLINK line, the virtual chips' BLINK is shown
    unsigned blinkLine = 0; // the line's offset on blinkChip

    bool hasBlinkLine() const { return !blinkChip.empty(); }

    // The only device paths the Linux buses open: "/dev/spidevB.C" (SPI bus B, chip select C) and
    // "/dev/i2c-N", the numbers in ASCII digits without a leading zero, no larger than the kernel
    // numbers them. Anything else (another file, "..", a blank, a look-alike character, a number
    // of twenty digits) is never a device of theirs.
    static bool isSpiDevicePath(std::string_view path);
    static bool isI2cBusPath(std::string_view path);
    // The bus number of an I²C bus path ("/dev/i2c-1": 1); nothing for any other text.
    static std::optional<unsigned> i2cBusNumber(std::string_view path);

    // "spi=/dev/spidev0.0;clock=500000;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25", "none" for what
    // is not chosen.
    std::string toString() const;
    // What toString() wrote (the clock may be left out: the default); nothing for any other text:
    // a key unknown or twice, a device out of the shapes above, a BLINK chip out of the GPIO
    // chips' shape or a line past theirs, a clock outside MinClockHz..MaxClockHz, a text longer
    // than MaxTextLength.
    static std::optional<LinuxBusSettings> fromString(const std::string &text);

    bool operator==(const LinuxBusSettings &) const = default;
};

// "500 kHz", "1.25 MHz", "10 MHz": a clock rate as the user reads it, rounded to the nearest kHz
// from 1 MHz up, never cut short.
std::string clockText(uint32_t hz);
