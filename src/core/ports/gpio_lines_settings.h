// Which GPIO lines of which chip stand for the port's lines, how the I²C lines are driven, and that choice as text.
#pragma once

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

    // The Raspberry Pi 40-pin header, by BCM number (the line offsets on the header's GPIO chip):
    // GPIO17 (pin 11), GPIO27 (13), GPIO22 (15), GPIO23 (16), GPIO24 (18), and GPIO25 (22) for
    // BLINK. None is one of the header's I²C, main SPI or serial pins, so those interfaces may stay
    // on; pin 14 or 20 beside them is ground.
    static constexpr std::array<unsigned, LineCount> RaspberryPiLines{17, 27, 22, 23, 24, 25};
    static constexpr std::array<int, LineCount> RaspberryPiHeaderPins{11, 13, 15, 16, 18, 22};

    enum class I2cDrive {
        // The bits drive the lines as they are, into the wiring diagram's transistors (a one bit
        // turns a transistor on, which pulls the bus line low).
        TransistorStage,
        // The lines go straight to the chip's bus: a one bit drives the line low, a zero bit
        // releases it to the bus pull-up, so the bus sees what the transistors would give it.
        OpenDrain,
    };

    std::string chip = "/dev/gpiochip0";
    std::array<unsigned, LineCount> lines = RaspberryPiLines;
    I2cDrive i2c = I2cDrive::TransistorStage;

    // "D0 SPI_CLK", …, "D4 I2C_SDA", "BLINK": the port line a settings line stands for.
    static std::string lineRole(int index) { return PortWiring::lineRole(index); }

    // "chip=/dev/gpiochip0;lines=17,27,22,23,24,25;i2c=transistor" (or "i2c=open-drain").
    std::string toString() const;
    // What toString() wrote, or a chip alone ("/dev/gpiochip1" or "gpiochip1": that chip with the
    // Raspberry Pi lines); nothing when the text is neither.
    static std::optional<GpioLinesSettings> fromString(const std::string &text);

    bool operator==(const GpioLinesSettings &) const = default;
};
