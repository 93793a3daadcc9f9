// The bench's own 5x7 drawing of the chips' built-in characters (an approximation, not the chips' ROM).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Five columns, leftmost first; bit 0 is the top row and bit 6 the bottom row, as in the font RAM.
using GlyphColumns = std::array<uint8_t, 5>;

// The built-in glyph for a 7-bit character code 0x18..0x7F: printable ASCII 0x20..0x7E, a few
// symbols at 0x18..0x1F (arrows, degree, checker, box, dot) and a full block at 0x7F. Codes below
// 0x18 are user characters and give a blank here.
GlyphColumns builtinGlyph(uint8_t code);
