// The bench's words for register values: characters, configuration flags, intensities, the font upload.
#include "core/registers/register_words.h"

#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"

namespace
{
// Tells whether an address is a digit register in either plane, relying on the digits of a plane
// having consecutive addresses.
bool isDigitRegister(uint8_t address)
{
    // An address below the plane's first digit wraps to a huge unsigned value, so the one
    // comparison checks both ends of the range.
    for (int plane = 0; plane < 2; ++plane)
        if (unsigned(address) - Reg::digit(plane, 0).address < unsigned(Reg::Digits))
            return true;
    return false;
}

// "character 3, column 2" for a pointer position; positions outside the font are named by number.
std::string fontPosition(uint8_t pointer)
{
    if (pointer < Reg::FontPointerFirst || pointer > Reg::FontPointerLast)
        return "position 0x" + hexText(pointer, 2) + " (outside the font)";
    // Columns run on from character to character: 0x91 is index 17, and with five columns each
    // that is character 3, column 2.
    const int index = pointer - Reg::FontPointerFirst;
    return "character " + std::to_string(index / Reg::FontColumns) + ", column "
           + std::to_string(index % Reg::FontColumns);
}

// A byte with bit 7 set: where it moves the font pointer.
std::string pointerMove(uint8_t data)
{
    // Both callers pass a byte with bit 7 set, which decides the new position alone, so the old
    // pointer given here has no effect.
    std::string s = "font pointer to " + fontPosition(Reg::fontPointerAfter(Reg::FontPointerFirst, data));
    // 0xF8 to 0xFF land on the first position, so the byte itself is added to show why.
    if (data > Reg::FontPointerLast)
        s += " (0x" + hexText(data, 2) + " is past the font's end)";
    return s;
}

// A font column's seven dots, the top row (bit 0) first.
std::string columnDots(uint8_t column)
{
    std::string dots;
    // Bit 7 is not a dot and is not looked at; 0x1F gives "#####..".
    for (int row = 0; row < 7; ++row)
        dots += (column >> row) & 1 ? '#' : '.';
    return dots;
}
} // namespace

std::string characterName(uint8_t code)
{
    // Bit 7 only inverts the character, so the name comes from the lower seven bits: 0xD3 is 0x53
    // inverted, "inverted 'S'".
    const uint8_t index = code & 0x7F;
    std::string name;
    if (index < Reg::UserCharacters)
        name = "user " + std::to_string(index);
    else if (index >= 0x20 && index < 0x7F)
        name = std::string("'") + char(index) + "'";
    else
        name = "symbol " + hexText(index, 2);
    return (code & 0x80) ? "inverted " + name : name;
}

std::string registerName(uint8_t address)
{
    if (const RegisterRow *row = Reg::byAddress(address))
        return std::string(row->name);
    return "register 0x" + hexText(address, 2);
}

std::string configurationMeaning(uint8_t value)
{
    std::string s = (value & (1 << Reg::ConfigS)) ? "normal operation" : "shutdown";
    s += (value & (1 << Reg::ConfigE)) ? ", blink on" : ", blink off";
    s += (value & (1 << Reg::ConfigB)) ? ", fast" : ", slow";
    if (value & (1 << Reg::ConfigT))
        s += ", blink timing reset";
    if (value & (1 << Reg::ConfigR))
        s += ", digits cleared";
    return s;
}

std::string scanLimitMeaning(uint8_t value) { return (value & 1) ? "digits 0-3" : "digits 0-1"; }

std::string displayTestMeaning(uint8_t value) { return (value & 1) ? "on" : "off"; }

std::string registerValueMeaning(uint8_t address, uint8_t data)
{
    // The digits are a range of addresses in each plane, so they are handled before the switch,
    // which compares single addresses.
    if (isDigitRegister(address))
        return characterName(data);
    switch (address) {
    case Reg::NoOp.address:
        return "no operation";
    case Reg::Intensity10.address:
    case Reg::Intensity32.address: {
        // The low nibble belongs to the lower digit: 0xF0 in Intensity10 reads as digit 0
        // intensity 0, digit 1 intensity 15.
        const int lower = address == Reg::Intensity10.address ? 0 : 2;
        return "digit " + std::to_string(lower) + " intensity " + std::to_string(data & 0x0F) + ", digit "
               + std::to_string(lower + 1) + " intensity " + std::to_string(data >> 4);
    }
    case Reg::ScanLimit.address:
        return scanLimitMeaning(data);
    case Reg::Configuration.address:
        return configurationMeaning(data);
    case Reg::DisplayTest.address:
        return displayTestMeaning(data);
    case Reg::UserFont.address:
        // Without the pointer's position a column can only be shown as dots; fontByteMeaning()
        // adds where it goes.
        if (data & 0x80)
            return pointerMove(data);
        return "font column " + columnDots(data);
    default:
        return "not a register of the chips: ignored";
    }
}

std::string fontByteMeaning(uint8_t pointerBefore, uint8_t data)
{
    if (data & 0x80)
        return pointerMove(data);
    return "font " + fontPosition(pointerBefore) + ": " + columnDots(data);
}
