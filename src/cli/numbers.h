// Numbers as the command line takes them: decimal, 0x hex or 0b binary everywhere; the panel's byte forms in `write`; times with units.
#pragma once

#include <optional>
#include <string_view>

// A whole number within [low, high]: decimal digits, or hex digits after 0x, or binary digits
// after 0b (either case). Nothing when it is not one, or out of range.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);

// A byte as the panel's fields take it: one or two hex digits (with or without 0x), exactly
// eight binary digits (the highest first), or 0b and one to eight binary digits. Nothing for any
// other form ("010", "0x100", "256").
std::optional<unsigned> panelByte(std::string_view text);

// A time in milliseconds: a number (milliseconds), or a number and its unit "ms" or "s"; decimals
// allowed with a unit ("1.5s"), rounded to the millisecond. Nothing when it is not one, or beyond
// `maxMs`.
std::optional<long long> milliseconds(std::string_view text, long long maxMs);

// Seconds: a decimal number (decimals allowed) or a whole number in 0x or 0b form, more than 0 and
// at most `max`; an "s" after it is allowed.
std::optional<double> seconds(std::string_view text, double max);
