// A register write in the bench's own words: each register's name and what a value written to it means.
#pragma once

#include <cstdint>
#include <string>

namespace Reg
{
// The chips' user characters (codes 0x00..0x17), five columns each in font RAM.
inline constexpr int UserCharacters = 24;
inline constexpr int FontColumns = 5;
// The font pointer's positions: 0x80 is character 0, column 0; 0xF7 character 23, column 4.
inline constexpr uint8_t FontPointerFirst = 0x80;
inline constexpr uint8_t FontPointerLast = uint8_t(FontPointerFirst + UserCharacters * FontColumns - 1);

// Where the pointer is after `data` is written to the user-defined font register with the pointer
// at `pointer`: a byte with bit 7 set moves it (a position past the last means the first); any
// other byte is a column stored at the pointer, which then moves on and wraps to the first.
constexpr uint8_t fontPointerAfter(uint8_t pointer, uint8_t data)
{
    if (data & 0x80)
        return data <= FontPointerLast ? data : FontPointerFirst;
    return pointer >= FontPointerLast || pointer < FontPointerFirst ? FontPointerFirst : uint8_t(pointer + 1);
}
} // namespace Reg

// How a character code reads: 'S', user 3, symbol 7F, inverted 'S' (bit 7 set).
std::string characterName(uint8_t code);

// The register's name as the register table gives it ("Digit 1 Plane 0"), or "register 0x06" for
// an address the chips do not have.
std::string registerName(uint8_t address);

// What `data` written to `address` means, whatever the chip held before: the character a digit
// shows ("'A'", "user 0"), the configuration flags spelled out, the two intensity nibbles, the
// digits the scan limit shows, display test on or off, the No-Op, an address the chips ignore.
// For the user-defined font, where the meaning depends on the font pointer, fontByteMeaning()
// says more.
std::string registerValueMeaning(uint8_t address, uint8_t data);

// A user-defined font byte written with the font pointer at `pointerBefore`: "font character 3,
// column 2: #####.." (the column's seven dots from the top row down) or, for a byte that moves the
// pointer, "font pointer to character 1, column 0". The pointer then stands at
// Reg::fontPointerAfter(pointerBefore, data).
std::string fontByteMeaning(uint8_t pointerBefore, uint8_t data);

// The meanings of single registers, as the chips' register summary also shows them.
std::string configurationMeaning(uint8_t value); // "normal operation, blink off, slow"
std::string scanLimitMeaning(uint8_t value); // "digits 0-3"
std::string displayTestMeaning(uint8_t value); // "on"
