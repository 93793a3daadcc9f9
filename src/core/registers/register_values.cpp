// Composing register data from the values the panel and the command line edit.
#include "core/registers/register_values.h"

#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"

std::string intensityPairHex(int lowerDigit, int higherDigit)
{
    // The higher digit lands in the upper nibble: 3 and 10 give 16 * 10 + 3 = 163, which is 0xA3.
    return hexText(unsigned(16 * higherDigit + lowerDigit) & 0xFFu, 2);
}

std::string scanLimitHex(int value) { return hexText(unsigned(value) & 0xFFu, 2); }

std::string_view displayTestBits(bool on) { return on ? "00000001" : "00000000"; }

std::string withConfigFlag(std::string bits, int bit, bool set)
{
    const int position = Reg::configPosition(bit);
    // Only positions 0..7 are written; for any other the text comes back unchanged.
    if (position < 0 || position > 7)
        return bits;
    // For position 5, "01" grows to "010000" before its last character is written.
    if (bits.size() <= size_t(position))
        bits.resize(size_t(position) + 1, '0');
    bits[size_t(position)] = set ? '1' : '0';
    return bits;
}
