// Small text helpers the capture readers share: numbers parsed strictly, words quoted for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ReaderText
{
// `text` in quotes for a message: at most 40 characters, anything unprintable as '?'.
std::string quoted(std::string_view text);
// `text` with anything unprintable as '?' (the writer a file names).
std::string printable(std::string_view text);
// Whole numbers in decimal digits only; false on anything else or overflow.
bool parseUnsigned(std::string_view text, uint32_t *value);
bool parseUnsigned(std::string_view text, uint64_t *value);
// A VCD timestamp: decimal digits, at most INT64_MAX.
bool parseTime(std::string_view text, int64_t *value);
// "[7:0]" or "[3]" (then both are 3); false for anything else.
bool parseRange(std::string_view text, int64_t *first, int64_t *last);
// Leading spaces and tabs removed, and trailing ones with line ends.
std::string_view trimmed(std::string_view text);
} // namespace ReaderText
