// Reading numbers digit by digit, with bounds checked before anything overflows.
#include "cli/numbers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
// Turns number texts from the command line into values, refusing a text that does not fit its form
// as a whole. A prefix picks the base, the digits are checked against it, and only then is the
// value built up under its upper bound. The byte and time readers sort out their own forms first
// and hand whole numbers to that same routine, while decimals go through a separate floating point
// reader. An empty optional is the one sign of failure, with no reason given.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base used here, so allDigits() refuses the character.
    return 99;
}

// The base its prefix names (16 for 0x, 2 for 0b, else 10), and the digits after it.
int baseOf(std::string_view &text)
{
    // A bare "0x" or "0b" has no digits after it and keeps base 10, so it is not cut to an empty
    // text.
    if (text.size() > 2 && text[0] == '0') {
        if (text[1] == 'x' || text[1] == 'X') {
            text.remove_prefix(2);
            return 16;
        }
        if (text[1] == 'b' || text[1] == 'B') {
            text.remove_prefix(2);
            return 2;
        }
    }
    return 10;
}

bool allDigits(std::string_view text, int base)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (digitValue(c) >= base)
            return false;
    return true;
}

std::optional<double> decimal(std::string_view text)
{
    double value = 0;
    // The fixed format reads no exponent: "1e3" stops at the 'e', and the end check then refuses
    // it. "inf" and "nan" are read, which is why isfinite() is needed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || end != text.data() + text.size()
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high)
{
    const int base = baseOf(text);
    if (!allDigits(text, base))
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        // The bound is tested after each digit: with high 255, "0x100" goes 1, 16, 256 and is
        // refused. `high` must leave room for one more digit in a long long.
        value = value * base + digitValue(c);
        if (value > high)
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return value;
}

std::optional<unsigned> panelByte(std::string_view text)
{
    // Comes before the hex reading, so "00010000" is 16 in binary, while the two digits "10" are
    // 16 in hex.
    if (text.size() == 8 && allDigits(text, 2))
        return unsigned(*wholeNumber("0b" + std::string(text), 0, 0xFF));
    std::string_view digits = text;
    const int base = baseOf(digits);
    // "0b" alone keeps base 10 in baseOf() and is read below as the hex byte 11; "0b1" is binary
    // 1.
    if (base == 2)
        return digits.size() <= 8 && allDigits(digits, 2) ? std::optional<unsigned>(*wholeNumber(text, 0, 0xFF))
                                                          : std::nullopt;
    if (digits.size() > 2 || !allDigits(digits, 16))
        return std::nullopt;
    return unsigned(*wholeNumber("0x" + std::string(digits), 0, 0xFF));
}

std::optional<long long> milliseconds(std::string_view text, long long maxMs)
{
    double factor = 0;
    // "ms" must be tried first, because such a text also ends with "s".
    if (text.ends_with("ms")) {
        factor = 1;
        text.remove_suffix(2);
    } else if (text.ends_with("s")) {
        factor = 1000;
        text.remove_suffix(1);
    }
    if (factor == 0) // a bare number: milliseconds, whole
        return wholeNumber(text, 0, maxMs);
    const std::optional<double> value = decimal(text);
    // The limit is applied before rounding. "1.5s" gives 1.5 * 1000 = 1500, which passes if maxMs
    // is at least that.
    if (!value || *value * factor > double(maxMs))
        return std::nullopt;
    return (long long)std::llround(*value * factor);
}

std::optional<double> seconds(std::string_view text, double max)
{
    if (text.ends_with("s"))
        text.remove_suffix(1);
    std::string_view digits = text;
    std::optional<double> value;
    // baseOf() cuts the prefix from the copy; `text` keeps it because wholeNumber() reads it
    // again.
    if (baseOf(digits) != 10) {
        if (const std::optional<long long> whole = wholeNumber(text, 1, (long long)max))
            value = double(*whole);
    } else {
        value = decimal(text);
    }
    if (!value || !(*value > 0) || *value > max)
        return std::nullopt;
    return value;
}
