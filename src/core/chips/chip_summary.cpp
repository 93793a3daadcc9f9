// Register values and flag names of one chip, for display.
#include "core/chips/chip_summary.h"

#include "core/registers/hex_text.h"
#include "core/registers/register_words.h"

// Reads the chip through const calls alone and appends one line per item to a single string. Raw
// register bytes appear as hex beside wording from shared helper functions, while the intensities
// arrive already split per digit and print as plain decimals.
std::string chipSummary(const LedChip &chip)
{
    std::string s;
    for (int plane = 0; plane < 2; ++plane) {
        s += "Plane " + std::to_string(plane) + ":";
        for (int d = 0; d < LedChip::Digits; ++d) {
            const uint8_t code = chip.digitCode(plane, d);
            s += d ? ", " : " ";
            s += hexText(code, 2);
            s += ' ';
            s += characterName(code);
        }
        s += "\n";
    }
    s += "Intensity:";
    for (int d = 0; d < LedChip::Digits; ++d) {
        s += ' ';
        s += std::to_string(chip.intensity(d));
    }
    s += "\n";
    const uint8_t scan = chip.registerValue(Reg::ScanLimit.address);
    s += "Scan limit: " + hexText(scan, 2) + " (" + scanLimitMeaning(scan) + ")\n";
    const uint8_t config = chip.configuration();
    s += "Configuration: " + hexText(config, 2) + " — " + configurationMeaning(config) + "\n";
    s += "Display test: " + displayTestMeaning(chip.registerValue(Reg::DisplayTest.address)) + "\n";
    // No newline follows this last item, so a caller that appends more text must add its own.
    s += "Font pointer: " + hexText(chip.fontPointer(), 2);
    return s;
}
