// ParseBin and BinToHex.
#include "core/registers/bit_strings.h"

#include "core/registers/hex_text.h"

// Both directions put the most significant bit first, character i standing for 0x80 >> i, so "3A"
// becomes "00111010" and converts back to "3A".
std::string ParseBin(std::string_view hex)
{
    int value = 0;
    for (char ch : hex) {
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            break;
        value = value * 16 + digit;
        // Checked after each digit, so value never exceeds 255 * 16 + 15 and a long text cannot
        // overflow the int.
        if (value > 255) { // the weights loop saturates: every bit set
            value = 255;
            break;
        }
    }
    std::string bits(8, '0');
    for (int i = 0; i < 8; ++i)
        if (value & (0x80 >> i))
            bits[size_t(i)] = '1';
    return bits;
}

std::string BinToHex(std::string_view bits)
{
    int total = 0;
    for (size_t i = 0; i < 8 && i < bits.size(); ++i)
        if (bits[i] == '1')
            total |= 0x80 >> i;
    return hexText(unsigned(total), 2);
}
