// What one chip's four 5x7 digits show at a given time: dot states and brightness, no widgets.
#pragma once

#include "core/chips/glyph_table.h"
#include "core/chips/led_chip.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct DigitImage {
    GlyphColumns columns{}; // leftmost first; bit 0 is the top row
    bool lit = false; // false: the digit is dark (shutdown, or beyond the scan limit)
    int brightness = 0; // 0..15 while lit; 0 is the dimmest setting, not off

    bool pixel(int column, int row) const { return lit && ((columns[size_t(column)] >> row) & 1); }
    bool operator==(const DigitImage &) const = default;
};

struct ChipImage {
    std::array<DigitImage, LedChip::Digits> digits{};
    int phase = 0; // the plane shown
    bool displayTest = false;
    bool operator==(const ChipImage &) const = default;
};

// Display test lights every dot at full brightness whatever else is set; otherwise shutdown
// darkens every digit, scan limit 0 darkens digits 2 and 3, and each lit digit shows the character
// of the current blink phase's plane at its own intensity.
ChipImage renderChip(const LedChip &chip, int64_t nowNs);

// The dots of a character code as the chip draws it: bit 7 inverts, 0x00..0x17 are the user
// characters in font RAM, 0x18..0x7F the built-in glyphs.
GlyphColumns characterColumns(const LedChip &chip, uint8_t code);
