// Register values and flag names of one chip, for display.
#include "core/chips/chip_summary.h"

#include "core/registers/hex_text.h"

// Turns a chip's registers into text through its const accessors, changing nothing. chipSummary()
// walks both planes and has characterName() name each digit's code, which needs no chip. Each item
// ends in a newline except the last, the font pointer.
std::string characterName(uint8_t code)
{
    const uint8_t index = code & 0x7F;
    std::string name;
    // Bit 7 is already masked off, so 0xD3 is looked up as 0x53 and reads inverted 'S'. Codes
    // 0x18..0x1F and 0x7F have no printable character and fall to the last branch.
    if (index < LedChip::UserChars)
        name = "user " + std::to_string(index);
    else if (index >= 0x20 && index < 0x7F)
        name = std::string("'") + char(index) + "'";
    else
        name = "symbol " + hexText(index, 2);
    return (code & 0x80) ? "inverted " + name : name;
}

std::string chipSummary(const LedChip &chip)
{
    std::string s;
    for (int plane = 0; plane < 2; ++plane) {
        s += "Plane " + std::to_string(plane) + ":";
        for (int d = 0; d < LedChip::Digits; ++d) {
            const uint8_t code = chip.digitCode(plane, d);
            s += d ? ", " : " ";
            s += hexText(code, 2);
            s += ' ';
            s += characterName(code);
        }
        s += "\n";
    }
    s += "Intensity:";
    for (int d = 0; d < LedChip::Digits; ++d) {
        s += ' ';
        s += std::to_string(chip.intensity(d));
    }
    s += "\n";
    const uint8_t scan = chip.registerValue(Reg::ScanLimit.address);
    s += "Scan limit: " + hexText(scan, 2) + (chip.showsAllDigits() ? " (digits 0-3)" : " (digits 0-1)") + "\n";
    const uint8_t config = chip.configuration();
    s += "Configuration: " + hexText(config, 2) + " —";
    s += (config & ConfigBit::Normal) ? " normal operation" : " shutdown";
    s += (config & ConfigBit::BlinkOn) ? ", blink on" : ", blink off";
    s += (config & ConfigBit::FastBlink) ? ", fast" : ", slow";
    // The T and R bits stay in the stored byte after they act, so this and the next flag describe
    // the last configuration write; digits may have been written since.
    if (config & ConfigBit::BlinkReset)
        s += ", blink timing reset";
    if (config & ConfigBit::Clear)
        s += ", digits cleared";
    s += "\n";
    s += std::string("Display test: ") + (chip.displayTest() ? "on" : "off") + "\n";
    s += "Font pointer: " + hexText(chip.fontPointer(), 2);
    return s;
}
