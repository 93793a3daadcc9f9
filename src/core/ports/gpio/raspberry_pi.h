// The Raspberry Pi 40-pin header: the bench's lines on it, its pins by GPIO line, and which chip is behind it.
#pragma once

#include "core/protocol/port_wiring.h"

#include <array>
#include <string>

struct RaspberryPiHeader {
    // The bench's lines by BCM number (the line offsets on the header's GPIO chip), in the order of
    // the wiring table: GPIO17 (pin 11), GPIO27 (13), GPIO22 (15), GPIO23 (16), GPIO24 (18) for the
    // data bits D0–D4, and GPIO25 (22) for BLINK. None is one of the header's I²C, main SPI or
    // serial pins, so those interfaces may stay on; pin 14 or 20 beside them is ground.
    static constexpr std::array<unsigned, PortWiring::LineCount> BenchLines{17, 27, 22, 23, 24, 25};
    static constexpr unsigned BlinkLine = BenchLines[PortWiring::BlinkLine];
    // The header's ground pins, the two nearest the lines above first.
    static constexpr std::array<int, 8> GroundPins{14, 20, 6, 9, 25, 30, 34, 39};

    // The header pin of BCM line `line` (GPIO0–27); 0 for a line the header does not carry.
    static int pin(unsigned line);
    // Whether a chip with this label is the one behind the header (pinctrl-bcm2835,
    // pinctrl-bcm2711, or pinctrl-rp1 on a Pi 5), whose offsets are the BCM numbers.
    static bool isHeaderChip(const std::string &label);
};
