// Conversions between two-digit hex texts and eight-character bit texts.
#pragma once

#include <string>
#include <string_view>

// Reads leading hex digits (either case) as a number and returns its 8-bit binary text.
// Reading stops at the first non-hex character; no digit reads as 0. Values above 255 (longer
// texts, which no caller passes) give "11111111".
std::string ParseBin(std::string_view hex);

// Reads the first eight characters as bits (only '1' is a one, missing positions are zeros)
// and returns the byte as two upper-case hex digits.
std::string BinToHex(std::string_view bits);
