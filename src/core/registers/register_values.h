// The data the panel composes for its register rows, which the command line composes the same way.
#pragma once

#include <string>
#include <string_view>

// Intensity10 or Intensity32 as two upper-case hex digits: the higher digit's intensity in bits
// 7..4, the lower digit's in bits 3..0 ("F0" for 0 and 15). Each is 0..15; the sum is kept to a byte.
std::string intensityPairHex(int lowerDigit, int higherDigit);

// The scan limit (the panel offers 0 and 1) as two upper-case hex digits.
std::string scanLimitHex(int value);

// The display test data: "00000001" on, "00000000" off.
std::string_view displayTestBits(bool on);

// `bits` with configuration flag `bit` (Reg::ConfigS, ConfigB, ConfigE, ConfigT or ConfigR) set
// or cleared, the other characters kept; a shorter text is first filled up with '0'.
std::string withConfigFlag(std::string bits, int bit, bool set);
