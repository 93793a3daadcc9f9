// Upper-case hexadecimal digits of a number.
#include "core/registers/hex_text.h"

// Peels off four bits at a time, lowest first, putting each digit in front; 0 still gives one
// digit.
std::string hexText(unsigned value, int minDigits)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    // Compared as int, so a negative minDigits adds no padding.
    if (int(text.size()) < minDigits)
        text.insert(0, size_t(minDigits) - text.size(), '0');
    return text;
}
