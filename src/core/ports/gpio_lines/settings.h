// Which GPIO lines of which chip stand for the port's lines, how the I²C lines are driven, and that choice as a device and settings text.
#pragma once

#include "core/ports/gpio/chip.h"
#include "core/ports/gpio/raspberry_pi.h"
#include "core/protocol/port_wiring.h"

#include <array>
#include <optional>
#include <string>

struct GpioLinesSettings {
    // The lines in the order of the bench's wiring table: the data bits D0–D4 (outputs, requested
    // together), then BLINK (input).
    static constexpr int LineCount = PortWiring::LineCount;
    static constexpr int DataLines = PortWiring::DataLineCount;
    static constexpr int BlinkLine = PortWiring::BlinkLine;
    // The highest line offset a choice may name (the kernel counts a chip's lines in 16 bits).
    static constexpr unsigned MaxLine = MaxGpioLine;

    // The Raspberry Pi lines (RaspberryPiHeader::BenchLines), the default.
    static constexpr std::array<unsigned, LineCount> RaspberryPiLines = RaspberryPiHeader::BenchLines;

    enum class I2cDrive {
        // The bits drive the lines as they are, into the wiring diagram's transistors (a one bit
        // turns a transistor on, which pulls the bus line low).
        TransistorStage,
        // The lines go straight to the chip's bus: a one bit drives the line low, a zero bit
        // releases it to the bus pull-up, so the bus sees what the transistors would give it.
        OpenDrain,
    };

    std::string chip = "/dev/gpiochip0"; // the device of a choice
    std::array<unsigned, LineCount> lines = RaspberryPiLines;
    I2cDrive i2c = I2cDrive::TransistorStage;

    // "D0 SPI_CLK", …, "D4 I2C_SDA", "BLINK": the port line a settings line stands for.
    static std::string lineRole(int index) { return PortWiring::lineRole(index); }

    // "lines=17,27,22,23,24,25;i2c=transistor" (or "i2c=open-drain"): what a choice keeps beside
    // its device, the chip.
    std::string settingsText() const;
    // A chip only as /dev/gpiochipN (N of up to four digits).
    static bool isChipPath(const std::string &device);
    // The choice of `device` with `settings` (empty: the Raspberry Pi lines through the transistor
    // stage); nothing when either is out of that shape or a line is past MaxLine.
    static std::optional<GpioLinesSettings> fromChoice(const std::string &device, const std::string &settings);
    // What an earlier version saved as its device: "chip=/dev/gpiochip0;lines=…;i2c=…" (lines and
    // drive may be left out), or a chip alone ("/dev/gpiochip1", "gpiochip1"); nothing otherwise.
    static std::optional<GpioLinesSettings> fromEarlierText(const std::string &text);

    bool operator==(const GpioLinesSettings &) const = default;
};
