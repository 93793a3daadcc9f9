// A chip's registers as text for the bench's tooltips.
#pragma once

#include "core/chips/led_chip.h"

#include <string>

// Digits of both planes as hex with their character, the four intensities, scan limit,
// configuration with its flags by name, display test and font pointer, one item per line.
std::string chipSummary(const LedChip &chip);
// How a character code reads: 'S', user 3, inverted 'S', ...
std::string characterName(uint8_t code);
