// Pixel, column and column-byte access to the font store.
#include "core/fonts/font_bits.h"

// Reads and edits the font text by pixel or column, checked against its actual length, so a short
// store gives unlit pixels and '0' bits.
std::string blankFontBits() { return std::string(FontLayout::PixelCount, ' '); }

bool pixelLit(std::string_view fontBits, int index)
{
    return index >= 0 && size_t(index) < fontBits.size() && fontBits[size_t(index)] == '1';
}

void setPixel(std::string &fontBits, int index, bool lit)
{
    if (index >= 0 && size_t(index) < fontBits.size())
        fontBits[size_t(index)] = lit ? '1' : '0';
}

std::string_view columnText(std::string_view fontBits, int font, int column)
{
    const size_t start = size_t(FontLayout::columnStart(font, column));
    if (start >= fontBits.size())
        return {};
    return fontBits.substr(start, FontLayout::Rows);
}

ColumnByte columnByte(std::string_view fontBits, int font, int column)
{
    // Element 0 stays '0' because a set bit 7 would move the chip's font pointer instead of
    // storing a column. A short column leaves '0' at its end.
    ColumnByte byte;
    byte.fill('0');
    const std::string_view bits = columnText(fontBits, font, column);
    for (size_t i = 0; i < bits.size(); ++i)
        byte[i + 1] = bits[i];
    return byte;
}

void normalizeFontBits(std::string &fontBits)
{
    // The spaces from blankFontBits() become '0' here too.
    for (char &c : fontBits)
        if (c != '1')
            c = '0';
}
