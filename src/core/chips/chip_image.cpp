// Turning a chip's registers into dot states.
#include "core/chips/chip_image.h"

// Builds the dots a chip shows at one moment: renderChip reads the blink phase once for all digits
// and, outside display test, gets each lit digit's columns from characterColumns. Bit 7 of a code
// inverts the character that the lower seven bits select.
GlyphColumns characterColumns(const LedChip &chip, uint8_t code)
{
    const uint8_t index = code & 0x7F;
    GlyphColumns columns{};
    if (index < LedChip::UserChars) {
        for (int c = 0; c < 5; ++c)
            columns[size_t(c)] = chip.fontByte(index * 5 + c) & 0x7F;
    } else {
        columns = builtinGlyph(index);
    }
    if (code & 0x80)
        for (uint8_t &col : columns)
            col = uint8_t(~col & 0x7F);
    return columns;
}

ChipImage renderChip(const LedChip &chip, int64_t nowNs)
{
    ChipImage image;
    image.phase = chip.blinkPhase(nowNs);
    image.displayTest = chip.displayTest();
    for (int d = 0; d < LedChip::Digits; ++d) {
        DigitImage &digit = image.digits[size_t(d)];
        if (image.displayTest) {
            digit.columns.fill(0x7F);
            digit.lit = true;
            digit.brightness = 15;
            continue;
        }
        // Digits 0 and 1 need only normal operation; the others also need showsAllDigits(). An
        // unlit digit keeps its default image.
        digit.lit = chip.normalOperation() && (d < 2 || chip.showsAllDigits());
        if (!digit.lit)
            continue;
        digit.columns = characterColumns(chip, chip.digitCode(image.phase, d));
        digit.brightness = chip.intensity(d);
    }
    return image;
}
