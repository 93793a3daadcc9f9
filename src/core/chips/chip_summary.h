// A chip's registers as text for the bench's tooltips.
#pragma once

#include "core/chips/led_chip.h"

#include <string>

// In the words of register_words.h: digits of both planes as hex with their character, the four intensities, scan limit,
// configuration with its flags by name, display test and font pointer, one item per line.
std::string chipSummary(const LedChip &chip);
