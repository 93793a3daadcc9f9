// Strict number parsing and message quoting for the capture readers.
#include "core/replay/reader_text.h"

#include <charconv>
#include <limits>

namespace ReaderText
{

// Parses whole numbers and bracketed ranges strictly, and makes text fit for messages. The number
// parsers share parseDigits(), and parseSigned() adds an optional minus for the bounds in
// parseRange(). None of them skips blanks, so padded text has to go through trimmed() first.
std::string printable(std::string_view text)
{
    std::string s(text);
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

std::string quoted(std::string_view text)
{
    std::string q = "\"";
    q += printable(text.substr(0, 40));
    if (text.size() > 40)
        q += "…";
    q += '"';
    return q;
}

template <typename T> static bool parseDigits(std::string_view text, T *value)
{
    if (text.empty())
        return false;
    // Checked first because std::from_chars would take a minus for a signed type. Overflow is left
    // to it: the result is false and *value stays as it was.
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseUnsigned(std::string_view text, uint32_t *value) { return parseDigits(text, value); }
bool parseUnsigned(std::string_view text, uint64_t *value) { return parseDigits(text, value); }
bool parseTime(std::string_view text, int64_t *value) { return parseDigits(text, value); }

// The limit of 2^62 on the magnitude keeps the conversion and the negation within int64_t. A lone
// minus leaves no digits and fails.
static bool parseSigned(std::string_view text, int64_t *value)
{
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!parseDigits(negative ? text.substr(1) : text, &magnitude) || magnitude > (uint64_t(1) << 62))
        return false;
    *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

bool parseRange(std::string_view text, int64_t *first, int64_t *last)
{
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    text = text.substr(1, text.size() - 2);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!parseSigned(text, first))
            return false;
        *last = *first;
        return true;
    }
    // *first may already be written when the second bound fails, so the outputs count only on
    // true. Either order of bounds is accepted.
    return parseSigned(text.substr(0, colon), first) && parseSigned(text.substr(colon + 1), last);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace ReaderText
