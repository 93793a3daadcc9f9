// Numbers as upper-case hexadecimal text, for every place that shows a byte or an address.
#pragma once

#include <string>

// `value` in upper-case hexadecimal digits, padded with zeros to at least `minDigits`:
// hexText(0x5, 2) is "05", hexText(0x378) is "378". No prefix.
std::string hexText(unsigned value, int minDigits = 1);
