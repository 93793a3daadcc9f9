// Layout of the 840-character font store: pixel, column and column-byte access by index.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace FontLayout
{
inline constexpr int FontCount = 24;
inline constexpr int Columns = 5;
inline constexpr int Rows = 7;
inline constexpr int PixelsPerFont = Columns * Rows; // 35
inline constexpr int PixelCount = FontCount * PixelsPerFont; // 840

// 0-based index of a pixel in FontBits (and of its cell cmdPixel(i)); row 0 is the bottom row.
constexpr int pixelIndex(int font, int column, int row) { return PixelsPerFont * font + Rows * column + row; }
// Index of the bottom pixel of a column: the column's seven characters start there.
constexpr int columnStart(int font, int column) { return pixelIndex(font, column, 0); }
constexpr int fontOf(int index) { return index / PixelsPerFont; }
constexpr int columnOf(int index) { return index % PixelsPerFont / Rows; }
constexpr int rowOf(int index) { return index % Rows; }
} // namespace FontLayout

// What the panel's start leaves in FontBits: every pixel unlit but not yet '0'.
std::string blankFontBits();

// Only '1' is lit; anything else, and a position beyond the text, is unlit.
bool pixelLit(std::string_view fontBits, int index);
void setPixel(std::string &fontBits, int index, bool lit);

// The seven characters of one column, bottom row first (fewer if the store is short).
std::string_view columnText(std::string_view fontBits, int font, int column);

// The byte the chip's font register takes for one column, as a bit text: '0' (bit 7), then the
// column's seven characters bottom row first, so bit 0 is the top row. Characters are copied as
// they are; the register write counts only '1' as a one bit.
using ColumnByte = std::array<char, 8>;
ColumnByte columnByte(std::string_view fontBits, int font, int column);
inline std::string_view view(const ColumnByte &byte) { return {byte.data(), byte.size()}; }

// Turns every character other than '1' into '0'; the length never changes.
void normalizeFontBits(std::string &fontBits);
